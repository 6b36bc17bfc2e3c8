/*
 * Takes a QtTrayShell through add, modify and remove and checks whether its icon is shown: without
 * an image it stays hidden until a modify brings one, and after a remove it needs a new add.
 */
#include "components/trayshell.h"

#include <QApplication>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "trayshell_test";
    static char *argv[] = {name, nullptr};
    static QApplication &a = *new QApplication(argc, argv);
    return a;
}

// Draws a pixmap, so app() must have run before.
TrayIconRecord withIcon()
{
    QPixmap p(16, 16);
    p.fill(Qt::red);
    TrayIconRecord r;
    r.icon = QIcon(p);
    r.tip = QStringLiteral("tip");
    return r;
}

TEST(QtTrayShell, AnIconAddedWithoutImageAppearsWithItsImage)
{
    app();
    QtTrayShell shell;
    shell.add(TrayIconRecord{});
    EXPECT_FALSE(shell.isShown());
    shell.modify(withIcon());
    EXPECT_TRUE(shell.isShown());
    shell.remove(withIcon());
    EXPECT_FALSE(shell.isShown());
    // once removed, a change does not bring it back
    shell.modify(withIcon());
    EXPECT_FALSE(shell.isShown());
    shell.add(withIcon());
    EXPECT_TRUE(shell.isShown());
}

} // namespace
