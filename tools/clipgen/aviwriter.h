#pragma once

#include <cstdint>
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <vector>

// Writes a RIFF AVI with one video stream of 8-bit palettised frames, either
// uncompressed or run-length encoded (RLE8). RLE8 frames after the first are
// deltas: pixels unchanged since the frame before are skipped.
struct ClipSpec
{
    int width = 0;
    int height = 0;
    uint32_t usPerFrame = 66667;
    bool rle8 = false;
    QList<QRgb> palette;
    // each frame: width * height palette indices, top row first
    std::vector<std::vector<uint8_t>> frames;
};

QByteArray writeAvi(const ClipSpec &clip);

// One frame's RLE8 data; prev is the frame before (empty for a key frame).
QByteArray encodeRle8(const std::vector<uint8_t> &frame, const std::vector<uint8_t> &prev,
                      int width, int height);
