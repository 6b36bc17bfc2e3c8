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

// The application is made on the first call and handed back on later ones. The style is set again
// on each call, since that line is outside the static's initialisation.
QApplication &app()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
    // to be static rather than locals.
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
// MiB is already 64 bits wide, so products such as 64 * GiB (2 to the 36th) do not overflow as int
// arithmetic would.
constexpr quint64 GiB = 1024 * MiB;

// Only the memory sizes and the processor type vary. The fixed values are expected literally in
// OsAndProcessorRows (4 and 10 as "4.10", 1998, 2 processors), so change both together.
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
    // Closing the box must not count as closing the last window, which would end the program.
    EXPECT_FALSE(about.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(about.isVisible());

    ASSERT_EQ(about.PageControl1->count(), 3);
    EXPECT_EQ(about.PageControl1->tabText(0), QStringLiteral("About"));
    EXPECT_EQ(about.PageControl1->tabText(1), QStringLiteral("Systeminfo"));
    // The doubled ampersand is Qt's escape for one visible "&"; a single one would mark a shortcut
    // letter.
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
    // The version stands on its designed row, ending where it was designed;
    // "Version:" ends a blank before it (TitlesAndValuesStandABlankApart).
    EXPECT_EQ(about.Label1->pos(), QPoint(10, 32));
    EXPECT_EQ(about.Label3->y(), 32);
    EXPECT_GE(about.Label3->x(), 54);
    EXPECT_LE(about.Label3->x(), 58);
    // QRect::right() is x + width - 1, so a box at 54 that is 160 wide ends at 213. The left edge
    // may shift a few pixels with the font, the right one may not.
    EXPECT_EQ(about.Label3->geometry().right(), 54 + 160 - 1);
    EXPECT_EQ(about.Label16->text(), QStringLiteral("Look for updates at:"));
    // The form is hidden here, so isVisible() would be false for every label. isVisibleTo() asks
    // whether the label would appear if its page were shown.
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
    // The mail label shows the bare address and only its URL carries the scheme, unlike the two
    // web links, whose text and URL are the same.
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
    // the bars show whole per cent of the total, rounded to the nearest
    TfrmAbout small{FixedSource(machine(64 * MiB, 2 * MiB))};
    EXPECT_EQ(small.prog_free->maximum(), 100);
    EXPECT_EQ(small.prog_free->value(), 3);  // 3.125 %
    EXPECT_EQ(small.prog_used->value(), 97); // 96.875 %
    // 8 TiB: KB figures far beyond int
    TfrmAbout huge{FixedSource(machine(8192 * GiB, 2048 * GiB))};
    EXPECT_EQ(huge.lbl_total->text(), QStringLiteral("8589934592 KB"));
    EXPECT_EQ(huge.prog_free->value(), 25);
    EXPECT_EQ(huge.prog_used->value(), 75);
}

// The filled part of a bar as drawn: the columns of its middle row in the
// highlight colour.
int filledColumns(QProgressBar *bar)
{
    const QImage image = bar->grab().toImage();
    const QRgb fill = bar->palette().color(QPalette::Highlight).rgb();
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        columns += image.pixel(x, image.height() / 2) == fill ? 1 : 0;
    return columns;
}

// Free and used memory that are the same share of the total are drawn the
// same length, whichever side of a half the bytes fall; the two bars always
// fill the bar's length between them, give or take a step.
TEST_F(AboutBox, BarsOfEqualSharesAreDrawnEqual)
{
    constexpr quint64 TiB = 1024 * GiB;
    struct Case
    {
        const char *what;
        quint64 total, avail;
    } cases[] = {
        {"8 TiB, a kilobyte short of half free", 8 * TiB, 4 * TiB - 1024},
        {"8 TiB, a kilobyte past half free", 8 * TiB, 4 * TiB + 1024},
        {"8 TiB, half free", 8 * TiB, 4 * TiB},
        {"64 MiB, a byte past half free", 64 * MiB, 32 * MiB + 1},
        {"3 GiB, half free", 3 * GiB, 3 * GiB / 2},
    };
    for (const Case &c : cases) {
        TfrmAbout about{FixedSource(machine(c.total, c.avail))};
        about.PageControl1->setCurrentIndex(1);
        about.show();
        QApplication::processEvents();
        const int free = filledColumns(about.prog_free);
        EXPECT_GT(free, 0) << c.what;
        EXPECT_EQ(free, filledColumns(about.prog_used)) << c.what;
        about.hide();
    }
}

TEST_F(AboutBox, OsAndProcessorRows)
{
    SystemFigures f = machine(64 * MiB, 2 * MiB);
    // The braces matter: with round brackets this line would declare a function taking a
    // FixedSource named f.
    TfrmAbout about{FixedSource(f)};
    EXPECT_EQ(about.lbl_version->text(), QStringLiteral("4.10"));
    EXPECT_EQ(about.lbl_build->text(), QStringLiteral("1998"));
    EXPECT_EQ(about.lbl_rev->text(), QString()); // a lone blank
    EXPECT_EQ(about.lbl_noproc->text(), QStringLiteral("2"));
    EXPECT_EQ(about.lbl_proctype->text(), QStringLiteral("586 or higher"));

    f.processorType = 486;
    // The row has to lose the tab and blanks at the ends and also the control character, which
    // does not count as white space. The blanks inside the name stay.
    f.csdVersion = QStringLiteral("\t Debian GNU/Linux 12 \x01");
    TfrmAbout older{FixedSource(f)};
    EXPECT_EQ(older.lbl_proctype->text(), QStringLiteral("000"));
    EXPECT_EQ(older.lbl_rev->text(), QStringLiteral("Debian GNU/Linux 12"));
}

TEST_F(AboutBox, FiguresStayAsTakenAtCreation)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    // Changes the component behind the form after creation; neither showing the box nor closing
    // and reopening it may bring the new value into the label.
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
        // A wrapping label may hold text wider than itself, so comparing one line's width would
        // say nothing about it.
        if (l->wordWrap() || l->text().isEmpty())
            continue;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width())
            << qPrintable(l->objectName()) << ": " << qPrintable(l->text());
    }
}

// The figures of any machine keep to their rows: whole (in the narrower cut,
// or in the next unit, if need be; a name may end in an ellipsis), drawn
// inside their own box and their group's frame, never over the next control.
TEST_F(AboutBox, LongValuesFitTheirBoxes)
{
    const QString distribution = QStringLiteral("Debian GNU/Linux 12 (bookworm) on x86-64");
    ASSERT_EQ(distribution.size(), 40);
    constexpr quint64 TiB = 1024 * GiB;
    struct Case
    {
        const char *name;
        SystemFigures figures;
        const char *label;
        QString text;
        bool whole;
    };
    SystemFigures longName = machine(64 * MiB, 2 * MiB);
    longName.csdVersion = distribution;
    const Case cases[] = {
        {"40-character name", longName, "lbl_rev", distribution, false},
        {"128 GiB", machine(128 * GiB, 100 * GiB), "lbl_total", "134217728 KB", true},
        {"128 GiB", machine(128 * GiB, 100 * GiB), "lbl_free", "104857600 KB", true},
        {"128 GiB", machine(128 * GiB, 100 * GiB), "lbl_used", "29360128 KB", true},
        {"8 TiB", machine(8 * TiB, 6 * TiB), "lbl_total", "8589934592 KB", true},
        // too long for the row in KB: the same figure in MB, never cut
        {"8 TiB", machine(8 * TiB, 6 * TiB), "lbl_free", "6291456 MB", true},
        {"8 TiB", machine(8 * TiB, 6 * TiB), "lbl_used", "2097152 MB", true},
        // truncated in MB as in KB: a kilobyte short of 4 TiB is not 4 TiB
        {"8 TiB, half free", machine(8 * TiB, 4 * TiB - 1024), "lbl_free", "4194303 MB", true},
        {"8 TiB, half free", machine(8 * TiB, 4 * TiB - 1024), "lbl_used", "4194304 MB", true},
    };
    for (const Case &c : cases) {
        TfrmAbout about{FixedSource(c.figures)};
        const auto *label = about.findChild<QLabel *>(QString::fromLatin1(c.label));
        ASSERT_NE(label, nullptr);
        const std::string what = std::string(c.name) + " " + c.label;
        const QString shown = label->text();
        if (c.whole) {
            EXPECT_EQ(shown, c.text) << what;
        } else {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << what << ": " << qPrintable(shown);
            EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << what;
        }
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width()) << what;
        const QWidget *group = label->parentWidget();
        EXPECT_LE(label->geometry().right(), group->contentsRect().right()) << what;
        for (const QWidget *other : group->findChildren<QWidget *>()) {
            if (other == label || other->parentWidget() != group)
                continue;
            EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                << what << " over " << qPrintable(other->objectName());
        }
    }
}

// "Version:" and the version stand a blank apart, as every title and value do.
TEST_F(AboutBox, TitlesAndValuesStandABlankApart)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    about.Label3->setText(QStringLiteral("2.2.2 - (July 27th 1998)"));
    const std::pair<const QLabel *, const QLabel *> rows[] = {
        {about.Label1, about.Label3},        {about.Label5, about.lbl_version},
        {about.Label7, about.lbl_build},     {about.Label8, about.lbl_rev},
        {about.Label9, about.lbl_total},     {about.Label12, about.lbl_noproc},
        {about.Label13, about.lbl_proctype},
    };
    for (const auto &[title, value] : rows) {
        // Measured in the title's own font, with the blank appended, so the gap follows the font
        // actually in use.
        const QFontMetrics fm(title->font());
        EXPECT_LE(title->x() + fm.horizontalAdvance(title->text() + QLatin1Char(' ')), value->x())
            << qPrintable(title->text());
    }
    EXPECT_GE(about.Label3->geometry().right(), 54 + 160 - 1); // its right edge stays
}

TEST_F(AboutBox, OkClosesTheBoxAndEndsItsModalRun)
{
    TfrmAbout about{FixedSource(machine(64 * MiB, 2 * MiB))};
    about.PageControl1->setCurrentIndex(1);
    // The click is queued before exec() and delivered once its event loop runs. Clicked directly,
    // the button would close a box not yet open, and exec() would then wait with nobody to end it.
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

    // A big machine with a long distribution name: 128 GiB, 100 GiB free.
    SystemFigures big = machine(128 * GiB, 100 * GiB);
    big.csdVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm) on x86-64");
    TfrmAbout large{FixedSource(big)};
    large.PageControl1->setCurrentIndex(1);
    large.show();
    QApplication::processEvents();
    const QImage shot = large.grab().toImage();
    EXPECT_NE(shot, shots[1]);
    if (!dir.isEmpty()) {
        EXPECT_TRUE(shot.save(QDir(dir).filePath(QStringLiteral("about-systeminfo-128gib.png"))));
    }
    large.hide();

    // 8 TiB, a kilobyte short of half free: figures in MB, bars alike.
    TfrmAbout huge{FixedSource(machine(8192 * GiB, 4096 * GiB - 1024))};
    huge.PageControl1->setCurrentIndex(1);
    huge.show();
    QApplication::processEvents();
    const QImage hugeShot = huge.grab().toImage();
    EXPECT_NE(hugeShot, shot);
    if (!dir.isEmpty()) {
        EXPECT_TRUE(hugeShot.save(QDir(dir).filePath(QStringLiteral("about-systeminfo-8tib.png"))));
    }
    huge.hide();
}

} // namespace
