/*
 * Drives TTrayIcon against a FakeTrayShell that records the calls it gets and plays mouse reports
 * to the icon. The fixture gives the shell to the icon but keeps a plain pointer to it, so a test
 * changes the icon and reads the recorded calls, or presses a button on the fake and counts the
 * handlers that ran. Where a refresh may be posted, settle() has to run before the calls are
 * final. Destruction is watched through a shell that logs to a list outside itself, and one test
 * swaps the factory for icons built without a shell.
 */
#include "components/TrayIcon.h"
#include "support/faketrayshell.h"

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Makes the application at the first call and returns the same one afterwards. QApplication keeps
// references to argc and argv, so they are static as well.
QApplication &app()
{
    static int argc = 1;
    static char name[] = "trayicon_test";
    static char *argv[] = {name, nullptr};
    // left alive to the end of the process, as the program's own is: Qt's
    // exit-time clean-up must not run after other statics are gone
    static QApplication &a = *new QApplication(argc, argv);
    return a;
}

// QPixmap needs a running application, so app() must come first. Two calls give icons with
// different cache keys, even for the same colour.
QIcon someIcon(Qt::GlobalColor c)
{
    QPixmap p(16, 16);
    p.fill(c);
    return QIcon(p);
}

class TrayIconTest : public testing::Test
{
protected:
    void SetUp() override
    {
        app();
        auto shell = std::make_unique<FakeTrayShell>();
        // Taken before the move, which leaves shell empty.
        fake = shell.get();
        tray = std::make_unique<TTrayIcon>(std::move(shell));
        // A fixed place instead of the real pointer; the right-click handler receives it as x and
        // y.
        tray->cursorPosition = [] { return QPoint(40, 50); };
    }
    void settle() { QCoreApplication::processEvents(); }

    // Not owned: the shell belongs to tray, and this pointer is good for as long as that icon
    // lives.
    FakeTrayShell *fake = nullptr;
    std::unique_ptr<TTrayIcon> tray;
};

TEST_F(TrayIconTest, NothingIsSentBeforeActivation)
{
    tray->setToolTip(QStringLiteral("tip"));
    tray->setIcon(someIcon(Qt::red));
    // Gives a posted call its chance to arrive, so the empty list also rules out a delayed one.
    settle();
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(tray->ToolTip(), QStringLiteral("tip"));
    // a later activation sends what was stored
    tray->setActive(true);
    ASSERT_EQ(fake->ops(), QStringList{QStringLiteral("add")});
    EXPECT_EQ(fake->calls[0].record.tip, QStringLiteral("tip"));
    EXPECT_EQ(fake->calls[0].record.icon.cacheKey(), tray->Icon().cacheKey());
    EXPECT_EQ(fake->calls[0].record.flags, 7u);
    EXPECT_EQ(fake->calls[0].record.callbackMessage, 0x401u);
    EXPECT_EQ(fake->calls[0].record.id, 0u);
}

TEST_F(TrayIconTest, AddModifyRemoveInOrder)
{
    tray->setToolTip(QStringLiteral("x"));
    tray->setActive(true);
    tray->setActive(true); // same value: nothing
    tray->setToolTip(QStringLiteral("y"));
    tray->setIcon(someIcon(Qt::blue));
    tray->setIcon(tray->Icon()); // its own icon: nothing
    tray->setActive(false);
    tray->setActive(false);
    tray->setToolTip(QStringLiteral("z")); // inactive: stored only
    settle();
    // The add carries "x", the two modifies are the tip "y" and the blue icon, and the remove is
    // the first setActive(false). The repeated values and the tip "z" leave no trace.
    EXPECT_EQ(fake->ops(), (QStringList{"add", "modify", "modify", "remove"}));
    EXPECT_EQ(fake->calls[1].record.tip, QStringLiteral("y"));
    EXPECT_EQ(tray->ToolTip(), QStringLiteral("z"));
}

// Activation with an empty tip posts one more modify for later. Here the add comes at once, the
// first modify from setIcon and the second from the event loop; the second settle() shows that the
// refresh does not post another.
TEST_F(TrayIconTest, AnEmptyTipPostsExactlyOneRefresh)
{
    tray->setActive(true);
    EXPECT_EQ(fake->ops(), QStringList{QStringLiteral("add")});
    tray->setIcon(someIcon(Qt::green)); // the image arrives after the add
    settle();
    settle();
    EXPECT_EQ(fake->ops(), (QStringList{"add", "modify", "modify"}));
    EXPECT_EQ(fake->calls.back().record.icon.cacheKey(), tray->Icon().cacheKey());

    auto shell = std::make_unique<FakeTrayShell>();
    FakeTrayShell *other = shell.get();
    TTrayIcon withTip(std::move(shell));
    // The counterpart: with a tip set before activation, the add stands alone even after the event
    // loop has run.
    withTip.setToolTip(QStringLiteral("Purlox 98 - C: "));
    withTip.setActive(true);
    settle();
    EXPECT_EQ(other->ops(), QStringList{QStringLiteral("add")});
}

TEST_F(TrayIconTest, TipKeepsAtMost62Characters)
{
    QString tip = QStringLiteral("Purlox 98 - ");
    // The text has 12 + 18 * 3 = 66 characters. The cut at 62 leaves 50 for drives: 16 whole ones
    // make 48, and the last two are "S:".
    for (char c = 'C'; c <= 'T'; ++c) // 18 drives
        tip += QLatin1Char(c) + QStringLiteral(": ");
    tray->setActive(true);
    tray->setToolTip(tip);
    EXPECT_EQ(tray->ToolTip().size(), 62);
    EXPECT_EQ(tray->ToolTip(), tip.left(62));
    EXPECT_TRUE(tray->ToolTip().endsWith(QStringLiteral("S:"))); // 17th drive without its blank
    EXPECT_EQ(fake->calls.back().record.tip, tip.left(62));
    // Exactly at the limit, nothing is cut.
    tray->setToolTip(QString(62, u'a'));
    EXPECT_EQ(tray->ToolTip().size(), 62);
}

// The icon's events from what Qt reports: a reason per press, the release
// afterwards (or, from a desktop that reports whole clicks, nothing held).
TEST_F(TrayIconTest, LeftButtonEvents)
{
    struct Case
    {
        const char *name;
        std::function<void(FakeTrayShell &)> play;
        int clicks;
        int doubles;
    };
    // The last two numbers are the expected clicks and double clicks. A click counts at the
    // release, a double click at the second press, so a full double click gives 2 and 1.
    const std::vector<Case> cases{
        {"a press alone", [](FakeTrayShell &f) { f.press(Qt::LeftButton); }, 0, 0},
        {"press and release", [](FakeTrayShell &f) { f.click(Qt::LeftButton); }, 1, 0},
        {"double click", [](FakeTrayShell &f) { f.doubleClick(); }, 2, 1},
        {"second press held",
         [](FakeTrayShell &f) {
             // The second press already brings the double click, while the second click still
             // waits for its release.
             f.click(Qt::LeftButton);
             f.pressAgain();
         },
         1, 1},
        {"release of another button",
         [](FakeTrayShell &f) {
             // The left button is still down, so this release must not complete its click.
             f.press(Qt::LeftButton);
             f.release(Qt::RightButton);
         },
         0, 0},
        {"release without a press", [](FakeTrayShell &f) { f.release(Qt::LeftButton); }, 0, 0},
        {"middle button", [](FakeTrayShell &f) { f.click(Qt::MiddleButton); }, 0, 0},
        {"whole click", [](FakeTrayShell &f) { f.activate(QSystemTrayIcon::Trigger); }, 1, 0},
        {"whole double click",
         [](FakeTrayShell &f) {
             // A desktop that reports whole clicks sends no release. Trigger counts as one click,
             // and DoubleClick adds the second click along with the double one.
             f.activate(QSystemTrayIcon::Trigger);
             f.activate(QSystemTrayIcon::DoubleClick);
         },
         2, 1},
    };
    for (const Case &c : cases) {
        // A fresh icon and shell for each case, so that a button left held in one does not count
        // in the next. The handlers have to be set again after it.
        SetUp();
        int clicks = 0, doubles = 0;
        tray->OnClick = [&](TTrayIcon *sender) {
            EXPECT_EQ(sender, tray.get());
            ++clicks;
        };
        tray->OnDblClick = [&](TTrayIcon *) { ++doubles; };
        c.play(*fake);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_EQ(doubles, c.doubles) << c.name;
    }
}

TEST_F(TrayIconTest, RightReleaseShowsTheMenuThenFiresTheEvent)
{
    QStringList order;
    QMenu menu;
    QAction *item = menu.addAction(QStringLiteral("&Scan"));
    QObject::connect(item, &QAction::triggered, [&] { order << QStringLiteral("item"); });
    tray->setPopupMenu(&menu);
    tray->OnRightClick = [&](TTrayIcon *, Qt::MouseButton b, Qt::KeyboardModifiers m, int x,
                             int y) {
        order << QStringLiteral("event");
        EXPECT_EQ(b, Qt::RightButton);
        EXPECT_EQ(m, Qt::NoModifier);
        EXPECT_EQ(QPoint(x, y), QPoint(40, 50));
    };
    // choose the item once the menu is up
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&] {
        // aboutToShow comes before the menu is visible. The zero timer fires once the menu's own
        // event loop runs, and closing the menu there lets the release go on to the event.
        QTimer::singleShot(0, &menu, [&] {
            order << (menu.isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
            item->trigger();
            menu.close();
        });
    });
    // the menu waits for the release; a press opens nothing
    fake->press(Qt::RightButton);
    EXPECT_TRUE(order.isEmpty());
    fake->release(Qt::RightButton);
    // The handler comes last, after the menu has closed and the chosen item has run.
    EXPECT_EQ(order, (QStringList{"shown", "item", "event"}));
}

TEST_F(TrayIconTest, RightReleaseWithoutMenuOrEventDoesNothing)
{
    tray->setActive(true);
    // With neither menu nor handler the click is dropped, not kept: the handler set afterwards
    // counts 1, not 2.
    fake->click(Qt::RightButton);
    int events = 0;
    tray->OnRightClick = [&](TTrayIcon *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++events;
    };
    fake->click(Qt::RightButton);
    EXPECT_EQ(events, 1);
}

// A fake whose record outlives it, for what happens at destruction.
class LoggingShell : public FakeTrayShell
{
public:
    // The list belongs to the test and must outlive the shell. The calls recorded in the fake
    // itself would be gone with the icon.
    explicit LoggingShell(QStringList &log) : m_log(log) {}
    void add(const TrayIconRecord &) override { m_log << QStringLiteral("add"); }
    void remove(const TrayIconRecord &) override { m_log << QStringLiteral("remove"); }

private:
    QStringList &m_log;
};

TEST_F(TrayIconTest, DestroyingAnActiveIconRemovesIt)
{
    QStringList log;
    {
        TTrayIcon icon(std::make_unique<LoggingShell>(log));
        icon.setActive(true);
    }
    EXPECT_EQ(log, (QStringList{"add", "remove"}));
    log.clear();
    {
        TTrayIcon icon(std::make_unique<LoggingShell>(log));
        icon.setActive(true);
        // Already removed here, so the destructor must not log a second remove.
        icon.setActive(false);
    }
    EXPECT_EQ(log, (QStringList{"add", "remove"}));
}

TEST_F(TrayIconTest, ShellFactoryAndAvailability)
{
    FakeTrayShell *made = nullptr;
    // The factory is shared by the icons of the whole process. The former one is kept and put back
    // at the end, as this lambda refers to a local variable.
    auto previous = TTrayIcon::setShellFactory([&] {
        auto s = std::make_unique<FakeTrayShell>();
        s->available = false;
        made = s.get();
        return s;
    });
    {
        TTrayIcon icon;
        // Compared inside the block, while the icon still owns the shell that made points to.
        EXPECT_EQ(icon.shell(), made);
        EXPECT_FALSE(icon.isAvailable());
    }
    TTrayIcon::setShellFactory(previous);
}

} // namespace
