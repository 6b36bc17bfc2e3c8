/*
 * Builds a colour table and a look-up grid once, then maps images onto them pixel by pixel.
 * toIndexed first calls quantize, which dithers and asks nearestIndex for the closest entry, and
 * then turns the resulting colours back into indices. The colours must therefore be complete
 * before the grid is filled from them.
 */
#include "palette.h"

#include <algorithm>
#include <QHash>

namespace {

void addRamp(QList<QRgb> &out, QRgb from, QRgb to, int steps)
{
    // Both ends are included, hence steps - 1; a single step would divide by zero. For 8 to 248 in
    // 32 steps, i = 1 gives 8 + 240 / 31 + 0.5, truncated to 16.
    for (int i = 0; i < steps; ++i) {
        const double t = steps == 1 ? 0.0 : double(i) / (steps - 1);
        auto mix = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
        out.append(qRgb(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)),
                        mix(qBlue(from), qBlue(to))));
    }
}

int distance2(QRgb a, QRgb b)
{
    // weighted so that green, which the eye sees best, counts most
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

} // namespace

const ArtPalette &ArtPalette::instance()
{
    static const ArtPalette palette;
    return palette;
}

ArtPalette::ArtPalette()
{
    // the reserved system colours
    m_colors = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080,
                0xffc0c0c0, 0xffc0dcc0, 0xffa6caf0, 0xfffffbf0, 0xffa0a0a4, 0xff808080, 0xffff0000,
                0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};
    addRamp(m_colors, qRgb(8, 8, 8), qRgb(248, 248, 248), 32);
    addRamp(m_colors, qRgb(0, 36, 44), qRgb(214, 242, 242), 32);
    addRamp(m_colors, qRgb(0, 0, 40), qRgb(196, 206, 244), 32);
    addRamp(m_colors, qRgb(120, 56, 0), qRgb(255, 236, 140), 15);
    for (int r = 0; r < 5; ++r)
        for (int g = 0; g < 5; ++g)
            for (int b = 0; b < 5; ++b)
                m_colors.append(qRgb(r * 255 / 4, g * 255 / 4, b * 255 / 4));
    // 20 + 3 * 32 + 15 + 125 = 256, as many entries as a uchar index can address.
    Q_ASSERT(m_colors.size() == 256);

    m_lookup.resize(64 * 64 * 64);
    for (int i = 0; i < 64 * 64 * 64; ++i) {
        const QRgb c =
            qRgb(((i >> 12) & 63) * 255 / 63, ((i >> 6) & 63) * 255 / 63, (i & 63) * 255 / 63);
        int best = 0;
        int bestD = distance2(c, m_colors[0]);
        for (int k = 1; k < m_colors.size(); ++k) {
            const int d = distance2(c, m_colors[k]);
            // The strict comparison keeps the lowest index on a tie.
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        m_lookup[i] = uchar(best);
    }
}

int ArtPalette::nearestIndex(QRgb c) const
{
    // exact palette colours map to themselves, whatever the lookup grid says
    for (int k = 0; k < 20; ++k)
        if ((m_colors[k] & 0xffffff) == (c & 0xffffff))
            return k;
    // Rounds each channel to 6 bits and packs them in the order the grid was filled: 128 becomes
    // (8064 + 127) / 255 = 32.
    const int key = ((qRed(c) * 63 + 127) / 255) << 12 | ((qGreen(c) * 63 + 127) / 255) << 6 |
                    ((qBlue(c) * 63 + 127) / 255);
    return m_lookup[key];
}

QImage ArtPalette::quantize(const QImage &src, int dither) const
{
    QImage img = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            QRgb c = line[x];
            if (qAlpha(c) < 128) {
                line[x] = 0;
                continue;
            }
            if (qAlpha(c) < 255) // un-premultiplied already; drop the partial alpha
                c = qRgb(qRed(c), qGreen(c), qBlue(c));
            if (dither > 0) {
                // The factor 2 * cell - 15 runs from -15 to 15 and averages zero over the 4x4
                // matrix; with dither 8 the offsets span -7 to 7.
                const int off = (2 * kBayer[y & 3][x & 3] - 15) * dither / 16;
                auto ch = [off](int v) { return std::clamp(v + off, 0, 255); };
                c = qRgb(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)));
            }
            line[x] = m_colors[nearestIndex(c)] | 0xff000000;
        }
    }
    return img;
}

QImage ArtPalette::toIndexed(const QImage &src, int dither) const
{
    const QImage q = quantize(src, dither);
    QHash<QRgb, uchar> index;
    // Walking down lets the lowest index win for colours listed twice: black is at 0 and 131,
    // white at 19 and 255.
    for (int k = int(m_colors.size()) - 1; k >= 0; --k)
        index.insert(m_colors[k] | 0xff000000u, uchar(k));
    QImage out(q.size(), QImage::Format_Indexed8);
    out.setColorTable(m_colors);
    for (int y = 0; y < q.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(q.constScanLine(y));
        uchar *o = out.scanLine(y);
        // Transparent pixels arrive as 0 and become opaque black here, so they get index 0.
        for (int x = 0; x < q.width(); ++x)
            o[x] = index.value(in[x] | 0xff000000u);
    }
    return out;
}
