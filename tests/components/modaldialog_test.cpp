// Dialogs modal to their owner window alone: what they block, what they ask
// of the window manager, and how they come back with their owner.
#include "components/modaldialog.h"

#include "widgettest_helper.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("modaldialog_test");

void pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Notes whether a window is blocked by a modal one while it is up.
struct BlockWatch : QObject
{
    explicit BlockWatch(QWidget *w) { w->installEventFilter(this); }
    bool blocked = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::WindowBlocked)
            blocked = true;
        else if (e->type() == QEvent::WindowUnblocked)
            blocked = false;
        return false;
    }
};

struct Windows
{
    Windows()
    {
        owner.resize(300, 200);
        other.resize(100, 100);
        new QLabel(QStringLiteral("a child of its own"), &dialog);
        owner.show();
        other.show();
    }
    QWidget owner;
    QWidget other;
    QDialog dialog{nullptr, modal::dialogFlags()};
};

TEST(ModalDialog, BlocksItsOwnerAloneAndAsksForACloseBoxOnly)
{
    Windows w;
    const Qt::WindowFlags flags = modal::dialogFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowContextHelpButtonHint));
    // shown twice, as the program's dialogs are: the second time must find
    // what the first one set up, not any other child of the dialog
    for (int round = 0; round < 2; ++round) {
        BlockWatch owner(&w.owner), other(&w.other);
        bool ownerBlocked = false, otherBlocked = true;
        QTimer::singleShot(0, &w.dialog, [&] {
            ownerBlocked = owner.blocked;
            otherBlocked = other.blocked;
            w.dialog.reject();
        });
        modal::execModalTo(&w.dialog, &w.owner);
        EXPECT_TRUE(ownerBlocked) << round;
        EXPECT_FALSE(otherBlocked) << round;
        EXPECT_FALSE(owner.blocked) << round; // free again once it closed
        EXPECT_EQ(w.dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(w.dialog.windowHandle()->transientParent(), w.owner.windowHandle());
    }
}

// A window manager that minimises a dialog anyway (and its owner with it)
// gets both back: the owner would otherwise wait for a dialog nobody sees.
TEST(ModalDialog, AMinimisedDialogComesBackWithItsOwner)
{
    Windows w;
    struct Seen
    {
        bool dialogBack = false;
        bool ownerBack = false;
    } seen;
    QTimer::singleShot(0, &w.dialog, [&] {
        w.owner.setWindowState(Qt::WindowMinimized);
        w.dialog.setWindowState(Qt::WindowMinimized);
        pump();
        seen.dialogBack = w.dialog.isVisible() && !w.dialog.isMinimized();
        seen.ownerBack = !w.owner.isMinimized();
        w.dialog.reject();
    });
    modal::execModalTo(&w.dialog, &w.owner);
    EXPECT_TRUE(seen.dialogBack);
    EXPECT_TRUE(seen.ownerBack);
}

} // namespace
