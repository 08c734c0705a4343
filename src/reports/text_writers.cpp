/*
 * Turns a prepared report into plain text in two forms and writes it in a chosen character set.
 * Data rows become semicolon-separated lines, and a value is quoted where it holds a separator or
 * quote. Pages become a character grid: each text item is placed by rounding its report
 * coordinates to columns and rows, and frames and horizontal lines are drawn afterwards into cells
 * that are still blank. Both forms end every line with CR LF and are converted by encodeText,
 * directly for UTF-8 and through iconv otherwise. They reach disk through writeAtomically.
 */
#include "reports/text_writers.h"

#include "base/exception.h"
#include "reports/writers.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iconv.h>
#include <langinfo.h>

namespace nx::reports {

namespace {

// CR LF ends every line of both exports, including the last line of the separated text.
constexpr char kLineEnd[] = "\r\n";

// The character grid of the page export: a cell of 7 × 16 report units holds about one
// character of the 13-16 px fonts the templates use. With frames the lines are half as
// high, so that a frame line fits between two lines of text.
constexpr double kColumnWidth = 7.0;
constexpr double kLineHeight = 16.0;
constexpr double kFramedLineHeight = 8.0;

// Drops every character in the Unicode control category, so tabs, CR and LF inside a value vanish
// rather than breaking a row or a grid line.
QString withoutControls(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value)
        if (c.category() != QChar::Other_Control)
            out += c;
    return out;
}

// A value is quoted only when it holds ';' or '"', and inner quotes are doubled, so a"b;c becomes
// "a""b;c".
QString separatedValue(const QString& text)
{
    const QString value = withoutControls(text);
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

class Iconv {
public:
    // The //TRANSLIT suffix asks iconv to approximate characters the target set lacks; an encoding
    // iconv does not know makes the constructor throw, so no Iconv exists with an invalid handle.
    explicit Iconv(const QByteArray& encoding)
        : handle_(iconv_open((encoding + "//TRANSLIT").constData(), "UTF-8"))
    {
        if (handle_ == iconv_t(-1))
            throw Exception(QStringLiteral("Text cannot be written in the character set \"%1\".")
                                .arg(QString::fromLatin1(encoding)));
    }
    ~Iconv() { iconv_close(handle_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    QByteArray convert(const QByteArray& utf8)
    {
        QByteArray out;
        // Twice the input plus slack fits most conversions in one pass; on E2BIG the buffer
        // doubles and the loop resumes where iconv stopped, since in, inLeft and written carry
        // over.
        out.resize(utf8.size() * 2 + 16);
        char* in = const_cast<char*>(utf8.constData());
        std::size_t inLeft = std::size_t(utf8.size());
        std::size_t written = 0;
        while (inLeft > 0) {
            char* outPtr = out.data() + written;
            std::size_t outLeft = std::size_t(out.size()) - written;
            const std::size_t result = iconv(handle_, &in, &inLeft, &outPtr, &outLeft);
            // iconv advances outPtr even when it fails, so written is taken from it before a
            // resize can move the buffer.
            written = std::size_t(outPtr - out.data());
            if (result != std::size_t(-1))
                break;
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
            } else {
                // A character even transliteration cannot give: a "?" for it.
                if (written >= std::size_t(out.size()))
                    out.resize(out.size() * 2);
                out[qsizetype(written++)] = '?';
                std::size_t skip = 1;
                // Skips the offending lead byte together with its UTF-8 continuation bytes
                // (10xxxxxx), so a three-byte character gives one '?', not three.
                while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
                    ++skip;
                in += skip;
                inLeft -= skip;
            }
        }
        out.resize(qsizetype(written));
        return out;
    }

private:
    iconv_t handle_;
};

// Characters of one page: rows of cells, written where nothing is yet.
class Grid {
public:
    // Cells at a negative row or column are ignored; rows and lines grow on demand, padded with
    // spaces.
    void put(int row, int column, QChar c)
    {
        if (row < 0 || column < 0)
            return;
        if (row >= int(lines_.size()))
            lines_.resize(std::size_t(row) + 1);
        QString& line = lines_[std::size_t(row)];
        if (column >= line.size())
            line += QString(column - line.size() + 1, QLatin1Char(' '));
        // Only a blank cell takes a character, so whatever is drawn first wins, and drawing a
        // space changes nothing.
        if (line[column] == QLatin1Char(' '))
            line[column] = c;
    }

    // Works on a copy, so the grid is left unchanged; trailing spaces go from every row, and rows
    // left empty are kept only with emptyLines.
    QStringList lines(const TextPageOptions& options) const
    {
        std::vector<QString> rows = lines_;
        if (options.removeEmptyColumns)
            shrinkEmptyColumns(rows);
        QStringList out;
        for (QString& row : rows) {
            while (row.endsWith(QLatin1Char(' ')))
                row.chop(1);
            if (!row.isEmpty() || options.emptyLines)
                out << row;
        }
        return out;
    }

private:
    static void shrinkEmptyColumns(std::vector<QString>& rows)
    {
        qsizetype width = 0;
        for (const QString& r : rows)
            width = std::max(width, r.size());
        std::vector<bool> keep(std::size_t(width), false);
        bool lastEmpty = true;  // an empty run at the start goes whole
        for (qsizetype c = 0; c < width; ++c) {
            const bool empty = std::all_of(rows.begin(), rows.end(), [c](const QString& r) {
                return c >= r.size() || r[c] == QLatin1Char(' ');
            });
            // A blank column stays only if the one before it holds something, so a run of blank
            // columns shrinks to one: columns A, blank, blank, B give "A B".
            keep[std::size_t(c)] = !empty || !lastEmpty;
            lastEmpty = empty;
        }
        for (QString& r : rows) {
            QString kept;
            for (qsizetype c = 0; c < r.size(); ++c)
                if (keep[std::size_t(c)])
                    kept += r[c];
            r = kept;
        }
    }

    std::vector<QString> lines_;
};

// Rounds to the nearest column: x = 100 gives 14.29, so column 14.
int columnOf(double x) { return int(std::lround(x / kColumnWidth)); }

// Where things go on the grid: with frames, every text sits a line below its box's top,
// where the frame line is.
struct Places {
    double lineHeight = kLineHeight;
    int textDrop = 0;
    // With frames the rows are 8 units high, so y = 40 lands on row 5 rather than row 3 (2.5
    // rounded away from zero).
    int rowOf(double y) const { return int(std::lround(y / lineHeight)); }
};

void drawFrame(Grid& grid, const Places& at, const QRectF& r, const Frame& f)
{
    const int left = columnOf(r.left());
    // These minimums keep a box of zero size from collapsing: right is at least one column past
    // left, and bottom at least two rows below top, leaving a row between the frame lines for the
    // text dropped one row.
    const int right = std::max(left + 1, columnOf(r.right()));
    const int top = at.rowOf(r.top());
    const int bottom = std::max(top + 2, at.rowOf(r.bottom()));
    // A vertical edge shows '+' on the top and bottom rows when the box has a horizontal edge, so
    // its corners match the '+' ends of the horizontal lines.
    const auto corner = [&](int row, bool side) {
        return side && (row == top || row == bottom) ? QLatin1Char('+') : QLatin1Char('|');
    };
    for (int c = left; c <= right; ++c) {
        if (f.top)
            grid.put(top, c, c == left || c == right ? QLatin1Char('+') : QLatin1Char('-'));
        if (f.bottom)
            grid.put(bottom, c, c == left || c == right ? QLatin1Char('+') : QLatin1Char('-'));
    }
    for (int row = top; row <= bottom; ++row) {
        if (f.left)
            grid.put(row, left, corner(row, f.top || f.bottom));
        if (f.right)
            grid.put(row, right, corner(row, f.top || f.bottom));
    }
}

void drawText(Grid& grid, const Places& at, const TextItem& t)
{
    // Within a frame the text starts a character in.
    const int inset = at.textDrop > 0 && t.frame.left ? 1 : 0;
    const int left = columnOf(t.rect.left()) + inset;
    // Width in columns less the insets, at least 1; it only steers alignment, and longer text runs
    // on to the right without being cut. With width 10, "abc" aligned right starts at left + 7,
    // centred at left + 3.
    const int width = std::max(1, columnOf(t.rect.right()) - columnOf(t.rect.left()) - 2 * inset);
    int row = at.rowOf(t.rect.top()) + at.textDrop;
    for (const QString& line : t.text.split(QLatin1Char('\n'))) {
        const QString text = withoutControls(line).trimmed();
        int start = left;
        if (text.size() < width) {
            if (t.align == HAlign::Right)
                start = left + width - int(text.size());
            else if (t.align == HAlign::Center)
                start = left + (width - int(text.size())) / 2;
        }
        for (qsizetype i = 0; i < text.size(); ++i)
            grid.put(row, start + int(i), text[i]);
        ++row;
    }
}

// The bytes come already encoded; a device that takes fewer than all of them makes the write
// throw.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    writeAtomically(path, [&](QIODevice& device) {
        if (device.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, device.errorString()));
    });
}

}  // namespace

// Takes the character set of the current C locale; an empty or plain-ASCII answer gives UTF-8
// instead, so text beyond ASCII is not reduced to transliterations.
QByteArray textEncoding()
{
    const QByteArray charset(nl_langinfo(CODESET));
    if (charset.isEmpty() || charset == "ANSI_X3.4-1968" || charset == "ASCII")
        return "UTF-8";
    return charset;
}

// UTF-8 needs no conversion; any other set opens a new iconv converter for this one call.
QByteArray encodeText(const QString& text, const QByteArray& encoding)
{
    if (encoding == "UTF-8")
        return text.toUtf8();
    return Iconv(encoding).convert(text.toUtf8());
}

QString separatedText(const PreparedReport& report)
{
    QString text;
    for (const DataRow& row : report.rows) {
        QStringList cells;
        for (const DataCell& cell : row.cells)
            cells << separatedValue(cell.text);
        text += cells.join(QLatin1Char(';')) + QLatin1String(kLineEnd);
    }
    return text;
}

void writeSeparatedText(const PreparedReport& report, const QString& path, const QByteArray& encoding)
{
    writeBytes(path, encodeText(separatedText(report), encoding));
}

QString textPages(const PreparedReport& report, const TextPageOptions& options)
{
    // With frames the rows are half as high and every text drops one row, below the frame line on
    // its box's top.
    const Places at = options.frames ? Places{kFramedLineHeight, 1} : Places{};
    QStringList pages;
    for (const PreparedPage& page : report.pages) {
        Grid grid;
        // The texts first: a frame line never hides a character of them.
        for (const PageItem& item : page.items)
            if (const auto* t = std::get_if<TextItem>(&item))
                drawText(grid, at, *t);
        for (const PageItem& item : page.items) {
            if (!options.frames)
                break;
            if (const auto* t = std::get_if<TextItem>(&item)) {
                drawFrame(grid, at, t->rect, t->frame);
            } else if (const auto* r = std::get_if<RectItem>(&item)) {
                drawFrame(grid, at, r->rect, r->frame);
            } else if (const auto* l = std::get_if<LineItem>(&item); l && l->line.dy() == 0) {
                for (int c = columnOf(std::min(l->line.x1(), l->line.x2()));
                     c <= columnOf(std::max(l->line.x1(), l->line.x2())); ++c)
                    grid.put(at.rowOf(l->line.y1()), c, QLatin1Char('-'));
            }
        }
        pages << grid.lines(options).join(QLatin1String(kLineEnd));
    }
    // Pages are joined by CR LF, and with pageBreaks a form feed opens each page after the first.
    const QString separator =
        QLatin1String(kLineEnd) + (options.pageBreaks ? QStringLiteral("\f") : QString());
    QString text = pages.join(separator);
    // A report with no pages gives empty text, without a lone line end.
    if (!text.isEmpty())
        text += QLatin1String(kLineEnd);
    return text;
}

void writeTextPages(const PreparedReport& report, const QString& path, const TextPageOptions& options,
                    const QByteArray& encoding)
{
    writeBytes(path, encodeText(textPages(report, options), encoding));
}

}  // namespace nx::reports
