// purlox-artgen <out-dir> [--preview <file>]
// Draws every picture of the program and writes it as a PNG in the fixed
// 256-colour palette. The icon sizes go to <out-dir>/icons/hicolor/ in the
// freedesktop layout. With --preview it also writes the skin with the
// window's texts at their places, for checking by eye.
#include "generator.h"
#include "paint.h"
#include "palette.h"
#include "pictures.h"

#include <QDir>

namespace {

using pictures::Glyph;

// Makes the parent folders first, as the icon paths lie several levels deep and QImage::save
// creates none. The result of mkpath is not needed: if the folder is missing, the save fails and
// is reported.
void save(const QImage &img, const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    if (!img.save(path, "PNG"))
        generator::cannotWrite(path);
}

// pictures with a transparent background keep a binary alpha channel
void writeMasked(const QDir &dir, const QString &name, const QImage &img, int dither = 0)
{
    save(ArtPalette::instance().quantize(img, dither), dir.filePath(name));
}

// For pictures that paint their whole canvas and so need no alpha; the splash, for one, fills 226
// + 24 = 250 rows.
void writeOpaque(const QDir &dir, const QString &name, const QImage &img, int dither)
{
    save(ArtPalette::instance().toIndexed(img, dither), dir.filePath(name));
}

// The disabled picture is made from the quantized one and saved without another pass through the
// palette, so disabledGlyph() settles its final colours. With twoState false there is no
// "-disabled" file.
void writeGlyph(const QDir &dir, const QString &stem, Glyph g, bool twoState)
{
    const QImage normal = ArtPalette::instance().quantize(pictures::glyph(g), 0);
    save(normal, dir.filePath(stem + QStringLiteral(".png")));
    if (twoState)
        save(art::disabledGlyph(normal), dir.filePath(stem + QStringLiteral("-disabled.png")));
}

void writeAll(const QDir &dir)
{
    writeOpaque(dir, QStringLiteral("skin.png"), pictures::skin(), 6);
    writeOpaque(dir, QStringLiteral("sys-minimize.png"), pictures::minimizeButton(false), 0);
    writeOpaque(dir, QStringLiteral("sys-minimize-hot.png"), pictures::minimizeButton(true), 0);
    writeOpaque(dir, QStringLiteral("sys-close.png"), pictures::closeButton(false), 0);
    writeOpaque(dir, QStringLiteral("sys-close-hot.png"), pictures::closeButton(true), 0);

    writeGlyph(dir, QStringLiteral("glyph-search"), Glyph::Search, true);
    writeGlyph(dir, QStringLiteral("glyph-stop"), Glyph::Stop, true);
    writeGlyph(dir, QStringLiteral("glyph-selectall"), Glyph::SelectAll, true);
    writeGlyph(dir, QStringLiteral("glyph-delete"), Glyph::Delete, true);
    writeGlyph(dir, QStringLiteral("glyph-about"), Glyph::About, false);
    writeGlyph(dir, QStringLiteral("glyph-exit"), Glyph::Exit, false);
    writeMasked(dir, QStringLiteral("glyph-ok.png"), pictures::okGlyph());

    writeMasked(dir, QStringLiteral("decoration.png"), pictures::decoration());
    writeOpaque(dir, QStringLiteral("splash.png"), pictures::splash(), 14);
    writeOpaque(dir, QStringLiteral("about.png"), pictures::aboutPicture(), 10);

    // Same size and dither as the 64 pixel icon in the loop below, so the two should be changed
    // together.
    writeMasked(dir, QStringLiteral("icon.png"), pictures::programIcon(64), 8);
    // Both %1 marks take the size, as in icons/hicolor/16x16/apps/purlox98.png. Sizes 16, 22 and
    // 24 get no dither, the larger ones 8.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        writeMasked(dir, QStringLiteral("icons/hicolor/%1x%1/apps/purlox98.png").arg(size),
                    pictures::programIcon(size), size >= 32 ? 8 : 0);
    // kHandHotSpot in pictures.h names the fingertip's pixel, (9, 1), and has to follow if the
    // drawing moves.
    writeMasked(dir, QStringLiteral("hand.png"), pictures::handCursor());
}

} // namespace

int main(int argc, char **argv)
{
    return generator::run(argc, argv, "purlox-artgen <out-dir> [--preview <file>]",
                          QStringLiteral("--preview"), [](const QDir &dir, const QString &preview) {
                              writeAll(dir);
                              // An empty name means no preview. The name is not joined to dir, and
                              // the picture is written with dither 0, whereas skin.png gets 6, so
                              // the dithering has to be checked in skin.png.
                              if (!preview.isEmpty())
                                  save(ArtPalette::instance().quantize(pictures::skinPreview(), 0),
                                       preview);
                          });
}
