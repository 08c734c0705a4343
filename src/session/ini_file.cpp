/*
 * Reads and rewrites one section of a plain "key=value" text file. lines() takes at most the first
 * 64 KiB of a regular file, split at '\n'; section() gathers the items under the matching header
 * and unescapes their values; replaceSection copies every line outside that section, appends the
 * new section at the end and writes the whole text through QSaveFile. escaped and unescaped are
 * each other's reverse for values written here, so spaces, backslashes and control characters come
 * back as they were.
 */
#include "session/ini_file.h"

#include "base/exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace nx::session {

namespace {

// The file holds a few dozen short lines; what lies beyond this is not read.
constexpr qint64 kMaxFileSize = 64 * 1024;

// A value stays on its line and keeps its spaces at either end: backslash, control
// characters and such spaces are written as escapes.
QByteArray escaped(const QString& value)
{
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // Only the first and last byte are escaped because the reader trims the value; spaces
        // inside stay as they are, and a value of one space becomes \x20.
        const bool edgeSpace = c == ' ' && (i == 0 || i == utf8.size() - 1);
        // The test runs on UTF-8 bytes, so multi-byte characters (every byte 0x80 or above) pass
        // unchanged. Example: a tab becomes \x09, a backslash a doubled backslash.
        if (c == '\\')
            out += "\\\\";
        else if (edgeSpace || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            out += "\\x" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out;
}

QString unescaped(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            out += ok ? char(code) : text[i];
            if (ok)
                i += 3;
        } else {
            out += text[i];
        }
    }
    return QString::fromUtf8(out);
}

QByteArray header(QLatin1String name) { return '[' + QByteArray(name.data(), name.size()) + ']'; }

QList<QByteArray> lines(const QString& path)
{
    // Checked before opening, so a FIFO or device is never read from and cannot block.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Example: "a=1\nb=2\n" splits into "a=1", "b=2" and an empty piece; that trailing piece is
    // dropped so a rewrite adds no blank line.
    QList<QByteArray> read = file.read(kMaxFileSize).split('\n');
    if (!read.isEmpty() && read.back().isEmpty())
        read.pop_back();
    return read;
}

}  // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QHash<QString, QString> IniFile::section(QLatin1String name) const
{
    QHash<QString, QString> items;
    bool inSection = false;
    for (const QByteArray& raw : lines(path_)) {
        const QByteArray line = raw.trimmed();
        const qsizetype equals = line.indexOf('=');
        // Any '[' line ends or starts the section; an empty key ("=x") and ';' or '#' lines are
        // skipped, and a repeated key keeps its last value.
        if (line.startsWith('['))
            inSection = line == header(name);
        else if (inSection && equals > 0 && !line.startsWith(';') && !line.startsWith('#'))
            items.insert(QString::fromUtf8(line.left(equals).trimmed()),
                         unescaped(line.mid(equals + 1).trimmed()));
    }
    return items;
}

void IniFile::replaceSection(QLatin1String name, const Items& items,
                             std::optional<QFile::Permissions> permissions) const
{
    QByteArray text;
    bool inSection = false;
    // Every header of this name switches inSection on, so all copies of the section are dropped;
    // other lines are kept with '\n' appended.
    for (const QByteArray& line : lines(path_)) {
        if (line.trimmed().startsWith('['))
            inSection = line.trimmed() == header(name);
        if (!inSection)
            text += line + '\n';
    }
    if (!items.isEmpty()) {
        // A blank line separates the new section from preceding text unless one is already there.
        if (!text.isEmpty() && !text.endsWith("\n\n"))
            text += '\n';
        text += header(name) + '\n';
        for (const auto& [key, value] : items)
            text += key.toUtf8() + '=' + escaped(value) + '\n';
    }

    const auto failure = [&] {
        return Exception(
            QStringLiteral("Cannot write the settings file \"%1\".").arg(QDir::toNativeSeparators(path_)));
    };
    // The result is not checked; a folder that could not be made shows up as the open failure
    // below.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        throw failure();
    // Before anything is written, so a password is never readable by others.
    if (permissions && !file.setPermissions(*permissions))
        throw failure();
    // QSaveFile replaces the file only on commit, so a short write or failed commit leaves the old
    // file as it was.
    if (file.write(text) != text.size() || !file.commit())
        throw failure();
}

}  // namespace nx::session
