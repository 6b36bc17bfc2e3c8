// purlox-clipgen <out-dir> [--seeds <dir>]
// Draws the program's animation clips and writes them as AVI files:
//   prx98.scn     the scan animation, 46 x 45, 20 frames, RLE8 with deltas
//   prx98del.scn  the delete animation, 304 x 60, 24 frames, uncompressed 8-bit
// With --seeds it also writes a few tiny clips that cover each frame format,
// the starting corpus of the AVI reader's fuzz target. Every clip is read back
// with the program's reader before it is written; a mismatch fails the build.
#include "aviwriter.h"
#include "core/avireader.h"
#include "generator.h"
#include "paint.h"
#include "palette.h"

#include <cmath>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QPainterPath>

namespace {

using namespace art;

void save(const QByteArray &bytes, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        generator::cannotWrite(path);
}

std::vector<uint8_t> toIndices(const QImage &img)
{
    const QImage q = ArtPalette::instance().toIndexed(img, 0);
    std::vector<uint8_t> out;
    out.reserve(size_t(q.width()) * size_t(q.height()));
    for (int y = 0; y < q.height(); ++y)
        out.insert(out.end(), q.constScanLine(y), q.constScanLine(y) + q.width());
    return out;
}

// The scan clip: a magnifying glass circling over a hard disk, once round in
// 20 frames, on the control's gray. The last frame, shown while idle, has
// the glass resting at the top right.
QImage scanFrame(int i, int frames)
{
    QImage img = canvas(46, 45, kFace);
    QPainter p(&img);
    drawHardDisk(p, QRectF(5, 22, 34, 18));
    const double a = 2 * M_PI * (i + 1) / frames - M_PI / 4;
    const QPointF c(22 + 9 * std::cos(a), 19 + 6 * std::sin(a));
    drawMagnifier(p, c, 7.5, 45);
    // a glint where the glass passes the disk
    if (i % 5 == 2)
        drawSparkle(p, QPointF(c.x() - 9, c.y() - 8), 3.5, QColor(255, 240, 80));
    return img;
}

// The delete clip: a sheet of paper leaves a folder, tumbles along an arc and
// drops into the bin; 24 frames on the panel's gray.
QImage deleteFrame(int i, int frames)
{
    QImage img = canvas(304, 60, kFace);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    // the folder
    QPainterPath folder;
    folder.moveTo(14, 22);
    folder.lineTo(26, 22);
    folder.lineTo(30, 26);
    folder.lineTo(56, 26);
    folder.lineTo(56, 54);
    folder.lineTo(14, 54);
    folder.closeSubpath();
    p.setPen(QPen(QColor(96, 72, 0), 1));
    p.setBrush(QColor(240, 200, 80));
    p.drawPath(folder);
    drawBin(p, QRectF(250, 20, 34, 36));
    // the sheet's flight: up from the folder and down into the bin
    const double t = double(i) / (frames - 1);
    const double x = 36 + (266 - 36) * t;
    const double y = 36 - 22 * std::sin(M_PI * t) - 6 * t;
    p.save();
    p.translate(x, y);
    p.rotate(360 * t * 1.5);
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(-7, -9, 14, 18));
    p.setPen(QPen(QColor(120, 130, 160), 1));
    for (int k = -5; k <= 5; k += 3)
        p.drawLine(QPointF(-4, k), QPointF(4, k));
    p.restore();
    // the sheet goes in behind the bin's rim
    if (t > 0.9)
        drawBin(p, QRectF(250, 20, 34, 36));
    return img;
}

// Reads the written clip back with the program's own reader and compares
// every frame with what was drawn, so a clip the player would show wrongly
// never leaves the build.
bool verify(const ClipSpec &clip, const QByteArray &bytes, const QString &name)
{
    AviReader reader;
    const SysResult opened = reader.open(bytes);
    if (!opened || reader.frameCount() != int(clip.frames.size()) || reader.width() != clip.width ||
        reader.height() != clip.height) {
        std::fprintf(stderr, "%s does not read back: %s\n", qPrintable(name),
                     qPrintable(opened.error().message));
        return false;
    }
    AviImage img;
    for (int i = 0; i < reader.frameCount(); ++i) {
        if (!reader.decodeFrame(i, img)) {
            std::fprintf(stderr, "%s: frame %d does not decode\n", qPrintable(name), i + 1);
            return false;
        }
        for (size_t k = 0; k < img.pixels.size(); ++k)
            if (img.pixels[k] != (clip.palette[clip.frames[size_t(i)][k]] | 0xff000000u)) {
                std::fprintf(stderr, "%s: frame %d differs at pixel %zu\n", qPrintable(name), i + 1,
                             k);
                return false;
            }
    }
    return true;
}

void writeClip(const ClipSpec &clip, const QString &path)
{
    const QByteArray bytes = writeAvi(clip);
    if (!verify(clip, bytes, path)) {
        generator::fail();
        return;
    }
    save(bytes, path);
}

ClipSpec clipOf(int w, int h, bool rle, int frames, QImage (*draw)(int, int))
{
    ClipSpec clip;
    clip.width = w;
    clip.height = h;
    clip.rle8 = rle;
    clip.palette = ArtPalette::instance().colors();
    for (int i = 0; i < frames; ++i)
        clip.frames.push_back(toIndices(draw(i, frames)));
    return clip;
}

// Tiny clips for the fuzz corpus: odd widths (row padding), runs, literals,
// deltas and a dropped frame.
void writeSeeds(const QDir &dir)
{
    QDir().mkpath(dir.path());
    ClipSpec rle;
    rle.width = 7;
    rle.height = 5;
    rle.rle8 = true;
    rle.palette = {0xff000000, 0xffff0000, 0xff00ff00, 0xff0000ff};
    std::vector<uint8_t> a(35, 0), b;
    for (int i = 0; i < 35; ++i)
        a[size_t(i)] = uint8_t(i % 7 < 3 ? 1 : i % 4);
    b = a;
    b[3] = 2;
    b[30] = 3;
    rle.frames = {a, b, b};
    writeClip(rle, dir.filePath(QStringLiteral("rle8-7x5.avi")));

    ClipSpec raw = rle;
    raw.rle8 = false;
    raw.width = 5;
    raw.height = 3;
    raw.frames = {std::vector<uint8_t>(a.begin(), a.begin() + 15)};
    writeClip(raw, dir.filePath(QStringLiteral("rgb8-5x3.avi")));
}

} // namespace

int main(int argc, char **argv)
{
    return generator::run(argc, argv, "purlox-clipgen <out-dir> [--seeds <dir>]",
                          QStringLiteral("--seeds"), [](const QDir &out, const QString &seeds) {
                              writeClip(clipOf(46, 45, true, 20, scanFrame),
                                        out.filePath(QStringLiteral("prx98.scn")));
                              writeClip(clipOf(304, 60, false, 24, deleteFrame),
                                        out.filePath(QStringLiteral("prx98del.scn")));
                              if (!seeds.isEmpty())
                                  writeSeeds(QDir(seeds));
                          });
}
