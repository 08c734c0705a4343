#include "reports/writers.h"

#include "base/exception.h"
#include "reports/ods_writer.h"
#include "reports/page_painter.h"
#include "reports/xls_writer.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace nx::reports {

namespace {

constexpr char kProgram[] = "NivexDataCoff";
// Vector output: text and lines are exact at any resolution; this one keeps rounding of
// coordinates far below what a printer shows.
constexpr int kPdfDotsPerInch = 1200;

QPageSize pageSize(const QSizeF& units)
{
    return QPageSize(units / kUnitsPerMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

QString escapeXml(const QString& text) { return text.toHtmlEscaped(); }

// Qt's writer sets title and creator in the document information but has no setter for
// author and subject: the XMP metadata carries all four.
QByteArray xmpMetadata(const PreparedReport& report)
{
    const QString title = escapeXml(report.title);
    const QString subject = escapeXml(QStringLiteral("%1 report").arg(QLatin1String(kProgram)));
    const QString when = report.preparedAt.toString(Qt::ISODate);
    const QString xmp =
        QStringLiteral(
            "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
            "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
            "  xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
            "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
            "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
            "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%3</rdf:li></rdf:Alt>"
            "</dc:description>\n"
            "<xmp:CreatorTool>%2</xmp:CreatorTool>\n"
            "<xmp:CreateDate>%4</xmp:CreateDate>\n"
            "<pdf:Producer>%2</pdf:Producer>\n"
            "</rdf:Description>\n"
            "</rdf:RDF>\n"
            "</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?>")
            .arg(title, QLatin1String(kProgram), subject, when);
    return xmp.toUtf8();
}

// The writers' way into a save file. A write cut short by a full disk must fail the
// whole file, but QSaveFile, buffered, counts it as written and commits the truncated
// file, and Qt's writers do not look at what write() returns. So the file is opened
// unbuffered, and this device buffers, and notices a short write.
class CheckedDevice final : public QIODevice {
public:
    explicit CheckedDevice(QSaveFile& file) : file_(file) { open(QIODevice::WriteOnly); }
    // Writes what is buffered; false when any write fell short.
    bool finish()
    {
        drain();
        return !failed_;
    }
    bool failed() const { return failed_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override
    {
        if (failed_)
            return -1;
        buffer_.append(data, length);
        if (buffer_.size() >= kChunk)
            drain();
        return failed_ ? -1 : length;
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;

    void drain()
    {
        for (qsizetype done = 0; done < buffer_.size() && !failed_;) {
            const qint64 n = file_.write(buffer_.constData() + done, buffer_.size() - done);
            if (n <= 0) {
                failed_ = true;
                // A writer that looks at its write tells why, as the file does.
                setErrorString(file_.errorString());
            } else {
                done += qsizetype(n);
            }
        }
        buffer_.clear();
    }

    QSaveFile& file_;
    QByteArray buffer_;
    bool failed_ = false;
};

QString numberedName(const QString& path, int page)
{
    if (page == 1)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size());
    return QStringLiteral("%1-%2%3").arg(base).arg(page).arg(suffix);
}

}  // namespace

void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
    CheckedDevice device(file);
    try {
        write(device);
    } catch (const Exception&) {
        // A writer that failed on a failed write (a full disk) tells it in its own words,
        // or none: the file's reason is the one to show.
        if (device.failed())
            throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
        throw;
    }
    // Without a commit the temporary file goes and the old one stays.
    if (!device.finish() || !file.commit())
        throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()));
}

void writePdf(const PreparedReport& report, const QString& path)
{
    writeAtomically(path, [&](QIODevice& device) {
        QPdfWriter pdf(&device);
        // Qt 6.4 writes PDF 1.4 or 1.6 (not 1.7) and always compresses its content streams.
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        pdf.setResolution(kPdfDotsPerInch);
        pdf.setTitle(report.title);
        pdf.setCreator(QLatin1String(kProgram));
        pdf.setDocumentXmpMetadata(xmpMetadata(report));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        const QSizeF firstSize = report.pages.empty() ? QSizeF(210, 297) * kUnitsPerMm : report.pages[0].size;
        pdf.setPageSize(pageSize(firstSize));
        QPainter painter;
        if (!painter.begin(&pdf))
            throw Exception(QStringLiteral("Cannot write \"%1\": the PDF could not be started").arg(path));
        const double scale = double(kPdfDotsPerInch) / 96.0;
        for (std::size_t i = 0; i < report.pages.size(); ++i) {
            const PreparedPage& page = report.pages[i];
            if (i > 0) {
                pdf.setPageSize(pageSize(page.size));
                pdf.newPage();
            }
            painter.save();
            painter.scale(scale, scale);
            paintPage(painter, page);
            painter.restore();
        }
        painter.end();
    });
}

QStringList writeJpeg(const PreparedReport& report, const QString& path, QSize pixels)
{
    QStringList written;
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        const PreparedPage& page = report.pages[i];
        double scale = double(kJpegDotsPerInch) / 96.0;
        QSize size = (page.size * scale).toSize();
        if (pixels.width() > 0 || pixels.height() > 0) {
            const QSizeF shape = page.size.isEmpty() ? QSizeF(1, 1) : page.size;
            size =
                QSize(pixels.width() > 0 ? pixels.width()
                                         : qMax(1, qRound(pixels.height() * shape.width() / shape.height())),
                      pixels.height() > 0 ? pixels.height()
                                          : qMax(1, qRound(pixels.width() * shape.height() / shape.width())));
            scale = std::min(size.width() / shape.width(), size.height() / shape.height());
        }
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull())
            throw Exception(
                QStringLiteral("Cannot write \"%1\": a picture of %2 x %3 pixels does not fit in memory")
                    .arg(path)
                    .arg(size.width())
                    .arg(size.height()));
        const int dotsPerMeter = qRound(scale * 96.0 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.translate((size.width() - page.size.width() * scale) / 2,
                              (size.height() - page.size.height() * scale) / 2);
            painter.scale(scale, scale);
            paintPage(painter, page);
        }
        const QString file = numberedName(path, int(i) + 1);
        writeAtomically(file, [&](QIODevice& device) {
            QImageWriter writer(&device, "jpeg");
            writer.setQuality(90);
            if (!writer.write(image))
                throw Exception(QStringLiteral("Cannot write \"%1\": %2").arg(file, writer.errorString()));
        });
        written << file;
    }
    return written;
}

const std::vector<ExportFilter>& exportFilters()
{
    // The page text export keeps its settings from one use to the next.
    static TextPageOptions pageText;
    static const std::vector<ExportFilter> filters = {
        {QStringLiteral("PDF"), QStringLiteral("Acrobat Reader (*.pdf)"), QStringLiteral("pdf"), writePdf},
        {QStringLiteral("XLS"), QStringLiteral("Microsoft Excel (*.xls)"), QStringLiteral("xls"), writeXls},
        {QStringLiteral("ODS"), QStringLiteral("Open Office Calc (*.ods)"), QStringLiteral("ods"), writeOds},
        {QStringLiteral("Text file"), QStringLiteral("Text file (*.txt)"), QStringLiteral("txt"),
         [](const PreparedReport& r, const QString& p) { writeSeparatedText(r, p); }},
        {QStringLiteral("Plain text"), QStringLiteral("Plain text (*.txt)"), QStringLiteral("txt"),
         [](const PreparedReport& r, const QString& p) { writeTextPages(r, p, pageText); }, &pageText},
        {QStringLiteral("JPEG"), QStringLiteral("JPEG Image File (*.jpg)"), QStringLiteral("jpg"),
         [](const PreparedReport& r, const QString& p) { writeJpeg(r, p); }},
    };
    return filters;
}

}  // namespace nx::reports
