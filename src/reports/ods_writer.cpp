/*
 * Builds an OpenDocument spreadsheet from a prepared report's data rows, entirely in memory, and
 * then writes it to disk through writeAtomically. writeOds gathers five package parts: mimetype,
 * manifest, content, styles and meta. The content, styles and meta parts start through Part, which
 * writes the root element with the shared namespace declarations. contentXml gives each page its
 * own sheet and asks sheet::numberOf whether a cell becomes a number, a date or text. The cell
 * styles it names through styleName are the ones stylesXml defines, so those two functions must
 * agree. package zips the parts into one byte array with libzip, keeping the mimetype part first.
 */
#include "reports/ods_writer.h"

#include "base/exception.h"
#include "reports/writers.h"
#include "sheet_cells.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>
#include <zip.h>

namespace nx::reports {

namespace {

// Written as the meta:generator of meta.xml.
constexpr char kProgram[] = "NivexDataCoff";
// Used twice: as the content of the "mimetype" part and as the media type of the manifest's "/"
// entry. The two must stay equal.
constexpr char kMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";
// What the common spreadsheet programs show of a sheet's columns.
constexpr std::size_t kColumns = 1024;

// Declared on the root of every Part. Each prefix used in content, styles and meta needs an entry
// here.
const std::pair<const char*, const char*> kNamespaces[] = {
    {"office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
    {"style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
    {"text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
    {"table", "urn:oasis:names:tc:opendocument:xmlns:table:1.0"},
    {"number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
    {"fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
    {"meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
};

// One XML part of the package, written with the OpenDocument prefixes.
class Part {
public:
    // bytes_ is declared before xml_, so it is constructed first and is ready when the writer
    // binds to it. The version written here matches the one in the manifest.
    explicit Part(const char* root) : xml_(&bytes_)
    {
        xml_.writeStartDocument();
        xml_.writeStartElement(QLatin1String(root));
        for (const auto& [prefix, uri] : kNamespaces)
            xml_.writeAttribute(QStringLiteral("xmlns:") + QLatin1String(prefix), QLatin1String(uri));
        xml_.writeAttribute(QStringLiteral("office:version"), QStringLiteral("1.2"));
    }
    QXmlStreamWriter& xml() { return xml_; }
    // writeEndDocument closes every element still open, the root included. bytes_ is moved out, so
    // call this once and do not use the writer afterwards.
    QByteArray finish()
    {
        xml_.writeEndDocument();
        return std::move(bytes_);
    }

private:
    QByteArray bytes_;
    QXmlStreamWriter xml_;
};

// Attributes follow in the given order; they must all be written before the next element starts.
void element(QXmlStreamWriter& xml, const QString& name,
             std::initializer_list<std::pair<QString, QString>> attributes)
{
    xml.writeEmptyElement(name);
    for (const auto& [key, value] : attributes)
        xml.writeAttribute(key, value);
}

// General has no named style and gives an empty string, which writeCell never writes. Each name
// also serves as its data style's name with an "N-" prefix, e.g. Percent gives the cell style
// "Moisture" over "N-Moisture".
QString styleName(sheet::NumberStyle style)
{
    switch (style) {
    case sheet::NumberStyle::Integer:
        return QStringLiteral("Integer");
    case sheet::NumberStyle::Percent:
        return QStringLiteral("Moisture");
    case sheet::NumberStyle::Celsius:
        return QStringLiteral("Temperature");
    case sheet::NumberStyle::DateTime:
        return QStringLiteral("DateTime");
    case sheet::NumberStyle::General:
        break;
    }
    return {};
}

// The grids' formats: one decimal and no zero before the point, the unit as text, so the
// value stays 12.3 where a percent format would multiply it by 100.
void numberStyle(QXmlStreamWriter& xml, const QString& name, int decimals, int integerDigits,
                 const QString& unit)
{
    xml.writeStartElement(QStringLiteral("number:number-style"));
    xml.writeAttribute(QStringLiteral("style:name"), name);
    element(xml, QStringLiteral("number:number"),
            {{QStringLiteral("number:decimal-places"), QString::number(decimals)},
             {QStringLiteral("number:min-integer-digits"), QString::number(integerDigits)}});
    // Integer passes no unit, so its format ends at the number. With one integer digit, zero shows
    // as "0".
    if (!unit.isEmpty())
        xml.writeTextElement(QStringLiteral("number:text"), unit);
    xml.writeEndElement();
}

// Writes year-month-day followed by hours:minutes:seconds, each part in its long form. The seconds
// carry no separator after them.
void dateTimeStyle(QXmlStreamWriter& xml, const QString& name)
{
    xml.writeStartElement(QStringLiteral("number:date-style"));
    xml.writeAttribute(QStringLiteral("style:name"), name);
    const std::pair<const char*, const char*> parts[] = {
        {"number:year", "-"},  {"number:month", "-"},   {"number:day", " "},
        {"number:hours", ":"}, {"number:minutes", ":"}, {"number:seconds", nullptr},
    };
    for (const auto& [part, separator] : parts) {
        element(xml, QLatin1String(part), {{QStringLiteral("number:style"), QStringLiteral("long")}});
        if (separator)
            xml.writeTextElement(QStringLiteral("number:text"), QLatin1String(separator));
    }
    xml.writeEndElement();
}

// Defines the four data styles, then one cell style for each non-General NumberStyle, pointing at
// "N-" plus the name from styleName.
QByteArray stylesXml()
{
    Part part("office:document-styles");
    QXmlStreamWriter& xml = part.xml();
    xml.writeStartElement(QStringLiteral("office:styles"));
    numberStyle(xml, QStringLiteral("N-Integer"), 0, 1, {});
    numberStyle(xml, QStringLiteral("N-Moisture"), 1, 0, QStringLiteral("%"));
    numberStyle(xml, QStringLiteral("N-Temperature"), 1, 0, QStringLiteral("\u00B0C"));
    dateTimeStyle(xml, QStringLiteral("N-DateTime"));
    for (const sheet::NumberStyle style : {sheet::NumberStyle::Integer, sheet::NumberStyle::Percent,
                                           sheet::NumberStyle::Celsius, sheet::NumberStyle::DateTime}) {
        element(xml, QStringLiteral("style:style"),
                {{QStringLiteral("style:name"), styleName(style)},
                 {QStringLiteral("style:family"), QStringLiteral("table-cell")},
                 {QStringLiteral("style:data-style-name"), QStringLiteral("N-") + styleName(style)}});
    }
    xml.writeEndElement();
    return part.finish();
}

QByteArray metaXml(const PreparedReport& report)
{
    Part part("office:document-meta");
    QXmlStreamWriter& xml = part.xml();
    xml.writeStartElement(QStringLiteral("office:meta"));
    xml.writeTextElement(QStringLiteral("meta:generator"), QLatin1String(kProgram));
    xml.writeTextElement(QStringLiteral("dc:title"), report.title);
    // A report without a language is tagged English.
    xml.writeTextElement(QStringLiteral("dc:language"),
                         report.language.isEmpty() ? QStringLiteral("en") : report.language);
    // The creation date is written only when the report has a preparation time. It is local time
    // with no zone.
    if (report.preparedAt.isValid())
        xml.writeTextElement(QStringLiteral("meta:creation-date"),
                             report.preparedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    xml.writeEndElement();
    return part.finish();
}

// Written without Part, because its root declares only the manifest namespace. The entries must
// match the part names handed to package.
QByteArray manifestXml()
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("manifest:manifest"));
    xml.writeAttribute(QStringLiteral("xmlns:manifest"),
                       QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"));
    xml.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
    const std::pair<const char*, const char*> entries[] = {
        {"/", kMimeType},
        {"content.xml", "text/xml"},
        {"styles.xml", "text/xml"},
        {"meta.xml", "text/xml"},
    };
    for (const auto& [path, type] : entries) {
        xml.writeEmptyElement(QStringLiteral("manifest:file-entry"));
        xml.writeAttribute(QStringLiteral("manifest:full-path"), QLatin1String(path));
        // Only the package's own entry carries the version.
        if (QLatin1String(path) == QLatin1String("/"))
            xml.writeAttribute(QStringLiteral("manifest:version"), QStringLiteral("1.2"));
        xml.writeAttribute(QStringLiteral("manifest:media-type"), QLatin1String(type));
    }
    xml.writeEndDocument();
    return bytes;
}

// A cell's text as paragraphs: a line break starts the next one, a tab and a run of
// spaces are elements of their own (XML would fold them), and characters XML cannot
// hold are left out.
void writeParagraphs(QXmlStreamWriter& xml, const QString& text)
{
    xml.writeStartElement(QStringLiteral("text:p"));
    QString run;
    const auto flush = [&] {
        xml.writeCharacters(run);
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            flush();
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("text:p"));
        } else if (c == QLatin1Char('\t')) {
            flush();
            xml.writeEmptyElement(QStringLiteral("text:tab"));
        } else if (c == QLatin1Char(' ') && (i == 0 || text[i - 1] == QLatin1Char(' '))) {
            qsizetype n = 1;
            while (i + n < text.size() && text[i + n] == QLatin1Char(' '))
                ++n;
            flush();
            xml.writeEmptyElement(QStringLiteral("text:s"));
            if (n > 1)
                xml.writeAttribute(QStringLiteral("text:c"), QString::number(n));
            // Skips the rest of the run; the loop's ++i then moves past its last space.
            i += n - 1;
        } else if (c.category() != QChar::Other_Control && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
            run += c;
        }
    }
    flush();
    xml.writeEndElement();
}

// A cell with no number and no text becomes an empty element. Numeric and date cells still carry
// their displayed text as paragraphs beside the value.
void writeCell(QXmlStreamWriter& xml, const DataCell& cell)
{
    const std::optional<sheet::Number> number = sheet::numberOf(cell);
    if (!number && cell.text.isEmpty()) {
        xml.writeEmptyElement(QStringLiteral("table:table-cell"));
        return;
    }
    xml.writeStartElement(QStringLiteral("table:table-cell"));
    if (!number) {
        xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("string"));
    } else if (number->style == sheet::NumberStyle::DateTime) {
        // The value is converted by QVariant, and the date-value is written without a zone.
        const QDateTime when = cell.value.toDateTime();
        xml.writeAttribute(QStringLiteral("table:style-name"), styleName(number->style));
        xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("date"));
        xml.writeAttribute(QStringLiteral("office:date-value"),
                           when.date().toString(Qt::ISODate) + QLatin1Char('T') +
                               when.time().toString(QStringLiteral("HH:mm:ss")));
    } else {
        if (number->style != sheet::NumberStyle::General)
            xml.writeAttribute(QStringLiteral("table:style-name"), styleName(number->style));
        xml.writeAttribute(QStringLiteral("office:value-type"), QStringLiteral("float"));
        xml.writeAttribute(QStringLiteral("office:value"),
                           QString::number(number->value, 'g', QLocale::FloatingPointShortest));
    }
    writeParagraphs(xml, cell.text);
    xml.writeEndElement();
}

QByteArray contentXml(const PreparedReport& report)
{
    Part part("office:document-content");
    QXmlStreamWriter& xml = part.xml();

    // Column widths from the longest text shown, about 0.2 cm a character.
    constexpr qsizetype kMinChars = 10;
    constexpr qsizetype kMaxChars = 80;
    // The widths are computed once over all rows, so every sheet shares the same column styles.
    const std::vector<qsizetype> chars = sheet::columnChars(report.rows, kColumns);
    xml.writeStartElement(QStringLiteral("office:automatic-styles"));
    // The names co1, co2, … are 1-based and are referenced by the table-column elements of each
    // sheet. Width is 0.2 cm times clamp(chars+2, 10, 80): 5 characters give 2 cm, 30 give 6.4 cm,
    // 100 give 16 cm.
    for (std::size_t c = 0; c < chars.size(); ++c) {
        xml.writeStartElement(QStringLiteral("style:style"));
        xml.writeAttribute(QStringLiteral("style:name"), QStringLiteral("co%1").arg(c + 1));
        xml.writeAttribute(QStringLiteral("style:family"), QStringLiteral("table-column"));
        element(xml, QStringLiteral("style:table-column-properties"),
                {{QStringLiteral("style:column-width"),
                  QStringLiteral("%1cm").arg(0.2 * double(std::clamp(chars[c] + 2, kMinChars, kMaxChars)))}});
        xml.writeEndElement();
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("office:body"));
    xml.writeStartElement(QStringLiteral("office:spreadsheet"));
    // One sheet for every page, an empty report still with its one sheet.
    const std::size_t sheets = std::max<std::size_t>(1, report.pages.size());
    // One iterator is shared across all sheets, so rows are taken in their stored order. Rows on
    // page s or earlier go on sheet s, and the last sheet takes every remaining row. Example: rows
    // on pages 0, 0, 1 over two pages put two rows on sheet 1 and one on sheet 2.
    auto row = report.rows.begin();
    for (std::size_t s = 0; s < sheets; ++s) {
        xml.writeStartElement(QStringLiteral("table:table"));
        xml.writeAttribute(QStringLiteral("table:name"), sheet::sheetName(report.title, int(s) + 1));
        for (std::size_t c = 0; c < chars.size(); ++c)
            element(xml, QStringLiteral("table:table-column"),
                    {{QStringLiteral("table:style-name"), QStringLiteral("co%1").arg(c + 1)}});
        // With no columns measured, a single unstyled column still describes the table.
        if (chars.empty())
            element(xml, QStringLiteral("table:table-column"), {});
        bool written = false;
        for (; row != report.rows.end() && (s + 1 == sheets || row->page <= int(s)); ++row) {
            xml.writeStartElement(QStringLiteral("table:table-row"));
            // Cells beyond kColumns are dropped.
            for (std::size_t c = 0; c < std::min(row->cells.size(), kColumns); ++c)
                writeCell(xml, row->cells[c]);
            // A row without cells still gets one empty cell.
            if (row->cells.empty())
                element(xml, QStringLiteral("table:table-cell"), {});
            xml.writeEndElement();
            written = true;
        }
        // A table needs a row.
        if (!written) {
            xml.writeStartElement(QStringLiteral("table:table-row"));
            element(xml, QStringLiteral("table:table-cell"), {});
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    return part.finish();
}

struct ZipSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
// Drops an archive that was never closed without writing anything, on the error paths before
// zip_close succeeds.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

[[noreturn]] void zipFailed(const QString& path, zip_error_t* error)
{
    throw Exception(QStringLiteral("Cannot write \"%1\": %2")
                        .arg(path, QString::fromLocal8Bit(zip_error_strerror(error))));
}

// The package in memory: "mimetype" first and stored, so that a reader knows the type from
// the file's first bytes; the XML parts compressed.
QByteArray package(const std::vector<std::pair<const char*, QByteArray>>& parts, const QString& path)
{
    // The archive is written into a growable memory source, and the finished zip is read back from
    // that same source.
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, ZipSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        zipFailed(path, &error);
    // The archive releases its source on close; the bytes are read from it after that.
    zip_source_keep(buffer.get());
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        // Releases the extra reference taken by zip_source_keep; the unique_ptr releases the other
        // one.
        zip_source_free(buffer.get());
        zipFailed(path, &error);
    }
    for (const auto& [name, bytes] : parts) {
        // With freep 0 the bytes are not copied or freed, so `parts` must live until zip_close,
        // and it does, as an argument.
        zip_source_t* source =
            zip_source_buffer(archive.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source the archive did not accept still belongs to this function.
            zip_source_free(source);
            zipFailed(path, zip_get_error(archive.get()));
        }
        const bool stored = qstrcmp(name, "mimetype") == 0;
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index),
                                     stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0)
            zipFailed(path, zip_get_error(archive.get()));
    }
    // If zip_close fails, the archive stays with the unique_ptr and is discarded.
    if (zip_close(archive.get()) < 0)
        zipFailed(path, zip_get_error(archive.get()));
    // A successful zip_close has already freed the archive, so it must not be discarded as well.
    archive.release();

    zip_stat_t stat;
    // The stat gives the archive's size, and the source is opened to read the finished zip back.
    if (zip_source_stat(buffer.get(), &stat) < 0 || zip_source_open(buffer.get()) < 0)
        zipFailed(path, zip_source_error(buffer.get()));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    // A short read is treated as a failure as well.
    if (read != zip_int64_t(stat.size))
        zipFailed(path, zip_source_error(buffer.get()));
    return bytes;
}

}  // namespace

// The whole package is built before the file is touched. Any libzip error throws before
// writeAtomically starts, so the target is left as it was.
void writeOds(const PreparedReport& report, const QString& path)
{
    const QByteArray zip = package(
        {
            {"mimetype", QByteArray(kMimeType)},
            {"META-INF/manifest.xml", manifestXml()},
            {"content.xml", contentXml(report)},
            {"styles.xml", stylesXml()},
            {"meta.xml", metaXml(report)},
        },
        path);
    writeAtomically(path, [&](QIODevice& device) { device.write(zip); });
}

}  // namespace nx::reports
