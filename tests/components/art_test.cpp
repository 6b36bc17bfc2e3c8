// The generated pictures are linked into the program and have the sizes the
// window layout gives them.
#include "art/art.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QDirIterator>
#include <QImage>
#include <QSet>

namespace {

// The name is a full resource path such as the ones under :/art. It is used both to load the
// picture and, as plain text, to compare with what the resource listing finds.
struct Expected
{
    const char *name;
    int width;
    int height;
};

// Adding or removing a picture needs a matching change here, because the table is checked both
// ways: a listed picture must load, and an embedded file must be listed.
const Expected kSizes[] = {
    {art::kSkin, 732, 595},
    {art::kMinimize, 29, 31},
    {art::kMinimizeHot, 29, 31},
    {art::kClose, 31, 31},
    {art::kCloseHot, 31, 31},
    {art::kGlyphSearch, 45, 45},
    {art::kGlyphSearchDisabled, 45, 45},
    {art::kGlyphStop, 45, 45},
    {art::kGlyphStopDisabled, 45, 45},
    {art::kGlyphSelectAll, 45, 45},
    {art::kGlyphSelectAllDisabled, 45, 45},
    {art::kGlyphDelete, 45, 45},
    {art::kGlyphDeleteDisabled, 45, 45},
    {art::kGlyphAbout, 45, 45},
    {art::kGlyphExit, 45, 45},
    {art::kGlyphOk, 16, 16},
    {art::kDecoration, 195, 99},
    {art::kSplash, 464, 250},
    {art::kAbout, 232, 125},
    {art::kIcon, 64, 64},
    {art::kHand, 32, 32},
};

// Every file the program carries under :/art.
QSet<QString> resourcePictures()
{
    QSet<QString> names;
    QDirIterator it(QStringLiteral(":/art"), QDir::Files, QDirIterator::Subdirectories);
    // next() gives the whole path, not just the file name, so the set can be compared directly
    // with the names in the table.
    while (it.hasNext())
        names.insert(it.next());
    return names;
}

TEST(Art, EveryPictureLoadsAtItsSize)
{
    for (const Expected &e : kSizes) {
        const QImage img(QString::fromLatin1(e.name));
        // A null image is 0 by 0, so stopping here names the picture that failed to load instead
        // of reporting two wrong sizes.
        ASSERT_FALSE(img.isNull()) << e.name;
        EXPECT_EQ(img.width(), e.width) << e.name;
        EXPECT_EQ(img.height(), e.height) << e.name;
    }
    // and the resources hold nothing the table leaves out
    QSet<QString> inTable;
    for (const Expected &e : kSizes)
        inTable.insert(QString::fromLatin1(e.name));
    EXPECT_EQ(resourcePictures(), inTable);
}

// relative luminance and contrast ratio as accessibility guidelines define them
double luminance(QRgb c)
{
    // Turns an 8-bit channel into linear light, which the weights below need. For example 128
    // gives s = 0.502 and a result of about 0.216.
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// The order of the arguments does not matter. The ratio runs from 1 for equal luminance to 21 for
// white on black, (1 + 0.05) / (0 + 0.05).
double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Art, WindowTextsReadOnTheSkin)
{
    // where the window draws its transparent labels, and in which colour
    const struct
    {
        const char *what;
        // In skin pixels, as x, y, width and height. The rectangle must lie inside the 732 by 595
        // skin, since each of its pixels is read.
        QRect area;
        QRgb text;
        // Gray 128 has a luminance of about 0.216, so it reaches at most about 5.3 on black and
        // 3.9 on white. A limit of 7.0 would be out of its reach on any background.
        double atLeast;
    } labels[] = {
        {"gray caption", QRect(16, 10, 160, 14), qRgb(128, 128, 128), 3.3},
        {"black menu labels", QRect(184, 16, 110, 13), qRgb(0, 0, 0), 7.0},
        {"yellow counter captions", QRect(512, 43, 77, 45), qRgb(255, 255, 0), 7.0},
        {"white counter figures", QRect(599, 43, 62, 46), qRgb(255, 255, 255), 7.0},
        {"black folder mask caption", QRect(531, 256, 170, 13), qRgb(0, 0, 0), 7.0},
        {"black folder mask help", QRect(540, 304, 151, 52), qRgb(0, 0, 0), 7.0},
        {"white Options link", QRect(539, 360, 44, 13), qRgb(255, 255, 255), 4.5},
        {"black active filter caption", QRect(539, 384, 62, 13), qRgb(0, 0, 0), 7.0},
        {"yellow active filter name", QRect(606, 384, 70, 13), qRgb(255, 255, 0), 7.0},
        {"white status line", QRect(16, 575, 505, 13), qRgb(255, 255, 255), 7.0},
    };
    const QImage skin =
        QImage(QString::fromLatin1(art::kSkin)).convertToFormat(QImage::Format_RGB32);
    for (const auto &l : labels) {
        // Starts far above the largest possible ratio of 21, so the first pixel replaces it. The
        // worst pixel decides, not the average: a single poor one fails the label.
        double worst = 1e9;
        // bottom() and right() are the last row and column inside the rectangle, hence <=. The
        // gray caption covers rows 10 to 23.
        for (int y = l.area.top(); y <= l.area.bottom(); ++y)
            for (int x = l.area.left(); x <= l.area.right(); ++x)
                worst = std::min(worst, contrast(l.text, skin.pixel(x, y)));
        EXPECT_GE(worst, l.atLeast) << l.what;
    }
}

TEST(Art, PicturesUseAtMost256Colours)
{
    // Collected over all pictures together. The key includes alpha, so one colour at two opacities
    // counts twice, while fully transparent pixels are left out because their colour is not seen.
    QSet<QRgb> colours;
    for (const QString &name : resourcePictures()) {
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
        // A picture without an alpha channel becomes opaque in this format, so it fails the corner
        // checks below.
        const QImage img = QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(qAlpha(img.pixel(0, img.height() - 1)), 0) << name;
        EXPECT_EQ(qAlpha(img.pixel(img.width() - 1, img.height() - 1)), 0) << name;
    }
}

TEST(Art, HandHotSpotIsOnTheFingertip)
{
    const QImage hand =
        QImage(QString::fromLatin1(art::kHand)).convertToFormat(QImage::Format_ARGB32);
    const QPoint h = art::kHandHotSpot;
    // Must hold before the pixel at the hot spot is read.
    ASSERT_TRUE(hand.rect().contains(h));
    // the hot spot is on the outline, and nothing of the hand lies above it
    EXPECT_NE(qAlpha(hand.pixel(h)), 0);
    // Looks at the full width of each row above the hot spot. The hot spot's own row is not
    // included.
    for (int y = 0; y < h.y(); ++y)
        for (int x = 0; x < hand.width(); ++x)
            EXPECT_EQ(qAlpha(hand.pixel(x, y)), 0) << x << "," << y;
}

} // namespace
