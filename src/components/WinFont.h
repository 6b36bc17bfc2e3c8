#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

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

// A label, box or radio too narrow for its single-line text in the shown
// font first takes a narrower cut of it (DejaVu is wider than the font the
// windows were laid out in), which keeps the text in its place when that
// suffices; otherwise it grows to fit (right-aligned labels and link panels
// to the left). Only labels grow downwards: boxes and radios ask for a few
// spare pixels of height that their text does not need. Speed buttons,
// pictures and word-wrapped labels are left as they are.
void fitTextToBox(QWidget *w);

} // namespace winfont
