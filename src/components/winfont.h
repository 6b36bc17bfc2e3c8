#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// The windows were designed in "MS Sans Serif" at 96 dpi. They are shown in
// DejaVu Sans at the pixel heights those point sizes had there (6 pt = 8 px,
// 8 pt = 11 px, 10 pt = 13 px), so every text keeps its place and size.
namespace winfont {

inline constexpr char kFamily[] = "DejaVu Sans";

// Pixel height of a point size on a 96 dpi display, rounded.
int pixelSizeOf(int points);

QFont designFont(int points = 8, bool bold = false, bool underline = false);

// Colours of the design by their old names ("clYellow", "clGray", ...);
// an unknown name gives an invalid colour.
QColor namedColor(const QString &name);

// The system colours of the old desktop the windows were drawn for: button
// face gray, white edit fields, navy selection.
QPalette classicPalette();

// Gives root and every widget below it the look its design asks for. The
// design marks a widget with dynamic properties:
//   winFontSize (int, points), winBold, winUnderline (bool),
//   winColor (font colour name), winBackColor (background colour name).
// Widgets without them keep the window's default font, 8 pt.
void applyDesignLook(QWidget *root);

// The one fitting of a single-line text to the room it has. The text keeps
// the font when it fits; otherwise it takes the font's narrower cut (DejaVu
// is wider than the font the windows were laid out in), which keeps it in
// its place when that suffices. A text still too wide is cut with an
// ellipsis to fit (elide), or left whole for a box that may grow.
// mnemonic: "&" marks an accelerator letter and takes no room.
struct FittedText
{
    QFont font;
    QString text;
    bool fits = true; // false: too wide even in the narrower cut, not cut
};
FittedText fitText(const QFont &font, const QString &text, int width, bool elide,
                   bool mnemonic = false);

// The design-time texts: a label, box or radio too narrow for its
// single-line text in the shown font takes the narrower cut; when that is
// not enough it grows to fit (right-aligned labels and link panels to the
// left). Only labels grow downwards: boxes and radios ask for a few spare
// pixels of height that their text does not need. Speed buttons, pictures
// and word-wrapped labels are left as they are.
void fitTextToBox(QWidget *w);

// The texts set at run time (figures, names, the drive caption): the label
// or radio shows text fitted into its own box as it stands, never growing
// over the next control; a text too wide even in the narrower cut ends in an
// ellipsis. The box's font is the design font again for every new text.
void setFittedText(QWidget *w, const QString &text);

// A figure is never cut, neither through its digits nor through its unit.
// Of its spellings (kilobyteSpellings: the same figure in KB, MB, GB, ...;
// or one text, for a count) it takes the first that fits whole, in the font
// or its narrower cut. When none does, the last one stays whole in the
// narrower cut at smaller sizes, down to smallestPixelSize; fits is false
// only when even that is too wide.
FittedText fitFigure(const QFont &font, const QStringList &spellings, int width,
                     int smallestPixelSize);

// The smallest figures are drawn: the size of the captions beside them.
inline constexpr int kSmallestFigurePixels = 8;

// setFittedText for a figure (fitFigure in the box's own room); the box's
// tooltip gives the first spelling whole when another one is shown.
void setFittedFigure(QWidget *w, const QStringList &spellings);

// A row title and the value beside it ("Version:" and the version) stay a
// blank apart: the title takes the narrower cut when it would touch the
// value, and the value moves right (keeping its right edge) when even that
// is not enough.
void keepBlankBetween(QLabel *title, QWidget *value);

} // namespace winfont
