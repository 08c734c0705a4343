/*
 * Paints a prepared page onto a QPainter and measures how tall wrapped text will be. paintPage
 * walks the page's items in order, so later items paint over earlier ones. Text boxes draw their
 * fill, then their padded text, then their frame. textHeight uses the same font conversion, flags
 * and padding as painting, so a height measured during layout matches what is drawn.
 */
#include "reports/page_painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include <cmath>

namespace nx::reports {

namespace {

// Combines the item's horizontal and vertical alignment into one Qt flag set and adds word wrap
// when asked; painting and measuring both use it, so they lay text out alike.
int textFlags(const TextItem& t)
{
    int flags = 0;
    switch (t.align) {
    case HAlign::Left:
        flags |= Qt::AlignLeft;
        break;
    case HAlign::Center:
        flags |= Qt::AlignHCenter;
        break;
    case HAlign::Right:
        flags |= Qt::AlignRight;
        break;
    case HAlign::Justify:
        flags |= Qt::AlignJustify;
        break;
    }
    switch (t.valign) {
    case VAlign::Top:
        flags |= Qt::AlignTop;
        break;
    case VAlign::Center:
        flags |= Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        flags |= Qt::AlignBottom;
        break;
    }
    return flags | (t.wordWrap ? Qt::TextWordWrap : 0);
}

// The box less the text padding on each side; text is drawn and measured inside this area.
QRectF inner(const QRectF& box)
{
    return box.adjusted(kTextPaddingX, kTextPaddingY, -kTextPaddingX, -kTextPaddingY);
}

void drawFrame(QPainter& painter, const QRectF& r, const Frame& f)
{
    if (!f.any() || f.width <= 0)
        return;
    QPen pen(f.color, f.width);
    // Square caps extend each side by half the pen width, so two sides meeting at a corner close
    // it without a notch.
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    if (f.top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (f.bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (f.left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (f.right)
        painter.drawLine(r.topRight(), r.bottomRight());
}

// The part of `box` a picture of `natural` size takes when it keeps its aspect.
QRectF fitted(const QRectF& box, QSizeF natural, bool keepAspect)
{
    // Without aspect keeping, or with an unknown natural size, the picture fills the whole box.
    if (!keepAspect || natural.isEmpty())
        return box;
    // Scale, then centre: a 40 by 40 picture in a 100 by 50 box becomes 50 by 50, from x 25 to 75
    // of the box.
    natural.scale(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(natural.width() / 2, natural.height() / 2), natural);
}

void drawPicture(QPainter& painter, const PictureItem& p)
{
    switch (p.picture.kind) {
    case PictureData::Kind::None:
        return;
    case PictureData::Kind::Svg: {
        QSvgRenderer svg(p.picture.bytes);
        // Data that is not valid SVG is skipped rather than failing the page; null images below
        // are skipped the same way.
        if (svg.isValid())
            svg.render(&painter, fitted(p.rect, svg.defaultSize(), p.keepAspect));
        return;
    }
    case PictureData::Kind::Image: {
        const QImage image = QImage::fromData(p.picture.bytes);
        if (!image.isNull())
            painter.drawImage(fitted(p.rect, image.size(), p.keepAspect), image);
        return;
    }
    case PictureData::Kind::Drawing: {
        QPicture drawing;
        drawing.setData(p.picture.bytes.constData(), uint(p.picture.bytes.size()));
        if (drawing.isNull())
            return;
        // A size stored with the picture wins; otherwise the drawing's own bounding box gives its
        // natural size.
        const QSizeF size = p.picture.size.isEmpty() ? QSizeF(drawing.boundingRect().size()) : p.picture.size;
        const QRectF target = fitted(p.rect, size, p.keepAspect);
        painter.save();
        // Clipping to the item box keeps a drawing that reaches past its bounds off the rest of
        // the page; restore undoes the clip and transforms.
        painter.setClipRect(p.rect, Qt::IntersectClip);
        painter.translate(target.topLeft());
        if (!size.isEmpty())
            painter.scale(target.width() / size.width(), target.height() / size.height());
        // A recorded drawing scales itself from the resolution it was recorded at to the
        // device's; the painter is in report units already, so that is undone here.
        if (const QPaintDevice* device = painter.device())
            painter.scale(double(drawing.logicalDpiX()) / device->logicalDpiX(),
                          double(drawing.logicalDpiY()) / device->logicalDpiY());
        painter.drawPicture(QPointF(0, 0), drawing);
        painter.restore();
        return;
    }
    }
}

}  // namespace

QFont toQFont(const Font& font)
{
    QFont f(font.family);
    // Pixel size is rounded and kept at least 1, because QFont takes whole pixel sizes; hinting is
    // off so glyph metrics do not shift with a device's hinting.
    f.setPixelSize(std::max(1, int(std::lround(font.pixelSize))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

double textHeight(const TextItem& text, double width)
{
    const QFontMetricsF metrics(toQFont(text.font));
    // The item width less padding, at least 1 so narrow boxes still measure, and very tall so
    // height never cuts the text; the padding is added back afterwards.
    const QRectF box(0, 0, std::max(1.0, width - 2 * kTextPaddingX), 1e7);
    return metrics.boundingRect(box, textFlags(text), text.text).height() + 2 * kTextPaddingY;
}

void paintPage(QPainter& painter, const PreparedPage& page)
{
    // The matching restore undoes the hints, fonts and pens set below, leaving the caller's
    // painter as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PageItem& item : page.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) {
            if (t->fill.isValid())
                painter.fillRect(t->rect, t->fill);
            if (!t->text.isEmpty()) {
                painter.setFont(toQFont(t->font));
                painter.setPen(t->color);
                painter.drawText(inner(t->rect), textFlags(*t), t->text);
            }
            drawFrame(painter, t->rect, t->frame);
        } else if (const auto* p = std::get_if<PictureItem>(&item)) {
            drawPicture(painter, *p);
        } else if (const auto* l = std::get_if<LineItem>(&item)) {
            if (l->width > 0) {
                painter.setPen(QPen(l->color, l->width));
                painter.drawLine(l->line);
            }
        } else if (const auto* r = std::get_if<RectItem>(&item)) {
            if (r->fill.isValid())
                painter.fillRect(r->rect, r->fill);
            drawFrame(painter, r->rect, r->frame);
        }
    }
    painter.restore();
}

}  // namespace nx::reports
