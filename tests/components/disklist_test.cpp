/*
 * Fills a drive list from a drive spec that points at temporary folders, then checks the row
 * texts, the selection, refilling and the underline under the mouse. The fixture creates the
 * folders and sets the spec before each test and drops it afterwards, so FillDrives always runs
 * with the spec in place. The tests read the selection back as a string of drive letters, which is
 * also what the window caption is made from.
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

namespace {

[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("disklist_test");

class DiskListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // No folder "gone" is made, so drive F: in the spec leads nowhere and must get no row. The
        // name with blanks and brackets has to come through the spec unchanged.
        for (const char *d : {"floppy", "c", "My (old) disk", "cd"})
            QDir().mkpath(dir.filePath(QString::fromUtf8(d)));
        // A single arg() call replaces every %1, so all the drives share one temporary root.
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
    // Connected before the fill, because the signals to be counted are raised during it.
    QObject::connect(&list, &TDiskListView::changed, [&] { ++changes; });
    list.FillDrives();
    EXPECT_EQ(rows(list), (QStringList{"floppy (A:)", "c (C:)", "My (old) disk (D:)", "cd (E:)"}));
    // C: and D: carry no type in the spec and are selected. A: is removable and E: is a CD-ROM, so
    // they stay unselected.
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
    // E: is selected before A:, yet the letters come back as "AE": they follow the rows, not the
    // order of selecting.
    list.topLevelItem(3)->setSelected(true);
    list.topLevelItem(0)->setSelected(true);
    EXPECT_EQ(list.GetSelectedDrives(), u"AE"_qs);

    list.FillDrives(); // the earlier selection is lost, no stale rows or images
    EXPECT_EQ(list.topLevelItemCount(), 4);
    EXPECT_EQ(list.imageCount(), 4);
    EXPECT_EQ(list.GetSelectedDrives(), u"CD"_qs);

    // The new setting is checked after another fill, which must then select nothing.
    list.setSelectLocalDrives(false);
    list.FillDrives();
    EXPECT_EQ(list.GetSelectedDrives(), QString());
    EXPECT_FALSE(list.property("SelectLocalDrives").toBool());
}

TEST_F(DiskListTest, HotTracking)
{
    TDiskListView list;
    QFont font(u"DejaVu Sans"_qs);
    // Set in pixels so that the check below can tell whether the underlined font still has this
    // size.
    font.setPixelSize(11);
    list.setFont(font);
    list.resize(300, 200);
    list.FillDrives();
    list.show();
    // Lets the shown list lay out its rows before the position of one is asked for.
    QCoreApplication::processEvents();
    const QPoint over = list.visualItemRect(list.topLevelItem(1)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(list.viewport()->mapToGlobal(over)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_TRUE(list.topLevelItem(1)->font(0).underline());
    EXPECT_EQ(list.topLevelItem(1)->font(0).pixelSize(), 11);
    EXPECT_FALSE(list.topLevelItem(0)->font(0).underline());
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    // The leave event goes to the list itself, whereas the move went to its viewport.
    QApplication::sendEvent(&list, &leave);
    // The row's own font must be removed altogether, not just replaced by one without underline,
    // so that the row uses the list's font again.
    EXPECT_FALSE(list.topLevelItem(1)->data(0, Qt::FontRole).isValid());
    list.FillDrives(); // the hot row goes with the old rows
    EXPECT_EQ(list.topLevelItemCount(), 4);
}

} // namespace
