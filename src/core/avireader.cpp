/*
 * Walks a RIFF clip once to gather its headers, palette and the position of each frame chunk, then
 * decodes frames on request. open runs parseRiff, whose recursive parseList hands plain chunks to
 * parseChunk, and checkFormat then judges the collected format as a whole. decodeFrame replays
 * chunks through applyFrame onto a canvas of palette indices or colours that persists between
 * calls, and render turns that canvas into the picture. A failing step returns false and leaves
 * its text in m_error for open or decodeFrame to hand back.
 */
#include "avireader.h"

#include <algorithm>

namespace {

// The first character lands in the lowest byte, so the result equals what u32 reads from the file:
// "RIFF" becomes 0x46464952. The array of five is four characters and the terminating zero, so a
// tag of another length does not compile.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRiff = fourcc("RIFF");
constexpr uint32_t kAvi = fourcc("AVI ");
constexpr uint32_t kList = fourcc("LIST");
constexpr uint32_t kHdrl = fourcc("hdrl");
constexpr uint32_t kStrl = fourcc("strl");
constexpr uint32_t kMovi = fourcc("movi");
constexpr uint32_t kRec = fourcc("rec ");
constexpr uint32_t kAvih = fourcc("avih");
constexpr uint32_t kStrh = fourcc("strh");
constexpr uint32_t kStrf = fourcc("strf");
constexpr uint32_t kVids = fourcc("vids");

// Lists nest a few levels in real clips (RIFF > LIST hdrl > LIST strl);
// anything deeper than this is not a clip we can play.
constexpr int kMaxDepth = 8;
constexpr uint32_t kBitmapInfoSize = 40;

} // namespace

bool AviReader::fail(const QString &message)
{
    m_error = message;
    return false;
}

// Does no bounds check: the caller must already have shown that four bytes exist at this offset.
// Assembling single bytes keeps the result independent of alignment and host byte order.
uint32_t AviReader::u32(uint32_t at) const
{
    const auto *d = reinterpret_cast<const uint8_t *>(m_data.constData()) + at;
    return uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
}

uint16_t AviReader::u16(uint32_t at) const
{
    const auto *d = reinterpret_cast<const uint8_t *>(m_data.constData()) + at;
    return uint16_t(d[0] | d[1] << 8);
}

// The reset lets one reader open clip after clip. After a failure the frame list is empty, so
// decodeFrame refuses every index.
SysResult AviReader::open(const QByteArray &data)
{
    *this = AviReader();
    // offsets are 32-bit, as in the file format itself
    if (data.size() > qsizetype(UINT32_MAX / 2))
        return SysError::said(QStringLiteral("The clip is too large."));
    // Frames are stored as offsets into this array, so the reader must hold on to it for as long
    // as it decodes.
    m_data = data;
    if (!parseRiff() || !checkFormat()) {
        m_frames.clear();
        return SysError::said(m_error);
    }
    // The video stream's own rate wins; the main header's interval serves only when that gave
    // nothing above zero.
    m_frameUs = m_frameUs > 0 ? m_frameUs : m_mainFrameUs;
    return {};
}

bool AviReader::parseRiff()
{
    const uint32_t size = uint32_t(m_data.size());
    if (size < 12 || u32(0) != kRiff || u32(8) != kAvi)
        return fail(QStringLiteral("The file is not an AVI clip."));
    // The declared size leaves out the first 8 bytes but includes the 4-byte form type, hence the
    // minimum of 4 and the end at 8 + declared. A 1000-byte file may declare at most 992; bytes
    // after the declared end are not looked at.
    const uint32_t declared = u32(4);
    if (declared < 4 || declared > size - 8)
        return fail(QStringLiteral("The clip is truncated."));
    return parseList(12, 8 + declared, 0, kAvi);
}

// Needs begin <= end <= data size. pos never passes end, which keeps the unsigned differences
// below from wrapping.
bool AviReader::parseList(uint32_t begin, uint32_t end, int depth, uint32_t listType)
{
    if (depth > kMaxDepth)
        return fail(QStringLiteral("The clip's lists are nested too deeply."));
    const bool streamList = listType == kStrl;
    if (streamList) {
        // Counted on entry, audio streams included, so m_streamCount - 1 is the zero-based number
        // of the stream being read.
        ++m_streamCount;
        m_inVideoStream = false;
    }
    uint32_t pos = begin;
    // a chunk header needs 8 bytes; fewer left over is padding
    while (end - pos >= 8) {
        const uint32_t id = u32(pos);
        const uint32_t size = u32(pos + 4);
        const uint32_t payload = pos + 8;
        // Compared with the room left, because payload + size could wrap around for a huge size
        // and seem to fit.
        if (size > end - payload)
            return fail(QStringLiteral("A chunk of the clip runs past its end."));
        if (id == kList) {
            if (size < 4)
                return fail(QStringLiteral("A list of the clip has no type."));
            if (!parseList(payload + 4, payload + size, depth + 1, u32(payload)))
                return false;
        } else if (!parseChunk(id, payload, size, listType)) {
            return false;
        }
        // chunks are padded to an even length; the pad may be missing at the end
        const uint32_t next = size + (size & 1);
        // Tested before advancing, since a missing pad byte would carry pos past end: a 5-byte
        // chunk with exactly 5 bytes left gives next = 6 and stops here.
        if (next >= end - payload)
            break;
        pos = payload + next;
    }
    if (streamList)
        m_inVideoStream = false;
    return true;
}

// A chunk's meaning depends on the list holding it; an unknown one is skipped as success. Order
// matters: a format counts only after its stream's header, and frames only once the video stream
// is known.
bool AviReader::parseChunk(uint32_t id, uint32_t offset, uint32_t size, uint32_t listType)
{
    if (listType == kHdrl && id == kAvih)
        return parseMainHeader(offset, size);
    if (listType == kStrl && id == kStrh)
        return parseStreamHeader(offset, size);
    if (listType == kStrl && id == kStrf && m_inVideoStream)
        return parseStreamFormat(offset, size);
    if ((listType == kMovi || listType == kRec) && m_videoStream >= 0) {
        // frame chunks are "NNdb" (uncompressed) or "NNdc" (compressed),
        // NN being the stream's number in two decimal digits
        const char digits[2] = {char('0' + m_videoStream / 10 % 10),
                                char('0' + m_videoStream % 10)};
        const bool ours =
            uint8_t(id) == uint8_t(digits[0]) && uint8_t(id >> 8) == uint8_t(digits[1]);
        // The tag's last two characters sit in the upper half, so the shift drops the stream
        // digits. For stream 3, "03dc" matches both tests and "01wb" neither.
        const uint32_t kind = id >> 16;
        if (ours && (kind == (fourcc("00db") >> 16) || kind == (fourcc("00dc") >> 16)))
            m_frames.push_back({offset, size});
    }
    return true;
}

bool AviReader::parseMainHeader(uint32_t offset, uint32_t size)
{
    if (size < 40)
        return fail(QStringLiteral("The clip's main header is too short."));
    m_mainFrameUs = u32(offset);
    m_haveMainHeader = true;
    return true;
}

bool AviReader::parseStreamHeader(uint32_t offset, uint32_t size)
{
    if (size < 48)
        return fail(QStringLiteral("A stream header of the clip is too short."));
    // The first video stream is the one played. Others are passed over without error, and
    // m_inVideoStream stays false so that their formats are ignored too.
    if (u32(offset) != kVids || m_videoStream >= 0)
        return true;
    // The count includes the current stream, so 100 still means number 99.
    if (m_streamCount > 100)
        return true; // stream numbers have two digits
    m_videoStream = m_streamCount - 1;
    m_inVideoStream = true;
    const uint32_t scale = u32(offset + 20);
    const uint32_t rate = u32(offset + 24);
    // rate / scale is frames per second: scale 1 and rate 15 give 66666 microseconds. The product
    // is taken in 64 bits, as it would overflow 32.
    if (scale > 0 && rate > 0)
        m_frameUs = int64_t(scale) * 1000000 / rate;
    return true;
}

bool AviReader::parseStreamFormat(uint32_t offset, uint32_t size)
{
    if (m_haveFormat)
        return true;
    if (size < kBitmapInfoSize)
        return fail(QStringLiteral("The clip's frame format is too short."));
    const uint32_t headerSize = u32(offset);
    // The header may be longer than 40 bytes, and the palette starts after its declared length.
    // The upper bound keeps size - headerSize from wrapping.
    if (headerSize < kBitmapInfoSize || headerSize > size)
        return fail(QStringLiteral("The clip's frame format has a bad size."));
    const int32_t width = int32_t(u32(offset + 4));
    const int32_t height = int32_t(u32(offset + 8));
    // INT32_MIN has no positive counterpart, so it must go before std::abs sees it. Other negative
    // heights are valid and mean top-down rows.
    if (width <= 0 || height == 0 || height == INT32_MIN)
        return fail(QStringLiteral("The clip's frames have no size."));
    // Both limits are needed: 2048 x 2048 passes the side limit but has twice the pixels allowed.
    if (width > kMaxDimension || std::abs(height) > kMaxDimension ||
        int64_t(width) * std::abs(height) > kMaxPixels)
        return fail(QStringLiteral("The clip's frames are too large."));
    m_width = width;
    m_height = std::abs(height);
    m_topDown = height < 0;
    m_bitCount = u16(offset + 14);
    m_compression = u32(offset + 16);
    if (m_bitCount == 8) {
        // Zero stands for the full 256 colours. With only 40 bytes after the header, it ends up as
        // 10 entries.
        uint32_t count = u32(offset + 32);
        if (count == 0 || count > 256)
            count = 256;
        // a palette shorter than it says is used as far as it goes
        count = std::min(count, (size - headerSize) / 4);
        const uint32_t at = offset + headerSize;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t q = u32(at + i * 4); // blue, green, red, reserved
            m_palette.push_back(0xff000000u | (q & 0xffffffu));
        }
    }
    m_haveFormat = true;
    return true;
}

// Runs after the whole parse, as its facts come from separate chunks. The decoders rely on it:
// depth is 8, 24 or 32, and run-length frames are 8-bit and bottom-up.
bool AviReader::checkFormat()
{
    if (m_videoStream < 0 || !m_haveFormat)
        return fail(QStringLiteral("The clip has no video stream."));
    if (m_compression == kCompressionRle8) {
        if (m_bitCount != 8 || m_topDown)
            return fail(QStringLiteral("The clip's run-length frames have a bad format."));
    } else if (m_compression == kCompressionRgb) {
        if (m_bitCount != 8 && m_bitCount != 24 && m_bitCount != 32)
            return fail(QStringLiteral("The clip's colour depth is not supported."));
    } else {
        return fail(QStringLiteral("The clip's compression is not supported."));
    }
    if (m_bitCount == 8 && m_palette.empty())
        return fail(QStringLiteral("The clip has no palette."));
    if (m_frames.empty())
        return fail(QStringLiteral("The clip holds no frames."));
    return true;
}

SysResult AviReader::decodeFrame(int index, AviImage &out)
{
    if (index < 0 || index >= frameCount())
        return SysError::said(QStringLiteral("The clip has no frame %1.").arg(index + 1));
    const size_t pixels = size_t(m_width) * size_t(m_height);
    if (m_bitCount == 8 && m_indices.size() != pixels)
        m_indices.assign(pixels, 0);
    if (m_bitCount != 8 && m_colours.size() != pixels)
        m_colours.assign(pixels, 0xff000000u);
    // uncompressed frames are whole pictures; run-length frames build on
    // the ones before, from the first frame on
    if (m_compression == kCompressionRgb) {
        // an empty chunk repeats the frame before: start at the last full one
        int from = index;
        // With frames 1 and 2 empty, a request for 2 steps back to 0 and the loop below applies 0,
        // 1 and 2.
        while (from > 0 && m_frames[size_t(from)].size == 0)
            --from;
        m_current = from - 1;
    } else if (index <= m_current) {
        // Run-length frames leave some pixels untouched, so later content would show through
        // without clearing. Asking for the current frame again also replays from the start; going
        // from 4 to 6 applies just 5 and 6.
        std::fill(m_indices.begin(), m_indices.end(), 0);
        m_current = -1;
    }
    while (m_current < index) {
        if (!applyFrame(m_current + 1)) {
            // The failed frame may be half drawn, so the next call must start over from an empty
            // canvas.
            m_current = -1;
            std::fill(m_indices.begin(), m_indices.end(), 0);
            return SysError::said(m_error);
        }
        ++m_current;
    }
    render(out);
    return {};
}

bool AviReader::applyFrame(int index)
{
    const Chunk &c = m_frames[size_t(index)];
    // an empty chunk repeats the frame before (a dropped frame)
    if (c.size == 0)
        return true;
    return m_compression == kCompressionRle8 ? decodeRle8(c) : decodeRgb(c);
}

bool AviReader::decodeRgb(const Chunk &c)
{
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, stored as 16.
    const uint64_t stride = (uint64_t(m_width) * uint64_t(m_bitCount) + 31) / 32 * 4;
    if (uint64_t(c.size) < stride * uint64_t(m_height))
        return fail(QStringLiteral("A frame of the clip is too short."));
    const auto *d = reinterpret_cast<const uint8_t *>(m_data.constData()) + c.offset;
    const int bytes = m_bitCount / 8;
    for (int r = 0; r < m_height; ++r) {
        const uint8_t *row = d + stride * uint64_t(r);
        // The canvas is kept top-down, so bottom-up files are flipped here and render can copy
        // straight through.
        const int y = m_topDown ? r : m_height - 1 - r;
        const size_t base = size_t(y) * size_t(m_width);
        for (int x = 0; x < m_width; ++x) {
            const uint8_t *px = row + x * bytes;
            if (bytes == 1)
                m_indices[base + size_t(x)] = px[0];
            else
                m_colours[base + size_t(x)] =
                    0xff000000u | uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
        }
    }
    return true;
}

// Draws over the canvas as the frames before left it. Data that runs out between steps, without an
// end marker, still counts as success.
bool AviReader::decodeRle8(const Chunk &c)
{
    const auto *d = reinterpret_cast<const uint8_t *>(m_data.constData()) + c.offset;
    const uint32_t end = c.size;
    uint32_t p = 0;
    // x and y count from the bottom-left corner, as the rows are stored;
    // both are kept within the frame so they cannot overflow
    int x = 0;
    int y = 0;
    // Pixels beyond the right edge are dropped and x stays at m_width, so a long run never spills
    // into the next row. y needs no test here, since the loop runs only while it is below
    // m_height.
    auto put = [this, &x, &y](uint8_t value) {
        if (x < m_width)
            m_indices[size_t(m_height - 1 - y) * size_t(m_width) + size_t(x)] = value;
        x = std::min(x + 1, m_width);
    };
    // every step consumes at least two bytes, so the loop ends
    while (end - p >= 2 && y < m_height) {
        const uint8_t count = d[p];
        const uint8_t value = d[p + 1];
        p += 2;
        // The bytes 3, 7 paint index 7 three times; a zero count makes the second byte a command.
        if (count > 0) {
            for (int k = 0; k < count; ++k)
                put(value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta: skip right and up, pixels kept
            if (end - p < 2)
                return fail(QStringLiteral("A frame of the clip ends inside a delta."));
            x = std::min(x + d[p], m_width);
            y = std::min(y + d[p + 1], m_height);
            p += 2;
        } else { // absolute run of value literal pixels, padded to a word
            const uint32_t n = value;
            if (end - p < n)
                return fail(QStringLiteral("A frame of the clip ends inside a run."));
            for (uint32_t k = 0; k < n; ++k)
                put(d[p + k]);
            p += n;
            // The pad byte is skipped only if present, so a frame may end right after an odd run.
            if ((n & 1) && p < end)
                ++p;
        }
    }
    return true;
}

void AviReader::render(AviImage &out) const
{
    out.width = m_width;
    out.height = m_height;
    if (m_bitCount != 8) {
        out.pixels = m_colours;
        return;
    }
    out.pixels.resize(m_indices.size());
    for (size_t i = 0; i < m_indices.size(); ++i) {
        const uint8_t k = m_indices[i];
        // A short palette may not cover every index the frame uses; those pixels become opaque
        // black.
        out.pixels[i] = k < m_palette.size() ? m_palette[k] : 0xff000000u;
    }
}
