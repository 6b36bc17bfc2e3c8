#pragma once

#include <QImage>
#include <QPoint>

// Every picture the program shows, drawn in true colour; main.cpp snaps them
// to the palette and writes them out.
namespace pictures {

QImage skin();
// the skin with the window's texts drawn at their places, to judge readability
QImage skinPreview();

QImage minimizeButton(bool hot);
QImage closeButton(bool hot);

enum class Glyph
{
    Search,
    Stop,
    SelectAll,
    Delete,
    About,
    Exit
};
QImage glyph(Glyph which);

QImage decoration();
QImage splash();
QImage aboutPicture();
QImage okGlyph();

QImage programIcon(int size);
QImage handCursor();
inline constexpr QPoint kHandHotSpot{9, 1};

} // namespace pictures
