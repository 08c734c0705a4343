/*
 * Three small framed dialogs. The name editor counts the name's characters and says when a key or
 * paste would not fit. The delete confirmation shows one of two messages chosen by
 * NumerKomunikatu. The information box has a single OK. Each lays out its widgets by fixed
 * geometry, sends OK to accept and Cancel to reject, and sets its texts in retranslateUi.
 */
#include "app/dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace nx::app {

namespace {

// Message texts break their lines with CR LF; a label wants a bare line feed.
QString labelText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

// The maroon of the name editor's frame, also for its refusals.
const QColor maroon(128, 0, 0);

// Every button is auto-default, so Enter on a focused button clicks it.
QPushButton* makeButton(QWidget* parent, QRect geometry)
{
    auto* button = new QPushButton(parent);
    button->setGeometry(geometry);
    button->setAutoDefault(true);
    return button;
}

}  // namespace

TFormEditName::TFormEditName(QWidget* parent) : FramedDialog(QSize(410, 156), maroon, parent)
{
    setObjectName(QStringLiteral("FormEditName"));
    Label1 = new QLabel(this);
    Label1->setGeometry(24, 10, 361, 26);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(24, 40, 361, 32);
    // Edit1's events pass through eventFilter, which sees each key press before the field handles
    // it.
    Edit1->installEventFilter(this);
    LabLimit = new QLabel(this);
    LabLimit->setObjectName(QStringLiteral("LabLimit"));
    LabLimit->setGeometry(24, 76, 361, 20);
    LabLimit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabLimit->setFont(tahomaFont(14));
    // A refusal is told for as long as the field stays full.
    connect(Edit1, &QLineEdit::textChanged, this, [this] {
        // Once the text drops below maxLength, the refusal ends and only eventFilter can set it
        // again. Example: with a limit of 40, a refusal at 40 characters changes to "39 of 40
        // characters" after one Backspace.
        refused_ = refused_ && Edit1->text().size() >= Edit1->maxLength();
        showLength();
    });
    BitBtn1 = makeButton(this, QRect(24, 106, 170, 38));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = makeButton(this, QRect(215, 106, 170, 38));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    retranslateUi();
}

// The limit is set before the text, so QLineEdit cuts a longer text to maxLength. A refusal left
// from an earlier opening is cleared.
void TFormEditName::setText(const QString& text, int maxLength)
{
    Edit1->setMaxLength(maxLength);
    Edit1->setText(text);
    refused_ = false;
    showLength();
}

bool TFormEditName::eventFilter(QObject* watched, QEvent* event)
{
    // The field takes no more than the column holds; a key or paste that would not fit
    // is refused by the field, and said so here.
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        qsizetype adding = 0;
        // A paste counts the clipboard's whole text. Other keys count only printable text, so
        // arrows, Backspace and shortcuts add nothing.
        if (key->matches(QKeySequence::Paste))
            adding = QApplication::clipboard()->text().size();
        else if (!key->text().isEmpty() && key->text().front().isPrint())
            adding = key->text().size();
        // The length after the key is the current length, less the selection it replaces, plus
        // what is added. Example: 38 characters with 2 selected and a limit of 40; pasting 5 gives
        // 38 − 2 + 5 = 41 > 40, so the refusal shows.
        if (adding > 0 && Edit1->text().size() - Edit1->selectedText().size() + adding > Edit1->maxLength()) {
            refused_ = true;
            showLength();
        }
    }
    return FramedDialog::eventFilter(watched, event);
}

void TFormEditName::showLength()
{
    QPalette p = LabLimit->palette();
    // Maroon marks a refusal; brown is used for the plain count.
    p.setColor(QPalette::WindowText, refused_ ? maroon : brownColour);
    LabLimit->setPalette(p);
    LabLimit->setText(refused_ ? tr("No more than %1 characters fit").arg(Edit1->maxLength())
                               : tr("%1 of %2 characters").arg(Edit1->text().size()).arg(Edit1->maxLength()));
}

QString TFormEditName::text() const { return Edit1->text(); }

// The default button and focus are set again at each showing, with the whole text selected so that
// typing replaces it.
void TFormEditName::showEvent(QShowEvent* event)
{
    FramedDialog::showEvent(event);
    BitBtn1->setDefault(true);
    Edit1->setFocus();
    Edit1->selectAll();
}

void TFormEditName::retranslateUi()
{
    Label1->setText(tr("Enter new name:"));
    BitBtn1->setText(tr("OK"));
    BitBtn2->setText(tr("Cancel"));
    BitBtn1->setToolTip(tr("Store the new name"));
    BitBtn2->setToolTip(tr("Keep the name as it was"));
    // Refreshes the count or refusal in the new language.
    showLength();
}

TPytForm::TPytForm(QWidget* parent) : FramedDialog(QSize(376, 160), brownColour, parent)
{
    setObjectName(QStringLiteral("PytForm"));
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    // Both messages share one place and start hidden; FormShow shows at most one of them.
    for (QLabel* label : {Label1, Label2}) {
        label->setGeometry(20, 16, 336, 46);
        label->setAlignment(Qt::AlignCenter);
        label->hide();
    }
    LabStaysDeleted = new QLabel(this);
    LabStaysDeleted->setObjectName(QStringLiteral("LabStaysDeleted"));
    LabStaysDeleted->setGeometry(12, 64, 352, 22);
    LabStaysDeleted->setAlignment(Qt::AlignCenter);
    LabStaysDeleted->setFont(tahomaFont(15));
    LabStaysDeleted->hide();
    BitBtn1 = makeButton(this, QRect(20, 106, 160, 40));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = makeButton(this, QRect(196, 106, 160, 40));
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(BitBtn1, BitBtn2);
    retranslateUi();
}

// Gives the message now on screen, or null when NumerKomunikatu matches neither kind.
const QLabel* TPytForm::shownMessage() const
{
    if (!Label1->isHidden())
        return Label1;
    if (!Label2->isHidden())
        return Label2;
    return nullptr;
}

void TPytForm::showEvent(QShowEvent* event)
{
    // FormShow runs before the base showEvent, so the right message is in place when the dialog
    // appears.
    FormShow();
    FramedDialog::showEvent(event);
    BitBtn1->setFocus();
}

void TPytForm::FormShow()
{
    Label1->hide();
    Label2->hide();
    if (NumerKomunikatu == kDeletingRecords)
        Label1->show();
    else if (NumerKomunikatu == kDeletingObject)
        Label2->show();
    // The note that the records stay deleted shows with either message and hides otherwise.
    LabStaysDeleted->setVisible(NumerKomunikatu == kDeletingRecords || NumerKomunikatu == kDeletingObject);
}

void TPytForm::retranslateUi()
{
    Label1->setText(labelText(tr("Deleting records.\r\nAre you sure?")));
    Label2->setText(labelText(tr("Deleting an object and its records.\r\nAre you sure?")));
    LabStaysDeleted->setText(tr("The next download will not bring them back."));
    BitBtn1->setText(tr("OK"));
    BitBtn2->setText(tr("Cancel"));
    BitBtn1->setToolTip(tr("Delete"));
    BitBtn2->setToolTip(tr("Keep everything as it is"));
}

TInfoForm::TInfoForm(QWidget* parent) : FramedDialog(QSize(341, 172), brownColour, parent)
{
    setObjectName(QStringLiteral("InfoForm"));
    Label1 = new QLabel(this);
    Label1->setGeometry(12, 12, 317, 98);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    BitBtn1 = makeButton(this, QRect(90, 120, 160, 40));
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    retranslateUi();
}

// Sets the text and centres the dialog over the active window (it stays where it is when there is
// none), then blocks in exec until the dialog is closed.
void TInfoForm::DlgShow(const QString& nazwa)
{
    Label1->setText(nazwa);
    centreOver(QApplication::activeWindow());
    exec();
}

QString TInfoForm::shownText() const { return Label1->text(); }

void TInfoForm::retranslateUi()
{
    BitBtn1->setText(tr("OK"));
    BitBtn1->setToolTip(tr("Close the message"));
}

}  // namespace nx::app
