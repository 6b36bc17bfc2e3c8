#include "paint.h"
#include "pictures.h"

#include <QPainterPath>

// The program icon at every size and the hand cursor.
namespace {

using namespace art;

// a drive on a teal tile with a magnifying glass, legible down to 16 x 16
void iconMotif(QPainter &p, double s)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const double m = s / 32.0; // drawn on a 32-unit grid
    QLinearGradient tile(0, 0, s, s);
    tile.setColorAt(0, QColor(40, 170, 174));
    tile.setColorAt(1, QColor(0, 60, 96));
    p.setPen(QPen(QColor(0, 24, 48), std::max(1.0, m)));
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(m * 1, m * 1, m * 30, m * 30), m * 4, m * 4);
    drawHardDisk(p, QRectF(m * 4, m * 13, m * 20, m * 14));
    drawMagnifier(p, QPointF(m * 19, m * 12), m * 6.5, 45);
    if (s >= 24)
        drawSparkle(p, QPointF(m * 8, m * 7), m * 3.5, QColor(255, 236, 100));
}

} // namespace

namespace pictures {

QImage programIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    iconMotif(p, size);
    return img;
}

QImage handCursor()
{
    // a pointing hand; the tip of the index finger is the hot spot
    QImage img = canvas(32, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath hand;
    hand.moveTo(8, 1);
    hand.lineTo(10, 1);
    hand.lineTo(11, 2);
    hand.lineTo(11, 9);
    hand.lineTo(13, 8);
    hand.lineTo(15, 9);
    hand.lineTo(17, 9);
    hand.lineTo(19, 10);
    hand.lineTo(21, 10);
    hand.lineTo(23, 11);
    hand.lineTo(23, 19);
    hand.lineTo(21, 23);
    hand.lineTo(21, 25);
    hand.lineTo(10, 25);
    hand.lineTo(10, 23);
    hand.lineTo(5, 17);
    hand.lineTo(4, 14);
    hand.lineTo(5, 13);
    hand.lineTo(7, 14);
    hand.lineTo(7, 2);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    p.drawLine(11, 9, 11, 15);
    p.drawLine(15, 9, 15, 15);
    p.drawLine(19, 10, 19, 15);
    p.drawLine(10, 23, 21, 23);
    return img;
}

} // namespace pictures
