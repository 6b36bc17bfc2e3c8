#include "paint.h"
#include "pictures.h"

#include <QPainterPath>

// The program icon at every size, the hand cursor and the small drive icons.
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

QImage driveBase(const std::function<void(QPainter &)> &draw)
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    draw(p);
    return img;
}

// a drive box seen slightly from above: light top, gray front, dark edges
void box(QPainter &p, int top)
{
    p.fillRect(QRect(1, top, 14, 3), QColor(232, 232, 232));
    p.fillRect(QRect(1, top + 3, 14, 5), kFace);
    frame(p, QRect(1, top, 14, 8), Qt::white, Qt::black);
    p.fillRect(QRect(2, top + 3, 12, 1), kShadow);
    p.fillRect(QRect(2, top + 6, 12, 1), kShadow);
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

QImage driveIcon(Drive which)
{
    switch (which) {
    case Drive::Fixed:
        return driveBase([](QPainter &p) {
            box(p, 4);
            p.fillRect(QRect(11, 8, 2, 1), QColor(0, 220, 0));
        });
    case Drive::Removable:
        return driveBase([](QPainter &p) {
            // a floppy disk: dark body, metal shutter, white label
            p.fillRect(QRect(2, 1, 12, 14), QColor(16, 32, 80));
            frame(p, QRect(2, 1, 12, 14), QColor(60, 90, 160), Qt::black);
            p.fillRect(QRect(5, 1, 6, 5), kFace);
            p.fillRect(QRect(8, 2, 2, 3), kDark);
            p.fillRect(QRect(4, 8, 8, 6), Qt::white);
            p.fillRect(QRect(5, 10, 6, 1), QColor(150, 160, 180));
            p.fillRect(QRect(5, 12, 6, 1), QColor(150, 160, 180));
        });
    case Drive::Cdrom:
        return driveBase([](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing, true);
            QRadialGradient g(QPointF(6, 6), 9);
            g.setColorAt(0, QColor(250, 250, 255));
            g.setColorAt(0.5, QColor(170, 200, 230));
            g.setColorAt(1, QColor(200, 160, 220));
            p.setPen(QPen(kDark, 1));
            p.setBrush(g);
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(6, 6, 4, 4));
        });
    case Drive::Network:
        return driveBase([](QPainter &p) {
            box(p, 1);
            p.fillRect(QRect(11, 5, 2, 1), QColor(0, 220, 0));
            // the cable to the network
            p.fillRect(QRect(7, 9, 2, 4), kDark);
            p.fillRect(QRect(1, 13, 14, 2), QColor(0, 90, 160));
        });
    case Drive::Ram:
        return driveBase([](QPainter &p) {
            p.fillRect(QRect(1, 4, 14, 8), QColor(0, 110, 60));
            frame(p, QRect(1, 4, 14, 8), QColor(60, 180, 110), QColor(0, 50, 20));
            for (int x = 3; x <= 11; x += 4)
                p.fillRect(QRect(x, 6, 3, 4), Qt::black);
            for (int x = 2; x < 15; x += 2)
                p.fillRect(QRect(x, 12, 1, 2), QColor(220, 180, 40));
        });
    }
    return {};
}

} // namespace pictures
