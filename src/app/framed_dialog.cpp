/*
 * Base for the program's frameless, fixed-size dialogs: a cream background, Tahoma text, and a
 * two-pixel frame in the given colour drawn over the content. Each language change calls
 * retranslateUi. installTahoma adds the Wine font files when Tahoma is missing from the system's
 * fonts.
 */
#include "app/framed_dialog.h"

#include <QEvent>
#include <QFontDatabase>
#include <QPainter>

namespace nx::app {

FramedDialog::FramedDialog(QSize clientSize, QColor frameColour, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), frameColour_(frameColour)
{
    setFixedSize(clientSize);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, creamColour);
    setPalette(p);
    setFont(tahomaFont(19));
}

void installTahoma()
{
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        return;
    // Where fonts-wine puts it: not in the desktop's own font folders.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
}

QFont tahomaFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void FramedDialog::centreOver(const QWidget* owner)
{
    if (!owner)
        return;
    const QRect area = owner->frameGeometry();
    // Puts the dialog's centre on the centre of the owner's frame. Example: a 400×200 dialog over
    // a frame centred at (500, 400) moves to (300, 300).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void FramedDialog::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    QPen pen(frameColour_, 2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // The rectangle is inset by one pixel so that the two-pixel pen, centred on it, lies wholly
    // inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void FramedDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

}  // namespace nx::app
