#include "app/progres_form.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

namespace nx::app {

TProgresForm::TProgresForm(QWidget* parent) : FramedDialog(QSize(413, 108), brownColour, parent)
{
    setObjectName(QStringLiteral("ProgresForm"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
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
    // The skipped-records message is longer than the others: smaller, on two lines.
    LabSkipped = label("LabSkipped");
    LabSkipped->setFont(tahomaFont(14));
    LabSkipped->setWordWrap(true);
    LabSkipped->setGeometry(8, 6, 397, 44);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 58, 365, 24);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    retranslateUi();
}

TProgresForm::~TProgresForm() { setBusy(false); }

void TProgresForm::retranslateUi()
{
    LabSearch->setText(tr("Searching"));
    LabNodevice->setText(tr("Device not connected"));
    LabImport->setText(tr("Importing data"));
    LabError->setText(tr("Import error"));
}

void TProgresForm::showOnly(QLabel* label)
{
    for (QLabel* l : {LabSearch, LabNodevice, LabImport, LabError, LabSkipped})
        l->setVisible(l == label);
}

void TProgresForm::openProgress()
{
    showOnly(LabSearch);
    ProgressBar1->setValue(0);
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
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TProgresForm::showMessage(const QString& text)
{
    LabSkipped->setText(text);
    showOnly(LabSkipped);
}

void TProgresForm::closeProgress() { hide(); }

}  // namespace nx::app
