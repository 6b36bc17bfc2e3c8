// The AVI reader on the program's own clips, on hand-made frames that each
// exercise one encoding rule, and on malformed files.
#include "core/avireader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QtEndian>
#include <string>

namespace {

// Builds AVI files in memory from nested chunks and checks what AviReader makes of them, next to
// two clips read from the build directory. Clip holds the header fields and frames; its methods
// turn them into the avih, strh, strf and movi contents, which file() joins into one RIFF. The
// tests change a field or a frame, pass the bytes to open(), then decode and compare pixels,
// either as palette digits through indices() or as colours with 0xff on top. Malformed input must
// make open() or decodeFrame() fail instead.
QByteArray le32(uint32_t v)
{
    char d[4];
    qToLittleEndian(v, d);
    return QByteArray(d, 4);
}

QByteArray le16(uint16_t v)
{
    char d[2];
    qToLittleEndian(v, d);
    return QByteArray(d, 2);
}

// The size field counts the payload alone, not the 8-byte header or the pad byte that keeps the
// next chunk on an even offset. A payload of 3 bytes gets size 3 but takes 12 bytes in the file.
// The id must have at least four characters.
QByteArray chunk(const char *id, const QByteArray &payload)
{
    QByteArray b = QByteArray(id, 4) + le32(uint32_t(payload.size())) + payload;
    if (payload.size() & 1)
        b.append('\0');
    return b;
}

// The four type characters are part of the payload, so 10 bytes of content give a size field of
// 14.
QByteArray list(const char *type, const QByteArray &content)
{
    return chunk("LIST", QByteArray(type, 4) + content);
}

// Takes ints so that values above 127, such as 0xee, can be listed without a narrowing error; the
// cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// A clip built by hand, one field per thing a test may want to get wrong.
struct Clip
{
    int32_t width = 4;
    int32_t height = 3;
    uint16_t bits = 8;
    uint32_t compression = 0;
    // Written as 0x00RRGGBB, which le32 stores as blue, green, red, zero. The colours are
    // distinct, as indices() maps a pixel back to the first entry that matches it.
    std::vector<uint32_t> palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff, 0xffffff};
    uint32_t clrUsed = 0; // 0: the palette's size
    std::vector<QByteArray> frames;
    // The two digits are the stream's number, so "01db" belongs to a second stream.
    const char *frameId = "00db";
    // Deliberately at odds with scale and rate, whose 10 frames a second would be 100000 us, so a
    // test can tell which header the reader used.
    uint32_t usPerFrame = 50000;
    uint32_t scale = 1;
    uint32_t rate = 10;

    // A 40-byte bitmap header with the palette straight after it. A non-zero clrUsed changes only
    // the count in the header, not the entries that follow, and a negative height is stored as its
    // two's complement.
    QByteArray strf() const
    {
        QByteArray f = le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) +
                       le16(bits) + le32(compression) + le32(0) + le32(0) + le32(0) +
                       le32(clrUsed ? clrUsed : uint32_t(palette.size())) + le32(0);
        for (uint32_t c : palette)
            f += le32(c);
        return f;
    }

    QByteArray strh() const
    {
        // 56 bytes in all; the stream length is the number of frames.
        QByteArray h = QByteArray("vids") + QByteArray("DIB ") + le32(0) + le16(0) + le16(0) +
                       le32(0) + le32(scale) + le32(rate) + le32(0) +
                       le32(uint32_t(frames.size())) + le32(0) + le32(0) + le32(0) +
                       QByteArray(8, '\0');
        return h;
    }

    QByteArray avih() const
    {
        QByteArray h = le32(usPerFrame);
        h += QByteArray(12, '\0') + le32(uint32_t(frames.size())) + le32(0) + le32(1) + le32(0) +
             le32(uint32_t(width)) + le32(uint32_t(height)) + QByteArray(16, '\0');
        return h;
    }

    // An empty frame still becomes a chunk, with size 0, and so keeps its place in the frame
    // numbering.
    QByteArray movi() const
    {
        QByteArray m;
        for (const QByteArray &f : frames)
            m += chunk(frameId, f);
        return m;
    }

    QByteArray file() const
    {
        const QByteArray hdrl =
            list("hdrl", chunk("avih", avih()) +
                             list("strl", chunk("strh", strh()) + chunk("strf", strf())));
        return chunk("RIFF", QByteArray("AVI ") + hdrl + list("movi", movi()));
    }
};

// frame contents as palette indices, top row first: "0120/..."
std::string indices(const AviReader &r, const AviImage &img)
{
    std::string s;
    for (int y = 0; y < img.height; ++y) {
        if (y)
            s += '/';
        for (int x = 0; x < img.width; ++x) {
            const auto &pal = r.palette();
            // A colour outside the palette shows as '?', so a wrong pixel is visible in the
            // failure text. The digits hold for the first ten entries only.
            const auto it = std::find(pal.begin(), pal.end(), img.pixel(x, y));
            s += it == pal.end() ? '?' : char('0' + (it - pal.begin()));
        }
    }
    return s;
}

// A clip that can't be opened gives empty data, which open() rejects, so the test stops with the
// reader's message.
QByteArray readClip(const char *name)
{
    QFile f(QStringLiteral(PURLOX_BINARY_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(AviReaderClips, ScanClip)
{
    AviReader r;
    const SysResult opened = r.open(readClip("prx98.scn"));
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    EXPECT_GE(r.frameCount(), 20);
    EXPECT_EQ(r.width(), 46);
    EXPECT_EQ(r.height(), 45);
    EXPECT_EQ(r.bitCount(), 8);
    EXPECT_EQ(r.compression(), AviReader::kCompressionRle8);
    EXPECT_EQ(r.palette().size(), 256u);
    EXPECT_GT(r.frameIntervalUs(), 0);

    std::vector<AviImage> frames(size_t(r.frameCount()));
    // Frames are decoded in order and all kept, so that a later decode out of order can be
    // compared with them.
    for (int i = 0; i < r.frameCount(); ++i)
        ASSERT_TRUE(r.decodeFrame(i, frames[size_t(i)])) << i;
    // the clip moves, on the control's gray
    EXPECT_NE(frames[0].pixels, frames[10].pixels);
    EXPECT_EQ(frames[19].pixel(0, 0), 0xffc0c0c0u);
    // delta frames decode alike after a jump back
    AviImage again;
    ASSERT_TRUE(r.decodeFrame(7, again));
    EXPECT_EQ(again.pixels, frames[7].pixels);
}

TEST(AviReaderClips, DeleteClip)
{
    AviReader r;
    const SysResult opened = r.open(readClip("prx98del.scn"));
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    EXPECT_GE(r.frameCount(), 24);
    EXPECT_LE(r.width(), 304);
    EXPECT_LE(r.height(), 60);
    EXPECT_EQ(r.compression(), AviReader::kCompressionRgb);
    AviImage a, b;
    ASSERT_TRUE(r.decodeFrame(0, a));
    ASSERT_TRUE(r.decodeFrame(r.frameCount() / 2, b));
    EXPECT_NE(a.pixels, b.pixels);
}

// A pair {n, v} with n above 0 draws n pixels of index v. After a 0, the codes are 0 for end of
// row, 1 for end of bitmap, 2 for a move by the next two bytes, and 3 or more for that many
// literal indices. So {0, 2, 1, 2, 2, 4, 0, 1} moves one right and two up from the bottom left and
// draws two pixels of 4: "0440" in the top row.
struct RleCase
{
    const char *what;
    std::vector<QByteArray> frames; // RLE8 data of each frame
    const char *expected;           // the last frame, top row first
};

// 4 x 3 frames; rows are stored bottom-up, so the first row coded is the
// bottom one of the picture
const RleCase kRleCases[] = {
    {"encoded runs and end of line",
     {bytes({4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1})},
     "3333/2222/1111"},
    {"absolute run of odd length is padded to a word",
     {bytes({0, 3, 1, 2, 3, 0xee, 1, 4, 0, 1})},
     "0000/0000/1234"},
    {"end of bitmap leaves the rest untouched", {bytes({2, 1, 0, 1, 9, 9})}, "0000/0000/1100"},
    {"delta skips right and up", {bytes({0, 2, 1, 2, 2, 4, 0, 1})}, "0440/0000/0000"},
    {"runs past the row's end are clipped", {bytes({9, 2, 0, 0, 1, 3, 0, 1})}, "0000/3000/2222"},
    {"a delta frame keeps the pixels it skips",
     {bytes({4, 1, 0, 0, 4, 1, 0, 0, 4, 1, 0, 1}), bytes({0, 2, 2, 1, 1, 4, 0, 1})},
     "1111/1141/1111"},
    {"an empty frame repeats the one before",
     {bytes({4, 2, 0, 1}), QByteArray()},
     "0000/0000/2222"},
    {"rows beyond the top are ignored",
     {bytes({0, 0, 0, 0, 0, 0, 0, 0, 4, 1, 0, 2, 0, 9, 4, 1})},
     "0000/0000/0000"},
    {"data without an end of bitmap stops at its end", {bytes({1, 3, 1})}, "0000/0000/3000"},
};

TEST(AviReaderRle8, DecodesEachRule)
{
    for (const RleCase &c : kRleCases) {
        Clip clip;
        clip.compression = AviReader::kCompressionRle8;
        clip.frameId = "00dc";
        clip.frames = c.frames;
        AviReader r;
        const SysResult opened = r.open(clip.file());
        ASSERT_TRUE(opened) << c.what << ": " << opened.error().message.toStdString();
        AviImage img;
        // Only the last frame is asked for, so the reader has to apply the earlier ones itself. In
        // the delta case, frame 0 fills the picture with 1 and frame 1 changes one pixel, giving
        // "1141" in the middle row.
        ASSERT_TRUE(r.decodeFrame(r.frameCount() - 1, img)) << c.what;
        EXPECT_EQ(indices(r, img), c.expected) << c.what;
    }
}

TEST(AviReaderRle8, JumpBackDecodesFromTheStart)
{
    Clip clip;
    clip.compression = AviReader::kCompressionRle8;
    clip.frameId = "00dc";
    // Each frame builds on the one before: the bottom row goes from 1111 to 2111 to 2311. Going
    // back to frame 1 must therefore show no trace of the 3.
    clip.frames = {bytes({4, 1, 0, 1}), bytes({1, 2, 0, 1}), bytes({0, 2, 1, 0, 1, 3, 0, 1})};
    AviReader r;
    ASSERT_TRUE(r.open(clip.file()));
    AviImage img;
    ASSERT_TRUE(r.decodeFrame(2, img));
    EXPECT_EQ(indices(r, img), "0000/0000/2311");
    ASSERT_TRUE(r.decodeFrame(0, img));
    EXPECT_EQ(indices(r, img), "0000/0000/1111");
    ASSERT_TRUE(r.decodeFrame(1, img));
    EXPECT_EQ(indices(r, img), "0000/0000/2111");
}

TEST(AviReaderRgb, RowsWithPadding)
{
    struct Case
    {
        const char *what;
        int32_t height;
        uint16_t bits;
        QByteArray data;
        std::vector<uint32_t> expected; // top row first
    };
    // Rows are padded to a multiple of four bytes: three pixels take 3 + 1 bytes at 8 bits, 9 + 3
    // at 24 and 12 at 32. With a positive height the first stored row is the bottom one, so in the
    // first case {3, 4, 1} ends up below {1, 2, 3}.
    const Case cases[] = {
        {"8-bit, odd width, bottom-up",
         2,
         8,
         bytes({3, 4, 1, 0x77, 1, 2, 3, 0x77}),
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff0000ff, 0xffffffff, 0xffff0000}},
        {"8-bit, top-down",
         -2,
         8,
         bytes({1, 2, 3, 0, 0, 0, 4, 0}),
         {0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000, 0xff000000, 0xffffffff}},
        {"24-bit, blue green red",
         2,
         24,
         bytes({0, 0, 0xff, 0, 0xff, 0, 0xff, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9}),
         {0xff030201, 0xff060504, 0xff090807, 0xffff0000, 0xff00ff00, 0xff0000ff}},
        {"32-bit ignores the fourth byte",
         1,
         32,
         bytes({1, 2, 3, 0, 4, 5, 6, 0x80, 7, 8, 9, 0xff}),
         {0xff030201, 0xff060504, 0xff090807}},
    };
    for (const Case &c : cases) {
        Clip clip;
        clip.width = 3;
        clip.height = c.height;
        clip.bits = c.bits;
        // Only the 8-bit cases look colours up; the others carry them in the pixels, and strf()
        // then writes a count of 0.
        if (c.bits != 8)
            clip.palette.clear();
        clip.frames = {c.data};
        AviReader r;
        const SysResult opened = r.open(clip.file());
        ASSERT_TRUE(opened) << c.what << ": " << opened.error().message.toStdString();
        AviImage img;
        ASSERT_TRUE(r.decodeFrame(0, img)) << c.what;
        EXPECT_EQ(img.pixels, c.expected) << c.what;
    }
}

TEST(AviReaderRgb, EmptyFrameRepeatsTheOneBeforeAlsoAfterAJump)
{
    Clip clip;
    clip.width = 1;
    clip.height = 1;
    // One pixel still takes four bytes because of the row padding. Frame 2 is decoded first, so
    // its green would show through if the empty frame 1 kept the last picture rather than frame
    // 0's red.
    clip.frames = {bytes({1, 0, 0, 0}), QByteArray(), bytes({2, 0, 0, 0})};
    AviReader r;
    ASSERT_TRUE(r.open(clip.file()));
    AviImage img;
    ASSERT_TRUE(r.decodeFrame(2, img));
    EXPECT_EQ(img.pixel(0, 0), 0xff00ff00u);
    ASSERT_TRUE(r.decodeFrame(1, img));
    EXPECT_EQ(img.pixel(0, 0), 0xffff0000u);
}

TEST(AviReaderHeaders, FrameRateAndPalette)
{
    Clip clip;
    clip.frames = {QByteArray(12, '\0')};
    clip.scale = 1;
    clip.rate = 15;
    AviReader r;
    ASSERT_TRUE(r.open(clip.file()));
    // 1000000 * 1 / 15 is 66666.67, cut to whole microseconds.
    EXPECT_EQ(r.frameIntervalUs(), 66666);
    // without a stream rate, the main header's frame time counts
    clip.rate = 0;
    ASSERT_TRUE(r.open(clip.file()));
    EXPECT_EQ(r.frameIntervalUs(), 50000);
    // a palette shorter than it claims is used as far as it goes; indices
    // beyond it are black
    clip.clrUsed = 200;
    clip.frames = {bytes({1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})};
    ASSERT_TRUE(r.open(clip.file()));
    EXPECT_EQ(r.palette().size(), 5u);
    AviImage img;
    ASSERT_TRUE(r.decodeFrame(0, img));
    // Rows are stored bottom-up, so the first two data bytes are the pixels at y = 2: index 1 is
    // red, and index 7 lies past the five entries present.
    EXPECT_EQ(img.pixel(0, 2), 0xffff0000u);
    EXPECT_EQ(img.pixel(1, 2), 0xff000000u);
}

TEST(AviReaderHeaders, OtherStreamsAndIndexAreSkipped)
{
    Clip clip;
    clip.frames = {QByteArray(12, '\x01')};
    clip.frameId = "01db";
    // an audio stream first makes the video stream number 1
    const QByteArray audio = list("strl", chunk("strh", QByteArray("auds") + QByteArray(52, '\0')) +
                                              chunk("strf", QByteArray(18, '\0')));
    const QByteArray hdrl =
        list("hdrl", chunk("avih", clip.avih()) + audio +
                         list("strl", chunk("strh", clip.strh()) + chunk("strf", clip.strf())));
    // The frame sits one level deeper, in a "rec " list, between chunks that are no video frames.
    // The 7- and 3-byte payloads are odd, so the pad bytes have to be skipped as well.
    const QByteArray movi =
        list("movi", chunk("00wb", QByteArray(7, '\0')) + list("rec ", clip.movi()) +
                         chunk("JUNK", QByteArray(3, '\0')));
    const QByteArray file =
        chunk("RIFF", QByteArray("AVI ") + hdrl + movi + chunk("idx1", QByteArray(16, '\0')));
    AviReader r;
    const SysResult opened = r.open(file);
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    EXPECT_EQ(r.frameCount(), 1);
}

// Each round wraps the result in one more LIST, so depth is the number of lists around the
// innermost chunk.
QByteArray nested(int depth)
{
    QByteArray inner = chunk("JUNK", QByteArray(2, '\0'));
    for (int i = 0; i < depth; ++i)
        inner = list("JUNK", inner);
    return inner;
}

TEST(AviReaderMalformed, RejectedWithAnError)
{
    Clip good;
    good.frames = {QByteArray(12, '\0')};
    const QByteArray ok = good.file();

    // Starts from the same clip as ok and applies one change, so a refusal can be put down to that
    // change. Twelve bytes are exactly one 4 x 3 frame at 8 bits, with no row padding.
    auto with = [](auto change) {
        Clip c;
        c.frames = {QByteArray(12, '\0')};
        change(c);
        return c.file();
    };
    QByteArray wrongRiffSize = ok;
    // The right value at offset 4 is the file size less the 8-byte header, so this one claims 8
    // bytes too many.
    qToLittleEndian<uint32_t>(uint32_t(ok.size()), wrongRiffSize.data() + 4);
    QByteArray chunkPastEnd = ok;
    // the avih chunk's size field (RIFF 12 + LIST header 12 + "avih")
    qToLittleEndian<uint32_t>(0x7ffffff0u, chunkPastEnd.data() + 28);
    QByteArray shortList = ok;
    // Offset 16 is the size field of the hdrl list; 2 is less than the four bytes its type takes.
    qToLittleEndian<uint32_t>(2u, shortList.data() + 16);

    const struct
    {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not RIFF", QByteArray("RIFX") + ok.mid(4)},
        {"not AVI", ok.left(8) + QByteArray("WAVE") + ok.mid(12)},
        {"RIFF size beyond the file", wrongRiffSize},
        {"chunk size beyond its list", chunkPastEnd},
        {"list too short for its type", shortList},
        {"zero width", with([](Clip &c) { c.width = 0; })},
        {"zero height", with([](Clip &c) { c.height = 0; })},
        {"negative width", with([](Clip &c) { c.width = -4; })},
        {"huge width", with([](Clip &c) { c.width = 100000; })},
        {"huge area", with([](Clip &c) {
             // 4,000,000 pixels, with each side far below the 100000 of the case before. Frame
             // data too short for its picture doesn't fail open(), as BadFrameDataFailsThatFrame
             // shows, so the size itself must be refused.
             c.width = 2000;
             c.height = 2000;
         })},
        {"lowest height", with([](Clip &c) { c.height = INT32_MIN; })},
        {"unknown compression", with([](Clip &c) { c.compression = 0x34363248; })},
        {"RLE8 with 24 bits", with([](Clip &c) {
             c.compression = 1;
             c.bits = 24;
         })},
        {"RLE8 top-down", with([](Clip &c) {
             c.compression = 1;
             c.height = -3;
         })},
        {"16 bits", with([](Clip &c) { c.bits = 16; })},
        {"8 bits without palette", with([](Clip &c) { c.palette.clear(); })},
        {"no frames", with([](Clip &c) { c.frames.clear(); })},
        {"frames of another stream", with([](Clip &c) { c.frameId = "01db"; })},
        {"lists nested deep", chunk("RIFF", QByteArray("AVI ") + nested(50))},
    };
    for (const auto &c : cases) {
        AviReader r;
        const SysResult opened = r.open(c.data);
        EXPECT_FALSE(opened) << c.what;
        EXPECT_FALSE(opened.error().message.isEmpty()) << c.what;
        EXPECT_EQ(r.frameCount(), 0) << c.what;
    }
}

TEST(AviReaderMalformed, EveryTruncationFails)
{
    Clip clip;
    clip.compression = AviReader::kCompressionRle8;
    clip.frameId = "00dc";
    // These 16 bytes are an even count, so the file ends in frame data. With an odd count, the
    // longest truncation would lose only a pad byte.
    clip.frames = {bytes({4, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 2, 1})};
    const QByteArray full = clip.file();
    AviReader r;
    ASSERT_TRUE(r.open(full));
    // The reader has already opened the full file, so a failure must also be reported by one that
    // held a good clip. n starts at 0, the empty file.
    for (int n = 0; n < full.size(); ++n)
        EXPECT_FALSE(r.open(full.left(n))) << n;
}

TEST(AviReaderMalformed, BadFrameDataFailsThatFrame)
{
    const struct
    {
        const char *what;
        uint32_t compression;
        QByteArray data;
    } cases[] = {
        {"uncompressed frame too short", 0, QByteArray(11, '\0')},
        {"absolute run past the data", 1, bytes({0, 5, 1, 2})},
        {"delta cut short", 1, bytes({0, 2, 1})},
    };
    for (const auto &c : cases) {
        Clip clip;
        clip.compression = c.compression;
        clip.frameId = c.compression ? "00dc" : "00db";
        clip.frames = {c.data};
        AviReader r;
        // The headers are valid, so open() must succeed and the fault must surface only in
        // decodeFrame(). The data falls short by 1 of 12 bytes, by 3 of 5 literal indices, and by
        // the second byte of a move.
        ASSERT_TRUE(r.open(clip.file())) << c.what;
        AviImage img;
        EXPECT_FALSE(r.decodeFrame(0, img)) << c.what;
        // The clip has frame 0 alone, so 1 and -1 are the nearest indices outside the range on
        // either side.
        EXPECT_FALSE(r.decodeFrame(1, img)) << c.what << " (no such frame)";
        EXPECT_FALSE(r.decodeFrame(-1, img)) << c.what << " (no such frame)";
    }
}

} // namespace
