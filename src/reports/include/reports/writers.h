#pragma once

// The page writers. Every file is written to a temporary file beside the target and
// renamed into place only when whole: a failed write (a full disk, no permission) leaves
// an old file untouched. No writer asks before replacing a file.

#include "reports/prepared.h"
#include "reports/text_writers.h"

#include <QIODevice>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace nx::reports {

// Writes `path` through `write`; an error of the device or the rename is an
// nx::Exception naming the file.
void writeAtomically(const QString& path, const std::function<void(QIODevice&)>& write);

// Every page, vector text and pictures, at the template's page size. The document's
// title, author and subject name this program.
void writePdf(const PreparedReport& report, const QString& path);

// The pages as JPEG pictures: the first under `path`, the next ones numbered
// ("chart.jpg", "chart-2.jpg", ...). Returns the files written. Without a size the pages
// are rendered at kJpegDotsPerInch; with one, each picture has that size in pixels (a
// missing width or height following the page's shape) and its page fills it as far as
// its shape allows, centred on white.
QStringList writeJpeg(const PreparedReport& report, const QString& path, QSize pixels = {});
// How finely pages are rendered into pictures.
inline constexpr int kJpegDotsPerInch = 150;

// An export filter: what a save dialog offers and the writer behind it.
struct ExportFilter {
    QString name;          // "PDF"
    QString dialogFilter;  // "Acrobat Reader (*.pdf)"
    QString suffix;        // "pdf"
    std::function<void(const PreparedReport&, const QString& path)> write;
    // The plain text page export's settings, which its options dialog changes before it
    // writes; null for the other filters, which have none to ask about.
    TextPageOptions* textOptions = nullptr;
};

// Every filter the preview offers, in the order it offers them.
const std::vector<ExportFilter>& exportFilters();

}  // namespace nx::reports
