/*
 * Builds the whole AVI in memory from the inside out, because a chunk's size precedes its payload.
 * writeAvi first encodes the frames, filling the movi data and the index together and noting the
 * largest frame, which the headers written afterwards need. For RLE8, encodeRle8 picks the
 * stretches to send and RleEncoder turns them into codes while tracking where the decoder's cursor
 * stands.
 */
#include "aviwriter.h"

#include <algorithm>
#include <QtEndian>

namespace {

void put32(QByteArray &b, uint32_t v)
{
    char d[4];
    qToLittleEndian(v, d);
    b.append(d, 4);
}

void put16(QByteArray &b, uint16_t v)
{
    char d[2];
    qToLittleEndian(v, d);
    b.append(d, 2);
}

void putId(QByteArray &b, const char *id)
{
    b.append(id, 4);
}

// The size field holds the payload length without the pad byte that keeps chunks on even offsets:
// 5 bytes of payload give size 5 and 14 bytes in total.
QByteArray chunk(const char *id, const QByteArray &payload)
{
    QByteArray b;
    putId(b, id);
    put32(b, uint32_t(payload.size()));
    b.append(payload);
    if (payload.size() & 1)
        b.append('\0');
    return b;
}

QByteArray list(const char *type, const QByteArray &content)
{
    // The type counts as payload, so a list's size is its content plus 4.
    QByteArray payload(type, 4);
    payload.append(content);
    return chunk("LIST", payload);
}

// Run-length encoder state: the decoder's cursor, counted from the bottom
// row as the rows are stored.
class RleEncoder
{
public:
    explicit RleEncoder(QByteArray &out) : m_out(out) {}

    void moveTo(int x, int y)
    {
        if (y == m_y && x == m_x)
            return;
        // Deltas are unsigned and cannot go back, so a smaller x needs an end of line first. From
        // (7, 0) to (2, 1) this writes 0 0, then 0 2 2 0. Targets must come in rising row order,
        // and in rising x within a row.
        if (y > m_y && x < m_x) {
            escape(0); // end of line
            m_x = 0;
            ++m_y;
        }
        while (x > m_x || y > m_y) {
            const int dx = std::min(x - m_x, 255);
            const int dy = std::min(y - m_y, 255);
            escape(2);
            m_out.append(char(dx));
            m_out.append(char(dy));
            m_x += dx;
            m_y += dy;
        }
    }

    // encodes pixels [from, to) of one row at the cursor
    void span(const uint8_t *row, int from, int to)
    {
        int i = from;
        while (i < to) {
            int run = 1;
            while (i + run < to && run < 255 && row[i + run] == row[i])
                ++run;
            // With fewer than three pixels left a literal is impossible, so they go out as runs
            // too.
            if (run >= 3 || to - i < 3) {
                m_out.append(char(run));
                m_out.append(char(row[i]));
                i += run;
                continue;
            }
            // literal pixels up to the next run of three
            int n = 0;
            while (
                i + n < to && n < 255 &&
                !(i + n + 2 < to && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
                ++n;
            // Codes 0, 1 and 2 after a zero byte mean end of line, end of bitmap and delta, so one
            // or two literals are written as runs of one.
            if (n < 3) {
                for (int k = 0; k < n; ++k) {
                    m_out.append(char(1));
                    m_out.append(char(row[i + k]));
                }
            } else {
                // Literals are padded to an even length: 5 6 7 8 8 8 becomes 0 3 5 6 7 0, then 3
                // 8.
                escape(uint8_t(n));
                m_out.append(reinterpret_cast<const char *>(row + i), n);
                if (n & 1)
                    m_out.append('\0');
            }
            i += n;
        }
        m_x += to - from;
    }

    void endOfBitmap() { escape(1); }

private:
    void escape(uint8_t code)
    {
        m_out.append('\0');
        m_out.append(char(code));
    }

    // A reference, so the buffer must outlive the encoder.
    QByteArray &m_out;
    int m_x = 0;
    int m_y = 0;
};

} // namespace

QByteArray encodeRle8(const std::vector<uint8_t> &frame, const std::vector<uint8_t> &prev,
                      int width, int height)
{
    QByteArray out;
    RleEncoder enc(out);
    // unchanged stretches shorter than this are cheaper to repeat than to skip
    constexpr int kMinSkip = 4;
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = frame.data() + size_t(height - 1 - y) * size_t(width);
        const uint8_t *old =
            prev.empty() ? nullptr : prev.data() + size_t(height - 1 - y) * size_t(width);
        int x = 0;
        while (x < width) {
            if (old) {
                int same = 0;
                while (x + same < width && row[x + same] == old[x + same])
                    ++same;
                // An unchanged tail is skipped however short, as it needs no jump within the row.
                // In a row of 7 with just pixel 3 changed, pixels 0 to 2 are too few to skip and
                // are sent with it, while 4 to 6 are left out.
                if (same >= kMinSkip || x + same == width) {
                    x += same;
                    continue;
                }
            }
            // a changed stretch runs until the next long unchanged one
            int end = x + 1;
            while (end < width) {
                if (old) {
                    int same = 0;
                    while (end + same < width && row[end + same] == old[end + same])
                        ++same;
                    if (same >= kMinSkip || end + same == width)
                        break;
                }
                ++end;
            }
            enc.moveTo(x, y);
            enc.span(row, x, end);
            x = end;
        }
    }
    enc.endOfBitmap();
    return out;
}

QByteArray writeAvi(const ClipSpec &clip)
{
    const uint32_t frames = uint32_t(clip.frames.size());
    // Rows are padded to 4 bytes: width 5 gives 71 / 32 * 4 = 8.
    const uint32_t stride = uint32_t((clip.width * 8 + 31) / 32 * 4);

    QByteArray movi;
    QByteArray index;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        QByteArray data;
        if (clip.rle8) {
            static const std::vector<uint8_t> none;
            data = encodeRle8(clip.frames[i], i == 0 ? none : clip.frames[i - 1], clip.width,
                              clip.height);
        } else {
            // Uncompressed rows are stored bottom row first, which the positive height in the
            // format header announces.
            for (int r = clip.height - 1; r >= 0; --r) {
                QByteArray row(reinterpret_cast<const char *>(clip.frames[i].data()) +
                                   size_t(r) * size_t(clip.width),
                               clip.width);
                row.resize(stride, '\0');
                data.append(row);
            }
        }
        const char *id = clip.rle8 ? "00dc" : "00db";
        // idx1 offsets count from the "movi" type field
        putId(index, id);
        put32(index, clip.rle8 && i > 0 ? 0 : 0x10); // key frame
        // Must be read before the frame is appended: the first gets offset 4, just past the type
        // field.
        put32(index, uint32_t(4 + movi.size()));
        put32(index, uint32_t(data.size()));
        largest = std::max(largest, uint32_t(data.size()));
        movi.append(chunk(id, data));
    }

    QByteArray avih;
    put32(avih, clip.usPerFrame);
    // Peak bytes per second. 64 bits are needed, as 18240 bytes * 1000000 already overflows 32,
    // and the max avoids dividing by zero.
    put32(avih, uint32_t(uint64_t(largest) * 1000000 / std::max<uint32_t>(clip.usPerFrame, 1)));
    put32(avih, 0);
    put32(avih, 0x10); // has an index
    put32(avih, frames);
    put32(avih, 0);
    put32(avih, 1);
    put32(avih, largest);
    put32(avih, uint32_t(clip.width));
    put32(avih, uint32_t(clip.height));
    for (int i = 0; i < 4; ++i)
        put32(avih, 0);

    QByteArray strh;
    putId(strh, "vids");
    putId(strh, clip.rle8 ? "mrle" : "DIB ");
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put32(strh, 0);
    put32(strh, clip.usPerFrame); // scale / rate = seconds per frame
    put32(strh, 1000000);
    put32(strh, 0);
    put32(strh, frames);
    put32(strh, largest);
    put32(strh, 0xffffffffu);
    put32(strh, 0);
    put16(strh, 0);
    put16(strh, 0);
    put16(strh, uint16_t(clip.width));
    put16(strh, uint16_t(clip.height));

    QByteArray strf;
    put32(strf, 40);
    put32(strf, uint32_t(clip.width));
    put32(strf, uint32_t(clip.height));
    put16(strf, 1);
    put16(strf, 8);
    put32(strf, clip.rle8 ? 1 : 0);
    put32(strf, clip.rle8 ? 0 : stride * uint32_t(clip.height));
    put32(strf, 0);
    put32(strf, 0);
    // Tells a reader how many four-byte colours follow the 40-byte header, so it must match the
    // loop below.
    put32(strf, uint32_t(clip.palette.size()));
    put32(strf, 0);
    for (QRgb c : clip.palette)
        put32(strf, c & 0xffffffu); // blue, green, red, reserved

    const QByteArray hdrl =
        list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray body("AVI ", 4);
    body.append(hdrl);
    body.append(list("movi", movi));
    body.append(chunk("idx1", index));
    return chunk("RIFF", body);
}
