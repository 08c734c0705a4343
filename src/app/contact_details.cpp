/*
 * Maps a language number to contact entries. Numbers that have a web site entry of their own use
 * it, and any other number falls back to entry 0. Only kPolish shows the national contact.
 */
#include "app/contact_details.h"

namespace nx::app {

namespace {

constexpr int kPolish = 1;

// The six languages have entries of their own; any other number takes the English ones.
std::size_t ownOrEnglish(int languageNumber)
{
    const bool known =
        languageNumber >= 0 && languageNumber < static_cast<int>(kVelmarContact.webSites.size());
    return known ? static_cast<std::size_t>(languageNumber) : 0;
}

}  // namespace

int contactLogo(int languageNumber) { return static_cast<int>(ownOrEnglish(languageNumber)); }

bool showsNationalContact(int languageNumber) { return languageNumber == kPolish; }

QUrl contactUrl(ContactLink link, int languageNumber)
{
    if (link == ContactLink::WebSite)
        return QUrl(kVelmarContact.webSites[ownOrEnglish(languageNumber)].toString());
    if (link == ContactLink::Mail)
        return QUrl(QStringLiteral("mailto:") + kVelmarContact.mail.toString());
    // Any link other than WebSite and Mail is taken as an index into networkPages counted from
    // Facebook: Facebook gives 0 and each following value one more.
    const auto network = static_cast<std::size_t>(link) - static_cast<std::size_t>(ContactLink::Facebook);
    return QUrl(kVelmarContact.networkPages[network].toString());
}

}  // namespace nx::app
