// The generated pictures are linked into the program and have the sizes the
// window layout gives them.
#include "art/art.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

struct Expected
{
    const char *name;
    int width;
    int height;
};

const Expected kSizes[] = {
    {art::kSkin, 732, 595},          {art::kMinimize, 29, 31},
    {art::kMinimizeHot, 29, 31},     {art::kClose, 31, 31},
    {art::kCloseHot, 31, 31},        {art::kGlyphSearch, 45, 45},
    {art::kGlyphSearchDisabled, 45, 45}, {art::kGlyphStop, 45, 45},
    {art::kGlyphStopDisabled, 45, 45},   {art::kGlyphSelectAll, 45, 45},
    {art::kGlyphSelectAllDisabled, 45, 45}, {art::kGlyphDelete, 45, 45},
    {art::kGlyphDeleteDisabled, 45, 45}, {art::kGlyphAbout, 45, 45},
    {art::kGlyphExit, 45, 45},       {art::kGlyphOk, 16, 16},
    {art::kDecoration, 195, 99},     {art::kSplash, 464, 250},
    {art::kAbout, 232, 125},         {art::kIcon, 64, 64},
    {art::kHand, 32, 32},            {":/art/drive-fixed.png", 16, 16},
    {":/art/drive-removable.png", 16, 16}, {":/art/drive-cdrom.png", 16, 16},
    {":/art/drive-network.png", 16, 16}, {":/art/drive-ram.png", 16, 16},
};

TEST(Art, EveryPictureLoadsAtItsSize)
{
    for (const Expected &e : kSizes) {
        const QImage img(QString::fromLatin1(e.name));
        ASSERT_FALSE(img.isNull()) << e.name;
        EXPECT_EQ(img.width(), e.width) << e.name;
        EXPECT_EQ(img.height(), e.height) << e.name;
    }
    // and the list of all pictures names nothing the table leaves out
    EXPECT_EQ(art::allPictures().size(), int(std::size(kSizes)));
    for (const QString &name : art::allPictures())
        EXPECT_FALSE(QImage(name).isNull()) << name.toStdString();
}

TEST(Art, PicturesUseAtMost256Colours)
{
    QSet<QRgb> colours;
    for (const QString &name : art::allPictures()) {
        const QImage img = QImage(name).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) != 0)
                    colours.insert(img.pixel(x, y));
    }
    // one palette for the whole program, as on a 256-colour display
    EXPECT_LE(colours.size(), 256);
}

TEST(Art, GlyphsAreTransparentAroundTheShape)
{
    for (const char *name : {art::kGlyphSearch, art::kGlyphStop, art::kGlyphExit, art::kHand}) {
        const QImage img = QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(img.pixel(0, img.height() - 1)), 0) << name;
        EXPECT_EQ(qAlpha(img.pixel(img.width() - 1, img.height() - 1)), 0) << name;
    }
}

TEST(Art, HandHotSpotIsOnTheFingertip)
{
    const QImage hand = QImage(QString::fromLatin1(art::kHand)).convertToFormat(QImage::Format_ARGB32);
    const QPoint h = art::kHandHotSpot;
    ASSERT_TRUE(hand.rect().contains(h));
    // the hot spot is on the outline, and nothing of the hand lies above it
    EXPECT_NE(qAlpha(hand.pixel(h)), 0);
    for (int y = 0; y < h.y(); ++y)
        for (int x = 0; x < hand.width(); ++x)
            EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << x << "," << y;
}

} // namespace
