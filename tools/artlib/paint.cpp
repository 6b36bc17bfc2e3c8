/*
 * Paints onto a caller's QPainter with sizes taken from the rectangle or radius passed in, so a
 * motif scales with its target. The bevels are two nested calls of frame, while the motifs layer
 * shapes from back to front, which makes their drawing order matter. The motifs and frame save and
 * restore the painter; shadowText leaves its pen changed. disabledGlyph works on pixels instead
 * and returns a new image.
 */
#include "paint.h"

#include <cmath>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

namespace art {

QImage canvas(int w, int h, const QColor &fill)
{
    // The pixels of a new QImage are uninitialised, so the fill is needed even for a transparent
    // canvas.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

QFont font(int points, bool bold)
{
    // Adding 36, half the divisor, rounds to the nearest pixel: 8 pt gives (768 + 36) / 72 = 11.
    return pixelFont((points * 96 + 36) / 72, bold);
}

QFont pixelFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

void verticalGradient(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void horizontalGradient(QPainter &p, const QRect &r, const QColor &left, const QColor &right)
{
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    p.fillRect(r, g);
}

void frame(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // Drawn after the topLeft edges, so the top-right and bottom-left corner pixels take the
    // bottomRight colour. right() and bottom() are inclusive, which keeps the frame within r.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.restore();
}

void raisedBevel(QPainter &p, const QRect &r)
{
    frame(p, r, Qt::white, kDark);
    frame(p, r.adjusted(1, 1, -1, -1), kFaceLight, kShadow);
}

void sunkenBevel(QPainter &p, const QRect &r)
{
    frame(p, r, kShadow, Qt::white);
    frame(p, r.adjusted(1, 1, -1, -1), kDark, kFace);
}

void grooveH(QPainter &p, int x1, int x2, int y)
{
    // Both ends are inclusive, hence the + 1: x1 = 2 and x2 = 5 fill four pixels. The groove also
    // occupies row y + 1.
    p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), kShadow);
    p.fillRect(QRect(x1, y + 1, x2 - x1 + 1, 1), Qt::white);
}

void grooveV(QPainter &p, int x, int y1, int y2)
{
    p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), kShadow);
    p.fillRect(QRect(x + 1, y1, 1, y2 - y1 + 1), Qt::white);
}

void shadowText(QPainter &p, const QRect &r, int flags, const QString &text, const QColor &fg,
                const QColor &shadow, int offset)
{
    p.setPen(shadow);
    p.drawText(r.translated(offset, offset), flags, text);
    p.setPen(fg);
    p.drawText(r, flags, text);
}

QImage disabledGlyph(const QImage &glyph)
{
    // Straight alpha is needed here, because qGray on premultiplied pixels would make
    // half-transparent ones look darker than they are.
    const QImage src = glyph.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(0);
    // 0: transparent or highlight, 1: mid tone, 2: dark
    auto tone = [&src](int x, int y) {
        if (x < 0 || y < 0 || x >= src.width() || y >= src.height())
            return 0;
        const QRgb c = src.pixel(x, y);
        if (qAlpha(c) < 128)
            return 0;
        const int g = qGray(c);
        return g < 120 ? 2 : g < 210 ? 1 : 0;
    };
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const int t = tone(x, y);
            // Dark pixels win over a highlight, and a highlight wins over a mid tone. A lone dark
            // pixel at (3, 3) gives gray there and white at (4, 4); one in the last row or column
            // loses its highlight, as the output keeps the source size.
            if (t == 2)
                out.setPixel(x, y, 0xff808080);
            else if (tone(x - 1, y - 1) == 2)
                out.setPixel(x, y, 0xffffffff);
            else if (t == 1)
                out.setPixel(x, y, 0xffa0a0a4);
        }
    return out;
}

void drawHardDisk(QPainter &p, const QRectF &r)
{
    // a drive seen from above and slightly in front: a metal box with a
    // darker front plate and a green activity light
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double h = r.height();
    const QRectF top(r.left(), r.top(), r.width(), h * 0.62);
    const QRectF front(r.left(), r.top() + h * 0.62, r.width(), h * 0.38);
    QLinearGradient gt(top.topLeft(), top.bottomRight());
    gt.setColorAt(0, QColor(236, 238, 240));
    gt.setColorAt(1, QColor(150, 156, 164));
    p.setPen(QPen(kDark, std::max(1.0, r.width() / 40)));
    p.setBrush(gt);
    p.drawRect(top);
    QLinearGradient gf(front.topLeft(), front.bottomLeft());
    gf.setColorAt(0, QColor(112, 118, 128));
    gf.setColorAt(1, QColor(60, 64, 72));
    p.setBrush(gf);
    p.drawRect(front);
    // the platter's label outline on top
    p.setPen(QPen(QColor(120, 124, 132), std::max(1.0, r.width() / 60)));
    p.setBrush(QColor(206, 210, 216));
    p.drawEllipse(QRectF(top.left() + top.width() * 0.12, top.top() + top.height() * 0.15,
                         top.width() * 0.5, top.height() * 0.7));
    // activity light
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 230, 60));
    // The light keeps a gap of one led to the right edge: for a height of 18, led is 2 instead of
    // 1.8, and the light starts 5.2 before the edge and is 3.2 wide.
    const double led = std::max(2.0, h * 0.1);
    p.drawRect(QRectF(front.right() - led * 2.6, front.center().y() - led / 2, led * 1.6, led));
    p.restore();
}

void drawMagnifier(QPainter &p, const QPointF &c, double radius, double angleDeg)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // In the painter's default coordinates y grows downwards, so a positive angle turns clockwise
    // and 45 points the handle to the lower right.
    const double a = angleDeg * M_PI / 180.0;
    const QPointF dir(std::cos(a), std::sin(a));
    const QPointF h1 = c + dir * radius * 1.05;
    const QPointF h2 = c + dir * radius * 2.2;
    p.setPen(QPen(QColor(90, 50, 10), radius * 0.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(h1, h2);
    p.setPen(QPen(QColor(170, 100, 30), radius * 0.28, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(h1 + dir * radius * 0.15, h2 - dir * radius * 0.1);
    QRadialGradient lens(c - QPointF(radius * 0.3, radius * 0.3), radius * 1.2);
    lens.setColorAt(0, QColor(230, 250, 255, 220));
    lens.setColorAt(1, QColor(110, 180, 210, 200));
    p.setBrush(lens);
    p.setPen(QPen(QColor(30, 40, 60), std::max(1.2, radius * 0.22)));
    p.drawEllipse(c, radius, radius);
    p.setPen(QPen(QColor(255, 255, 255, 230), std::max(1.0, radius * 0.14), Qt::SolidLine,
                  Qt::RoundCap));
    // QPainter takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock,
    // so this runs from 100 to 170 degrees, at the upper left of the lens.
    p.drawArc(QRectF(c.x() - radius * 0.65, c.y() - radius * 0.65, radius * 1.3, radius * 1.3),
              100 * 16, 70 * 16);
    p.restore();
}

void drawSparkle(QPainter &p, const QPointF &c, double s, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.moveTo(c.x(), c.y() - s);
    // Using the centre as control point bends the side inwards: halfway between two tips the curve
    // is just s / 4 from the centre on each axis.
    path.quadTo(c, QPointF(c.x() + s, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + s));
    path.quadTo(c, QPointF(c.x() - s, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - s));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
    p.restore();
}

void drawBin(QPainter &p, const QRectF &r)
{
    // a wire waste-paper basket, wider at the top
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const double inset = r.width() * 0.14;
    QPolygonF body;
    body << QPointF(r.left(), r.top() + r.height() * 0.12)
         << QPointF(r.right(), r.top() + r.height() * 0.12)
         << QPointF(r.right() - inset, r.bottom()) << QPointF(r.left() + inset, r.bottom());
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, QColor(150, 170, 176));
    g.setColorAt(0.4, QColor(230, 240, 240));
    g.setColorAt(1, QColor(90, 110, 118));
    p.setBrush(g);
    p.setPen(QPen(kDark, std::max(1.0, r.width() / 30)));
    p.drawPolygon(body);
    p.setPen(QPen(QColor(80, 96, 104), std::max(1.0, r.width() / 40)));
    const int ribs = 5;
    // t = 0 and t = 1 would lie on the sides, so four lines are drawn. Using the same t at top and
    // bottom makes them lean with the sides: for a width of 34 the first goes from 6.8 to about
    // 9.7 from the left.
    for (int i = 1; i < ribs; ++i) {
        const double t = double(i) / ribs;
        const double xt = r.left() + r.width() * t;
        const double xb = r.left() + inset + (r.width() - 2 * inset) * t;
        p.drawLine(QPointF(xt, r.top() + r.height() * 0.16), QPointF(xb, r.bottom() - 1));
    }
    p.setPen(QPen(kDark, std::max(1.0, r.width() / 30)));
    p.setBrush(QColor(200, 214, 218));
    // The rim comes last to cover the body's upper edge, and reaches one unit beyond r on both
    // sides.
    p.drawRoundedRect(QRectF(r.left() - 1, r.top(), r.width() + 2, r.height() * 0.14), 2, 2);
    p.restore();
}

} // namespace art
