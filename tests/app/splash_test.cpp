// The splash window and the busy wait behind it, on a fake tick counter.
#include "mainform_helper.h"

#include "app/splash.h"
#include "core/ticks.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

// A counter that moves by step per reading, starting at start.
struct FakeTicks
{
    quint32 now;
    quint32 step;
    int reads = 0;
    quint32 operator()()
    {
        ++reads;
        const quint32 value = now;
        now += step;
        return value;
    }
};

TEST(BusyWaitTest, WaitsTheWholeTimeWhateverTheCounterReads)
{
    struct Case
    {
        quint32 start;
        quint32 step;
        qint32 ms;
        int reads; // readings of the counter, the start reading included
    };
    const Case cases[] = {
        {0, 1, 2000, 2001},
        {123456, 1, 2000, 2001},
        {0xFFFFFFFFu - 500, 1, 2000, 2001}, // the counter wraps during the wait
        {0xFFFFFFFFu, 1, 2000, 2001},       // and right after the start
        {0xFFFFFF00u, 7, 2000, 287},        // coarse ticks: first reading past 2000 ms
        {0, 1, 0, 2},                       // no wait: one comparison
        {0, 1, -5, 2},
        {0, 1, 1, 2},
    };
    for (const Case &c : cases) {
        FakeTicks ticks{c.start, c.step};
        busyWait(c.ms, std::ref(ticks));
        EXPECT_EQ(ticks.reads, c.reads) << c.start << " " << c.ms;
        const quint32 lastElapsed = (ticks.now - c.step) - c.start;
        EXPECT_GE(lastElapsed, quint32(std::max(c.ms, 0))) << c.start;
    }
}

TEST(BusyWaitTest, TheSystemCounterMoves)
{
    const quint32 a = systemTicks();
    busyWait(5, systemTicks);
    EXPECT_GE(quint32(systemTicks() - a), 5u);
}

TEST(SplashTest, LooksAsDesigned)
{
    testApp();
    TfrmSplash splash;
    EXPECT_EQ(splash.windowTitle(), "Purlox 98 - Loading..");
    EXPECT_EQ(splash.size(), QSize(470, 255));
    const Qt::WindowFlags flags = splash.windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(splash.picture()->size(), QSize(464, 250));
    ASSERT_FALSE(splash.picture()->pixmap().isNull());
    EXPECT_EQ(splash.picture()->pixmap().size(), QSize(464, 250));
    EXPECT_FALSE(splash.notice()->text().isEmpty());
    EXPECT_EQ(splash.notice()->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_TRUE(splash.rect().contains(splash.notice()->geometry()));
}

TEST(SplashTest, HidingWaitsTwoSeconds)
{
    testApp();
    FakeDelayClock clock(0xFFFFFFFFu - 1000);
    TfrmSplash splash;
    splash.show();
    EXPECT_EQ(clock.reads, 0);
    splash.hide();
    EXPECT_EQ(clock.reads, 2001);
    // showing and hiding again waits again
    splash.show();
    splash.hide();
    EXPECT_EQ(clock.reads, 4002);
}

// The wait happens while the splash is still up; it goes after it.
TEST(SplashTest, StaysOnScreenDuringTheWait)
{
    testApp();
    TfrmSplash splash;
    splash.show();
    int visibleReads = 0, reads = 0;
    quint32 now = 0;
    const TickSource previous = setDelayTickSource([&] {
        ++reads;
        visibleReads += splash.isVisible();
        return now++;
    });
    splash.hide();
    EXPECT_EQ(reads, 2001);
    EXPECT_EQ(visibleReads, reads);
    EXPECT_FALSE(splash.isVisible());
    // hiding a hidden splash waits no more
    splash.hide();
    EXPECT_EQ(reads, 2001);
    setDelayTickSource(previous);
}

} // namespace
