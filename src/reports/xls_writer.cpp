#include "reports/xls_writer.h"

#include "base/exception.h"
#include "reports/writers.h"
#include "sheet_cells.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace nx::reports {

namespace {

// BIFF8 record types.
enum : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
};

constexpr qsizetype kMaxRecordData = 8224;
constexpr std::size_t kRowsPerSheet = 65536;
// A band with more text objects than a sheet has columns loses the rest.
constexpr qsizetype kColumns = 256;
constexpr qsizetype kMaxText = 32767;
// A shorter stream would go into the compound file's mini-stream, which not every reader
// follows.
constexpr qsizetype kMinStreamSize = 4096;

// As in Excel's own files: the Normal style and 14 more style XFs, the default cell XF,
// then ours; some readers expect the style XFs before any cell XF.
constexpr int kStyleXfs = 15;
enum CellXf : quint16 { kGeneralXf = 15, kPercentXf, kCelsiusXf, kIntegerXf, kDateTimeXf };

quint16 xfOf(sheet::NumberStyle style)
{
    switch (style) {
    case sheet::NumberStyle::Integer:
        return kIntegerXf;
    case sheet::NumberStyle::Percent:
        return kPercentXf;
    case sheet::NumberStyle::Celsius:
        return kCelsiusXf;
    case sheet::NumberStyle::DateTime:
        return kDateTimeXf;
    case sheet::NumberStyle::General:
        break;
    }
    return kGeneralXf;
}
// Number formats of our own are numbered after the built-in ones; 1 is the built-in "0".
enum : quint16 { kIntegerFormat = 1, kPercentFormat = 164, kCelsiusFormat, kDateTimeFormat };

// Records into one little-endian buffer.
class Biff {
public:
    void begin(quint16 type)
    {
        u16(type);
        lengthAt_ = bytes_.size();
        u16(0);
    }
    void end() { put16At(lengthAt_, quint16(recordSize())); }
    // The bytes the open record holds so far.
    qsizetype recordSize() const { return bytes_.size() - lengthAt_ - 2; }

    void u8(quint8 v) { bytes_.append(char(v)); }
    void u16(quint16 v)
    {
        u8(quint8(v));
        u8(quint8(v >> 8));
    }
    void u32(quint32 v)
    {
        u16(quint16(v));
        u16(quint16(v >> 16));
    }
    void f64(double v)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        u32(quint32(bits));
        u32(quint32(bits >> 32));
    }
    // Compressed: the low bytes of characters that all fit in Latin-1.
    void chars(QStringView text, bool wide)
    {
        for (const QChar c : text) {
            if (wide)
                u16(c.unicode());
            else
                u8(quint8(c.unicode()));
        }
    }
    void put32At(qsizetype at, quint32 v)
    {
        put16At(at, quint16(v));
        put16At(at + 2, quint16(v >> 16));
    }

    qsizetype size() const { return bytes_.size(); }
    const QByteArray& bytes() const { return bytes_; }

private:
    void put16At(qsizetype at, quint16 v)
    {
        bytes_[at] = char(v & 0xFF);
        bytes_[at + 1] = char(v >> 8);
    }

    QByteArray bytes_;
    qsizetype lengthAt_ = 0;
};

bool isWide(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

// A string with a one-byte count (font and sheet names) or a two-byte one.
void shortString(Biff& out, const QString& text)
{
    const bool wide = isWide(text);
    out.u8(quint8(text.size()));
    out.u8(wide);
    out.chars(text, wide);
}

void longString(Biff& out, const QString& text)
{
    const bool wide = isWide(text);
    out.u16(quint16(text.size()));
    out.u8(wide);
    out.chars(text, wide);
}

void bof(Biff& out, quint16 kind)
{
    out.begin(kBof);
    out.u16(0x0600);  // BIFF8
    out.u16(kind);
    out.u16(0x0DBB);  // the build and year Excel 97 writes
    out.u16(0x07CC);
    out.u32(0);
    out.u32(0x06);  // readable from BIFF8 on
    out.end();
}

void eof(Biff& out)
{
    out.begin(kEof);
    out.end();
}

// The texts of the label cells, each stored once.
class SharedStrings {
public:
    quint32 add(const QString& text)
    {
        ++references_;
        const auto known = index_.constFind(text);
        if (known != index_.cend())
            return *known;
        const quint32 index = quint32(strings_.size());
        index_.insert(text, index);
        strings_.append(text);
        return index;
    }

    // A record holds 8224 bytes; the table goes on in CONTINUE records. A string's count
    // and option byte stay with its first characters, and a string cut across records
    // repeats the option byte at the start of the next.
    void write(Biff& out) const
    {
        out.begin(kSst);
        out.u32(references_);
        out.u32(quint32(strings_.size()));
        for (const QString& text : strings_) {
            const bool wide = isWide(text);
            const qsizetype unit = wide ? 2 : 1;
            // Room for the header and a surrogate pair.
            if (out.recordSize() + 3 + 2 * unit > kMaxRecordData) {
                out.end();
                out.begin(kContinue);
            }
            out.u16(quint16(text.size()));
            out.u8(wide);
            for (qsizetype done = 0;;) {
                qsizetype n = std::min((kMaxRecordData - out.recordSize()) / unit, text.size() - done);
                // Readers decode each record's piece on its own.
                if (done + n < text.size() && text[done + n - 1].isHighSurrogate())
                    --n;
                out.chars(QStringView(text).mid(done, n), wide);
                done += n;
                if (done == text.size())
                    break;
                out.end();
                out.begin(kContinue);
                out.u8(wide);
            }
        }
        out.end();
    }

private:
    QStringList strings_;
    QHash<QString, quint32> index_;
    quint32 references_ = 0;
};

// Column widths in 1/256 of a character, from the longest text shown in each column.
std::vector<quint16> columnWidths(const std::vector<DataRow>& rows)
{
    constexpr qsizetype kMinChars = 10;
    constexpr qsizetype kMaxChars = 80;
    std::vector<quint16> widths;
    for (const qsizetype n : sheet::columnChars(rows, std::size_t(kColumns)))
        widths.push_back(quint16(std::clamp(n + 2, kMinChars, kMaxChars) * 256));
    return widths;
}

void writeSheet(Biff& out, std::span<const DataRow> rows, bool first, const std::vector<quint16>& widths,
                SharedStrings& strings)
{
    bof(out, 0x0010);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        out.begin(kColInfo);
        out.u16(quint16(c));
        out.u16(quint16(c));
        out.u16(widths[c]);
        out.u16(kGeneralXf);
        out.u16(0);
        out.u16(0);
        out.end();
    }
    // Without the used range some readers drop the first cell.
    std::size_t columns = 0;
    for (const DataRow& row : rows)
        columns = std::max(columns, std::min(row.cells.size(), std::size_t(kColumns)));
    out.begin(kDimensions);
    out.u32(0);
    out.u32(columns > 0 ? quint32(rows.size()) : 0);
    out.u16(0);
    out.u16(quint16(columns));
    out.u16(0);
    out.end();

    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<DataCell>& cells = rows[r].cells;
        for (std::size_t c = 0; c < std::min(cells.size(), std::size_t(kColumns)); ++c) {
            const DataCell& cell = cells[c];
            if (const std::optional<sheet::Number> number = sheet::numberOf(cell)) {
                out.begin(kNumber);
                out.u16(quint16(r));
                out.u16(quint16(c));
                out.u16(xfOf(number->style));
                out.f64(number->value);
                out.end();
            } else if (!cell.text.isEmpty()) {
                out.begin(kLabelSst);
                out.u16(quint16(r));
                out.u16(quint16(c));
                out.u16(kGeneralXf);
                out.u32(strings.add(sheet::cut(cell.text, kMaxText)));
                out.end();
            }
        }
    }

    out.begin(kWindow2);
    // Grid lines, headers, zeros and outline symbols shown; the first sheet selected and
    // shown.
    out.u16(first ? 0x06B6 : 0x00B6);
    out.u16(0);
    out.u16(0);
    out.u16(64);  // the system's colour for the grid lines
    out.u16(0);
    out.u16(0);
    out.u16(0);
    out.u32(0);
    out.end();
    eof(out);
}

void xf(Biff& out, quint16 format, bool style, quint8 usedAttributes)
{
    out.begin(kXf);
    out.u16(0);  // font
    out.u16(format);
    // Locked; a style XF has no parent, a cell XF's parent is the Normal style.
    out.u16(style ? 0xFFF5 : 0x0001);
    out.u8(0x20);  // aligned at the bottom
    out.u8(0);
    out.u8(0);
    out.u8(usedAttributes);
    out.u32(0);  // no borders
    out.u32(0);
    out.u16(0x20C0);  // no fill, in the system's window colours
    out.end();
}

// Everything before the sheets. Returns where each sheet's offset goes.
std::vector<qsizetype> writeGlobals(Biff& out, const QStringList& sheetNames, const SharedStrings& strings)
{
    bof(out, 0x0005);
    out.begin(kCodepage);
    out.u16(1200);  // UTF-16
    out.end();

    out.begin(kWindow1);
    out.u16(0);
    out.u16(0);
    out.u16(16384);  // width and height in twips
    out.u16(8192);
    out.u16(0x0038);  // scroll bars and sheet tabs shown
    out.u16(0);       // the first sheet active and first in the tab bar
    out.u16(0);
    out.u16(1);
    out.u16(600);  // sheet tabs take 60% of the bar
    out.end();

    out.begin(kDateMode);
    out.u16(0);  // dates count from 1900
    out.end();

    // Four copies: Excel's own workbooks always start with four fonts. Every XF here uses
    // the first.
    for (int i = 0; i < 4; ++i) {
        out.begin(kFont);
        out.u16(200);     // 10 pt in twentieths
        out.u16(0);       // plain
        out.u16(0x7FFF);  // the system's text colour
        out.u16(400);     // normal weight
        out.u16(0);
        out.u8(0);
        out.u8(0);
        out.u8(0);
        out.u8(0);
        shortString(out, QStringLiteral("Arial"));
        out.end();
    }

    // The grids' formats: one decimal, no zero before the point; the value stays 12.3
    // with a literal "%" rather than Excel's percent, which would multiply it by 100.
    const std::pair<quint16, QString> formats[] = {
        {kPercentFormat, QStringLiteral("#.0\"%\"")},
        {kCelsiusFormat, QStringLiteral("#.0\"\u00B0C\"")},
        {kDateTimeFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss")},
    };
    for (const auto& [index, format] : formats) {
        out.begin(kFormat);
        out.u16(index);
        longString(out, format);
        out.end();
    }

    // The Normal style, then the other built-in styles' slots, which leave all but the
    // font to their cells.
    xf(out, 0, true, 0x00);
    for (int i = 1; i < kStyleXfs; ++i)
        xf(out, 0, true, 0xF4);
    xf(out, 0, false, 0x00);
    // The cells' number formats, each marked as set by the cell.
    for (const quint16 format : {kPercentFormat, kCelsiusFormat, kIntegerFormat, kDateTimeFormat})
        xf(out, format, false, 0x04);

    out.begin(kStyle);
    out.u16(0x8000);  // built-in, on XF 0
    out.u8(0);        // Normal
    out.u8(0xFF);
    out.end();

    std::vector<qsizetype> offsetsAt;
    for (const QString& name : sheetNames) {
        out.begin(kBoundSheet);
        offsetsAt.push_back(out.size());
        out.u32(0);
        out.u8(0);  // visible
        out.u8(0);  // a worksheet
        shortString(out, name);
        out.end();
    }

    strings.write(out);
    eof(out);
    return offsetsAt;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GsfPointer = std::unique_ptr<T, Unref>;

// The workbook stream in a compound file kept in memory.
GsfPointer<GsfOutput> compoundFile(const std::vector<QByteArray>& stream, const QString& path)
{
    static std::once_flag initialised;
    std::call_once(initialised, gsf_init);
    GsfPointer<GsfOutput> sink(gsf_output_memory_new());
    GsfPointer<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
    bool ok = false;
    if (root) {
        GsfPointer<GsfOutput> workbook(gsf_outfile_new_child(root.get(), "Workbook", FALSE));
        ok = workbook != nullptr;
        for (const QByteArray& part : stream)
            ok = ok && gsf_output_write(workbook.get(), std::size_t(part.size()),
                                        reinterpret_cast<const guint8*>(part.constData()));
        ok = workbook && gsf_output_close(workbook.get()) && ok;
        ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
    }
    if (!ok)
        throw Exception(QStringLiteral("Cannot write \"%1\": the compound file could not be made").arg(path));
    return sink;
}

}  // namespace

void writeXls(const PreparedReport& report, const QString& path)
{
    const std::vector<quint16> widths = columnWidths(report.rows);
    SharedStrings strings;
    Biff sheets;
    std::vector<qsizetype> sheetStarts;
    QStringList names;
    const std::span<const DataRow> rows(report.rows);
    // An empty report still has its one sheet.
    for (std::size_t first = 0; first == 0 || first < rows.size(); first += kRowsPerSheet) {
        sheetStarts.push_back(sheets.size());
        names << sheet::sheetName(report.title, int(names.size()) + 1);
        writeSheet(sheets, rows.subspan(first, std::min(rows.size() - first, kRowsPerSheet)), first == 0,
                   widths, strings);
    }

    Biff globals;
    const std::vector<qsizetype> offsetsAt = writeGlobals(globals, names, strings);
    for (std::size_t i = 0; i < offsetsAt.size(); ++i)
        globals.put32At(offsetsAt[i], quint32(globals.size() + sheetStarts[i]));
    const qsizetype size = globals.size() + sheets.size();
    const GsfPointer<GsfOutput> file = compoundFile(
        {globals.bytes(), sheets.bytes(), QByteArray(std::max<qsizetype>(0, kMinStreamSize - size), '\0')},
        path);

    const auto* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(file.get()));
    const gsf_off_t length = gsf_output_size(file.get());
    writeAtomically(
        path, [&](QIODevice& device) { device.write(reinterpret_cast<const char*>(bytes), qint64(length)); });
}

}  // namespace nx::reports
