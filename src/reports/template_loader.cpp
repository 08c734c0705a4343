/*
 * Reads a report template from XML into a ReportTemplate and refuses anything it does not
 * understand with an Exception naming the file and line. loadTemplate reads the file whole under a
 * size cap and hands the bytes to parseTemplate, which runs a fresh Loader over them. Loader walks
 * the document top-down with one QXmlStreamReader: run reads the root <report> and hands each
 * child to page, style or band, and band reads that band's objects. Each attribute helper reads
 * from whichever element the reader currently stands on. A text resolves its style against the
 * styles already read, so a style must appear above the texts that name it.
 */
#include "reports/template_loader.h"

#include "base/exception.h"
#include "base/read_file.h"
#include "reports/expression.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace nx::reports {

namespace {

// Far beyond any real template: a larger file is not one.
constexpr qint64 kMaxFileSize = 4 << 20;
// No length of a page is longer than a few metres.
constexpr double kMaxLength = 10000 * kUnitsPerMm;

// Pairs the kind attribute's word with a BandKind; kindName reads the table the other way to name
// a kind in messages.
struct KindName {
    const char* name;
    BandKind kind;
};

constexpr std::array<KindName, 9> kBandKinds{{
    {"report-title", BandKind::ReportTitle},
    {"page-header", BandKind::PageHeader},
    {"master-data", BandKind::MasterData},
    {"detail-header", BandKind::DetailHeader},
    {"detail-data", BandKind::DetailData},
    {"detail-footer", BandKind::DetailFooter},
    {"master-footer", BandKind::MasterFooter},
    {"report-summary", BandKind::ReportSummary},
    {"page-footer", BandKind::PageFooter},
}};

struct PaperName {
    const char* name;
    double widthMm;
    double heightMm;
};

// Sizes in millimetres with the width first, so each paper is portrait until page() applies the
// orientation attribute.
constexpr std::array<PaperName, 5> kPapers{{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"Letter", 215.9, 279.4},
    {"Legal", 215.9, 355.6},
}};

QString kindName(BandKind kind)
{
    const auto found = std::find_if(kBandKinds.begin(), kBandKinds.end(),
                                    [kind](const KindName& k) { return k.kind == kind; });
    return QLatin1String(found->name);
}

// A Loader is used for one document, and run consumes its reader. A second run on the same Loader
// fails, because the reader is already past the root.
class Loader {
public:
    Loader(const QByteArray& xml, const QString& file) : xml_(xml), file_(file) {}

    ReportTemplate run()
    {
        ReportTemplate t;
        t.file = file_;
        // readNextStartElement skips the prolog, comments and whitespace to the root. False means
        // empty or malformed input, reported with the reader's error or "no XML".
        if (!xml_.readNextStartElement())
            fail(QStringLiteral("not a report template: %1").arg(readerError()));
        if (xml_.name() != QLatin1String("report"))
            fail(QStringLiteral("the root element is <%1>, not <report>").arg(xml_.name()));
        attributes({"language", "title"});
        t.language = text("language");
        // A missing or empty language is allowed; otherwise it must be exactly two ASCII
        // lower-case letters such as "en".
        if (!t.language.isEmpty() &&
            (t.language.size() != 2 || !std::all_of(t.language.begin(), t.language.end(),
                                                    [](QChar c) { return c >= u'a' && c <= u'z'; })))
            fail(QStringLiteral("language \"%1\" is not two lower-case letters").arg(t.language));
        t.title = text("title");
        bool pageSeen = false;
        QSet<int> kinds;
        // Children of <report> may come in any order. A second page, a second style of one name or
        // a second band of one kind is refused, and anything other than page, style or band is
        // unknown.
        while (child()) {
            const QStringView name = xml_.name();
            if (name == QLatin1String("page")) {
                if (pageSeen)
                    fail(QStringLiteral("a second <page>"));
                pageSeen = true;
                t.page = page();
            } else if (name == QLatin1String("style")) {
                TextStyle s = style();
                if (t.style(s.name))
                    fail(QStringLiteral("a second style \"%1\"").arg(s.name));
                t.styles.push_back(std::move(s));
            } else if (name == QLatin1String("band")) {
                Band b = band(t);
                // A duplicate is reported at the start line kept in b.line, because the reader has
                // by now moved on to the band's end tag.
                if (kinds.contains(int(b.kind)))
                    throw Exception(QStringLiteral("%1:%2: a second band of the kind \"%3\"")
                                        .arg(file_)
                                        .arg(b.line)
                                        .arg(kindName(b.kind)));
                kinds.insert(int(b.kind));
                t.bands.push_back(std::move(b));
            } else {
                fail(QStringLiteral("unknown element <%1>").arg(name));
            }
        }
        if (t.bands.empty())
            fail(QStringLiteral("the report has no band"));
        // Bands are ordered by BandKind's numeric value, so their order in the file does not
        // matter. Since no two bands share a kind, stability never decides the order.
        std::stable_sort(t.bands.begin(), t.bands.end(),
                         [](const Band& a, const Band& b) { return int(a.kind) < int(b.kind); });
        // Runs only after every child is read, since a band's room depends on the page and on the
        // header and footer heights, which may appear later in the file.
        checkBandsFitThePage(t);
        return t;
    }

private:
    // Reports the reader's current line. That is the start tag's line while attributes are being
    // checked, but a later line once content has been read.
    [[noreturn]] void fail(const QString& what) const
    {
        throw Exception(QStringLiteral("%1:%2: %3").arg(file_).arg(xml_.lineNumber()).arg(what));
    }

    // The next child element of the current one; false at its end.
    bool child()
    {
        // readNextStartElement returns false both at the parent's end tag and on an error;
        // hasError tells the two apart so malformed XML is not taken for a normal end.
        if (xml_.readNextStartElement())
            return true;
        if (xml_.hasError())
            fail(readerError());
        return false;
    }

    // The current element holds nothing but blanks and comments.
    void endEmptyElement()
    {
        // The name is copied first, since the view from name() refers to later tokens once
        // readNext moves on.
        const QString element = xml_.name().toString();
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement())
                return;
            // Any child element or non-blank text is refused; whitespace and comments are passed
            // over.
            if (xml_.isStartElement() || (xml_.isCharacters() && !xml_.isWhitespace()))
                fail(QStringLiteral("<%1> holds nothing").arg(element));
        }
        // Input running out before the end tag leaves the reader in error, which is reported.
        fail(readerError());
    }

    QString readerError() const
    {
        return xml_.errorString().isEmpty() ? QStringLiteral("no XML") : xml_.errorString();
    }

    // Refuses an attribute the element does not take.
    void attributes(std::initializer_list<const char*> allowed)
    {
        // Names are matched exactly and case-sensitively, so "Title" on <report> is refused.
        for (const QXmlStreamAttribute& a : xml_.attributes()) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* name) { return a.name() == QLatin1String(name); });
            if (!known)
                fail(QStringLiteral("<%1> has no attribute \"%2\"").arg(xml_.name(), a.name()));
        }
    }

    bool has(const char* name) const { return xml_.attributes().hasAttribute(QLatin1String(name)); }
    QString text(const char* name) const { return xml_.attributes().value(QLatin1String(name)).toString(); }

    // A length in report units, or in millimetres with "mm".
    double length(const char* name, double fallback, bool mayBeZero = true)
    {
        // A missing attribute returns fallback without checks. "12mm" gives 12 * kUnitsPerMm,
        // while "12" gives 12 report units.
        if (!has(name))
            return fallback;
        QString value = text(name).trimmed();
        double scale = 1;
        if (value.endsWith(QLatin1String("mm"))) {
            value.chop(2);
            scale = kUnitsPerMm;
        }
        bool ok = false;
        const double number = value.toDouble(&ok) * scale;
        // Refuses unparsable, non-finite, negative and over-kMaxLength values, and zero when
        // mayBeZero is false. The message quotes the attribute as written, unit included.
        if (!ok || !std::isfinite(number) || number < 0 || (!mayBeZero && number == 0) || number > kMaxLength)
            fail(QStringLiteral("%1=\"%2\" is not a length").arg(QLatin1String(name), text(name)));
        return number;
    }

    // The range is inclusive at both ends, and unlike length no unit suffix is taken.
    double number(const char* name, double fallback, double low, double high)
    {
        if (!has(name))
            return fallback;
        bool ok = false;
        const double n = text(name).toDouble(&ok);
        if (!ok || !std::isfinite(n) || n < low || n > high)
            fail(QStringLiteral("%1=\"%2\" is not a number from %3 to %4")
                     .arg(QLatin1String(name), text(name))
                     .arg(low)
                     .arg(high));
        return n;
    }

    bool boolean(const char* name, bool fallback)
    {
        if (!has(name))
            return fallback;
        const QString value = text(name);
        // Only the exact words true and false are accepted; "1" or "True" fail.
        if (value == QLatin1String("true"))
            return true;
        if (value == QLatin1String("false"))
            return false;
        fail(QStringLiteral("%1=\"%2\" is neither true nor false").arg(QLatin1String(name), value));
    }

    QColor colour(const char* name, const QColor& fallback)
    {
        if (!has(name))
            return fallback;
        // Any text QColor::fromString cannot parse, such as an empty value, is refused.
        const QColor c = QColor::fromString(text(name));
        if (!c.isValid())
            fail(QStringLiteral("%1=\"%2\" is not a colour").arg(QLatin1String(name), text(name)));
        return c;
    }

    // "all", "none" or any of "left top right bottom".
    Frame frame(Frame f)
    {
        // A frame attribute replaces the inherited sides rather than adding to them. frame="top"
        // on a text whose style frames all sides leaves only the top, and without the attribute
        // the inherited sides stay. "none" sets nothing, and words accumulate, so "none left"
        // gives the left side only.
        if (has("frame")) {
            f.left = f.top = f.right = f.bottom = false;
            const QStringList sides = text("frame").split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& side : sides) {
                if (side == QLatin1String("all"))
                    f.left = f.top = f.right = f.bottom = true;
                else if (side == QLatin1String("left"))
                    f.left = true;
                else if (side == QLatin1String("top"))
                    f.top = true;
                else if (side == QLatin1String("right"))
                    f.right = true;
                else if (side == QLatin1String("bottom"))
                    f.bottom = true;
                else if (side != QLatin1String("none"))
                    fail(QStringLiteral("frame=\"%1\": unknown side \"%2\"").arg(text("frame"), side));
            }
        }
        // Width and colour are read whether or not frame is given, so they can change an inherited
        // frame on their own.
        f.width = number("frame-width", f.width, 0, 100);
        f.color = colour("frame-color", f.color);
        return f;
    }

    Font font(Font f)
    {
        // An empty family after trimming is refused rather than keeping the inherited one.
        if (has("font")) {
            f.family = text("font").trimmed();
            if (f.family.isEmpty())
                fail(QStringLiteral("font=\"\" names no font"));
        }
        // Each attribute left out keeps the inherited value, so a style can set just the size.
        f.pixelSize = number("size", f.pixelSize, 1, 500);
        f.bold = boolean("bold", f.bold);
        f.italic = boolean("italic", f.italic);
        return f;
    }

    // Starts from PageLayout's defaults. size picks a paper, width and height may then replace
    // either side, and orientation swaps the two sides when they disagree with it. For example,
    // size="A4" orientation="landscape" gives 297 by 210 mm.
    PageLayout page()
    {
        attributes({"size", "orientation", "width", "height", "left", "top", "right", "bottom"});
        PageLayout p;
        if (has("size")) {
            const QString size = text("size");
            const auto paper = std::find_if(kPapers.begin(), kPapers.end(), [&](const PaperName& n) {
                return size == QLatin1String(n.name);
            });
            if (paper == kPapers.end())
                fail(QStringLiteral("size=\"%1\": unknown paper").arg(size));
            p.size = QSizeF(paper->widthMm, paper->heightMm) * kUnitsPerMm;
        }
        p.size.setWidth(length("width", p.size.width(), false));
        p.size.setHeight(length("height", p.size.height(), false));
        // Applied after width and height, so an orientation also turns explicitly given sizes.
        if (has("orientation")) {
            const QString o = text("orientation");
            if (o != QLatin1String("portrait") && o != QLatin1String("landscape"))
                fail(QStringLiteral("orientation=\"%1\" is neither portrait nor landscape").arg(o));
            if ((o == QLatin1String("landscape")) != p.landscape())
                p.size.transpose();
        }
        p.margins = QMarginsF(length("left", p.margins.left()), length("top", p.margins.top()),
                              length("right", p.margins.right()), length("bottom", p.margins.bottom()));
        // Margins are checked only against the page here. A5 with 80 mm left and right margins
        // leaves 148 - 160 < 0 of width and fails.
        if (p.printable().width() <= 0 || p.printable().height() <= 0)
            fail(QStringLiteral("the margins leave nothing of the page"));
        endEmptyElement();
        return p;
    }

    TextStyle style()
    {
        attributes({"name", "font", "size", "bold", "italic", "color", "fill", "frame", "frame-width",
                    "frame-color"});
        TextStyle s;
        // An empty name is refused; run refuses a repeated one.
        s.name = text("name");
        if (s.name.isEmpty())
            fail(QStringLiteral("a <style> without a name"));
        s.font = font(s.font);
        s.color = colour("color", s.color);
        s.fill = colour("fill", s.fill);
        s.frame = frame(s.frame);
        endEmptyElement();
        return s;
    }

    Band band(const ReportTemplate& t)
    {
        attributes({"kind", "name", "height", "dataset", "reprint-on-new-page"});
        Band b;
        // The start tag's line is kept for messages given after the reader has moved past the
        // band.
        b.line = int(xml_.lineNumber());
        const QString kind = text("kind");
        const auto found = std::find_if(kBandKinds.begin(), kBandKinds.end(),
                                        [&](const KindName& k) { return kind == QLatin1String(k.name); });
        if (found == kBandKinds.end())
            fail(QStringLiteral("unknown band kind \"%1\"").arg(kind));
        b.kind = found->kind;
        b.name = text("name");
        // A band without height is 0 tall, so any object with a positive bottom inside it fails
        // the check below unless it is growing text.
        b.height = length("height", 0);
        b.dataset = text("dataset");
        // Master- and detail-data bands must name their fixed dataset exactly, so a missing or
        // empty dataset fails. Every other kind may not carry the attribute at all, not even
        // empty.
        const char* wanted = b.kind == BandKind::MasterData   ? kMasterDataset
                             : b.kind == BandKind::DetailData ? kDetailDataset
                                                              : nullptr;
        if (wanted && b.dataset != QLatin1String(wanted))
            fail(QStringLiteral("a %1 band is bound to the dataset \"%2\", not \"%3\"")
                     .arg(kind, QLatin1String(wanted), b.dataset));
        if (!wanted && has("dataset"))
            fail(QStringLiteral("a %1 band has no dataset").arg(kind));
        b.reprint = boolean("reprint-on-new-page", false);
        // reprint-on-new-page="false" is accepted on any band; only true is limited to
        // master-data.
        if (b.reprint && b.kind != BandKind::MasterData)
            fail(QStringLiteral("only the master-data band is printed again on a new page"));

        while (child()) {
            ReportObject o = object(t, b.kind);
            // The 0.01-unit slack absorbs rounding from millimetre conversion. Growing text is
            // exempt from this check.
            if (o.geometry.bottom() > b.height + 0.01 && !(o.kind == ObjectKind::Text && o.text.grow))
                fail(QStringLiteral("\"%1\" reaches below its band").arg(o.name));
            b.objects.push_back(std::move(o));
        }
        return b;
    }

    ReportObject object(const ReportTemplate& t, BandKind band)
    {
        ReportObject o;
        o.line = int(xml_.lineNumber());
        o.name = text("name");
        // Geometry is read before the element's attributes are checked. A malformed left, top,
        // width or height fails as a bad length, even on an unknown element.
        o.geometry = QRectF(length("left", 0), length("top", 0), length("width", 0), length("height", 0));
        const QStringView element = xml_.name();
        if (element == QLatin1String("text")) {
            o.kind = ObjectKind::Text;
            attributes({"name",        "left",        "top",   "width",  "height",
                        "style",       "font",        "size",  "bold",   "italic",
                        "color",       "fill",        "align", "valign", "frame",
                        "frame-width", "frame-color", "wrap",  "grow",   "same-in-every-language"});
            text(o, t, band);
        } else if (element == QLatin1String("picture")) {
            o.kind = ObjectKind::Picture;
            attributes({"name", "left", "top", "width", "height", "file", "keep-aspect"});
            o.picture.file = text("file");
            o.picture.keepAspect = boolean("keep-aspect", true);
            if (!o.picture.file.isEmpty()) {
                // Picture paths are resolved against the template's folder, unless already
                // absolute, and stored absolute. The file must exist and be readable at load time,
                // while an empty file attribute is kept empty.
                const QFileInfo picture(QFileInfo(file_).dir(), o.picture.file);
                if (!picture.isFile() || !picture.isReadable())
                    fail(QStringLiteral("the picture \"%1\" cannot be read").arg(picture.filePath()));
                o.picture.file = picture.absoluteFilePath();
            }
            endEmptyElement();
        } else if (element == QLatin1String("line")) {
            o.kind = ObjectKind::Line;
            attributes({"name", "left", "top", "width", "height", "pen", "color"});
            // pen is 1 when absent and must be between 0 and 100.
            o.lineStyle.width = number("pen", 1, 0, 100);
            o.lineStyle.color = colour("color", o.lineStyle.color);
            endEmptyElement();
        } else if (element == QLatin1String("rect")) {
            o.kind = ObjectKind::Rect;
            attributes(
                {"name", "left", "top", "width", "height", "frame", "frame-width", "frame-color", "fill"});
            // A rect is framed on all four sides unless its frame attribute says otherwise.
            Frame all;
            all.left = all.top = all.right = all.bottom = true;
            o.rect.frame = frame(all);
            o.rect.fill = colour("fill", o.rect.fill);
            endEmptyElement();
        } else {
            fail(QStringLiteral("unknown object <%1>").arg(element));
        }
        return o;
    }

    void text(ReportObject& o, const ReportTemplate& t, BandKind band)
    {
        TextObject& x = o.text;
        // A named style seeds font, frame, colour and fill; the object's own attributes below then
        // override them one by one.
        if (has("style")) {
            const TextStyle* s = t.style(text("style"));
            if (!s)
                fail(QStringLiteral("unknown style \"%1\"").arg(text("style")));
            x.style = s->name;
            x.font = s->font;
            x.frame = s->frame;
            x.color = s->color;
            x.fill = s->fill;
        }
        x.font = font(x.font);
        x.frame = frame(x.frame);
        x.color = colour("color", x.color);
        x.fill = colour("fill", x.fill);
        x.align = choice<HAlign>("align", HAlign::Left,
                                 {{"left", HAlign::Left},
                                  {"center", HAlign::Center},
                                  {"right", HAlign::Right},
                                  {"justify", HAlign::Justify}});
        x.valign =
            choice<VAlign>("valign", VAlign::Top,
                           {{"top", VAlign::Top}, {"center", VAlign::Center}, {"bottom", VAlign::Bottom}});
        x.wordWrap = boolean("wrap", true);
        x.grow = boolean("grow", false);
        x.sameInEveryLanguage = boolean("same-in-every-language", false);
        // The line is taken before readElementText, which moves the reader to the end tag, so
        // expression errors point at the start tag.
        const int line = int(xml_.lineNumber());
        // ErrorOnUnexpectedElement makes any child element inside <text> a reader error, caught
        // just below.
        x.text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement).trimmed();
        if (xml_.hasError())
            fail(readerError());
        try {
            // An ExpressionError becomes an Exception with file and start line; only its message
            // is kept.
            checkExpressions(parseText(x.text), band);
        } catch (const ExpressionError& e) {
            throw Exception(QStringLiteral("%1:%2: %3").arg(file_).arg(line).arg(e.message()));
        }
    }

    template <typename T>
    T choice(const char* name, T fallback, std::initializer_list<std::pair<const char*, T>> values)
    {
        // Matching is exact and case-sensitive; an absent attribute gives fallback.
        if (!has(name))
            return fallback;
        const QString value = text(name);
        for (const auto& [word, v] : values)
            if (value == QLatin1String(word))
                return v;
        fail(QStringLiteral("%1=\"%2\": unknown value").arg(QLatin1String(name), value));
    }

    // Fields need a current row, aggregates the rows of the band they close.
    static void checkExpressions(const ParsedText& parsed, BandKind band)
    {
        // footer covers the bands that close a run of rows, where aggregates may appear. masterRow
        // covers the bands printed while a master row is current.
        const bool footer = band == BandKind::DetailFooter || band == BandKind::MasterFooter ||
                            band == BandKind::ReportSummary;
        const bool masterRow = band == BandKind::MasterData || band == BandKind::DetailHeader ||
                               band == BandKind::DetailData || band == BandKind::DetailFooter;
        for (const Segment& s : parsed.segments) {
            if (s.kind == Segment::Kind::Aggregate && !footer)
                throw ExpressionError(0, QStringLiteral("an aggregate outside a footer or the summary"));
            if (s.kind == Segment::Kind::Aggregate && band == BandKind::DetailFooter &&
                s.dataset != QLatin1String(kDetailDataset))
                throw ExpressionError(0, QStringLiteral("a detail footer sums the detail rows only"));
            if (s.kind != Segment::Kind::Field)
                continue;
            // A field of any dataset other than the detail one is treated as a master field, so it
            // needs a masterRow band. Detail fields need the detail-data band itself.
            const bool detail = s.dataset == QLatin1String(kDetailDataset);
            if (detail ? band != BandKind::DetailData : !masterRow)
                throw ExpressionError(0, QStringLiteral("the field %1.\"%2\" has no current row in this band")
                                             .arg(s.dataset, s.column));
        }
    }

    // Page header and footer share every page, so every other band must fit in the printable
    // height less both of their heights. Header and footer are checked only against the whole
    // printable height. With 190 mm printable, a 10 mm header and a 6 mm footer, a master band may
    // be up to 174 mm.
    static void checkBandsFitThePage(const ReportTemplate& t)
    {
        double fixed = 0;
        for (const Band& b : t.bands)
            if (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter)
                fixed += b.height;
        for (const Band& b : t.bands) {
            const double room =
                t.page.printable().height() -
                (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter ? 0 : fixed);
            if (b.height > room)
                throw Exception(QStringLiteral("%1:%2: the %3 band is taller than the room a page has for it")
                                    .arg(t.file)
                                    .arg(b.line)
                                    .arg(kindName(b.kind)));
        }
    }

    QXmlStreamReader xml_;
    QString file_;
};

}  // namespace

ReportTemplate loadTemplate(const QString& path)
{
    QString error;
    // A non-null error string from readFileWhole marks the failure; a file over kMaxFileSize is
    // one such case.
    const QByteArray xml = readFileWhole(path, kMaxFileSize, &error);
    if (!error.isNull())
        throw Exception(QStringLiteral("Cannot open the report template \"%1\": %2").arg(path, error));
    return parseTemplate(xml, path);
}

ReportTemplate parseTemplate(const QByteArray& xml, const QString& file) { return Loader(xml, file).run(); }

}  // namespace nx::reports
