#pragma once

#include <QImage>
#include <QList>
#include <QRgb>

// The fixed 256-colour palette every picture of the program is drawn in: the
// 20 reserved system colours, ramps of gray, teal, navy and amber for the
// bevels and gradients of the scheme, and a 5x5x5 colour cube for the rest.
// Pictures are painted in true colour and then snapped to it, so they keep
// the look of a 256-colour display.
class ArtPalette
{
public:
    static const ArtPalette &instance();

    const QList<QRgb> &colors() const { return m_colors; }
    int nearestIndex(QRgb c) const;
    QRgb nearest(QRgb c) const { return m_colors[nearestIndex(c)]; }

    // Snaps every pixel to the palette. Alpha becomes 0 or 255. With a
    // dither strength an ordered (Bayer 4x4) offset of up to that many levels
    // is added first, so long gradients break up into the fine patterns of
    // the era instead of bands.
    QImage quantize(const QImage &src, int dither) const;
    // The same, as an 8-bit indexed image over this palette (no alpha).
    QImage toIndexed(const QImage &src, int dither) const;

private:
    ArtPalette();
    QList<QRgb> m_colors;
    // nearest palette index for each 6-bit-per-channel colour
    std::vector<uchar> m_lookup;
};
