#pragma once

#include <QStringView>
#include <QUrl>

#include <array>

namespace nx::app {

// The maker's contact details, the one table of them. Every address lies under the
// reserved ".example" top-level domain and the telephone number is one no exchange
// connects, so no click and no call reaches a real person or company.
struct MakerContact {
    QStringView nationalAddress;       // name, street, post code and town: two lines
    QStringView internationalAddress;  // the same and the country: three lines
    QStringView nationalTelephone;
    QStringView internationalTelephone;  // with the country prefix
    QStringView nationalDomain;
    QStringView internationalDomain;
    std::array<QStringView, 6> webSites;  // by language number
    QStringView mail;
    std::array<QStringView, 4> networkPages;  // in the order of ContactLink's networks
};

inline constexpr MakerContact kVelmarContact = {
    u"VELMAR S. A., ul. Kawowa 3\n99-999 Velmarowo",
    u"VELMAR S. A., ul. Kawowa 3\n99-999 Velmarowo\nPOLAND",
    u"22 000 01 23",
    u"+48 22 000 01 23",
    u"velmar.pl.example",
    u"velmar.example",
    {u"https://velmar.example/", u"https://velmar.pl.example/", u"https://velmar.de.example/",
     u"https://velmar.fr.example/", u"https://velmar.es.example/", u"https://velmar.ru.example/"},
    u"contact@velmar.example",
    {u"https://www.facebook.example/velmar.sa", u"https://www.linkedin.example/company/velmar-sa",
     u"https://www.youtube.example/@velmar-sa", u"https://www.instagram.example/velmar.sa"},
};

// What a click of the contact dialog opens.
enum class ContactLink { WebSite, Mail, Facebook, LinkedIn, YouTube, Instagram };

// The logo on top for a language number (0..5); any other number shows the English one.
int contactLogo(int languageNumber);

// Polish users get the national address, telephone and domain; everyone else the
// international ones.
bool showsNationalContact(int languageNumber);

// The address a click hands to the desktop. The web site follows the language number
// (any other number opens the international site); the mail and the network pages do not.
QUrl contactUrl(ContactLink link, int languageNumber);

}  // namespace nx::app
