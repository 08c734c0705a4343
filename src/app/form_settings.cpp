/*
 * Reads and writes the main window's saved state as one section of the settings ini file: the date
 * range, two pane widths, the normal geometry, and the maximized and minimized flags. load starts
 * from MainFormSettings' defaults and keeps each default whose item is missing or out of range.
 * save hands the whole section to replaceSection, with the geometry included only when it is
 * valid.
 */
#include "app/form_settings.h"

#include "session/database_settings.h"
#include "session/ini_file.h"

#include <algorithm>

namespace nx::app {

namespace {

// Items are stored under "<control>_<property>", as the form storage always named them.
constexpr const char* keyDateFrom = "dtpDataOd_Date";
constexpr const char* keyDateTo = "dtpDataDo_Date";
constexpr const char* keyPanel6 = "Panel6_Width";
constexpr const char* keyPanel8 = "Panel8_Width";
constexpr const char* keyLeft = "Left";
constexpr const char* keyTop = "Top";
constexpr const char* keyWidth = "Width";
constexpr const char* keyHeight = "Height";
constexpr const char* keyMaximized = "Maximized";
constexpr const char* keyMinimized = "Minimized";
constexpr const char* keyPixelsPerInch = "PixelsPerInch";
constexpr const char* keyFormVersion = "FormVersion";

// Pane widths beyond this are a damaged file, not a wish.
constexpr int maxPaneWidth = 20000;
// So are window coordinates and sizes beyond this: far larger than any desktop, and far
// from overflowing when a rectangle adds them up.
constexpr int maxWindowExtent = 1 << 20;

using Items = QHash<QString, QString>;

int readInt(const Items& items, const char* key, bool* ok)
{
    // A missing key gives an empty string, which fails toInt and leaves ok false.
    return items.value(QLatin1String(key)).toInt(ok);
}

QDate readDate(const Items& items, const char* key, QDate fallback)
{
    // Dates are stored in ISO form; anything that does not parse as one keeps the fallback.
    const QDate d = QDate::fromString(items.value(QLatin1String(key)), Qt::ISODate);
    return d.isValid() ? d : fallback;
}

int readWidth(const Items& items, const char* key, int fallback)
{
    bool ok = false;
    const int w = readInt(items, key, &ok);
    // Example: "0", "-5", "25000" and "abc" each give the fallback.
    return ok && w > 0 && w <= maxPaneWidth ? w : fallback;
}

}  // namespace

bool parseIniBool(const QString& text, bool fallback)
{
    // Case and surrounding spaces are ignored, so " yes " is true. Any other text, including an
    // empty one, gives the fallback.
    const QString t = text.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N"))
        return false;
    return fallback;
}

QRect fitToScreen(const QRect& geometry, const QRect& available)
{
    // The size is shrunk to the screen first, so each clamp's upper bound is never below its lower
    // one. The corner is then pulled inside the screen. Example: (1800, 100, 400×300) on a
    // 1920×1080 screen at the origin moves left to 1920 − 400 = 1520.
    const QSize size = geometry.size().boundedTo(available.size());
    const int left =
        std::clamp(geometry.left(), available.left(), available.left() + available.width() - size.width());
    const int top =
        std::clamp(geometry.top(), available.top(), available.top() + available.height() - size.height());
    return QRect(QPoint(left, top), size);
}

FormSettingsFile::FormSettingsFile() : path_(defaultPath()) {}

FormSettingsFile::FormSettingsFile(QString path) : path_(std::move(path)) {}

QString FormSettingsFile::defaultPath() { return session::settingsFilePath(); }

MainFormSettings FormSettingsFile::load() const
{
    MainFormSettings out;
    const Items s = session::IniFile(path_).section(QLatin1String(section));
    out.dateFrom = readDate(s, keyDateFrom, out.dateFrom);
    out.dateTo = readDate(s, keyDateTo, out.dateTo);
    out.panel6Width = readWidth(s, keyPanel6, out.panel6Width);
    out.panel8Width = readWidth(s, keyPanel8, out.panel8Width);

    // All four numbers must parse and lie in range, or normalGeometry keeps its default. The range
    // keeps left + width far from overflowing an int.
    bool okL = false, okT = false, okW = false, okH = false;
    const int left = readInt(s, keyLeft, &okL);
    const int top = readInt(s, keyTop, &okT);
    const int width = readInt(s, keyWidth, &okW);
    const int height = readInt(s, keyHeight, &okH);
    const auto coordinate = [](int v) { return v >= -maxWindowExtent && v <= maxWindowExtent; };
    const auto extent = [](int v) { return v > 0 && v <= maxWindowExtent; };
    if (okL && okT && okW && okH && coordinate(left) && coordinate(top) && extent(width) && extent(height))
        out.normalGeometry = QRect(left, top, width, height);
    out.maximized = parseIniBool(s.value(QLatin1String(keyMaximized)), false);
    out.minimized = parseIniBool(s.value(QLatin1String(keyMinimized)), false);
    return out;
}

void FormSettingsFile::save(const MainFormSettings& settings, int pixelsPerInch) const
{
    session::IniFile::Items items;
    const auto item = [&items](const char* key, const QString& value) {
        items.append({QLatin1String(key), value});
    };
    // An invalid geometry writes no position items, so the next load keeps its default geometry.
    if (settings.normalGeometry.isValid()) {
        item(keyLeft, QString::number(settings.normalGeometry.left()));
        item(keyTop, QString::number(settings.normalGeometry.top()));
        item(keyWidth, QString::number(settings.normalGeometry.width()));
        item(keyHeight, QString::number(settings.normalGeometry.height()));
    }
    item(keyMaximized, QLatin1String(settings.maximized ? "TRUE" : "FALSE"));
    item(keyMinimized, QLatin1String(settings.minimized ? "TRUE" : "FALSE"));
    // PixelsPerInch and FormVersion are written, but load reads neither of them.
    item(keyPixelsPerInch, QString::number(pixelsPerInch));
    item(keyFormVersion, QStringLiteral("0"));
    item(keyDateFrom, settings.dateFrom.toString(Qt::ISODate));
    item(keyDateTo, settings.dateTo.toString(Qt::ISODate));
    item(keyPanel6, QString::number(settings.panel6Width));
    item(keyPanel8, QString::number(settings.panel8Width));
    session::IniFile(path_).replaceSection(QLatin1String(section), items);
}

}  // namespace nx::app
