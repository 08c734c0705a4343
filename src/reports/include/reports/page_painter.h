#pragma once

// One painter for prepared pages, whatever the device: the screen, a printer, a PDF or
// an image. The painter's coordinates must be report units (1/96 inch) on arrival; the
// page's top left corner is at (0, 0).

#include "reports/prepared.h"

#include <QFont>

class QPainter;

namespace nx::reports {

// Inner room between a text's frame and its text, in report units.
inline constexpr double kTextPaddingX = 2;
inline constexpr double kTextPaddingY = 1;

// The font as drawn and measured: its pixel size in report units, no hinting, so that
// a text takes the same room on every device.
QFont toQFont(const Font& font);

// The height a text needs in a box of this width, padding included.
double textHeight(const TextItem& text, double width);

void paintPage(QPainter& painter, const PreparedPage& page);

}  // namespace nx::reports
