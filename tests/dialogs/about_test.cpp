#include "components/SysInfoComp.h"
#include "components/UrlLabel.h"
#include "dialogs/about.h"

#include "components/fixedsysinfo_helper.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QStyleFactory>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "about_test";
    static char *argv[] = {name, nullptr};
    // left alive to the end of the process, as the program's own is: Qt's
    // exit-time clean-up must not run after other statics are gone
    static QApplication &a = *new QApplication(argc, argv);
    // the look the program itself uses
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    return a;
}

constexpr quint64 MiB = 1024 * 1024;
constexpr quint64 GiB = 1024 * MiB;

SystemFigures machine(quint64 total, quint64 avail, quint32 type = 586)
{
    SystemFigures f;
    f.totalPhys = total;
    f.availPhys = avail;
    f.processorType = type;
    f.numberOfProcessors = 2;
    f.majorVersion = 4;
    f.minorVersion = 10;
    f.buildNumber = 1998;
    f.platformId = 1;
    f.csdVersion = QStringLiteral(" ");
    return f;
}

class AboutBox : public testing::Test
{
protected:
    void SetUp() override { app(); }
};

TEST_F(AboutBox, FormAndPages)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Purlox 98.."));
    EXPECT_EQ(about.size(), QSize(234, 451));
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about.isVisible());

    ASSERT_EQ(about.PageControl1->count(), 3);
    EXPECT_EQ(about.PageControl1->tabText(0), QStringLiteral("About"));
    EXPECT_EQ(about.PageControl1->tabText(1), QStringLiteral("Systeminfo"));
    EXPECT_EQ(about.PageControl1->tabText(2), QStringLiteral("Bugs && Stuff"));
    EXPECT_EQ(about.PageControl1->currentIndex(), 0);
    // all three tabs fit side by side
    about.show();
    const QTabBar *tabs = about.PageControl1->tabBar();
    EXPECT_LE(tabs->tabRect(2).right(), about.PageControl1->width());
    about.hide();
    EXPECT_EQ(about.Label25->text(), QStringLiteral("Build: 13"));
    EXPECT_EQ(about.SpeedButton1->text(), QStringLiteral("OK"));
    EXPECT_EQ(about.SpeedButton1->toolTip(), QStringLiteral("Close the about-box"));
    EXPECT_EQ(about.Label2->geometry(), QRect(10, 8, 100, 25));
    EXPECT_EQ(about.Label2->font().pixelSize(), 16);
    EXPECT_EQ(about.Label1->font().pixelSize(), 11);
    // The version stands where it was designed, and "Version:" ends before it.
    EXPECT_EQ(about.Label3->geometry(), QRect(54, 32, 160, 13));
    EXPECT_EQ(about.Label1->geometry(), QRect(10, 32, 45, 13));
    EXPECT_LE(about.Label1->x() + about.Label1->fontMetrics().horizontalAdvance("Version:"),
              about.Label3->x());
    EXPECT_EQ(about.Label16->text(), QStringLiteral("Look for updates at:"));
    EXPECT_FALSE(about.Label6->isVisibleTo(about.TabSheet1));
    EXPECT_TRUE(about.Label4->wordWrap());
    EXPECT_EQ(about.Label18->text(), QStringLiteral("KNOWN BUGS!"));
    EXPECT_EQ(about.Label19->text(), QStringLiteral("NONE!"));
    EXPECT_EQ(about.Label20->text(), QStringLiteral("Bugreport!"));
    EXPECT_TRUE(about.Label17->text().contains(about.UrlLabel4->text()));
}

TEST_F(AboutBox, LinksOpenWebAndMailAddresses)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    for (TUrlLabel *link : {about.UrlLabel1, about.UrlLabel3}) {
        EXPECT_EQ(link->text(), link->URL());
        EXPECT_TRUE(TUrlLabel::openableUrl(link->target()).isValid()) << qPrintable(link->URL());
        EXPECT_EQ(TUrlLabel::openableUrl(link->target()).scheme(), QStringLiteral("http"));
    }
    EXPECT_NE(about.UrlLabel1->URL(), about.UrlLabel3->URL());
    EXPECT_EQ(about.UrlLabel4->URL(), QStringLiteral("mailto:") + about.UrlLabel4->text());
    EXPECT_TRUE(TUrlLabel::openableUrl(about.UrlLabel4->target()).isValid());
}

TEST_F(AboutBox, SystemPageFigures)
{
    struct Case
    {
        quint64 total, avail;
        const char *totalKb, *freeKb, *usedKb;
    } cases[] = {
        {64 * MiB, 2 * MiB, "65536 KB", "2048 KB", "63488 KB"},
        {3 * GiB, 1 * GiB, "3145728 KB", "1048576 KB", "2097152 KB"},
        {64 * GiB, 0, "67108864 KB", "0 KB", "67108864 KB"},
        {66584576, 1535, "65024 KB", "1 KB", "65022 KB"}, // used from the byte difference
        {0, 0, "0 KB", "0 KB", "0 KB"},
    };
    for (const Case &c : cases) {
        TfrmAbout about{FixedSource(machine(c.total, c.avail))};
        EXPECT_EQ(about.lbl_total->text(), QString::fromLatin1(c.totalKb)) << c.total;
        EXPECT_EQ(about.lbl_free->text(), QString::fromLatin1(c.freeKb)) << c.total;
        EXPECT_EQ(about.lbl_used->text(), QString::fromLatin1(c.usedKb)) << c.total;
        // the bars show the same proportions, and never the "busy" animation
        EXPECT_GT(about.prog_free->maximum(), 0);
        EXPECT_LE(about.prog_free->value(), about.prog_free->maximum());
        EXPECT_LE(about.prog_used->value(), about.prog_used->maximum());
        EXPECT_EQ(about.prog_used->maximum(), about.prog_free->maximum());
    }
    TfrmAbout small{FixedSource(machine(64 * MiB, 2 * MiB))};
    EXPECT_EQ(small.prog_free->maximum(), 65536);
    EXPECT_EQ(small.prog_free->value(), 2048);
    EXPECT_EQ(small.prog_used->value(), 63488);
    // 8 TiB: KB figures beyond int are scaled into the bar
    TfrmAbout huge{FixedSource(machine(8192 * GiB, 2048 * GiB))};
    EXPECT_EQ(huge.lbl_total->text(), QStringLiteral("8589934592 KB"));
    EXPECT_NEAR(double(huge.prog_free->value()) / huge.prog_free->maximum(), 0.25, 0.001);
}

TEST_F(AboutBox, OsAndProcessorRows)
{
    SystemFigures f = machine(64 * MiB, 2 * MiB);
    TfrmAbout about{FixedSource(f)};
    EXPECT_EQ(about.lbl_version->text(), QStringLiteral("4.10"));
    EXPECT_EQ(about.lbl_build->text(), QStringLiteral("1998"));
    EXPECT_EQ(about.lbl_rev->text(), QString()); // a lone blank
    EXPECT_EQ(about.lbl_noproc->text(), QStringLiteral("2"));
    EXPECT_EQ(about.lbl_proctype->text(), QStringLiteral("586 or higher"));

    f.processorType = 486;
    f.csdVersion = QStringLiteral("\t Debian GNU/Linux 12 \x01");
    TfrmAbout older{FixedSource(f)};
    EXPECT_EQ(older.lbl_proctype->text(), QStringLiteral("000"));
    EXPECT_EQ(older.lbl_rev->text(), QStringLiteral("Debian GNU/Linux 12"));
}

TEST_F(AboutBox, FiguresStayAsTakenAtCreation)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    about.sys_info->setProperty("msTotalPhys", QVariant(quint64(1)));
    about.show();
    about.SpeedButton1Click();
    about.show();
    EXPECT_EQ(about.lbl_total->text(), QStringLiteral("65536 KB"));
    about.hide();
}

TEST_F(AboutBox, SingleLineTextsFitTheirLabels)
{
    TfrmAbout about{FixedSource(machine(64 * GiB, 2 * GiB))};
    about.Label2->setText(QStringLiteral("Purlox 98"));
    about.Label3->setText(QStringLiteral("2.2.2 - (July 27th 1998)"));
    for (const QLabel *l : about.findChildren<QLabel *>()) {
        if (l->wordWrap() || l->text().isEmpty())
            continue;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << qPrintable(l->objectName()) << ": " << qPrintable(l->text());
    }
}

TEST_F(AboutBox, OkClosesTheBoxAndEndsItsModalRun)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    about.PageControl1->setCurrentIndex(1);
    QMetaObject::invokeMethod(
        &about, [&] { about.SpeedButton1->click(); }, Qt::QueuedConnection);
    about.exec();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.PageControl1->currentIndex(), 1); // kept for the next opening
}

TEST_F(AboutBox, Screenshots)
{
    // PURLOX_SCREENSHOT_DIR=<dir> also writes the three pages there.
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    about.Label2->setText(QStringLiteral("Purlox 98"));
    about.Label3->setText(QStringLiteral("2.2.2 - (July 27th 1998)"));
    about.Label4->setText(QStringLiteral("Copyright \u00A9 1997-1998 Tamsin Orrell, Norvale"));
    about.show();
    const QString dir = qEnvironmentVariable("PURLOX_SCREENSHOT_DIR");
    const char *names[] = {"about-about.png", "about-systeminfo.png", "about-bugs.png"};
    QList<QImage> shots;
    for (int page = 0; page < 3; ++page) {
        about.PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        const QImage shot = about.grab().toImage();
        EXPECT_EQ(shot.size(), QSize(234, 451));
        shots << shot;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(shot.save(QDir(dir).filePath(QString::fromLatin1(names[page]))));
        }
    }
    EXPECT_NE(shots[0], shots[1]);
    EXPECT_NE(shots[1], shots[2]);
    about.hide();
}

} // namespace
