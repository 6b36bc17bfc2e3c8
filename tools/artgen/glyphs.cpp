/*
 * Paints the window's small button pictures from code. The two caption buttons come from one
 * routine that differs by width, state and symbol, while glyph() hands each toolbar value to its
 * own painter. Every painter starts with a fresh canvas, so the pictures share no state and can be
 * drawn in any order; within one picture, later shapes cover earlier ones. Disabled variants are
 * not painted here: main.cpp derives them from the finished glyphs.
 */
#include "paint.h"
#include "pictures.h"

#include <cmath>
#include <QPainterPath>

// The minimise and close pictures of the title band and the 45 x 45 glyphs
// of the toolbar's speed buttons. Glyphs have a transparent background so the
// skin's toolbar shows through.
namespace {

using namespace art;

QImage captionButton(int w, int h, bool hot, bool close)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    // opaque: the background repeats the title band behind it
    verticalGradient(p, QRect(0, 0, w, kBandHeight), kBandTop, kBandBottom);
    // the button face continues the title band's gradient when idle
    const QRect face(2, 4, w - 4, 23);
    if (hot) {
        verticalGradient(p, face, close ? QColor(220, 70, 60) : QColor(0, 150, 156),
                         close ? QColor(150, 20, 20) : QColor(0, 90, 100));
    } else {
        verticalGradient(p, face, QColor(244, 246, 248), QColor(200, 208, 216));
    }
    raisedBevel(p, face);
    const QColor ink = hot ? Qt::white : QColor(16, 32, 80);
    // Without antialiasing the bevel's neighbours, the thin cross and the bar, keep hard pixel
    // edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QPoint c = face.center();
    if (close) {
        p.setPen(QPen(ink, 2));
        p.drawLine(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
        p.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
    } else {
        // For the 29 pixel button the centre is (14, 15), so the bar covers x 9 to 18 and y 18 to
        // 20, below the middle of the face.
        p.fillRect(QRect(c.x() - 5, c.y() + 3, 10, 3), ink);
    }
    return img;
}

QImage searchGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    drawHardDisk(p, QRectF(3, 16, 34, 22));
    drawMagnifier(p, QPointF(26, 16), 9.5, 45);
    drawSparkle(p, QPointF(9, 8), 4.5, QColor(255, 230, 60));
    return img;
}

QImage stopGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF octagon;
    // Starting half a step in, at 22.5 degrees, puts flat sides at the top, bottom, left and
    // right; starting at 0 would stand the octagon on a corner. The first corner is near (40.1,
    // 29.8).
    for (int i = 0; i < 8; ++i) {
        const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
        octagon << QPointF(22.5 + 19 * std::cos(a), 22.5 + 19 * std::sin(a));
    }
    p.setPen(QPen(QColor(90, 0, 0), 1.5));
    QLinearGradient g(0, 4, 0, 41);
    g.setColorAt(0, QColor(255, 90, 70));
    g.setColorAt(1, QColor(170, 0, 0));
    p.setBrush(g);
    p.drawPolygon(octagon);
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(Qt::NoBrush);
    // The last call acts on the points first: move the centre to the origin, shrink, move back.
    // Without the two moves the outline would slide towards the top left corner. The radius goes
    // from 19 to about 16, which leaves a red rim outside the white line.
    p.drawPolygon(
        QTransform().translate(22.5, 22.5).scale(0.84, 0.84).translate(-22.5, -22.5).map(octagon));
    p.setFont(pixelFont(11, true));
    p.setPen(Qt::white);
    p.drawText(QRect(4, 4, 37, 37), Qt::AlignCenter, QStringLiteral("STOP"));
    return img;
}

// Draws a sheet with its top right corner cut by 6 units and a gray triangle as the fold.
void page(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - 6, r.top());
    path.lineTo(r.right(), r.top() + 6);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setBrush(QColor(200, 200, 200));
    p.drawPolygon(QPolygonF() << QPointF(r.right() - 6, r.top())
                              << QPointF(r.right() - 6, r.top() + 6)
                              << QPointF(r.right(), r.top() + 6));
    p.setPen(QPen(QColor(150, 160, 180), 1));
    // Starts below the fold and stops short of the lower edge: a sheet from 3.5 to 31.5 gets lines
    // at 13.5, 17.5, 21.5 and 25.5.
    for (double y = r.top() + 10; y < r.bottom() - 3; y += 4)
        p.drawLine(QPointF(r.left() + 4, y), QPointF(r.right() - 5, y));
}

QImage selectAllGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The rearmost sheet goes first, and the next two step 5 left and 5 down over it. The
    // half-pixel positions let the 1 pixel outline fill whole pixels instead of blurring over two.
    page(p, QRectF(15.5, 3.5, 22, 28));
    page(p, QRectF(10.5, 8.5, 22, 28));
    page(p, QRectF(5.5, 13.5, 22, 28));
    // the selection marker: a bold green tick
    QPainterPath tick;
    tick.moveTo(19, 30);
    tick.lineTo(26, 37);
    tick.lineTo(41, 17);
    p.setPen(QPen(QColor(0, 60, 0), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    p.setPen(QPen(QColor(40, 200, 40), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return img;
}

QImage deleteGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    // The bin goes first so that the sheet, which reaches down to y 16, overlaps its top at y 12.
    drawBin(p, QRectF(9, 12, 27, 30));
    // a crumpled sheet going in
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    QPolygonF sheet;
    sheet << QPointF(20, 2) << QPointF(33, 5) << QPointF(31, 16) << QPointF(18, 13);
    p.drawPolygon(sheet);
    p.setPen(QPen(QColor(150, 160, 180), 1));
    p.drawLine(QPointF(21, 6), QPointF(30, 8));
    p.drawLine(QPointF(20.5, 9), QPointF(29.5, 11));
    // red cross: this removes files
    p.setPen(QPen(QColor(200, 0, 0), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 4), QPointF(14, 13));
    p.drawLine(QPointF(14, 4), QPointF(5, 13));
    return img;
}

QImage aboutGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The centre lies up and left of the disc's own, which gives the highlight. Beyond radius 24
    // the gradient keeps its last colour, so the far edge is evenly dark.
    QRadialGradient g(QPointF(17, 15), 24);
    g.setColorAt(0, QColor(120, 170, 255));
    g.setColorAt(1, QColor(0, 30, 140));
    p.setPen(QPen(QColor(0, 0, 60), 1.5));
    p.setBrush(g);
    p.drawEllipse(QPointF(22.5, 22.5), 18.5, 18.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(22.5, 12.5), 3.2, 3.2);
    p.drawRoundedRect(QRectF(19.5, 18, 6, 17), 1.5, 1.5);
    p.drawRect(QRectF(17, 33, 11, 2.5));
    return img;
}

QImage exitGlyph()
{
    QImage img = canvas(45, 45);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // door frame and an open door
    p.setPen(QPen(kDark, 1.5));
    p.setBrush(QColor(30, 30, 40));
    p.drawRect(QRectF(8.5, 5.5, 20, 35));
    QPolygonF door;
    // The left edge is the hinge and matches the frame's side. The free edge sits 3.5 lower, from
    // 9 to 44, so that the door seems to swing towards the viewer.
    door << QPointF(8.5, 5.5) << QPointF(20, 9) << QPointF(20, 44) << QPointF(8.5, 40.5);
    QLinearGradient g(8, 0, 20, 0);
    g.setColorAt(0, QColor(200, 130, 60));
    g.setColorAt(1, QColor(130, 70, 20));
    p.setBrush(g);
    p.drawPolygon(door);
    p.setBrush(QColor(255, 220, 80));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(17.5, 26), 1.5, 1.5);
    // the way out
    QPolygonF arrow;
    // The tail starts at x 24, inside the frame that ends at 28.5, so the arrow seems to leave
    // through the door.
    arrow << QPointF(24, 19) << QPointF(33, 19) << QPointF(33, 13) << QPointF(43, 23)
          << QPointF(33, 33) << QPointF(33, 27) << QPointF(24, 27);
    p.setPen(QPen(QColor(0, 60, 0), 1.2));
    p.setBrush(QColor(40, 200, 40));
    p.drawPolygon(arrow);
    return img;
}

} // namespace

namespace pictures {

// In skinPreview() this button starts at x 671 and is 29 wide, so the close button follows at 700
// without a gap. Its 31 pixels end before the window's last column, 731. A changed width means
// moving these places too.
QImage minimizeButton(bool hot)
{
    return captionButton(29, 31, hot, false);
}

QImage closeButton(bool hot)
{
    return captionButton(31, 31, hot, true);
}

QImage glyph(Glyph which)
{
    // There is no default case, so compilers that warn about unhandled enumerators can point here
    // when Glyph grows. A value outside the enumeration gets a null image.
    switch (which) {
    case Glyph::Search:
        return searchGlyph();
    case Glyph::Stop:
        return stopGlyph();
    case Glyph::SelectAll:
        return selectAllGlyph();
    case Glyph::Delete:
        return deleteGlyph();
    case Glyph::About:
        return aboutGlyph();
    case Glyph::Exit:
        return exitGlyph();
    }
    return {};
}

} // namespace pictures
