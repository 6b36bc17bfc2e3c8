/*
 * Checks the drive list against made-up drives. A drive spec maps letters to folders in a
 * temporary directory, FillDrives() turns the drives it finds there into rows, and the tests read
 * back captions, selection, icons, hot tracking and tooltips. The spec is shared by the whole
 * process, so the fixture sets it before each test and drops it afterwards, and a test that wants
 * other drives must set its own before filling the list. The caption-shortening function is tested
 * by itself and needs only the application and its font.
 */
#include "components/DiskList.h"
#include "platform/paths/drivemap.h"

#include "widgettest_helper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolTip>

#include <algorithm>

namespace {

// Initialised before main() runs, so the environment is registered before the tests start. The
// variable exists only to make that call happen.
[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("disklist_test");

// Sets up five drive letters over four real folders. Each test has its own directory, which is
// removed with the fixture.
class DiskListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // There is no "gone" folder here, so drive F: of the spec has nothing behind it and must
        // not appear as a row.
        for (const char *d : {"floppy", "c", "My (old) disk", "cd"})
            QDir().mkpath(dir.filePath(QString::fromUtf8(d)));
        const QString b = dir.path();
        // Letters given out of order: the list goes A to Z.
        const QString driveText = QStringLiteral("E=%1/cd:cdrom;C=%1/c;A=%1/floppy:removable;"
                                                 "D=%1/My (old) disk;F=%1/gone")
                                      .arg(b);
        useDriveSpec(driveText.toUtf8());
    }
    void TearDown() override { dropDriveSpec(); }
    static QStringList rows(const TDiskListView &list)
    {
        QStringList out;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            out << list.topLevelItem(i)->text(0);
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(DiskListTest, FillsDrivesInLetterOrderAndSelectsFixedOnes)
{
    TDiskListView list;
    int changes = 0;
    QObject::connect(&list, &TDiskListView::changed, [&] { ++changes; });
    list.FillDrives();
    EXPECT_EQ(rows(list), (QStringList{"floppy (A:)", "c (C:)", "My (old) disk (D:)", "cd (E:)"}));
    // C: and D: carry no type in the spec and count as fixed, so they start selected; the
    // removable A: and the CD-ROM E: do not.
    EXPECT_EQ(list.GetSelectedDrives(), u"CD"_qs);
    EXPECT_EQ(driveCaptionText(list.GetSelectedDrives()), u"Purlox 98 - C: D: "_qs);
    EXPECT_GE(changes, 4 + 2); // every row added and every selection
    EXPECT_EQ(list.imageCount(), 4);
    EXPECT_EQ(list.topLevelItem(0)->icon(0).pixmap(16, 16).size(), QSize(16, 16));
    EXPECT_EQ(list.headerItem()->text(0), u"Select drives"_qs);
}

TEST_F(DiskListTest, SelectionAndRefill)
{
    TDiskListView list;
    list.FillDrives();
    list.clearSelection();
    EXPECT_EQ(list.GetSelectedDrives(), QString());
    EXPECT_EQ(driveCaptionText(list.GetSelectedDrives()), u"Purlox 98 - "_qs);
    // Selected from the bottom up, yet the letters come back in row order: "AE", not "EA".
    list.topLevelItem(3)->setSelected(true);
    list.topLevelItem(0)->setSelected(true);
    EXPECT_EQ(list.GetSelectedDrives(), u"AE"_qs);

    list.FillDrives(); // the earlier selection is lost, no stale rows or images
    EXPECT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.imageCount(), 4);
    EXPECT_EQ(list.GetSelectedDrives(), u"CD"_qs);

    list.setSelectLocalDrives(false);
    list.FillDrives();
    EXPECT_EQ(list.GetSelectedDrives(), QString());
    EXPECT_FALSE(list.property("SelectLocalDrives").toBool());
}

TEST_F(DiskListTest, HotTracking)
{
    TDiskListView list;
    QFont font(u"DejaVu Sans"_qs);
    // A size in pixels leaves the font without a point size, so the underlined font of the hot row
    // has to be derived from the list's own font to keep it.
    font.setPixelSize(11);
    list.setFont(font);
    list.resize(300, 200);
    list.FillDrives();
    list.show();
    QCoreApplication::processEvents();
    const QPoint over = list.visualItemRect(list.topLevelItem(1)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list.viewport()->mapToGlobal(over)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_TRUE(list.topLevelItem(1)->font(0).underline());
    EXPECT_EQ(list.topLevelItem(1)->font(0).pixelSize(), 11);
    EXPECT_FALSE(list.topLevelItem(0)->font(0).underline());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    // The leave event goes to the list itself, while the mouse move above went to its viewport.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&list, &leave);
    // Leaving removes the row's font altogether rather than storing one without an underline.
    EXPECT_FALSE(list.topLevelItem(1)->data(0, Qt::FontRole).isValid());
    list.FillDrives(); // the hot row goes with the old rows
    EXPECT_EQ(list.topLevelItemCount(), 4);
}

} // namespace

// A drive whose name is far too long for the list keeps its letter in view:
// its name part is shortened before " (H:)", and its tooltip names it whole.
// A short name is shown as it is and has no tooltip.
TEST_F(DiskListTest, ALongNameKeepsItsLetterAndHasATooltip)
{
    const QString longName = QStringLiteral("H_this_is_a_rather_long_volume_name_for_a_disk");
    QDir().mkpath(dir.filePath(longName));
    // Replaces the fixture's spec, so the list has just two rows: C: at 0 and H: at 1.
    useDriveSpec(QStringLiteral("C=%1/c;H=%1/%2").arg(dir.path(), longName).toUtf8());
    TDiskListView list;
    list.setGeometry(0, 0, 193, 137); // as the window has it
    list.FillDrives();
    list.show();
    QApplication::processEvents();
    ASSERT_EQ(list.topLevelItemCount(), 2);
    const QString whole = longName + QStringLiteral(" (H:)");
    EXPECT_EQ(list.topLevelItem(1)->text(0), whole);
    const QString shown = list.shownCaption(1);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\u2026 (H:)"))) << qPrintable(shown);
    // The tail cut off here is six characters long: the ellipsis, a space and "(H:)". What is left
    // must be the beginning of the drive's name.
    EXPECT_TRUE(longName.startsWith(shown.chopped(6))) << qPrintable(shown);
    const QRect row = list.visualItemRect(list.topLevelItem(1));
    // The icon shares the row with the text, so its width is not available to the caption.
    EXPECT_LE(list.fontMetrics().horizontalAdvance(shown), row.width() - list.iconSize().width());
    EXPECT_EQ(list.shownCaption(0), QStringLiteral("c (C:)"));

    struct Case
    {
        int row;
        QString tip;
    } cases[] = {{0, QString()}, {1, whole}};
    for (const Case &c : cases) {
        QToolTip::hideText();
        const QPoint at = list.visualItemRect(list.topLevelItem(c.row)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), c.tip) << c.row;
    }
    QToolTip::hideText();
}

TEST(FitDriveCaption, CutsTheNameAndNeverTheLetter)
{
    const QFontMetrics fm(QApplication::font());
    const QString caption = QStringLiteral("My (old) disk (D:)");
    EXPECT_EQ(fitDriveCaption(fm, caption, 1000), caption);
    const int letter = fm.horizontalAdvance(QStringLiteral(" (D:)"));
    // One pixel too narrow, room for two letters of the name, and no room at all.
    for (int width : {fm.horizontalAdvance(caption) - 1, letter + fm.horizontalAdvance("My…"), 0}) {
        const QString shown = fitDriveCaption(fm, caption, width);
        ASSERT_TRUE(shown.endsWith(QStringLiteral(" (D:)"))) << width << qPrintable(shown);
        QString name = shown.chopped(5); // the name part, with its ellipsis if any
        if (name.endsWith(u'\u2026'))
            name.chop(1);
        EXPECT_TRUE(caption.startsWith(name)) << width << qPrintable(shown);
        // The letter part is kept even when it does not fit, so at width 0 the result may be as
        // wide as " (D:)" but no wider.
        EXPECT_LE(fm.horizontalAdvance(shown), std::max(width, letter)) << width;
    }
    // no letter to keep: cut at the end
    EXPECT_TRUE(fitDriveCaption(fm, QStringLiteral("a rather long name"), 30).endsWith(u'\u2026'));
}
