/*
 * Turns a report template and a master and an optional detail dataset into a PreparedReport of
 * laid-out pages. Layout first plans each band, parsing its texts, loading its pictures and
 * creating accumulators for its aggregates. run then places title, master rows with their detail
 * tables, footers and summary, breaking to new pages with headers and footers when room runs out.
 * Text showing the total page count is filled in after the last page, and master and detail bands
 * each leave a DataRow. Report holds the template, datasets and callbacks, and prepare runs the
 * layout.
 */
#include "reports/report.h"

#include "base/clock.h"
#include "base/exception.h"
#include "reports/page_painter.h"
#include "reports/template_loader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <variant>

namespace nx::reports {

void PrintingObject::setPicture(PictureData picture)
{
    // The picture is replaced only for picture objects; for any other kind the call does nothing.
    if (isPicture())
        picture_ = std::move(picture);
}

namespace {

// A little slack for rounding when a band is measured against the room left.
constexpr double kEpsilon = 0.01;

PictureData readPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read the picture \"%1\": %2").arg(path, file.errorString()));
    PictureData picture;
    // The kind is chosen by file suffix alone: svg in any letter case is SVG, anything else is
    // taken as image data; the bytes are not checked here.
    picture.kind = QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0
                       ? PictureData::Kind::Svg
                       : PictureData::Kind::Image;
    picture.bytes = file.readAll();
    return picture;
}

// The running value of one aggregate.
struct Accumulator {
    Aggregate function = Aggregate::Count;
    QString dataset;
    QString column;
    ValueFormat format = ValueFormat::Plain;
    long long count = 0;
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    void reset()
    {
        count = 0;
        sum = 0;
        min = std::numeric_limits<double>::infinity();
        max = -std::numeric_limits<double>::infinity();
    }

    void add(const QVariant& value)
    {
        if (!value.isValid() || value.isNull())
            return;
        // Date-times are summed as milliseconds since the epoch, so min and max give the earliest
        // and latest time and the average a mean time.
        const double v = format == ValueFormat::DateTime ? double(value.toDateTime().toMSecsSinceEpoch())
                                                         : value.toDouble();
        ++count;
        sum += v;
        min = std::min(min, v);
        max = std::max(max, v);
    }

    QString text(const QLocale& locale) const
    {
        // Count shows the number of non-null values, 0 when none; every other function shows empty
        // text until a value arrives instead of a zero sum or an infinite min.
        if (function == Aggregate::Count)
            return locale.toString(count);
        if (count == 0)
            return {};
        const double v = function == Aggregate::Sum   ? sum
                         : function == Aggregate::Avg ? sum / double(count)
                         : function == Aggregate::Min ? min
                                                      : max;
        if (format == ValueFormat::DateTime)
            return formatValue(QDateTime::fromMSecsSinceEpoch(qint64(v)), format, locale);
        // Integer columns show whole numbers except for averages: values 1 and 2 give a sum of 3
        // but an average of 1.5, shown with one decimal like Plain values.
        if (format == ValueFormat::Integer && function != Aggregate::Avg)
            return locale.toString(qint64(std::llround(v)));
        if (format == ValueFormat::Integer || format == ValueFormat::Plain)
            return locale.toString(v, 'f', 1);
        return formatValue(v, format, locale);
    }
};

// A band as laid out: its objects' parsed texts and where its aggregates keep count.
struct BandPlan {
    const Band* band = nullptr;
    std::vector<ParsedText> texts;                // per object; empty for others
    std::vector<std::vector<int>> accumulatorOf;  // per object, per segment
    std::vector<PictureData> pictures;            // per object: from its file
};

class Layout {
public:
    Layout(const ReportTemplate& t, Dataset* master, Dataset* detail, const std::function<void()>& masterNext,
           const std::function<void(PrintingObject&)>& beforePrint, PreparedReport& out)
        : t_(t), master_(master), detail_(detail), masterNext_(masterNext), beforePrint_(beforePrint),
          out_(out), locale_(t.language.isEmpty() ? QLocale() : QLocale(t.language))
    {
        out_.title = t.title;
        out_.language = t.language;
        // Taken once, so every date and time segment on every page shows the same moment.
        out_.preparedAt = clock().wallNow();
        for (const Band& b : t.bands)
            plans_[b.kind] = plan(b);
    }

    void run()
    {
        newPage();
        place(BandKind::ReportTitle);
        placeBand(BandKind::PageHeader);
        bool anyMaster = false;
        if (master_) {
            master_->first();
            while (!master_->eof()) {
                anyMaster = true;
                // Detail footer totals start over for each master row; accumulators of other bands
                // are never reset and run over the whole report.
                reset(BandKind::DetailFooter);
                // The row feeds the accumulators before its band is built, so aggregates in the
                // master band already include it.
                feed(kMasterDataset, *master_);
                // A master band does not end a page without the start of its table.
                place(BandKind::MasterData,
                      hasDetails() ? designHeight(BandKind::DetailHeader) + designHeight(BandKind::DetailData)
                                   : 0);
                details();
                master_->next();
                // The callback runs between master rows only, never after the last one.
                if (!master_->eof() && masterNext_)
                    masterNext_();
            }
        }
        // The master footer appears only when at least one master row was read.
        if (anyMaster)
            place(BandKind::MasterFooter);
        place(BandKind::ReportSummary);
        // The last page gets its footer here; newPage does it for every earlier page.
        finishPage();
        // Runs last, when the page count is final.
        resolveTotalPages();
    }

private:
    BandPlan plan(const Band& b)
    {
        BandPlan p;
        p.band = &b;
        p.texts.resize(b.objects.size());
        p.accumulatorOf.resize(b.objects.size());
        p.pictures.resize(b.objects.size());
        for (std::size_t i = 0; i < b.objects.size(); ++i) {
            const ReportObject& o = b.objects[i];
            if (o.kind == ObjectKind::Picture && !o.picture.file.isEmpty())
                p.pictures[i] = readPicture(o.picture.file);
            if (o.kind != ObjectKind::Text)
                continue;
            p.texts[i] = parseText(o.text.text);
            for (const Segment& s : p.texts[i].segments) {
                if (s.kind != Segment::Kind::Aggregate) {
                    // -1 marks a segment with no accumulator, keeping accumulatorOf aligned with
                    // the segments that evaluate walks.
                    p.accumulatorOf[i].push_back(-1);
                    continue;
                }
                Accumulator a;
                a.function = s.function;
                a.dataset = s.dataset;
                a.column = s.column;
                a.format = formatOf(s.column);
                accumulators_[b.kind].push_back(a);
                // The index into this band kind's accumulator list, which evaluate looks up for
                // this segment.
                p.accumulatorOf[i].push_back(int(accumulators_[b.kind].size()) - 1);
            }
        }
        return p;
    }

    void details()
    {
        if (!detail_)
            return;
        detail_->first();
        // An empty detail set places no header, rows or footer for this master row.
        if (detail_->eof())
            return;
        // While set, a page break inside the table repeats the detail header, and also the master
        // band when it is marked for reprint.
        inDetails_ = true;
        // The header moves to the next page unless the first data row fits under it.
        place(BandKind::DetailHeader, designHeight(BandKind::DetailData));
        for (; !detail_->eof(); detail_->next()) {
            feed(kDetailDataset, *detail_);
            place(BandKind::DetailData);
        }
        inDetails_ = false;
        place(BandKind::DetailFooter);
    }

    bool hasDetails()
    {
        if (!detail_)
            return false;
        // Rewinds the detail set to test for rows; details rewinds it again before placing them.
        detail_->first();
        return !detail_->eof();
    }

    double designHeight(BandKind kind) const
    {
        const Band* band = t_.band(kind);
        return band ? band->height : 0;
    }

    void reset(BandKind kind)
    {
        for (Accumulator& a : accumulators_[kind])
            a.reset();
    }

    // A row joins the aggregates of every footer that closes over it.
    void feed(const char* dataset, const Dataset& rows)
    {
        for (auto& [kind, list] : accumulators_)
            for (Accumulator& a : list)
                if (a.dataset == QLatin1String(dataset))
                    a.add(rows.value(a.column));
    }

    const Dataset* datasetOf(const QString& name) const
    {
        // Any dataset name other than the master's refers to the detail set, which may be null.
        return name == QLatin1String(kMasterDataset) ? master_ : detail_;
    }

    // The text with every expression but [TotalPages] evaluated; nullopt stands for it.
    std::vector<std::optional<QString>> evaluate(const BandPlan& p, std::size_t object)
    {
        std::vector<std::optional<QString>> parts;
        const ParsedText& parsed = p.texts[object];
        for (std::size_t i = 0; i < parsed.segments.size(); ++i) {
            const Segment& s = parsed.segments[i];
            switch (s.kind) {
            case Segment::Kind::Literal:
                parts.emplace_back(s.text);
                break;
            case Segment::Kind::Field: {
                const Dataset* rows = datasetOf(s.dataset);
                // A field reads empty when its dataset is missing or past its last row, as the
                // master is when the summary is placed.
                parts.emplace_back(rows && !rows->eof()
                                       ? formatValue(rows->value(s.column), formatOf(s.column), locale_)
                                       : QString());
                break;
            }
            case Segment::Kind::Date:
                parts.emplace_back(locale_.toString(out_.preparedAt.date(), QLocale::ShortFormat));
                break;
            case Segment::Kind::Time:
                parts.emplace_back(locale_.toString(out_.preparedAt.time(), QLocale::ShortFormat));
                break;
            case Segment::Kind::Page:
                // The current page number is the count of pages so far, 1 on the first page.
                parts.emplace_back(locale_.toString(int(out_.pages.size())));
                break;
            case Segment::Kind::TotalPages:
                parts.emplace_back(std::nullopt);
                break;
            case Segment::Kind::Aggregate:
                parts.emplace_back(
                    accumulators_[p.band->kind][std::size_t(p.accumulatorOf[object][i])].text(locale_));
                break;
            }
        }
        return parts;
    }

    static QString join(const std::vector<std::optional<QString>>& parts, const QString& totalPages)
    {
        QString text;
        for (const std::optional<QString>& part : parts)
            text += part ? *part : totalPages;
        return text;
    }

    // One instance of a band, laid out at the current place, or on a new page when it does
    // not fit together with `keepWithNext` of what must follow it.
    void place(BandKind kind, double keepWithNext = 0)
    {
        const auto found = plans_.find(kind);
        if (found == plans_.end())
            return;
        const BandPlan& p = found->second;
        Instance instance = build(p);
        // A break needs both that the band plus what must follow overruns the room above the
        // footer and that something already sits on the page; a band taller than the page is put
        // on a fresh page instead of breaking again.
        if (y_ + instance.height + keepWithNext > bottom_ + kEpsilon && y_ > top_ + kEpsilon) {
            newPage();
            placeBand(BandKind::PageHeader);
            if (inDetails_) {
                // Which object the table goes on for, when the template asks for it.
                const Band* master = t_.band(BandKind::MasterData);
                if (master && master->reprint)
                    placeBand(BandKind::MasterData);
                // The detail header is not repeated when it is itself the band being moved.
                if (kind != BandKind::DetailHeader)
                    placeBand(BandKind::DetailHeader);
            }
        }
        put(instance);
        if (kind == BandKind::MasterData || kind == BandKind::DetailData)
            out_.rows.push_back(dataRow(p, kind == BandKind::DetailData));
    }

    // A band placed where the page has room kept for it (headers and footers).
    void placeBand(BandKind kind)
    {
        const auto found = plans_.find(kind);
        if (found == plans_.end())
            return;
        Instance instance = build(found->second);
        // No room check: callers place these bands where room is already kept for them.
        put(instance);
    }

    struct Instance {
        double height = 0;
        std::vector<PageItem> items;  // at the band's top left corner
        std::vector<std::pair<std::size_t, std::vector<std::optional<QString>>>> deferred;  // item, text
        std::vector<std::pair<std::size_t, std::size_t>> textOfObject;                      // object, item
    };

    Instance build(const BandPlan& p)
    {
        const Band& b = *p.band;
        Instance in;
        in.height = b.height;
        for (std::size_t i = 0; i < b.objects.size(); ++i) {
            const ReportObject& o = b.objects[i];
            // Each instance gets its own copy of the planned picture, so beforePrint can change it
            // for this instance only.
            PictureData picture = p.pictures[i];
            if (beforePrint_) {
                PrintingObject printing(o, picture);
                beforePrint_(printing);
            }
            switch (o.kind) {
            case ObjectKind::Text: {
                const TextObject& x = o.text;
                std::vector<std::optional<QString>> parts = evaluate(p, i);
                // The text is first joined with an empty page total; the real total goes in at the
                // end of the run.
                TextItem item{
                    o.geometry, join(parts, QString()), x.font, x.color, x.fill, x.frame, x.align, x.valign,
                    x.wordWrap};
                if (x.grow) {
                    // Growing text keeps at least its design height, and the band grows to the
                    // lowest text bottom: an object at y 5 and 10 high that needs 30 reaches 35,
                    // so a 20-high band becomes 35.
                    const double needed = textHeight(item, o.geometry.width());
                    item.rect.setHeight(std::max(o.geometry.height(), needed));
                }
                in.height = std::max(in.height, item.rect.bottom());
                in.textOfObject.emplace_back(i, in.items.size());
                if (p.texts[i].uses(Segment::Kind::TotalPages))
                    in.deferred.emplace_back(in.items.size(), std::move(parts));
                in.items.emplace_back(std::move(item));
                break;
            }
            case ObjectKind::Picture:
                if (picture.kind != PictureData::Kind::None)
                    in.items.emplace_back(PictureItem{o.geometry, std::move(picture), o.picture.keepAspect});
                break;
            case ObjectKind::Line:
                // A line object runs from its top-left corner to its bottom-right corner.
                in.items.emplace_back(LineItem{QLineF(o.geometry.topLeft(), o.geometry.bottomRight()),
                                               o.lineStyle.width, o.lineStyle.color});
                break;
            case ObjectKind::Rect:
                in.items.emplace_back(RectItem{o.geometry, o.rect.frame, o.rect.fill});
                break;
            }
        }
        return in;
    }

    void put(Instance& in)
    {
        PreparedPage& page = out_.pages.back();
        // Item positions are relative to the band's top-left corner; this moves them to the left
        // margin at the current y.
        const QPointF origin(t_.page.margins.left(), y_);
        const std::size_t first = page.items.size();
        for (PageItem& item : in.items) {
            std::visit(
                [&](auto& i) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(i)>, LineItem>)
                        i.line.translate(origin);
                    else
                        i.rect.translate(origin);
                },
                item);
            page.items.push_back(std::move(item));
        }
        for (auto& [item, parts] : in.deferred)
            deferred_.push_back({out_.pages.size() - 1, first + item, std::move(parts)});
        // Replaced on every put, so it holds only the texts of the band placed last.
        lastTexts_.clear();
        for (const auto& [object, item] : in.textOfObject)
            lastTexts_.emplace_back(object, first + item);
        // The band's grown height, not its design height, moves the next band down.
        y_ += in.height;
    }

    DataRow dataRow(const BandPlan& p, bool detail)
    {
        const PreparedPage& page = out_.pages.back();
        std::vector<std::pair<double, DataCell>> cells;
        for (const auto& [object, item] : lastTexts_) {
            const TextItem& text = std::get<TextItem>(page.items[item]);
            DataCell cell;
            cell.text = text.text;
            // Only a text that is a single field keeps its raw value beside the text, and only
            // when that value is non-null.
            if (const Segment* field = p.texts[object].singleField()) {
                const Dataset* rows = datasetOf(field->dataset);
                const QVariant value = rows ? rows->value(field->column) : QVariant();
                if (value.isValid() && !value.isNull()) {
                    cell.value = value;
                    cell.format = formatOf(field->column);
                }
            }
            cells.emplace_back(p.band->objects[object].geometry.left(), std::move(cell));
        }
        // Cells are ordered left to right; the stable sort keeps object order among cells with the
        // same left edge.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        DataRow row;
        row.detail = detail;
        // The row records the 0-based index of the page it was placed on.
        row.page = int(out_.pages.size()) - 1;
        for (auto& [left, cell] : cells)
            row.cells.push_back(std::move(cell));
        return row;
    }

    void newPage()
    {
        if (!out_.pages.empty())
            finishPage();
        out_.pages.push_back(PreparedPage{t_.page.size, {}});
        const QRectF printable = t_.page.printable();
        top_ = y_ = printable.top();
        const Band* footer = t_.band(BandKind::PageFooter);
        // bottom_ is the lowest y a band may reach, leaving room for the page footer.
        bottom_ = printable.bottom() - (footer ? footer->height : 0);
    }

    void finishPage()
    {
        const auto found = plans_.find(BandKind::PageFooter);
        if (found == plans_.end())
            return;
        // The footer sits at the bottom of the printable area however much of the page is used.
        y_ = t_.page.printable().bottom() - found->second.band->height;
        Instance instance = build(found->second);
        put(instance);
    }

    void resolveTotalPages()
    {
        // Every deferred text is rejoined with the final count, 3 on a report of three pages.
        const QString total = locale_.toString(int(out_.pages.size()));
        for (Deferred& d : deferred_)
            std::get<TextItem>(out_.pages[d.page].items[d.item]).text = join(d.parts, total);
    }

    struct Deferred {
        std::size_t page;
        std::size_t item;
        std::vector<std::optional<QString>> parts;
    };

    const ReportTemplate& t_;
    Dataset* master_;
    Dataset* detail_;
    // Both callbacks are held by reference, so the Layout must not outlive them.
    const std::function<void()>& masterNext_;
    const std::function<void(PrintingObject&)>& beforePrint_;
    PreparedReport& out_;
    QLocale locale_;
    std::map<BandKind, BandPlan> plans_;
    std::map<BandKind, std::vector<Accumulator>> accumulators_;
    std::vector<Deferred> deferred_;
    std::vector<std::pair<std::size_t, std::size_t>> lastTexts_;
    // y_ is the next free y on the current page; top_ is where that page's bands begin.
    double y_ = 0;
    double top_ = 0;
    double bottom_ = 0;
    bool inDetails_ = false;
};

}  // namespace

Report::Report() : definition_(defaultTemplate()) {}

void Report::loadFromFile(const QString& path)
{
    // Cleared first, so if loading throws the report holds an empty template and prepare produces
    // no pages.
    definition_ = ReportTemplate();
    definition_ = loadTemplate(path);
}

void Report::setDatasets(Dataset* master, Dataset* detail)
{
    // Stored as given for later prepare calls; either may be null.
    master_ = master;
    detail_ = detail;
}

const PreparedReport& Report::prepare()
{
    // Cleared before the run, so a layout that throws leaves no earlier result behind.
    prepared_ = PreparedReport();
    PreparedReport fresh;
    // With an empty template no layout runs and the prepared report keeps its default, page-less
    // state.
    if (!definition_.empty())
        Layout(definition_, master_, detail_, masterNext, beforePrint, fresh).run();
    prepared_ = std::move(fresh);
    return prepared_;
}

}  // namespace nx::reports
