#pragma once

// A private copy of files of the built program folder, so that each test (or benchmark)
// starts from the files the build ships and changes nothing anyone else reads.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace nx::test {

// The files a user's program folder holds.
inline const QStringList kProgramFiles = {QStringLiteral("NXbase.fb"), QStringLiteral("GatunkiNXMc.txt"),
                                          QStringLiteral("*.lng"), QStringLiteral("*.svg"),
                                          QStringLiteral("*.fr3")};

// The built program folder: NX_PROGRAM_DIR when set (tests run from it), else the one this
// build made.
QString builtProgramFolder();

class ProgramCopy {
public:
    // Copies the files of the built program folder that match the patterns. The database,
    // when copied, may be read and written by its owner and group only, like a user's.
    // Failures throw std::runtime_error naming the file.
    explicit ProgramCopy(const QStringList& patterns = {QStringLiteral("NXbase.fb")});

    // The folder as the program names it, with a trailing separator.
    QString path() const { return dir_.path() + QLatin1Char('/'); }
    QString folder() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // The database copy.
    QString database() const { return filePath(QStringLiteral("NXbase.fb")); }

    void writeFile(const QString& name, const QByteArray& bytes) const;
    void removeFile(const QString& name) const;
    // Copies a file from elsewhere into the folder, keeping its name.
    void addFile(const QString& source) const;

private:
    QTemporaryDir dir_;
};

}  // namespace nx::test
