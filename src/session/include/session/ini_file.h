#pragma once

// The user's settings file as plain "key=value" lines under "[section]" headers, read and
// written as text. QSettings would turn a value written as "@Variant(...)" into an object
// of any type, of any size the file claims (a few bytes asked for 56 GB), and reads the
// whole file again before it writes.

#include <QFile>
#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace nx::session {

class IniFile {
public:
    using Items = QList<std::pair<QString, QString>>;

    explicit IniFile(QString path);

    const QString& path() const { return path_; }
    // The items of one section. A missing or unreadable file, one that is not a regular
    // file (a FIFO or a device, whose reading could wait for ever) and whatever lies past
    // its first 64 KiB read as nothing.
    QHash<QString, QString> section(QLatin1String name) const;
    // Replaces one section whole, or removes it when `items` is empty, keeping the rest of
    // the file as it stands. Written through a temporary file renamed into place, with
    // `permissions` from the start where given (else the old file's); an error
    // (nx::Exception) names the file and leaves it as it was.
    void replaceSection(QLatin1String name, const Items& items,
                        std::optional<QFile::Permissions> permissions = std::nullopt) const;

private:
    QString path_;
};

}  // namespace nx::session
