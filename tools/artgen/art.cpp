/*
 * Paints pictures at fixed pixel sizes and returns them in true colour. Each picture function
 * takes a canvas, paints it from back to front and returns the image, so the order of calls is the
 * stacking order. The platter and broom helpers scale with their arguments and restore the
 * painter, which lets the splash and the About picture share them at different sizes. Positions
 * are plain pixel numbers tied to the canvas size, so a new size means new positions.
 */
#include "paint.h"
#include "pictures.h"

#include <cmath>
#include <QPainterPath>

// The larger pictures: the splash, the About picture and the decoration of
// the right-hand column. They share one motif: a disk being swept clean.
namespace {

using namespace art;

// a platter seen at an angle, with a track of dust specks and a clean swathe
void drawPlatter(QPainter &p, const QPointF &c, double rx, double ry)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    // The shadow lies 4 right and 6 down and goes first, so that the platter covers all but its
    // edge.
    p.drawEllipse(c + QPointF(4, 6), rx, ry);
    QLinearGradient g(c.x() - rx, c.y() - ry, c.x() + rx, c.y() + ry);
    g.setColorAt(0, QColor(250, 250, 255));
    g.setColorAt(0.45, QColor(170, 180, 196));
    g.setColorAt(0.55, QColor(206, 214, 226));
    g.setColorAt(1, QColor(96, 104, 120));
    p.setPen(QPen(QColor(40, 44, 60), 1.2));
    p.setBrush(g);
    p.drawEllipse(c, rx, ry);
    p.setPen(QPen(QColor(120, 128, 146, 160), 1));
    p.setBrush(Qt::NoBrush);
    // Four rings, at 0.82, 0.68, 0.54 and 0.40 of the radius; the next step, 0.26, ends the loop
    // before the hub at 0.2.
    for (double k = 0.82; k > 0.35; k -= 0.14)
        p.drawEllipse(c, rx * k, ry * k);
    p.setPen(QPen(QColor(40, 44, 60), 1));
    p.setBrush(QColor(120, 126, 140));
    p.drawEllipse(c, rx * 0.2, ry * 0.2);
    p.setBrush(QColor(230, 232, 236));
    p.drawEllipse(c, rx * 0.07, ry * 0.07);
    // dust left on the outer tracks
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(110, 80, 40));
    // The specks run from 150 to 332.5 degrees. As y grows downwards, that leads from the lower
    // left over the top to the right, and the rest of the platter stays clean. The fmod term
    // scatters them between 0.58 and 0.88 of the radius (0.58, 0.691, 0.802, 0.613 and so on)
    // without random numbers, so every run draws the same picture.
    for (int i = 0; i < 26; ++i) {
        const double a = (150 + i * 7.3) * M_PI / 180.0;
        const double k = 0.58 + 0.3 * std::fmod(i * 0.37, 1.0);
        p.drawEllipse(QPointF(c.x() + rx * k * std::cos(a), c.y() + ry * k * std::sin(a)), 1.3,
                      1.1);
    }
    p.restore();
}

// Works in the broom's own coordinates: the origin is where handle and binding meet, the handle
// goes up to -len and the bristles down to 0.42 len. A positive angle turns it clockwise. On the
// splash, len 120 at 55 degrees from (300, 150) puts the handle's end near (398, 81).
void drawBroom(QPainter &p, const QPointF &head, double len, double angleDeg)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(head);
    p.rotate(angleDeg);
    // handle
    p.setPen(QPen(QColor(80, 40, 10), len * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(0, 0), QPointF(0, -len));
    // A narrower, lighter line over the dark one leaves a dark outline: 3 pixels on 7.2 at len
    // 120.
    p.setPen(QPen(QColor(190, 120, 50), len * 0.025, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-len * 0.01, -len * 0.05), QPointF(-len * 0.01, -len * 0.95));
    // binding and bristles
    p.setPen(QPen(QColor(90, 60, 10), 1));
    p.setBrush(QColor(200, 40, 40));
    p.drawRect(QRectF(-len * 0.07, -len * 0.02, len * 0.14, len * 0.07));
    QPainterPath bristles;
    bristles.moveTo(-len * 0.07, len * 0.05);
    bristles.lineTo(len * 0.07, len * 0.05);
    bristles.lineTo(len * 0.2, len * 0.42);
    bristles.lineTo(-len * 0.2, len * 0.42);
    bristles.closeSubpath();
    QLinearGradient g(-len * 0.2, 0, len * 0.2, 0);
    g.setColorAt(0, QColor(200, 160, 60));
    g.setColorAt(0.5, QColor(250, 220, 120));
    g.setColorAt(1, QColor(170, 120, 40));
    p.setBrush(g);
    p.drawPath(bristles);
    p.setPen(QPen(QColor(150, 100, 30), 1));
    // Seven strands fan out from a spacing of 0.015 len to 0.05 len, which keeps the outer ones
    // inside the bristle shape.
    for (int i = -3; i <= 3; ++i)
        p.drawLine(QPointF(i * len * 0.015, len * 0.07), QPointF(i * len * 0.05, len * 0.4));
    p.restore();
}

// The first and then every third sparkle gets the full size, the others 60 percent: with size 9
// and five points that is 9, 5.4, 5.4, 9, 5.4.
void sparkles(QPainter &p, const QList<QPointF> &at, double size)
{
    for (int i = 0; i < at.size(); ++i)
        drawSparkle(p, at[i], size * (i % 3 == 0 ? 1.0 : 0.6), QColor(255, 255, 210));
}

} // namespace

namespace pictures {

QImage splash()
{
    QImage img = canvas(464, 250);
    QPainter p(&img);
    verticalGradient(p, QRect(0, 0, 464, 226), QColor(0, 40, 96), QColor(0, 120, 124));
    // a faint grid, like a disk surface map
    p.setPen(QColor(255, 255, 255, 18));
    for (int x = 0; x < 464; x += 16)
        p.drawLine(x, 0, x, 225);
    for (int y = 0; y < 226; y += 16)
        p.drawLine(0, y, 463, y);
    drawPlatter(p, QPointF(340, 140), 98, 52);
    drawBroom(p, QPointF(300, 150), 120, 55);
    sparkles(p, {{250, 110}, {402, 100}, {300, 186}, {420, 150}, {232, 160}}, 9);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(pixelFont(46, true));
    shadowText(p, QRect(22, 30, 300, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Purlox 98"), Qt::white, QColor(0, 0, 30), 3);
    p.setFont(pixelFont(15, true));
    shadowText(p, QRect(26, 90, 300, 20), Qt::AlignLeft, QStringLiteral("Disk clean-up utility"),
               QColor(255, 236, 120), QColor(0, 0, 30));
    p.setFont(pixelFont(12));
    p.setPen(QColor(200, 228, 236));
    // The box ends at x 216, short of the bristles, whose leftmost corner is near x 245.
    p.drawText(QRect(26, 124, 190, 80), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Finds temporary and backup files on your drives and sweeps "
                              "them away."));
    // light strip at the bottom for the black notice line
    verticalGradient(p, QRect(0, 226, 464, 24), QColor(236, 238, 240), QColor(200, 206, 212));
    // Drawn after the strip, which would otherwise cover this white row. The dark line below takes
    // row 225, the last one of the picture above.
    p.fillRect(QRect(0, 226, 464, 1), Qt::white);
    p.fillRect(QRect(0, 225, 464, 1), QColor(0, 60, 64));
    return img;
}

// Half the splash in both directions, with platter and broom scaled to roughly half as well.
QImage aboutPicture()
{
    QImage img = canvas(232, 125);
    QPainter p(&img);
    verticalGradient(p, QRect(0, 0, 232, 125), QColor(248, 250, 252), QColor(192, 208, 214));
    // the product band
    horizontalGradient(p, QRect(0, 0, 232, 46), QColor(0, 40, 96), QColor(0, 124, 128));
    p.fillRect(QRect(0, 46, 232, 2), QColor(255, 210, 60));
    p.setFont(pixelFont(24, true));
    shadowText(p, QRect(10, 4, 220, 38), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Purlox 98"), Qt::white, QColor(0, 0, 30), 2);
    drawPlatter(p, QPointF(168, 88), 46, 24);
    drawBroom(p, QPointF(150, 92), 58, 55);
    sparkles(p, {{120, 72}, {212, 70}, {196, 112}}, 6);
    // the lower left stays light: the build label is drawn there in maroon
    p.setFont(pixelFont(10));
    p.setPen(QColor(16, 32, 80));
    p.drawText(QRect(10, 56, 110, 30), Qt::AlignLeft | Qt::TextWordWrap,
               QStringLiteral("Disk clean-up utility"));
    // The frame goes last because the gradients and the band run to the picture's edges.
    frame(p, QRect(0, 0, 232, 125), QColor(255, 255, 255), QColor(96, 96, 96));
    return img;
}

QImage decoration()
{
    // No background is painted, as main.cpp writes this picture with its transparency. The size
    // fits the 199 x 107 tray in skin.cpp with 2 pixels spare at the sides and 4 above and below.
    QImage img = canvas(195, 99);
    QPainter p(&img);
    drawHardDisk(p, QRectF(22, 38, 96, 52));
    drawMagnifier(p, QPointF(118, 36), 20, 40);
    sparkles(p, {{30, 20}, {160, 80}, {172, 22}, {60, 14}}, 8);
    p.setFont(pixelFont(12, true));
    shadowText(p, QRect(120, 70, 72, 26), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Purlox 98"), QColor(16, 32, 80), Qt::white);
    return img;
}

QImage okGlyph()
{
    QImage img = canvas(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.setPen(QPen(QColor(0, 70, 0), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    // The same path again at half the width leaves one pixel of dark outline on either side.
    p.setPen(QPen(QColor(40, 200, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return img;
}

} // namespace pictures
