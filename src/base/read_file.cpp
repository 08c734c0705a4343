/*
 * Reads a whole regular file through a POSIX descriptor and refuses anything else or anything over
 * a size limit, reporting each failure as a sentence for the user. The file is opened without
 * blocking. fstat on that same descriptor then decides its kind and size, so the check and the
 * read concern one file. Descriptor closes it on every return.
 */
#include "base/read_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nx {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    // Any other kind that is not a regular file.
    return QStringLiteral("no plain file");
}

}  // namespace

QByteArray readFileWhole(const QString& path, qint64 maxBytes, QString* error)
{
    // Not blocking: opening a FIFO would otherwise wait for a writer.
    const Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        *error = errno == ENOENT ? QStringLiteral("The file does not exist.")
                                 : QStringLiteral("The file cannot be opened: %1.").arg(systemError(errno));
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *error = QStringLiteral("The file cannot be read: %1.").arg(systemError(errno));
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("It is %1, not a file that can be read.").arg(kindOf(st.st_mode));
        return {};
    }
    const auto tooBig = [&](qint64 size) {
        *error = QStringLiteral("The file is too big (%1 bytes; at most %2).").arg(size).arg(maxBytes);
        return QByteArray();
    };
    if (st.st_size > maxBytes)
        return tooBig(st.st_size);

    // The size may change while the file is read: at most one byte past the limit is taken.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        // The buffer is full, so the file has grown since fstat. Past maxBytes it is refused.
        // Otherwise the buffer doubles to at least 4096 and at most maxBytes + 1 bytes. Example:
        // with st_size 100 and maxBytes 1000 the buffer starts at 101; after 101 bytes it becomes
        // min(1001, max(202, 4096)) = 1001.
        if (got == bytes.size()) {
            if (got > maxBytes)
                return tooBig(got);
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, std::max<qint64>(2 * got, 4096))));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + got, std::size_t(bytes.size() - got));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = QStringLiteral("The file cannot be read: %1.").arg(systemError(errno));
            return {};
        }
        // End of file.
        if (n == 0)
            break;
        got += n;
    }
    // The last read may have taken the one byte past the limit just before end of file.
    if (got > maxBytes)
        return tooBig(got);
    bytes.resize(qsizetype(got));
    *error = QString();
    return bytes;
}

}  // namespace nx
