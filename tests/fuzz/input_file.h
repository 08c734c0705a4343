#pragma once

// For loaders that read a path rather than bytes: the input as a file of its own, removed
// when it goes out of scope. Each file has a new name, so nothing that caches by file name
// (QSettings does) can hand back an earlier input.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace nx::fuzz {

class InputFile {
public:
    InputFile(const std::uint8_t* data, std::size_t size, const QString& name)
    {
        static const QTemporaryDir dir;
        static unsigned long count = 0;
        path_ = dir.filePath(QString::number(++count) + QLatin1Char('-') + name);
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    ~InputFile() { QFile::remove(path_); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const QString& path() const { return path_; }

private:
    QString path_;
};

}  // namespace nx::fuzz
