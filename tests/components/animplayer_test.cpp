// The animation control: finding and opening its clip, reporting a clip it
// cannot play, the frame range with its repeats, the stop frame and the
// centred picture on the background colour.
#include "components/animplayer.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Builds the one application object on the first call and hands the same one back afterwards. Qt
// Test objects here are widgets, which need a QApplication before they are constructed, so the
// fixture calls this in SetUp, ahead of every test body.
QApplication &app()
{
    // QApplication keeps a reference to argc and the pointers in argv for its whole life, so all
    // three are static rather than locals.
    static int argc = 1;
    static char name[] = "animplayer_test";
    static char *argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Constructed only after the platform variable is settled, because Qt reads it while the
    // application starts. A platform chosen by the caller is left alone.
    static QApplication a(argc, argv);
    return a;
}

// what a control reported
struct Reports
{
    // Both lambdas hold this object's address, so a Reports must stay where it was built while the
    // control can still emit.
    explicit Reports(AnimPlayer &anim)
    {
        QObject::connect(&anim, &AnimPlayer::clipError, [this](const QString &m) { errors << m; });
        QObject::connect(&anim, &AnimPlayer::stopped, [this] { ++stops; });
    }
    QStringList errors;
    int stops = 0;
};

// The expected numbers below count on this clip having 20 frames of 46 by 45 pixels.
const QString kScanClip = QStringLiteral(PURLOX_BINARY_DIR "/prx98.scn");

class AnimPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { app(); }
};

// the frames shown while playing, collected tick by tick
std::vector<int> playThrough(AnimPlayer &anim, int maxTicks)
{
    // opening shows the stop frame, the picture of an idle control
    EXPECT_TRUE(anim.open());
    // The expected frame follows from the stop frame: 0 means the last one, and a number past the
    // end is held to it, so 6 gives 6 while 0 and 99 both give 20.
    EXPECT_EQ(anim.currentFrame(), anim.stopFrame() ? std::min(anim.stopFrame(), 20) : 20);
    std::vector<int> shown;
    // Connected after open(), so the stop frame shown on opening stays out of the list and the
    // first entry comes from the start of play.
    QObject::connect(&anim, &AnimPlayer::frameChanged, [&shown](int f) { shown.push_back(f); });
    EXPECT_TRUE(anim.setActive(true));
    // Each advance() is one tick, called by hand so that no time passes. The limit ends the loop
    // for a control that repeats without end; one with a finite count leaves it by turning
    // inactive.
    for (int i = 0; i < maxTicks && anim.active(); ++i)
        anim.advance();
    return shown;
}

TEST_F(AnimPlayerTest, MissingClipReportsAndStaysInactive)
{
    AnimPlayer anim;
    anim.setFileName(QStringLiteral("no-such-clip.scn"));
    Reports reports(anim);
    EXPECT_FALSE(anim.setActive(true));
    EXPECT_FALSE(anim.active());
    EXPECT_FALSE(anim.isOpen());
    // An ASSERT, since the next line indexes the list and must not run when it is empty.
    ASSERT_EQ(reports.errors.size(), 1);
    EXPECT_TRUE(reports.errors[0].contains(QStringLiteral("no-such-clip.scn")));
    // stopping a control that never ran is harmless
    EXPECT_TRUE(anim.setActive(false));
}

TEST_F(AnimPlayerTest, UnplayableFilesReportAndStayInactive)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        QByteArray content;
    } files[] = {
        {"empty.scn", QByteArray()},
        {"text.scn", QByteArray("this is not a clip")},
        {"cut.scn",
         [] {
             // The first 300 bytes of the real clip, so the content begins like a clip and then
             // breaks off. If the clip could not be opened this would be an empty array, the same
             // case as the first one.
             QFile f(kScanClip);
             return f.open(QIODevice::ReadOnly) ? f.read(300) : QByteArray();
         }()},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QLatin1String(f.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.content);
        // Closing writes out what QFile still buffers, so the control reads the full content from
        // disk.
        out.close();
        AnimPlayer anim;
        anim.setFileName(path);
        Reports reports(anim);
        EXPECT_FALSE(anim.setActive(true)) << f.name;
        EXPECT_FALSE(anim.active()) << f.name;
        EXPECT_EQ(reports.errors.size(), 1) << f.name;
        EXPECT_FALSE(anim.errorString().isEmpty()) << f.name;
    }
}

TEST_F(AnimPlayerTest, LooksInWorkingFolderThenBesideTheProgramThenData)
{
    const QStringList folders = AnimPlayer::searchFolders();
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0], QDir::currentPath());
    EXPECT_EQ(folders[1], QCoreApplication::applicationDirPath());
    EXPECT_TRUE(folders[2].endsWith(QStringLiteral("/share/purlox98")));

    QTemporaryDir a, b;
    // Only the second folder holds the clip at this point, so the search has to go past the first.
    // Once the first folder has a copy too, the earlier folder wins.
    QFile(kScanClip).copy(b.filePath(QStringLiteral("clip.scn")));
    EXPECT_EQ(AnimPlayer::locate(QStringLiteral("clip.scn"), {a.path(), b.path()}),
              b.filePath(QStringLiteral("clip.scn")));
    QFile(kScanClip).copy(a.filePath(QStringLiteral("clip.scn")));
    EXPECT_EQ(AnimPlayer::locate(QStringLiteral("clip.scn"), {a.path(), b.path()}),
              a.filePath(QStringLiteral("clip.scn")));
    EXPECT_EQ(AnimPlayer::locate(QStringLiteral("other.scn"), {a.path(), b.path()}), QString());
    // a folder of that name is not a clip
    QDir(a.path()).mkdir(QStringLiteral("dir.scn"));
    EXPECT_EQ(AnimPlayer::locate(QStringLiteral("dir.scn"), {a.path()}), QString());
    // With no folders to search, a path that already names a file is found by itself.
    EXPECT_EQ(AnimPlayer::locate(kScanClip, {}), kScanClip);
}

TEST_F(AnimPlayerTest, PlaysTheRangeAsOftenAsAskedAndEndsOnTheStopFrame)
{
    // Each row gives the range, the number of rounds and the frame changes expected. With 3 to 6
    // played twice there are eight changes; 5 to 5 gives none, because opening already shows frame
    // 5 and playing never leaves it.
    const struct
    {
        int start, stop, repeat;
        std::vector<int> frames;
    } cases[] = {
        {3, 6, 2, {3, 4, 5, 6, 3, 4, 5, 6}},
        {19, 0, 1, {19, 20}},      // 0: to the last frame
        {18, 99, 1, {18, 19, 20}}, // past the end: to the last frame
        {5, 5, 3, {}},             // one frame, shown throughout: no change
    };
    for (const auto &c : cases) {
        AnimPlayer anim;
        anim.setFileName(kScanClip);
        anim.setStartFrame(c.start);
        anim.setStopFrame(c.stop);
        anim.setRepeat(c.repeat);
        Reports reports(anim);
        // The longest case needs only a handful of ticks, so 100 leaves the control ample room to
        // stop by itself.
        EXPECT_EQ(playThrough(anim, 100), c.frames) << c.start << ".." << c.stop;
        EXPECT_FALSE(anim.active());
        EXPECT_EQ(reports.stops, 1);
        // With no change recorded there is no last entry to read, so the start frame, which is
        // also the stop frame there, is expected instead.
        EXPECT_EQ(anim.currentFrame(), c.frames.empty() ? c.start : c.frames.back());
    }
}

TEST_F(AnimPlayerTest, RepeatsUntilStoppedThenShowsTheStopFrame)
{
    AnimPlayer anim;
    anim.setFileName(kScanClip);
    anim.setStartFrame(1);
    anim.setStopFrame(20);
    anim.setRepeat(-1);
    const std::vector<int> shown = playThrough(anim, 45);
    EXPECT_TRUE(anim.active());
    // Starting shows frame 1 and each of the 45 ticks adds one more, which makes 46. Index i holds
    // frame i % 20 + 1, so index 45 holds 6.
    ASSERT_EQ(shown.size(), 46u);
    EXPECT_EQ(shown[20], 1); // round again after frame 20
    EXPECT_EQ(shown[45], 6);
    EXPECT_TRUE(anim.setActive(false));
    EXPECT_FALSE(anim.active());
    EXPECT_EQ(anim.currentFrame(), 20);
}

TEST_F(AnimPlayerTest, DrawsTheFrameCentredOnItsColour)
{
    AviReader reader;
    QFile f(kScanClip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_TRUE(reader.open(f.readAll()));
    AviImage first, frame;
    ASSERT_TRUE(reader.decodeFrame(0, first));
    // The reader counts frames from 0 and the control from 1: index 19 here is the picture that
    // seek(20) shows below.
    ASSERT_TRUE(reader.decodeFrame(19, frame));
    const uint32_t background = first.pixel(0, 0);
    const QRgb magenta = qRgb(255, 0, 255);

    for (bool transparent : {true, false}) {
        AnimPlayer anim;
        anim.setFileName(kScanClip);
        anim.setColor(QColor(magenta));
        anim.setTransparent(transparent);
        // The spare space is 14 pixels across and 16 down, so the margins are 7 and 8. As they
        // differ, a mix-up of the two axes would show.
        anim.resize(60, 61);
        ASSERT_TRUE(anim.seek(20));
        EXPECT_EQ(anim.frameSize(), QSize(46, 45));

        // RGB32 gives every pixel full alpha, which lets it be compared directly with the qRgb
        // value.
        const QImage shot = anim.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shot.pixel(0, 0), magenta);
        EXPECT_EQ(shot.pixel(59, 60), magenta);
        const int left = (60 - 46) / 2, top = (61 - 45) / 2;
        // Counts the pixels replaced by the control's colour. Without it the transparent pass
        // could succeed on a frame that has no background pixel at all.
        int keyed = 0;
        for (int y = 0; y < 45; ++y)
            for (int x = 0; x < 46; ++x) {
                // the clip's background shows the control's colour when transparent
                const bool key = transparent && frame.pixel(x, y) == background;
                keyed += key;
                ASSERT_EQ(shot.pixel(left + x, top + y), key ? magenta : frame.pixel(x, y))
                    << transparent << " " << x << "," << y;
            }
        EXPECT_EQ(keyed > 0, transparent);
    }
}

TEST_F(AnimPlayerTest, TimerAnimatesWhileEventsAreProcessed)
{
    AnimPlayer anim;
    anim.setFileName(kScanClip);
    int frames = 0;
    QEventLoop loop;
    // Connected before play starts, so a frame shown by setActive() itself counts too. The loop is
    // the context object, which ends the connection when the loop is destroyed.
    QObject::connect(&anim, &AnimPlayer::frameChanged, &loop, [&] {
        if (++frames == 3)
            loop.quit();
    });
    ASSERT_TRUE(anim.setActive(true));
    // Nothing but the event loop moves it on; a stopped timer ends the wait
    // with too few frames (15 a second: the deadline is far off).
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(anim.active());
    anim.setActive(false);
}

TEST_F(AnimPlayerTest, NewFileNameClosesTheClip)
{
    AnimPlayer anim;
    anim.setFileName(kScanClip);
    ASSERT_TRUE(anim.setActive(true));
    anim.setFileName(QStringLiteral("no-such-clip.scn"));
    EXPECT_FALSE(anim.active());
    EXPECT_FALSE(anim.isOpen());
    // 0 stands for no frame, as the frames of an open clip count from 1.
    EXPECT_EQ(anim.currentFrame(), 0);
    EXPECT_FALSE(anim.setActive(true));
}

} // namespace
