#include "app/contact_form.h"

#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace nx::app {

namespace {

// The window is the client area and a 3-pixel border around it that holds the frame.
constexpr int kBorder = 3;
constexpr QSize kClientSize(347, 362);
constexpr QSize kLogoSize(220, 56);
// Icons are 30 pixels square: the web icon's text begins 31 pixels below its top.
constexpr int kIconSize = 30;
constexpr int kMailIconSize = 28;
constexpr int kAddressWidth = 260;

constexpr const char* logoFiles[6] = {
    ":/pictures/contact_logo_en.svg", ":/pictures/contact_logo_pl.svg", ":/pictures/contact_logo_de.svg",
    ":/pictures/contact_logo_fr.svg", ":/pictures/contact_logo_es.svg", ":/pictures/contact_logo_ru.svg",
};
constexpr const char* logoNames[6] = {"imgEN", "imgPL", "imgDE", "imgFR", "imgES", "imgRU"};

QLabel* picture(QWidget* parent, const char* name, const char* file, QRect geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setPixmap(QIcon(QLatin1String(file)).pixmap(geometry.size()));
    return label;
}

QLabel* text(QWidget* parent, const char* name, QStringView shown)
{
    auto* label = new QLabel(shown.toString(), parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// The texts are wider or narrower than the design's, so each sits centred where the
// design centred it: under its icon, or in the middle of the window; a wide one keeps
// the design's narrowest margin from the frame.
void placeCentred(QLabel* label, int centreX, int y)
{
    constexpr int kMargin = 8;
    label->adjustSize();
    const int right = kClientSize.width() - kMargin - label->width();
    label->move(std::max(kMargin, std::min(centreX - label->width() / 2, right)), y);
}

// A text or a picture that opens an address: a hand cursor, a left click, and Enter or
// Space while it has the focus. Only the links that Tab should reach take the focus;
// they show it by a dotted frame.
class LinkLabel final : public QLabel {
public:
    LinkLabel(QWidget* parent, std::function<void()> open, bool tabStop)
        : QLabel(parent), open_(std::move(open))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        setContentsMargins(2, 1, 2, 1);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // Taken, so that the release comes here and not to the window.
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            open_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            open_();
            return;
        default:
            QLabel::keyPressEvent(event);
        }
    }
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setPen(QPen(brownColour, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    std::function<void()> open_;
};

}  // namespace

TFormKontakt::TFormKontakt(std::function<int()> languageNumber, QWidget* parent)
    : FramedDialog(kClientSize + QSize(2 * kBorder, 2 * kBorder), brownColour, parent),
      languageNumber_(std::move(languageNumber))
{
    setObjectName(QStringLiteral("FormKontakt"));
    setFont(tahomaFont(16, true));
    auto* client = new QWidget(this);
    client->setGeometry(QRect(QPoint(kBorder, kBorder), kClientSize));

    for (int i = 0; i < 6; ++i)
        logos_[i] = picture(client, logoNames[i], logoFiles[i], QRect(QPoint(63, 9), kLogoSize));

    LabelPL = text(client, "LabelPL", kVelmarContact.nationalAddress);
    LabelINT = text(client, "LabelINT", kVelmarContact.internationalAddress);
    for (QLabel* address : {LabelPL, LabelINT}) {
        address->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        address->setGeometry(41, 80, kAddressWidth, address->sizeHint().height());
    }

    const QRect telephoneIcon(65, 141, kIconSize, kIconSize);
    picture(client, "imgTelephone", ":/pictures/contact_telephone.svg", telephoneIcon);
    LabelPLtel = text(client, "LabelPLtel", kVelmarContact.nationalTelephone);
    LabelINTtel = text(client, "LabelINTtel", kVelmarContact.internationalTelephone);
    for (QLabel* telephone : {LabelPLtel, LabelINTtel})
        placeCentred(telephone, telephoneIcon.x() + kIconSize / 2, 174);

    using Handler = void (TFormKontakt::*)();
    const auto link = [this, client](const char* name, Handler click, bool tabStop) {
        auto* label = new LinkLabel(
            client, [this, click] { (this->*click)(); }, tabStop);
        label->setObjectName(QLatin1String(name));
        return label;
    };
    const auto iconLink = [&](const char* name, Handler click, bool tabStop, const char* file, QRect at) {
        QLabel* label = link(name, click, tabStop);
        label->setContentsMargins(0, 0, 0, 0);
        label->setGeometry(at);
        label->setPixmap(QIcon(QLatin1String(file)).pixmap(at.size()));
        return label;
    };

    // Tab follows the order of creation: the links as they read, then OK. The web and mail
    // icons repeat their texts' links, so Tab stops at the texts only.
    const QRect webIcon(234, 142, kIconSize, kIconSize);
    iconLink("imgWeb", &TFormKontakt::Label3intClick, false, ":/pictures/contact_home.svg", webIcon);
    Label3pl = link("Label3pl", &TFormKontakt::Label3intClick, true);
    Label3pl->setText(kVelmarContact.nationalDomain.toString());
    Label3int = link("Label3int", &TFormKontakt::Label3intClick, true);
    Label3int->setText(kVelmarContact.internationalDomain.toString());
    for (QLabel* domain : {Label3pl, Label3int})
        placeCentred(domain, webIcon.x() + kIconSize / 2, 173);

    iconLink("imgMail", &TFormKontakt::Label4Click, false, ":/pictures/contact_mail.svg",
             QRect(160, 206, kMailIconSize, kMailIconSize));
    Label4 = link("Label4", &TFormKontakt::Label4Click, true);
    Label4->setText(kVelmarContact.mail.toString());
    placeCentred(Label4, kClientSize.width() / 2, 237);

    iconLink("Image4", &TFormKontakt::Image4Click, true, ":/pictures/contact_facebook.svg",
             QRect(90, 273, kIconSize, kIconSize));
    iconLink("Image5", &TFormKontakt::Image5Click, true, ":/pictures/contact_linkedin.svg",
             QRect(135, 273, kIconSize, kIconSize));
    iconLink("Image8", &TFormKontakt::Image8Click, true, ":/pictures/contact_youtube.svg",
             QRect(181, 273, kIconSize, kIconSize));
    iconLink("Image1", &TFormKontakt::Image1Click, true, ":/pictures/contact_instagram.svg",
             QRect(226, 273, kIconSize, kIconSize));

    BitBtn1 = new QPushButton(QIcon(QStringLiteral(":/pictures/icon_ok.svg")), QStringLiteral("OK"), client);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(90, 308, 161, 40);
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFormKontakt::showEvent(QShowEvent* event)
{
    FormShow();
    FramedDialog::showEvent(event);
    BitBtn1->setFocus();
}

void TFormKontakt::FormShow()
{
    const int number = languageNumber_();
    // The logos are drawn on the window's cream, so only the one on top is shown.
    const int logo = contactLogo(number);
    for (int i = 0; i < 6; ++i)
        logos_[i]->setVisible(i == logo);
    logos_[logo]->raise();

    const bool national = showsNationalContact(number);
    for (QLabel* label : {LabelPL, LabelPLtel, Label3pl})
        label->setVisible(national);
    for (QLabel* label : {LabelINT, LabelINTtel, Label3int})
        label->setVisible(!national);
}

void TFormKontakt::open(ContactLink link)
{
    // The desktop's answer is not looked at: without a handler for the address nothing
    // happens, and the dialog stays open.
    QDesktopServices::openUrl(contactUrl(link, languageNumber_()));
}

void TFormKontakt::Label3intClick() { open(ContactLink::WebSite); }

void TFormKontakt::Label4Click() { open(ContactLink::Mail); }

void TFormKontakt::Image4Click() { open(ContactLink::Facebook); }

void TFormKontakt::Image5Click() { open(ContactLink::LinkedIn); }

void TFormKontakt::Image8Click() { open(ContactLink::YouTube); }

void TFormKontakt::Image1Click() { open(ContactLink::Instagram); }

}  // namespace nx::app
