/*
 * Copies chosen files of the built program folder into a fresh temporary directory that disappears
 * with the object. The constructor resolves the source through builtProgramFolder, copies each
 * match by way of addFile and narrows the database copy's permissions. The other methods change
 * the copy by file name and throw on failure.
 */
#include "support/program_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace nx::test {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

}  // namespace

QString builtProgramFolder()
{
    const QString folder = qEnvironmentVariable("NX_PROGRAM_DIR");
    // An unset or empty NX_PROGRAM_DIR falls back to the folder fixed at build time.
    return folder.isEmpty() ? QStringLiteral(NX_BUILT_PROGRAM_DIR) : folder;
}

ProgramCopy::ProgramCopy(const QStringList& patterns)
{
    if (!dir_.isValid())
        fail(QStringLiteral("no temporary folder: %1").arg(dir_.errorString()));
    const QDir source(builtProgramFolder());
    const QStringList names = source.entryList(patterns, QDir::Files);
    // A wrong pattern or folder throws here instead of letting a test run on an empty folder.
    if (names.isEmpty())
        fail(QStringLiteral("nothing in %1 matches %2").arg(source.path(), patterns.join(QLatin1Char(' '))));
    for (const QString& name : names)
        addFile(source.filePath(name));
    // Checked because the patterns may leave the database out.
    if (QFile::exists(database()))
        QFile::setPermissions(database(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
}

void ProgramCopy::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(filePath(name));
    // A short write fails as well as a failed open.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(f.fileName()));
}

void ProgramCopy::removeFile(const QString& name) const
{
    if (!QFile::remove(filePath(name)))
        fail(QStringLiteral("cannot remove %1").arg(filePath(name)));
}

void ProgramCopy::addFile(const QString& source) const
{
    const QString copy = filePath(QFileInfo(source).fileName());
    // QFile::copy does not overwrite, so adding a name already present throws.
    if (!QFile::copy(source, copy))
        fail(QStringLiteral("cannot copy %1").arg(source));
}

}  // namespace nx::test
