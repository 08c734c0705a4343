/*
 * Stores prepared reports in a binary format and reads them back. Writer and Reader mirror each
 * other, writing and reading every field in the same order through a QDataStream pinned to one
 * stream version, so reordering a field on one side alone breaks every file. A file holds an
 * eight-byte magic, a version, the report header, the pages with their items, then the data rows;
 * each string or byte block carries a 32-bit length. Reader throws an Exception naming the file at
 * the first malformed field, and loadPrepared caps the file size before parsing.
 */
#include "reports/prepared_io.h"

#include "base/exception.h"
#include "base/read_file.h"
#include "reports/writers.h"

#include <QBuffer>
#include <QDataStream>

#include <cmath>
#include <cstring>

namespace nx::reports {

namespace {

// Only the eight characters, without the terminating zero, open every file.
constexpr char kMagic[] = "NXREPORT";
// A change to the layout below needs a new number; files of any other version are refused.
constexpr quint32 kVersion = 1;
// Larger files are not prepared reports of this program.
constexpr qint64 kMaxFileSize = qint64(2) << 30;

// Tags written before each item and value so the reader knows which fields follow; their numbers
// are part of the file format.
enum class ItemType : quint8 { Text = 1, Picture = 2, Line = 3, Rect = 4 };
enum class ValueType : quint8 { None = 0, Integer = 1, Real = 2, DateTime = 3, Text = 4 };

class Writer {
public:
    explicit Writer(QDataStream& s) : s_(s) {}

    void report(const PreparedReport& r)
    {
        s_.writeRawData(kMagic, 8);
        s_ << kVersion;
        text(r.title);
        text(r.language);
        // An invalid time is written as 0, and the reader leaves the time unset when it reads 0.
        s_ << qint64(r.preparedAt.isValid() ? r.preparedAt.toMSecsSinceEpoch() : 0);
        s_ << quint32(r.pages.size());
        for (const PreparedPage& page : r.pages) {
            // Sizes and coordinates go out as doubles at the stream's default precision.
            s_ << page.size.width() << page.size.height() << quint32(page.items.size());
            for (const PageItem& item : page.items)
                std::visit([this](const auto& i) { write(i); }, item);
        }
        s_ << quint32(r.rows.size());
        for (const DataRow& row : r.rows) {
            s_ << quint8(row.detail) << quint32(row.page) << quint32(row.cells.size());
            for (const DataCell& cell : row.cells) {
                text(cell.text);
                value(cell.value);
                s_ << quint8(cell.format);
            }
        }
    }

private:
    // Strings go out as UTF-8 bytes behind a 32-bit byte count.
    void text(const QString& t) { bytes(t.toUtf8()); }
    void bytes(const QByteArray& b)
    {
        s_ << quint32(b.size());
        s_.writeRawData(b.constData(), int(b.size()));
    }
    void rect(const QRectF& r) { s_ << r.x() << r.y() << r.width() << r.height(); }
    // A validity byte, then the RGBA value or 0 when invalid, so an unset colour stays unset after
    // reading.
    void colour(const QColor& c) { s_ << quint8(c.isValid()) << quint32(c.isValid() ? c.rgba() : 0); }
    void font(const Font& f)
    {
        text(f.family);
        s_ << f.pixelSize << quint8(f.bold) << quint8(f.italic);
    }
    void frame(const Frame& f)
    {
        // Sides pack into one byte as left 1, top 2, right 4, bottom 8: a frame with top and
        // bottom only is written as 10.
        s_ << quint8((f.left ? 1 : 0) | (f.top ? 2 : 0) | (f.right ? 4 : 0) | (f.bottom ? 8 : 0)) << f.width;
        colour(f.color);
    }
    void value(const QVariant& v)
    {
        // Checks run in this order: a date-time first, then floating types, then anything
        // convertible to a 64-bit integer except strings, which are excluded so a string holding
        // digits keeps its text; everything else is stored as its string form.
        if (!v.isValid() || v.isNull()) {
            s_ << quint8(ValueType::None);
        } else if (v.typeId() == QMetaType::QDateTime) {
            s_ << quint8(ValueType::DateTime) << qint64(v.toDateTime().toMSecsSinceEpoch());
        } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
            s_ << quint8(ValueType::Real) << v.toDouble();
        } else if (v.canConvert<qint64>() && v.typeId() != QMetaType::QString) {
            s_ << quint8(ValueType::Integer) << v.toLongLong();
        } else {
            s_ << quint8(ValueType::Text);
            text(v.toString());
        }
    }
    void write(const TextItem& t)
    {
        s_ << quint8(ItemType::Text);
        rect(t.rect);
        text(t.text);
        font(t.font);
        colour(t.color);
        colour(t.fill);
        frame(t.frame);
        s_ << quint8(t.align) << quint8(t.valign) << quint8(t.wordWrap);
    }
    void write(const PictureItem& p)
    {
        s_ << quint8(ItemType::Picture);
        rect(p.rect);
        s_ << quint8(p.picture.kind);
        bytes(p.picture.bytes);
        s_ << p.picture.size.width() << p.picture.size.height() << quint8(p.keepAspect);
    }
    void write(const LineItem& l)
    {
        s_ << quint8(ItemType::Line) << l.line.x1() << l.line.y1() << l.line.x2() << l.line.y2() << l.width;
        colour(l.color);
    }
    void write(const RectItem& r)
    {
        s_ << quint8(ItemType::Rect);
        rect(r.rect);
        frame(r.frame);
        colour(r.fill);
    }

    QDataStream& s_;
};

// Every count and length is checked against what the file still holds, so a damaged
// file ends in an error, never in a huge allocation.
class Reader {
public:
    Reader(QDataStream& s, const QString& file) : s_(s), file_(file) {}

    PreparedReport report()
    {
        char magic[8];
        // The magic is checked first so a file of another kind gets its own message instead of a
        // damaged-file one.
        if (s_.readRawData(magic, 8) != 8 || std::memcmp(magic, kMagic, 8) != 0)
            fail(QStringLiteral("it is not a prepared report"));
        quint32 version = 0;
        s_ >> version;
        if (version != kVersion)
            fail(QStringLiteral("it is of format version %1; this program reads %2")
                     .arg(version)
                     .arg(kVersion));
        PreparedReport r;
        r.title = text();
        r.language = text();
        qint64 when = 0;
        s_ >> when;
        // 0 stands for no stored time, matching the writer.
        if (when != 0)
            r.preparedAt = QDateTime::fromMSecsSinceEpoch(when);
        // A page takes at least 20 bytes: two eight-byte doubles for its size and a 32-bit item
        // count.
        const quint32 pages = count(20);
        for (quint32 p = 0; p < pages; ++p) {
            PreparedPage page;
            page.size = size();
            // An item takes at least its one-byte tag.
            const quint32 items = count(1);
            page.items.reserve(items);
            for (quint32 i = 0; i < items; ++i)
                page.items.push_back(item());
            r.pages.push_back(std::move(page));
        }
        // A row takes at least 9 bytes: a detail byte, a 32-bit page index and a 32-bit cell
        // count.
        const quint32 rows = count(9);
        for (quint32 i = 0; i < rows; ++i) {
            DataRow row;
            row.detail = flag();
            quint32 page = 0;
            s_ >> page;
            // The page index must name a page read above, so users of the rows can index pages by
            // it.
            if (page >= pages)
                fail(QStringLiteral("a data row is on a page the report does not have"));
            row.page = int(page);
            // A cell takes at least 6 bytes: a 32-bit text length, a value tag and a format byte.
            const quint32 cells = count(6);
            for (quint32 c = 0; c < cells; ++c) {
                DataCell cell;
                cell.text = text();
                cell.value = value();
                cell.format = enumeration<ValueFormat>(quint8(ValueFormat::DateTime));
                row.cells.push_back(std::move(cell));
            }
            r.rows.push_back(std::move(row));
        }
        // The last fields are covered by this final status check; any bytes left over afterwards
        // mean the file is not in this format.
        check();
        if (!s_.atEnd())
            fail(QStringLiteral("it goes on after the report"));
        return r;
    }

private:
    // Every failure throws, so a half-read report is never returned.
    [[noreturn]] void fail(const QString& what) const
    {
        throw Exception(QStringLiteral("Cannot open the prepared report \"%1\": %2").arg(file_, what));
    }

    void check() const
    {
        if (s_.status() != QDataStream::Ok)
            fail(QStringLiteral("it is cut short or damaged"));
    }

    // Bytes still unread in the in-memory buffer; count compares claims against it.
    qint64 left() const { return s_.device()->bytesAvailable(); }

    // A count of things each taking at least `size` bytes.
    quint32 count(qint64 size)
    {
        quint32 n = 0;
        s_ >> n;
        check();
        // The product is taken in 64 bits, so a count near 4 billion times 20 cannot overflow; a
        // claim of 1000 pages with 100 bytes left fails at once.
        if (qint64(n) * size > left())
            fail(QStringLiteral("it is cut short or damaged"));
        return n;
    }

    QByteArray bytes()
    {
        const quint32 n = count(1);
        // The count check has already tied this size to bytes the file really holds, so the
        // allocation cannot exceed the file.
        QByteArray b(qsizetype(n), Qt::Uninitialized);
        if (s_.readRawData(b.data(), int(n)) != int(n))
            fail(QStringLiteral("it is cut short or damaged"));
        return b;
    }

    QString text() { return QString::fromUtf8(bytes()); }

    double real()
    {
        double d = 0;
        s_ >> d;
        check();
        // Infinities and NaN are refused, so sizes, coordinates and widths read later are always
        // finite.
        if (!std::isfinite(d))
            fail(QStringLiteral("it holds a number that is none"));
        return d;
    }

    bool flag()
    {
        quint8 b = 0;
        s_ >> b;
        check();
        return b != 0;
    }

    template <typename E> E enumeration(quint8 highest)
    {
        quint8 v = 0;
        s_ >> v;
        check();
        // Values above `highest` are refused; each caller passes the last value its enum may take
        // in the file.
        if (v > highest)
            fail(QStringLiteral("it holds an unknown value"));
        return E(v);
    }

    // Read in turn: the order in which function arguments are evaluated is not fixed.
    QSizeF size()
    {
        const double width = real();
        const double height = real();
        return QSizeF(width, height);
    }

    QPointF point()
    {
        const double x = real();
        const double y = real();
        return QPointF(x, y);
    }

    QRectF rect()
    {
        const QPointF topLeft = point();
        // The top-left point is read into a local first for the same reason as in size().
        return QRectF(topLeft, size());
    }

    QColor colour()
    {
        const bool valid = flag();
        quint32 rgba = 0;
        s_ >> rgba;
        check();
        return valid ? QColor::fromRgba(rgba) : QColor();
    }

    Font font()
    {
        Font f;
        f.family = text();
        f.pixelSize = real();
        // Font sizes outside 1 to 500 pixels are refused.
        if (f.pixelSize < 1 || f.pixelSize > 500)
            fail(QStringLiteral("it holds a font size that is none"));
        f.bold = flag();
        f.italic = flag();
        return f;
    }

    Frame frame()
    {
        quint8 sides = 0;
        s_ >> sides;
        Frame f;
        f.left = sides & 1;
        f.top = sides & 2;
        f.right = sides & 4;
        f.bottom = sides & 8;
        f.width = real();
        f.color = colour();
        return f;
    }

    QVariant value()
    {
        // The tag is limited to 0 through 4, which covers every case of the switch.
        switch (enumeration<ValueType>(quint8(ValueType::Text))) {
        case ValueType::None:
            return {};
        case ValueType::Integer: {
            qint64 v = 0;
            s_ >> v;
            return v;
        }
        case ValueType::Real:
            return real();
        case ValueType::DateTime: {
            qint64 v = 0;
            s_ >> v;
            return QDateTime::fromMSecsSinceEpoch(v);
        }
        case ValueType::Text:
            return text();
        }
        return {};
    }

    PageItem item()
    {
        // The tag is limited to 0 through 4; 0 is not an ItemType, so it matches no case and
        // reaches the error below.
        switch (enumeration<ItemType>(quint8(ItemType::Rect))) {
        case ItemType::Text: {
            TextItem t;
            t.rect = rect();
            t.text = text();
            t.font = font();
            t.color = colour();
            t.fill = colour();
            t.frame = frame();
            t.align = enumeration<HAlign>(quint8(HAlign::Justify));
            t.valign = enumeration<VAlign>(quint8(VAlign::Bottom));
            t.wordWrap = flag();
            return t;
        }
        case ItemType::Picture: {
            PictureItem p;
            p.rect = rect();
            p.picture.kind = enumeration<PictureData::Kind>(quint8(PictureData::Kind::Drawing));
            p.picture.bytes = bytes();
            p.picture.size = size();
            p.keepAspect = flag();
            return p;
        }
        case ItemType::Line: {
            LineItem l;
            // The start point goes into its own variable so the two points are read in file order.
            const QPointF from = point();
            l.line = QLineF(from, point());
            l.width = real();
            l.color = colour();
            return l;
        }
        case ItemType::Rect: {
            RectItem r;
            r.rect = rect();
            r.frame = frame();
            r.fill = colour();
            return r;
        }
        }
        fail(QStringLiteral("it holds an unknown kind of item"));
    }

    QDataStream& s_;
    QString file_;
};

}  // namespace

QByteArray serializePrepared(const PreparedReport& report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    // Both sides pin the same stream version, so numbers are encoded the same whichever Qt version
    // runs.
    stream.setVersion(QDataStream::Qt_6_4);
    Writer(stream).report(report);
    return bytes;
}

PreparedReport parsePrepared(const QByteArray& bytes, const QString& file)
{
    QBuffer buffer;
    // The whole file is parsed from memory, so Reader::left sees the exact number of bytes
    // remaining.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(QDataStream::Qt_6_4);
    return Reader(stream, file).report();
}

void savePrepared(const PreparedReport& report, const QString& path)
{
    const QByteArray bytes = serializePrepared(report);
    writeAtomically(path, [&](QIODevice& device) {
        // A short write throws from inside the callback with the device's error text.
        if (device.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, device.errorString()));
    });
}

PreparedReport loadPrepared(const QString& path)
{
    QString error;
    // The size cap is handed to readFileWhole; a non-null error string from it becomes an
    // Exception naming the file.
    const QByteArray bytes = readFileWhole(path, kMaxFileSize, &error);
    if (!error.isNull())
        throw Exception(QStringLiteral("Cannot open the prepared report \"%1\": %2").arg(path, error));
    return parsePrepared(bytes, path);
}

}  // namespace nx::reports
