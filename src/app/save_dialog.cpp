/*
 * Asks the user where to save through a Qt save dialog built from a list of file types, and keeps
 * the last file and the 1-based number of the last type between calls to run(). Each type becomes
 * a name filter, and the chosen filter sets the extension added to a name typed without one.
 */
#include "app/save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace nx::app {

SaveDialog::SaveDialog(QString objectName, QList<FileType> types)
    : objectName_(std::move(objectName)), types_(std::move(types))
{
}

QString SaveDialog::nameFilter(const FileType& type) const
{
    return QStringLiteral("%1 (*.%2)").arg(type.name, type.suffix);
}

std::optional<SaveDialog::Choice> SaveDialog::run(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (const FileType& t : types_)
        filters << nameFilter(t);
    dialog.setNameFilters(filters);
    // lastType_ counts from 1, so it is shifted to an index here; out of range, value() gives an
    // empty filter and a default type.
    dialog.selectNameFilter(filters.value(lastType_ - 1));
    dialog.setDefaultSuffix(types_.value(lastType_ - 1).suffix);
    // The extension follows the type the user picks.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const qsizetype index = filters.indexOf(filter);
        if (index >= 0)
            dialog.setDefaultSuffix(types_[index].suffix);
    });
    if (!lastFile_.isEmpty()) {
        dialog.setDirectory(QFileInfo(lastFile_).absolutePath());
        dialog.selectFile(QFileInfo(lastFile_).fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    // A filter not in the list gives -1 here, so type becomes 0 and the previous type is kept; the
    // second filter gives type 2.
    const int type = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    lastType_ = type > 0 ? type : lastType_;
    lastFile_ = dialog.selectedFiles().constFirst();
    return Choice{lastFile_, lastType_};
}

}  // namespace nx::app
