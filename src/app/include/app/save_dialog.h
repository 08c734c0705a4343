#pragma once

// A save dialog of the main window (dlgSavePDF, dlgSaveExport): file types, a default
// extension that follows the chosen type, and the last file name and type kept for the
// next use. It never asks before replacing a file.

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace nx::app {

class SaveDialog {
public:
    struct FileType {
        QString name;    // "Acrobat Reader"
        QString suffix;  // "pdf"
    };
    struct Choice {
        QString file;
        int type = 1;  // 1-based, as the dialog numbers its types
    };

    SaveDialog(QString objectName, QList<FileType> types);

    // Runs the dialog; nothing when the user cancels.
    std::optional<Choice> run(QWidget* parent);
    QString lastFile() const { return lastFile_; }
    int lastType() const { return lastType_; }

private:
    QString nameFilter(const FileType& type) const;

    QString objectName_;
    QList<FileType> types_;
    QString lastFile_;
    int lastType_ = 1;
};

}  // namespace nx::app
