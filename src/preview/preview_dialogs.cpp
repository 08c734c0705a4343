/*
 * Builds the PreviewDialogs set whose callbacks open the real Qt dialogs: file open and save
 * choosers, the print and page setup dialogs, and the plain text export options dialog. The
 * preview window reaches every dialog through these function members.
 */
#include "preview/preview_dialogs.h"

#include "preview/text_options_dialog.h"

#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace nx::preview {

PreviewDialogs systemDialogs()
{
    PreviewDialogs dialogs;
    dialogs.openFileName = [](QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, start, filter);
    };
    dialogs.saveFileName = [](QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter) {
        // The overwrite prompt is turned off, so choosing an existing file writes over it without
        // asking.
        return QFileDialog::getSaveFileName(parent, caption, start, filter, nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };
    dialogs.print = [](QWidget* parent, QPrinter& printer, int pageCount) {
        QPrintDialog dialog(&printer, parent);
        // Page numbers in the dialog run from 1 to the report's page count.
        dialog.setMinMax(1, pageCount);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                          QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintCollateCopies |
                          QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    };
    dialogs.pageSetup = [](QWidget* parent, QPrinter& printer) {
        QPageSetupDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    // The options change only when the dialog is accepted. On cancel they stay as passed in, and
    // false tells the caller to stop.
    dialogs.textOptions = [](QWidget* parent, reports::TextPageOptions& options) {
        TTextExportOptions dialog(options, parent);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        options = dialog.options();
        return true;
    };
    return dialogs;
}

}  // namespace nx::preview
