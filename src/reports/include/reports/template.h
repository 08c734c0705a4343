#pragma once

// A report template: one page layout, named text styles, and bands of objects, as the
// ".fr3" files describe them (template_format.md). Lengths are report units, 1/96 inch.

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace nx::reports {

inline constexpr double kUnitsPerMm = 96.0 / 25.4;

// The master and detail datasets a template may name.
inline constexpr char kMasterDataset[] = "frxDBObiekty";
inline constexpr char kDetailDataset[] = "frxDBWyniki";

struct Font {
    QString family = QStringLiteral("Tahoma");
    double pixelSize = 13;
    bool bold = false;
    bool italic = false;
    bool operator==(const Font&) const = default;
};

// Which sides of an object's rectangle are drawn, and how.
struct Frame {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 1;
    QColor color = Qt::black;
    bool any() const { return left || top || right || bottom; }
    bool operator==(const Frame&) const = default;
};

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };

// A named look for text objects; an object's own attributes override it.
struct TextStyle {
    QString name;
    Font font;
    Frame frame;
    QColor color = Qt::black;
    QColor fill;  // invalid: no fill
};

struct TextObject {
    QString text;  // literal text with [expressions]
    std::optional<QString> style;
    Font font;
    Frame frame;
    QColor color = Qt::black;
    QColor fill;
    HAlign align = HAlign::Left;
    VAlign valign = VAlign::Top;
    bool wordWrap = true;
    bool grow = false;  // taller when the text needs it; the band grows with it
    // The English text stays in every language (a name, a unit).
    bool sameInEveryLanguage = false;
};

struct PictureObject {
    QString file;  // SVG or PNG beside the template; empty: drawn at prepare time
    bool keepAspect = true;
};

struct LineObject {
    double width = 1;
    QColor color = Qt::black;
};

struct RectObject {
    Frame frame;
    QColor fill;
};

enum class ObjectKind { Text, Picture, Line, Rect };

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    // Within the band. A line runs from the top left corner to the bottom right one.
    QRectF geometry;
    int line = 0;  // in the template file, for messages
    TextObject text;
    PictureObject picture;
    LineObject lineStyle;
    RectObject rect;
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    MasterData,
    DetailHeader,
    DetailData,
    DetailFooter,
    MasterFooter,
    ReportSummary,
    PageFooter,
};

struct Band {
    BandKind kind = BandKind::ReportTitle;
    QString name;
    double height = 0;
    QString dataset;  // the data bands only
    std::vector<ReportObject> objects;
    // A master band printed again at the top of a page its detail rows go on to.
    bool reprint = false;
    int line = 0;  // in the template file, for messages
};

struct PageLayout {
    QSizeF size{210 * kUnitsPerMm, 297 * kUnitsPerMm};
    QMarginsF margins{10 * kUnitsPerMm, 10 * kUnitsPerMm, 10 * kUnitsPerMm, 10 * kUnitsPerMm};
    bool landscape() const { return size.width() > size.height(); }
    QRectF printable() const { return QRectF(QPointF(0, 0), size).marginsRemoved(margins); }
};

struct ReportTemplate {
    QString file;      // where it was loaded from; empty for the built-in one
    QString language;  // two letters; empty: the program's locale
    QString title;
    PageLayout page;
    std::vector<TextStyle> styles;
    std::vector<Band> bands;  // in layout order, at most one of each kind

    const Band* band(BandKind kind) const;
    const TextStyle* style(const QString& name) const;
    bool empty() const { return bands.empty(); }
};

// The built-in definition, a model of the chart page: A4 landscape, a title band holding
// the picture "PictureChart", a page footer with the date and time, the three styles.
ReportTemplate defaultTemplate();

}  // namespace nx::reports
