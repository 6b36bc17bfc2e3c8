#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

// Drawing helpers shared by the picture and clip generators: the colours of
// the scheme, the bevels and gradients of the late-1990s look, and the fonts
// at the pixel sizes a 96 dpi display gives their point sizes.
namespace art {

// the scheme
inline const QColor kNavy{16, 32, 80};
inline const QColor kNavyDeep{6, 12, 40};
inline const QColor kTeal{0, 124, 128};
inline const QColor kTealLight{120, 196, 196};
inline const QColor kFace{192, 192, 192};
inline const QColor kFaceLight{224, 226, 230};
inline const QColor kShadow{128, 128, 128};
inline const QColor kDark{64, 64, 64};
// the title band's gradient, light enough for the gray caption and black menus
inline const QColor kBandTop{252, 252, 252};
inline const QColor kBandBottom{230, 234, 238};
inline constexpr int kBandHeight = 37;

QImage canvas(int w, int h, const QColor &fill = Qt::transparent);

// point size at 96 dpi: 6 pt -> 8 px, 8 pt -> 11 px, 10 pt -> 13 px
QFont font(int points, bool bold = false);
QFont pixelFont(int pixels, bool bold = false);

void verticalGradient(QPainter &p, const QRect &r, const QColor &top, const QColor &bottom);
void horizontalGradient(QPainter &p, const QRect &r, const QColor &left, const QColor &right);

// Classic two-pixel bevels. Raised: light top-left, dark bottom-right.
void raisedBevel(QPainter &p, const QRect &r);
void sunkenBevel(QPainter &p, const QRect &r);
// one-pixel frame, light/dark swapped as given
void frame(QPainter &p, const QRect &r, const QColor &topLeft, const QColor &bottomRight);
// an etched groove (dark line with a light line beside it)
void grooveH(QPainter &p, int x1, int x2, int y);
void grooveV(QPainter &p, int x, int y1, int y2);

// Text with a one-pixel drop shadow.
void shadowText(QPainter &p, const QRect &r, int flags, const QString &text, const QColor &fg,
                const QColor &shadow, int offset = 1);

// The disabled look of a glyph: its dark lines in gray with a white
// highlight one pixel down and right, mid tones in light gray, as a 1990s
// toolbar shows it.
QImage disabledGlyph(const QImage &glyph);

// Shared motifs, drawn into the given rectangle.
void drawHardDisk(QPainter &p, const QRectF &r);
void drawMagnifier(QPainter &p, const QPointF &centre, double radius, double angleDeg);
void drawSparkle(QPainter &p, const QPointF &c, double size, const QColor &color);
void drawBin(QPainter &p, const QRectF &r);

} // namespace art
