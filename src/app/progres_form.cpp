/*
 * Builds a small non-modal, stay-on-top progress window for a download: four status labels that
 * share one spot with at most one shown, a 0–100 bar, and a Cancel button. openProgress resets the
 * window and shows it centred over the parent, showText and setBar update it, and closeProgress
 * only hides it. Cancel disables the button and emits cancelRequested once; the window stays up
 * until closeProgress. setBusy holds the application wait cursor, pushing or restoring it only
 * when its state changes, and the destructor drops it.
 */
#include "app/progres_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace nx::app {

TProgresForm::TProgresForm(QWidget* parent) : FramedDialog(QSize(413, 108), brownColour, parent)
{
    setObjectName(QStringLiteral("ProgresForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    // The labels share one place and start hidden; showOnly decides which one appears.
    auto label = [&](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(8, 14, 397, 30);
        l->setAlignment(Qt::AlignCenter);
        l->hide();
        return l;
    };
    LabSearch = label("LabSearch");
    LabNodevice = label("LabNodevice");
    LabImport = label("LabImport");
    LabError = label("LabError");
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 58, 245, 24);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setGeometry(281, 52, 108, 36);
    ButtonCancel->setFont(tahomaFont(16));
    ButtonCancel->setAutoDefault(false);
    // The window is up while the main window is used: the button takes no focus from it.
    ButtonCancel->setFocusPolicy(Qt::NoFocus);
    // Cancel goes through reject, which emits cancelRequested instead of closing the window.
    connect(ButtonCancel, &QPushButton::clicked, this, &TProgresForm::reject);
    retranslateUi();
}

// Releases a wait cursor still held, so the application is not left with it.
TProgresForm::~TProgresForm() { setBusy(false); }

void TProgresForm::retranslateUi()
{
    LabSearch->setText(tr("Searching"));
    LabNodevice->setText(tr("Device not connected"));
    LabImport->setText(tr("Importing data"));
    LabError->setText(tr("Import error"));
    ButtonCancel->setText(tr("Cancel"));
    ButtonCancel->setToolTip(tr("End the download now; what was stored stays"));
}

void TProgresForm::showOnly(QLabel* label)
{
    // Passing nullptr hides every label.
    for (QLabel* l : {LabSearch, LabNodevice, LabImport, LabError})
        l->setVisible(l == label);
}

void TProgresForm::openProgress()
{
    showOnly(LabSearch);
    ProgressBar1->setValue(0);
    ButtonCancel->setEnabled(true);
    centreOver(parentWidget());
    show();
    raise();
}

void TProgresForm::showText(meter::ProgressText text)
{
    switch (text) {
    case meter::ProgressText::None:
        showOnly(nullptr);
        break;
    case meter::ProgressText::Searching:
        showOnly(LabSearch);
        break;
    case meter::ProgressText::NoDevice:
        showOnly(LabNodevice);
        break;
    case meter::ProgressText::Importing:
        showOnly(LabImport);
        break;
    case meter::ProgressText::ImportError:
        showOnly(LabError);
        break;
    }
}

void TProgresForm::setBar(int position) { ProgressBar1->setValue(position); }

void TProgresForm::setBusy(bool busy)
{
    // Only a change of state touches the cursor, which keeps each override paired with one
    // restore.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TProgresForm::reject()
{
    // A disabled button means cancelling was already requested; openProgress enables it again for
    // the next download.
    if (!ButtonCancel->isEnabled())
        return;
    ButtonCancel->setEnabled(false);
    emit cancelRequested();
}

void TProgresForm::closeProgress() { hide(); }

}  // namespace nx::app
