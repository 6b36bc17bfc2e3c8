#include "paint.h"
#include "pictures.h"

// The main window is frameless; this one picture is its whole surface. The
// regions below follow the places of the window's controls: a light title
// band for the caption and the label menus, a toolbar behind the speed
// buttons, a dark counters plate, a frame around the result list, a light
// right-hand column and a dark status strip at the bottom.
namespace {

using namespace art;

constexpr int W = 732;
constexpr int H = 595;
constexpr int kBandEdge = 36; // title and menu band: 0..36
constexpr int kToolTop = 38;  // toolbar: 38..93
constexpr int kToolBottom = 93;
constexpr int kStatusTop = 572; // status strip: 572..594

void titleBand(QPainter &p)
{
    verticalGradient(p, QRect(0, 0, W, kBandHeight), kBandTop, kBandBottom);
    // grip lines to the right of the menus, up to the minimise button
    for (int y = 12; y <= 22; y += 4)
        grooveH(p, 316, 660, y);
    // a teal rule under the band
    p.fillRect(QRect(0, kBandEdge - 1, W, 1), kTealLight);
    p.fillRect(QRect(0, kBandEdge, W, 2), kTeal);
}

void toolbar(QPainter &p)
{
    const QRect bar(0, kToolTop, W, kToolBottom - kToolTop + 1);
    verticalGradient(p, bar, QColor(214, 222, 226), QColor(168, 182, 190));
    // recessed wells behind the two button groups
    for (const QRect &well : {QRect(13, 41, 150, 52), QRect(323, 41, 103, 52)}) {
        p.fillRect(well.adjusted(1, 1, -1, -1), QColor(196, 206, 212));
        frame(p, well, kShadow, Qt::white);
    }
    grooveV(p, 168, 44, 88);
    grooveV(p, 318, 44, 88);
    // a quiet product mark between the groups
    p.setFont(pixelFont(18, true));
    shadowText(p, QRect(176, 44, 136, 44), Qt::AlignCenter, QStringLiteral("Purlox 98"),
               QColor(150, 166, 176), Qt::white);
}

void counters(QPainter &p)
{
    // dark plate for the yellow captions and white figures
    const QRect plate(505, 40, 159, 52);
    verticalGradient(p, plate, kNavy, kNavyDeep);
    sunkenBevel(p, plate);
    p.fillRect(QRect(593, 44, 1, 44), QColor(40, 60, 110));
    // the scan animation's well (the control draws its own gray inside)
    const QRect well(666, 42, 50, 49);
    p.fillRect(well, kFace);
    sunkenBevel(p, well);
}

void resultFrame(QPainter &p)
{
    const QRect area(0, kToolBottom + 1, 524, kStatusTop - kToolBottom - 1);
    p.fillRect(area, QColor(178, 178, 178));
    sunkenBevel(p, QRect(6, 94, 517, 478));
    p.fillRect(QRect(8, 96, 513, 474), Qt::white);
}

void rightColumn(QPainter &p)
{
    const QRect col(524, kToolBottom + 1, W - 524, kStatusTop - kToolBottom - 1);
    // large areas take exact palette grays, so they show no dither seams
    p.fillRect(col, QColor(225, 225, 225));
    grooveV(p, 524, 96, kStatusTop - 2);
    // drive list
    sunkenBevel(p, QRect(526, 102, 197, 141));
    p.fillRect(QRect(528, 104, 193, 137), Qt::white);
    grooveH(p, 530, 718, 248);
    // folder mask edit
    sunkenBevel(p, QRect(528, 270, 173, 25));
    // the "Options" link sits on a small dark tab so its white text reads
    const QRect tab(534, 357, 52, 19);
    verticalGradient(p, tab, QColor(0, 132, 136), QColor(0, 88, 96));
    raisedBevel(p, tab);
    frame(p, tab.adjusted(1, 1, -1, -1), QColor(90, 180, 184), QColor(0, 56, 64));
    // the active filter's name is yellow: it gets a dark display window
    const QRect display(603, 381, 78, 19);
    verticalGradient(p, display, kNavyDeep, kNavy);
    sunkenBevel(p, display);
    grooveH(p, 530, 718, 416);
    // a shallow tray for the decoration picture
    const QRect tray(526, 444, 199, 107);
    p.fillRect(tray.adjusted(1, 1, -1, -1), QColor(217, 217, 217));
    frame(p, tray, kShadow, Qt::white);
}

void statusStrip(QPainter &p)
{
    const QRect strip(0, kStatusTop, W, H - kStatusTop);
    verticalGradient(p, strip, kNavy, kNavyDeep);
    p.fillRect(QRect(0, kStatusTop, W, 1), kTeal);
    // a sunken field for the status text, another on the right for show
    frame(p, QRect(12, 574, 513, 17), QColor(4, 8, 28), QColor(60, 84, 140));
    frame(p, QRect(530, 574, 192, 17), QColor(4, 8, 28), QColor(60, 84, 140));
    p.setFont(pixelFont(9));
    p.setPen(QColor(120, 150, 200));
    p.drawText(QRect(534, 575, 184, 15), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("disk clean-up utility"));
}

void outerFrame(QPainter &p)
{
    frame(p, QRect(0, 0, W, H - 1), QColor(250, 250, 250), QColor(20, 20, 28));
    p.fillRect(QRect(0, H - 1, W, 1), QColor(20, 20, 28));
}

} // namespace

namespace pictures {

QImage skin()
{
    QImage img = canvas(W, H, kFace);
    QPainter p(&img);
    titleBand(p);
    toolbar(p);
    counters(p);
    resultFrame(p);
    rightColumn(p);
    statusStrip(p);
    outerFrame(p);
    return img;
}

QImage skinPreview()
{
    QImage img = skin();
    QPainter p(&img);
    auto text = [&p](int x, int y, int w, int h, int pt, bool bold, QColor c, const QString &s,
                     int flags = Qt::AlignLeft | Qt::AlignTop, bool underline = false) {
        QFont f = font(pt, bold);
        f.setUnderline(underline);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(x, y, w, h), flags | Qt::TextWordWrap, s);
    };
    text(16, 10, 200, 16, 10, true, QColor(128, 128, 128), QStringLiteral("Purlox 98 - C: D: "));
    text(184, 16, 16, 13, 8, false, Qt::black, QStringLiteral("File"), Qt::AlignLeft, true);
    text(216, 16, 26, 13, 8, false, Qt::black, QStringLiteral("Tools"), Qt::AlignLeft, true);
    text(256, 16, 40, 13, 8, false, Qt::black, QStringLiteral("About.."), Qt::AlignLeft, true);
    p.drawImage(671, 0, minimizeButton(false));
    p.drawImage(700, 0, closeButton(false));
    const Glyph glyphs[] = {Glyph::Search, Glyph::SelectAll, Glyph::Delete, Glyph::About,
                            Glyph::Exit};
    const int xs[] = {17, 65, 113, 327, 377};
    for (int i = 0; i < 5; ++i)
        p.drawImage(xs[i], 44, glyph(glyphs[i]));
    const QColor yellow(255, 255, 0);
    text(548, 43, 41, 13, 6, false, yellow, QStringLiteral("found:"), Qt::AlignRight);
    text(548, 59, 41, 13, 6, false, yellow, QStringLiteral("size:"), Qt::AlignRight);
    text(512, 75, 77, 13, 6, false, yellow, QStringLiteral("scanned dirs:"), Qt::AlignRight);
    text(599, 43, 60, 13, 8, false, Qt::white, QStringLiteral("1234"));
    text(599, 60, 60, 13, 8, false, Qt::white, QStringLiteral("56789 KB"));
    text(599, 76, 60, 13, 8, false, Qt::white, QStringLiteral("321"));
    text(531, 256, 190, 13, 8, false, Qt::black, QStringLiteral("Enter folder mask (optional)"));
    p.fillRect(QRect(530, 272, 169, 21), Qt::white);
    text(534, 276, 160, 13, 8, false, Qt::black, QStringLiteral("\\"));
    text(540, 304, 151, 57, 8, false, Qt::black,
         QStringLiteral("This folder and its sub-folders will be searched on each of the "
                        "drives selected"));
    text(539, 360, 60, 13, 8, false, Qt::white, QStringLiteral("Options"), Qt::AlignLeft, true);
    text(539, 384, 80, 13, 8, false, Qt::black, QStringLiteral("Active Filter:"));
    text(604, 384, 70, 13, 6, false, yellow, QStringLiteral("Normal Search"));
    p.drawImage(528, 448, decoration());
    text(16, 574, 505, 13, 8, false, Qt::white, QStringLiteral("Scanning: c:\\windows\\temp\\"));
    return img;
}

} // namespace pictures
