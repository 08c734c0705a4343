/*
 * Dialog with four check boxes for the plain text export options. It starts from the options
 * passed in, options() reads the boxes back into a new TextPageOptions, and retranslateUi sets all
 * texts again on each language change.
 */
#include "preview/text_options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace nx::preview {

TTextExportOptions::TTextExportOptions(const reports::TextPageOptions& options, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TextExportOptions"));
    auto* layout = new QVBoxLayout(this);
    // Each box gets its checked state and an object name, and is added below the previous one.
    auto box = [&](const char* name, bool checked) {
        auto* b = new QCheckBox(this);
        b->setObjectName(QLatin1String(name));
        b->setChecked(checked);
        layout->addWidget(b);
        return b;
    };
    Frames = box("Frames", options.frames);
    EmptyLines = box("EmptyLines", options.emptyLines);
    EmptyColumns = box("EmptyColumns", options.removeEmptyColumns);
    PageBreaks = box("PageBreaks", options.pageBreaks);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(Buttons);
    retranslateUi();
}

reports::TextPageOptions TTextExportOptions::options() const
{
    // The values are listed in the order the constructor took them from: frames, empty lines,
    // remove empty columns, page breaks.
    return {Frames->isChecked(), EmptyLines->isChecked(), EmptyColumns->isChecked(), PageBreaks->isChecked()};
}

void TTextExportOptions::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void TTextExportOptions::retranslateUi()
{
    setWindowTitle(tr("Plain text export"));
    Frames->setText(tr("Frames"));
    EmptyLines->setText(tr("Empty lines"));
    EmptyColumns->setText(tr("Remove empty columns"));
    PageBreaks->setText(tr("Page breaks"));
    // The button texts are set here so they follow this program's tr() translations.
    Buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

}  // namespace nx::preview
