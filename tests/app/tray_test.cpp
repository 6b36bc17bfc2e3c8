// The main window's tray icon and menu, hiding to the tray, and the About box
// as the window opens it.
#include "mainform_helper.h"

#include "components/TrayIcon.h"
#include "components/VersInfo.h"
#include "dialogs/about.h"
#include "dialogs/filtersettings.h"
#include "support/faketrayshell.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApp();
        // A scan from the tray walks this empty drive, whether or not the
        // start timer has filled the drive list by then: never the machine's.
        ASSERT_TRUE(m_drive.isValid());
        m_drives = qgetenv("PURLOX_DRIVES");
        m_hadDrives = qEnvironmentVariableIsSet("PURLOX_DRIVES");
        qputenv("PURLOX_DRIVES", "C=" + QFile::encodeName(m_drive.path()));
        m_previous = TTrayIcon::setShellFactory([this] {
            auto shell = std::make_unique<FakeTrayShell>();
            shell->available = trayAvailable;
            fake = shell.get();
            return shell;
        });
    }
    void TearDown() override
    {
        form.reset();
        TTrayIcon::setShellFactory(m_previous);
        if (m_hadDrives)
            qputenv("PURLOX_DRIVES", m_drives);
        else
            qunsetenv("PURLOX_DRIVES");
    }
    void make()
    {
        form = makeForm(std::make_shared<RecordingRegistry>());
        ASSERT_TRUE(form->startupComplete());
        form->show();
        pumpEvents();
    }

    bool trayAvailable = true;
    MessageBoxRecorder recorder;
    FakeTrayShell *fake = nullptr;
    std::unique_ptr<TfrmMain> form;
    TTrayIcon::ShellFactory m_previous;
    QTemporaryDir m_drive;
    QByteArray m_drives;
    bool m_hadDrives = false;
};

TEST_F(TrayTest, IconIsAddedWithTheWindowAndRefreshedOnce)
{
    make();
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(form->Main_Tray->Active());
    EXPECT_EQ(form->Main_Tray->PopupMenu(), form->tray_pop);
    ASSERT_FALSE(fake->calls.empty());
    EXPECT_EQ(fake->calls.front().op, QStringLiteral("add"));
    EXPECT_EQ(fake->ops().count(QStringLiteral("add")), 1);
    EXPECT_FALSE(fake->calls.back().record.icon.isNull()); // the image arrived
    form.reset();
    // the shell went with the window; nothing to look at any more
    fake = nullptr;
}

TEST_F(TrayTest, MenuItemsInOrderWithTheirStates)
{
    make();
    const QList<QAction *> items = form->tray_pop->actions();
    ASSERT_EQ(items.size(), 6);
    const char *captions[] = {"Show Purlox..", "", "&Scan", "", "&About..", "E&xit"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(items[i]->text(), QString::fromLatin1(captions[i])) << i;
        EXPECT_EQ(items[i]->isSeparator(), i == 1 || i == 3) << i;
    }
    EXPECT_FALSE(form->ShowPurlox1->isEnabled());
    EXPECT_TRUE(form->Scan1->isEnabled());
    EXPECT_TRUE(form->About1->isEnabled());
    EXPECT_TRUE(form->Exit1->isEnabled());
}

TEST_F(TrayTest, MinimiseHidesAndShowBringsBack)
{
    make();
    form->sys_minimizeClick();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->ShowPurlox1->isEnabled());
    form->ShowPurlox1->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->ShowPurlox1->isEnabled());
}

TEST_F(TrayTest, WithoutANotificationAreaMinimiseKeepsTheWindowReachable)
{
    trayAvailable = false;
    make();
    form->sys_minimizeClick();
    EXPECT_TRUE(form->isVisible()); // minimised, not hidden
    EXPECT_TRUE(form->isMinimized());
    form->ShowPurlox1Click();
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(TrayTest, ScanFromTheTrayShowsTheWindowAndScans)
{
    make();
    // The start timer fills the drive list, so the scan below walks drive C:
    // (the fixture's empty folder) however slow the machine is.
    for (int turn = 0; turn < 3000 && form->Timer1->isActive(); ++turn) {
        QThread::msleep(10);
        QApplication::processEvents();
    }
    ASSERT_FALSE(form->Timer1->isActive());
    form->sys_minimizeClick();
    ASSERT_FALSE(form->isVisible());
    form->Scan1->trigger();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->ShowPurlox1->isEnabled()); // left as it was
    EXPECT_FALSE(form->scanState().scanning());
    EXPECT_EQ(form->status_label->text(), QStringLiteral("No files found"));
    EXPECT_EQ(form->Scan1->text(), QStringLiteral("&Scan"));
}

TEST_F(TrayTest, ExitFromTheTrayRunsTheCloseSequence)
{
    make();
    form->Exit1->trigger();
    EXPECT_TRUE(form->scanState().stopRequested());
    EXPECT_TRUE(form->closeSequenceDone());
}

TEST_F(TrayTest, RightClickOnTheIconOpensTheMenu)
{
    make();
    bool shown = false;
    QObject::connect(form->tray_pop, &QMenu::aboutToShow, form.get(), [&] {
        QTimer::singleShot(0, form.get(), [&] {
            shown = form->tray_pop->isVisible();
            form->tray_pop->close();
        });
    });
    form->Main_Tray->cursorPosition = [] { return QPoint(10, 10); };
    fake->click(Qt::RightButton);
    EXPECT_TRUE(shown);
    // a left click or double click does nothing
    fake->click(Qt::LeftButton);
    fake->doubleClick();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(TrayTest, AboutShowsTheVersionStringsAtEachOpening)
{
    make();
    TfrmAbout about;
    form->frmAbout = &about;
    about.Label2->setText(QStringLiteral("stale"));
    about.setWindowTitle(QStringLiteral("stale"));
    QStringList seen;
    QTimer::singleShot(0, &about, [&] {
        seen << about.windowTitle() << about.Label2->text() << about.Label3->text()
             << about.Label4->text() << about.Label6->text();
        seen << (about.isModal() ? QStringLiteral("modal") : QStringLiteral("modeless"));
        about.SpeedButton1Click();
    });
    form->About1->trigger();
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[0], QStringLiteral("About Purlox 98.."));
    // this test program carries the program's version block
    EXPECT_EQ(seen[1], QStringLiteral("Purlox 98"));
    EXPECT_EQ(seen[2], QStringLiteral("2.2.2 - (July 27th 1998)"));
    EXPECT_TRUE(seen[3].contains(QStringLiteral("Norvale")));
    EXPECT_TRUE(seen[4].contains(u'@'));
    EXPECT_EQ(seen[5], QStringLiteral("modal"));
    EXPECT_FALSE(about.Label6->isVisibleTo(&about));
    EXPECT_FALSE(about.isVisible());
    const QString figures = about.lbl_total->text();

    // a second opening re-reads the strings; the figures stay
    about.Label2->setText(QStringLiteral("stale"));
    QString again;
    QTimer::singleShot(0, &about, [&] {
        again = about.Label2->text();
        about.close();
    });
    form->About1Click();
    EXPECT_EQ(again, QStringLiteral("Purlox 98"));
    EXPECT_EQ(about.lbl_total->text(), figures);
    form->frmAbout = nullptr;
}

TEST_F(TrayTest, AboutWhileOpenIsRaisedNotNested)
{
    make();
    TfrmAbout about;
    form->frmAbout = &about;
    int finished = 0;
    bool stillOpen = false;
    QObject::connect(&about, &QDialog::finished, &about, [&] { ++finished; });
    QTimer::singleShot(0, &about, [&] {
        about.Label2->setText(QStringLiteral("kept"));
        form->About1Click(); // the tray's "&About.." while the box is up
        stillOpen = about.isVisible();
        about.close();
    });
    form->About1Click();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(about.Label2->text(), QStringLiteral("kept")); // not refilled
    form->frmAbout = nullptr;
}

// While the About box is up, the icon still takes clicks and its menu
// works: "&About.." brings the open box forward, "Show Purlox.." shows the
// window, "E&xit" ends the program and the box with it. Only the main
// window waits for the box.
// Notes whether a window was blocked by a modal one.
struct BlockWatch : QObject
{
    bool blocked = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::WindowBlocked)
            blocked = true;
        return false;
    }
};

TEST_F(TrayTest, TheTrayMenuWorksWithTheAboutBoxOpen)
{
    make();
    BlockWatch mainWindow;
    form->installEventFilter(&mainWindow);
    TfrmAbout about;
    form->frmAbout = &about;
    form->Main_Tray->cursorPosition = [] { return QPoint(10, 10); };
    // Each right click on the icon chooses the next of these once the menu is up.
    QList<QAction *> choices{form->About1, form->ShowPurlox1, form->Exit1};
    QObject::connect(form->tray_pop, &QMenu::aboutToShow, form.get(), [&] {
        QTimer::singleShot(0, form.get(), [&] {
            QAction *item = choices.takeFirst();
            form->tray_pop->close();
            item->trigger();
        });
    });
    int finished = 0;
    QObject::connect(&about, &QDialog::finished, &about, [&] { ++finished; });
    struct Seen
    {
        bool iconBlocked = true;
        bool openAfterAbout = false;
        bool windowShown = false;
    } seen;
    QTimer::singleShot(0, &about, [&] {
        seen.iconBlocked = fake->blocked();
        form->sys_minimizeClick();
        fake->click(Qt::RightButton); // "&About.."
        seen.openAfterAbout = about.isVisible();
        fake->click(Qt::RightButton); // "Show Purlox.."
        seen.windowShown = form->isVisible() && !form->ShowPurlox1->isEnabled();
        fake->click(Qt::RightButton); // "E&xit"
    });
    // A box whose menu never came would stay up: close it in the end (late
    // enough that a slow machine never gets there on the way that works).
    QTimer::singleShot(60000, &about, [&] { about.close(); });
    form->About1Click();
    EXPECT_FALSE(seen.iconBlocked);
    EXPECT_TRUE(mainWindow.blocked); // the box is modal to the main window
    form->removeEventFilter(&mainWindow);
    EXPECT_TRUE(seen.openAfterAbout);
    EXPECT_TRUE(seen.windowShown);
    EXPECT_TRUE(choices.isEmpty());
    EXPECT_TRUE(form->closeSequenceDone());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.windowModality(), Qt::WindowModal);
    form->frmAbout = nullptr;
}

TEST_F(TrayTest, ClosingAboutWhileHiddenKeepsTheProgramRunning)
{
    // Inside the application's own event loop, with the strictest setting:
    // closing the last visible window may end the program.
    make();
    TfrmAbout about;
    form->frmAbout = &about;
    QApplication::setQuitOnLastWindowClosed(true);
    int lastClosed = 0;
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &about, [&] { ++lastClosed; });
    QTimer::singleShot(0, form.get(), [&] {
        form->sys_minimizeClick();
        QTimer::singleShot(0, &about, [&] { about.SpeedButton1Click(); });
        form->About1Click();
        // still running a while after the box closed
        QTimer::singleShot(100, form.get(), [] { QCoreApplication::exit(7); });
    });
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(lastClosed, 0);
    EXPECT_FALSE(form->closeSequenceDone());
    form->frmAbout = nullptr;
}

TEST_F(TrayTest, TheWindowMakesItsOwnAboutBoxWhenNoneWasGiven)
{
    make();
    ASSERT_EQ(form->frmAbout, nullptr);
    QTimer::singleShot(0, form.get(), [&] {
        ASSERT_NE(form->frmAbout, nullptr);
        form->frmAbout->close();
    });
    form->About1Click();
    ASSERT_NE(form->frmAbout, nullptr);
    EXPECT_EQ(form->frmAbout->Label2->text(), QStringLiteral("Purlox 98"));
}

// Every dialog the window opens (the About box, Filter Settings, a message
// box) is modal to the window alone: while it is up the icon takes clicks and
// its menu opens, and "Show Purlox.." brings the window back with the dialog
// above it, the active window. Each asks for a close box and nothing else.
TEST_F(TrayTest, EveryDialogLeavesTheTrayMenuWorkingAndComesBackAboveTheWindow)
{
    make();
    TfrmAbout about;
    Tfilter_settings filters;
    form->frmAbout = &about;
    form->filter_settings = &filters;
    form->Main_Tray->cursorPosition = [] { return QPoint(10, 10); };
    struct Case
    {
        const char *name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"About box", [&] { form->About1Click(); }},
        {"Filter Settings", [&] { form->Filtersettings1Click(); }},
        {"message box", [&] { vcl::showErrorBox(form.get(), QStringLiteral("Out of paper")); }},
    };
    // the message box itself, not its record
    const vcl::MessageBoxHook recording = vcl::setMessageBoxHook({});
    for (const Case &c : cases) {
        BlockWatch mainWindow;
        form->installEventFilter(&mainWindow);
        bool menuShown = false;
        const QMetaObject::Connection menu =
            QObject::connect(form->tray_pop, &QMenu::aboutToShow, form.get(), [&] {
                QTimer::singleShot(0, form.get(), [&] {
                    menuShown = form->tray_pop->isVisible();
                    form->tray_pop->close();
                });
            });
        struct Seen
        {
            QWidget *dialog = nullptr;
            bool iconBlocked = true;
            bool activeAfterShow = false;
            Qt::WindowModality modality = Qt::NonModal;
            Qt::WindowFlags flags;
        } seen;
        QTimer::singleShot(0, form.get(), [&] {
            seen.dialog = QApplication::activeModalWidget();
            if (!seen.dialog)
                return;
            seen.iconBlocked = fake->blocked();
            seen.modality = seen.dialog->windowModality();
            seen.flags = seen.dialog->windowFlags();
            fake->click(Qt::RightButton);
            form->sys_minimizeClick();
            form->ShowPurlox1->trigger();
            pumpEvents();
            seen.activeAfterShow = QApplication::activeWindow() == seen.dialog;
            seen.dialog->close();
        });
        // A dialog left up by a failure must not hang the test.
        QTimer::singleShot(60000, form.get(), [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        c.open();
        QObject::disconnect(menu);
        form->removeEventFilter(&mainWindow);
        ASSERT_NE(seen.dialog, nullptr) << c.name;
        EXPECT_FALSE(seen.iconBlocked) << c.name;
        EXPECT_TRUE(menuShown) << c.name;
        EXPECT_TRUE(mainWindow.blocked) << c.name;
        EXPECT_EQ(seen.modality, Qt::WindowModal) << c.name;
        EXPECT_TRUE(form->isVisible()) << c.name;
        EXPECT_TRUE(seen.activeAfterShow) << c.name;
        EXPECT_TRUE(seen.flags & Qt::WindowCloseButtonHint) << c.name;
        EXPECT_TRUE(seen.flags & Qt::CustomizeWindowHint) << c.name;
        EXPECT_FALSE(seen.flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                   Qt::WindowContextHelpButtonHint))
            << c.name;
    }
    vcl::setMessageBoxHook(recording);
    form->frmAbout = nullptr;
    form->filter_settings = nullptr;
}

} // namespace
