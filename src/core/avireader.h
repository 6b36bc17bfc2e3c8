#pragma once

#include "core/sysresult.h"

#include <cstdint>
#include <QByteArray>
#include <QString>
#include <vector>

// One decoded frame: top-down rows of 0xAARRGGBB pixels, always opaque.
struct AviImage
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t pixel(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Reads the video stream of a RIFF AVI clip held in memory: the main and
// stream headers, the frame format with its palette, and the frames of the
// movie list. Frames are uncompressed 8-, 24- or 32-bit DIBs or 8-bit
// run-length encoded (RLE8), which may be deltas on the frame before.
//
// Nothing in the file is trusted: every size, offset and count is checked
// against the data, and a malformed clip ends in an error message, never in a
// read outside the buffer or an endless loop.
class AviReader
{
public:
    static constexpr uint32_t kCompressionRgb = 0;
    static constexpr uint32_t kCompressionRle8 = 1;
    // limits on what a clip may ask us to allocate
    static constexpr int kMaxDimension = 2048;
    static constexpr int64_t kMaxPixels = 2048 * 1024;

    // Parses the clip; fails with why it cannot be played.
    SysResult open(const QByteArray &data);

    int frameCount() const { return int(m_frames.size()); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bitCount() const { return m_bitCount; }
    uint32_t compression() const { return m_compression; }
    // time between frames from the stream's rate, or the main header
    int64_t frameIntervalUs() const { return m_frameUs; }
    // RGB palette of 8-bit clips (0xFFRRGGBB), empty otherwise
    const std::vector<uint32_t> &palette() const { return m_palette; }

    // Decodes frame index (0-based) into out. Delta frames are applied on
    // the frames before, so a jump backwards decodes again from the start.
    // Fails with why when the frame's data is malformed.
    SysResult decodeFrame(int index, AviImage &out);

private:
    struct Chunk
    {
        uint32_t offset; // of the payload within m_data
        uint32_t size;
    };

    // Keeps why a step of the parse failed, for open and decodeFrame to give
    // back; false.
    bool fail(const QString &message);
    bool parseRiff();
    bool parseList(uint32_t begin, uint32_t end, int depth, uint32_t listType);
    bool parseChunk(uint32_t id, uint32_t offset, uint32_t size, uint32_t listType);
    bool parseMainHeader(uint32_t offset, uint32_t size);
    bool parseStreamHeader(uint32_t offset, uint32_t size);
    bool parseStreamFormat(uint32_t offset, uint32_t size);
    bool checkFormat();
    bool applyFrame(int index);
    bool decodeRgb(const Chunk &c);
    bool decodeRle8(const Chunk &c);
    void render(AviImage &out) const;

    uint32_t u32(uint32_t at) const;
    uint16_t u16(uint32_t at) const;

    QByteArray m_data;
    QString m_error;
    std::vector<Chunk> m_frames;
    std::vector<uint32_t> m_palette;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bitCount = 0;
    uint32_t m_compression = 0;
    int64_t m_frameUs = 0;
    int64_t m_mainFrameUs = 0;
    // the video stream: its number in the file, and whether its headers were seen
    int m_streamCount = 0;
    int m_videoStream = -1;
    bool m_inVideoStream = false;
    bool m_haveFormat = false;
    bool m_haveMainHeader = false;

    // decoding state: palette indices (8-bit) or colours, bottom-up rows as
    // stored in the file; the frame they show
    std::vector<uint8_t> m_indices;
    std::vector<uint32_t> m_colours;
    int m_current = -1;
};
