/*
 * Checks the file list with real files in a temporary folder that serves as drive C:. The fixture
 * makes a file, looks it up by its Windows-style path and gets a FoundEntry, which AddFile() turns
 * into a row; the tests then read texts, order, selection and drawn pixels. Added rows count at
 * once but reach the model in batches, so a test that uses model indexes must first flush the
 * model, close an update bracket or let the batch time run out. Drive spec and time zone belong to
 * the whole process and are set and dropped around each test. Column widths and tooltips are
 * judged by comparing grabbed pictures of cells.
 */
#include "components/FileList.h"
#include "components/filelistmodel.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"

#include "widgettest_helper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Counts emissions of a signal.
struct Counter
{
    int n = 0;
    int count() const { return n; }
};

// Sends a press and a release at one point straight to the widget and returns once both are
// handled, so callers can check results at once. The press reports the button as held down; the
// release reports none, as a real mouse would.
void click(QWidget *w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF global = w->mapToGlobal(pos);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(pos), global, button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(pos), global, button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Runs during static initialisation, so the environment is in place before the first test.
[[maybe_unused]] ::testing::Environment *const appEnvironment =
    addApplicationEnvironment("filelist_test");

// A temporary folder as drive C:, with files of given sizes and times.
class FileListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list shows local times, so the expected texts hold only in a fixed zone. tzset()
        // makes the C library take up the changed variable, here and again in TearDown.
        setenv("TZ", "UTC", 1);
        tzset();
        // Kept as encoded bytes because the POSIX calls and the host paths in the entries use
        // bytes, not QString.
        root = QFile::encodeName(dir.path());
        useDriveSpec("C=" + root);
    }
    void TearDown() override
    {
        dropDriveSpec();
        unsetenv("TZ");
        tzset();
    }
    // The entry at a Windows-style path as the walk hands it on: resolved to
    // its host path and looked at there; no host path when nothing is there.
    static FoundEntry entry(const QString &path)
    {
        // A letter without a drive, such as Q:, gives no host path; a path that resolves but
        // cannot be looked at has its half-filled entry replaced by an empty one. The path is set
        // last because that reset would wipe it.
        FoundEntry e;
        const std::optional<HostPath> host = resolveWindowsPath(path, DriveMap::current());
        if (host && !statHostPath(host->path, e))
            e = FoundEntry();
        e.path = path;
        return e;
    }
    // Creates or empties the file, gives it size, mode and time, and returns its entry. The
    // default time is 1999/03/07 14:05:36 UTC. The name may hold slashes, which become backslashes
    // in the Windows path, but the folders must exist already.
    FoundEntry file(const QByteArray &name, qint64 size = 1, qint64 mtime = 920815536,
                    unsigned mode = 0644)
    {
        const QByteArray p = root + '/' + name;
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << p.constData();
        if (size > 0) {
            // Extends the file without writing data, so a 4 GiB file needs next to no disk space
            // where sparse files are supported.
            EXPECT_EQ(::ftruncate(fd, size), 0);
        }
        ::close(fd);
        ::chmod(p.constData(), mode);
        // Comes after the size is set, since changing the length would move the modification time
        // to now. It also precedes entry(), which reads the time from disk.
        setTime(p, mtime);
        return entry(u"C:\\"_qs + QString::fromUtf8(name).replace(u'/', u'\\'));
    }
    static void setTime(const QByteArray &p, qint64 mtime)
    {
        // The first value is the access time and the second the modification time; both get the
        // same whole second.
        const timespec times[2] = {{time_t(mtime), 0}, {time_t(mtime), 0}};
        ::utimensat(AT_FDCWD, p.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    QStringList captions(const TFileListView &list) const
    {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.caption(i);
        return out;
    }

    QTemporaryDir dir;
    QByteArray root;
};

TEST_F(FileListTest, AddFileDescribesTheFile)
{
    TFileListView list;
    // A value AddFile() cannot give for a real file, so the check below proves that it was
    // written.
    qint64 size = -1;
    ASSERT_TRUE(list.AddFile(file("WINDOWS.TMP", 1234), size));
    EXPECT_EQ(size, 1234);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.caption(0), u"c:\\windows.tmp"_qs);
    EXPECT_EQ(list.subItem(0, 1), u"1234"_qs);
    EXPECT_FALSE(list.subItem(0, 2).isEmpty());
    EXPECT_EQ(list.subItem(0, 3), u"1999/03/07 14:05"_qs);
    EXPECT_EQ(list.subItem(0, 4), u"   A"_qs);
    EXPECT_EQ(list.subItem(0, 5), QString(""));
    EXPECT_EQ(list.subItem(0, 6), QString(""));
    // The columns run from 0 to 6, so 7 is past the last one and yields a null string.
    EXPECT_TRUE(list.subItem(0, 7).isNull());
    EXPECT_EQ(list.GetVersionString(u"FileVersion"_qs), QString(""));
}

TEST_F(FileListTest, RowTexts)
{
    ::mkfifo((root + "/.pipe.tmp").constData(), 0644);
    // A time at midnight or one second past it shows the date alone, while two seconds past shows
    // 00:00 as well. Only A to Z are lowered in a caption: the capital A with two dots stays as it
    // is. Its literal is split because the B after \x84 would otherwise be read as another hex
    // digit. The 4 GiB size does not fit in 32 bits.
    const struct
    {
        FoundEntry entry;
        const char *caption;
        const char *size;
        const char *modified;
        const char *attributes;
    } cases[] = {
        {file("Empty.tmp", 0), "c:\\empty.tmp", "0", "1999/03/07 14:05", "   A"},
        {file("RO.TMP", 9, 920764800, 0444), "c:\\ro.tmp", "9", "1999/03/07", "R  A"},
        {file("Sec.tmp", 9, 920764801), "c:\\sec.tmp", "9", "1999/03/07", "   A"},
        {file("Two.tmp", 9, 920764802), "c:\\two.tmp", "9", "1999/03/07 00:00", "   A"},
        {file(QByteArray("\xc3\x84"
                         "B.TMP"),
              9),
         "c:\\\xc3\x84"
         "b.tmp",
         "9", "1999/03/07 14:05", "   A"},
        {file("Big.tmp", qint64(4) << 30), "c:\\big.tmp", "4294967296", "1999/03/07 14:05", "   A"},
        {entry(u"C:\\.pipe.tmp"_qs), "c:\\.pipe.tmp", "0", nullptr, " HS "},
    };
    TFileListView list;
    for (const auto &c : cases) {
        qint64 size = 0;
        ASSERT_TRUE(list.AddFile(c.entry, size)) << c.entry.path.toStdString();
        const int row = list.count() - 1;
        EXPECT_EQ(list.caption(row).toStdString(), c.caption);
        EXPECT_EQ(list.subItem(row, 1).toStdString(), c.size);
        // The pipe has no fixed text here because it was made without a set time.
        if (c.modified) {
            EXPECT_EQ(list.subItem(row, 3).toStdString(), c.modified);
        }
        EXPECT_EQ(list.subItem(row, 4).toStdString(), c.attributes);
    }
}

TEST_F(FileListTest, AddFileRefusesMissingPathsAndFolders)
{
    QDir().mkdir(dir.filePath(u"sub.tmp"_qs));
    TFileListView list;
    // A marker that must still be there at the end: a refused entry leaves the caller's size
    // alone.
    qint64 size = 77;
    EXPECT_FALSE(list.AddFile(entry(u"C:\\missing.tmp"_qs), size));
    EXPECT_FALSE(list.AddFile(entry(u"C:\\sub.tmp"_qs), size));
    EXPECT_FALSE(list.AddFile(entry(u"Q:\\x.tmp"_qs), size));
    // Filled in by hand, so that the refusal rests on the directory attribute and not on a failed
    // lookup.
    FoundEntry folder;
    folder.hostPath = root + "/sub.tmp";
    folder.attributes = FileAttr::Directory;
    EXPECT_FALSE(list.AddFile(folder, size));
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(size, 77);
}

TEST_F(FileListTest, RowsKeepTheExactHostPathAndIdentity)
{
    // Two files whose names differ only in case, so this needs a case-sensitive file system under
    // the temporary folder.
    file("Mixed.Case.TMP");
    file("mixed.case.tmp"); // another file, same letters
    TFileListView list;
    qint64 size = 0;
    ASSERT_TRUE(list.AddFile(entry(u"C:\\Mixed.Case.TMP"_qs), size));
    ASSERT_TRUE(list.AddFile(entry(u"c:\\MIXED.CASE.TMP"_qs),
                             size)); // no such spelling: first in dir order
    ASSERT_TRUE(list.AddFile(entry(u"C:\\mixed.case.tmp"_qs), size));
    EXPECT_EQ(list.caption(0), list.caption(2)); // one caption, two files
    // Row 1 is left out: which of the two files its spelling finds depends on directory order, so
    // nothing more is asserted about it.
    const FoundEntry a = list.rowEntry(0), c = list.rowEntry(2);
    EXPECT_EQ(a.hostPath, root + "/Mixed.Case.TMP");
    EXPECT_EQ(c.hostPath, root + "/mixed.case.tmp");
    EXPECT_NE(a.ino, c.ino);
    struct stat st;
    // lstat() looks at the very path kept in the row, so device and inode must match that file and
    // not its namesake.
    ASSERT_EQ(::lstat(a.hostPath.constData(), &st), 0);
    EXPECT_EQ(a.ino, quint64(st.st_ino));
    EXPECT_EQ(a.dev, quint64(st.st_dev));
    // The entry keeps the path as it was given; only the caption is lowered.
    EXPECT_EQ(a.path, u"C:\\Mixed.Case.TMP"_qs);
}

TEST_F(FileListTest, HeaderClicksChooseColumnAndDirection)
{
    TFileListView list;
    EXPECT_EQ(list.sortColumn(), 1);
    EXPECT_TRUE(list.sortAscending());
    // A click on the current sort column turns the direction round, and a click on another column
    // starts ascending. As the list begins on column 1 ascending, the first click on 1 gives
    // descending.
    const struct
    {
        int click;
        int column;
        bool ascending;
    } steps[] = {{1, 1, false}, {1, 1, true}, {0, 0, true}, {0, 0, false},
                 {3, 3, true},  {4, 4, true}, {4, 4, false}};
    for (const auto &s : steps) {
        list.SortByColumn(s.click);
        EXPECT_EQ(list.sortColumn(), s.column);
        EXPECT_EQ(list.sortAscending(), s.ascending);
    }
    // A real header click goes the same way.
    list.show();
    // Emits the header's own signal, which checks the connection without needing the position of
    // the section on screen.
    emit list.header()->sectionClicked(2);
    EXPECT_EQ(list.sortColumn(), 2);
}

TEST_F(FileListTest, SortPassesByEachColumn)
{
    TFileListView list;
    qint64 size = 0;
    // name, size, mtime, mode
    list.AddFile(file("b.tmp", 10, 920815536), size);
    list.AddFile(file("A.bak", 9, 920815590), size);         // same minute as b.tmp? no: 14:06
    list.AddFile(file("c.TMP", 100, 920815500, 0444), size); // 14:05, same minute as b
    list.AddFile(file("_x.dmp", 9, 920700000), size);
    EXPECT_EQ(captions(list), (QStringList{"c:\\b.tmp", "c:\\a.bak", "c:\\c.tmp", "c:\\_x.dmp"}))
        << "adding never sorts";

    // a.bak and _x.dmp are both 9 bytes long and keep the order they were added in. They keep it
    // in the descending sort that follows too, so descending is not simply the ascending list read
    // backwards.
    list.sortPass(); // size ascending, stable
    EXPECT_EQ(captions(list), (QStringList{"c:\\a.bak", "c:\\_x.dmp", "c:\\b.tmp", "c:\\c.tmp"}));
    list.SortByColumn(1); // size descending
    EXPECT_EQ(captions(list), (QStringList{"c:\\c.tmp", "c:\\b.tmp", "c:\\a.bak", "c:\\_x.dmp"}));
    // In ASCII '_' lies after 'Z' and before 'a', so folding to capitals puts _x.dmp last; folding
    // to small letters would put it first.
    list.SortByColumn(0); // name: a-z fold to A-Z, so letters sort before '_'
    EXPECT_EQ(captions(list), (QStringList{"c:\\a.bak", "c:\\b.tmp", "c:\\c.tmp", "c:\\_x.dmp"}));
    // b.tmp is from 14:05:36 and c.tmp from 14:05:00. Compared by seconds c.tmp would come first,
    // but both show 14:05, so the order left by the name sort stays.
    list.SortByColumn(3); // modified, by the shown minute; equal minutes keep their order
    EXPECT_EQ(captions(list), (QStringList{"c:\\_x.dmp", "c:\\b.tmp", "c:\\c.tmp", "c:\\a.bak"}));
    list.SortByColumn(4); // attributes "   A" before "R  A"
    EXPECT_EQ(list.caption(3), u"c:\\c.tmp"_qs);
    // The type names may differ between systems, so only the order of neighbouring rows is
    // checked, not the names themselves.
    list.SortByColumn(2); // type names as text
    for (int i = 1; i < list.count(); ++i)
        EXPECT_LE(list.CompareRows(i - 1, i), 0);
}

TEST_F(FileListTest, CompareRowsBySignOnly)
{
    TFileListView list;
    qint64 size = 0;
    FoundEntry huge;
    huge.path = u"C:\\huge.tmp"_qs;
    huge.hostPath = root + "/huge.tmp";
    // The difference from 0 has all 63 low bits set. Cut down to 32 bits it would read as -1 and
    // make the largest file the smaller one.
    huge.size = std::numeric_limits<qint64>::max();
    FoundEntry tiny = huge;
    tiny.path = u"C:\\tiny.tmp"_qs;
    tiny.hostPath = root + "/tiny.tmp";
    tiny.size = 0;
    list.AddFile(huge, size);
    list.AddFile(tiny, size);
    EXPECT_GT(list.CompareRows(0, 1), 0); // a narrowed difference would turn the sign
    EXPECT_LT(list.CompareRows(1, 0), 0);
    EXPECT_EQ(list.CompareRows(0, 0), 0);
    // Column 1 is the starting column, so this click turns the order to descending and leaves the
    // huge file on top.
    list.SortByColumn(1);
    EXPECT_EQ(list.caption(0), u"c:\\huge.tmp"_qs);
    list.SortByColumn(5); // no text in the version columns: every pair equal
    EXPECT_EQ(list.CompareRows(0, 1), 0);
    EXPECT_EQ(list.caption(0), u"c:\\huge.tmp"_qs);
}

TEST_F(FileListTest, SelectionDeletionAndClear)
{
    TFileListView list;
    qint64 size = 0;
    for (const char *n : {"a.tmp", "b.tmp", "c.tmp", "d.tmp"})
        list.AddFile(file(n), size);
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(list.firstSelected(), -1);
    list.beginUpdate();
    list.selectAll();
    list.endUpdate();
    EXPECT_EQ(list.selectedCount(), 4);
    list.setRowSelected(0, false);
    EXPECT_EQ(list.firstSelected(), 1);
    EXPECT_FALSE(list.isRowSelected(0));
    // A sort keeps the selection on the same files.
    list.SortByColumn(0);
    // The second click on the same column reverses it. a.tmp, the one unselected file, goes from
    // row 0 to row 3 and must take its unselected state along.
    list.SortByColumn(0); // names descending: d c b a
    EXPECT_EQ(list.caption(3), u"c:\\a.tmp"_qs);
    EXPECT_FALSE(list.isRowSelected(3));
    EXPECT_EQ(list.selectedRows(), (QList<int>{0, 1, 2}));
    list.deleteRows({1}); // c.tmp
    EXPECT_EQ(captions(list), (QStringList{"c:\\d.tmp", "c:\\b.tmp", "c:\\a.tmp"}));
    // Row numbers refer to the list as it was before the call, in any order and with repeats: rows
    // 0 and 2 go once each and b.tmp stays.
    list.deleteRows({2, 0, 2});
    EXPECT_EQ(captions(list), QStringList{"c:\\b.tmp"});
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.selectedCount(), 0);
    EXPECT_EQ(list.sortColumn(), 0); // sort settings outlive a clear
}

TEST_F(FileListTest, ScatteredRowsLeaveInOnePass)
{
    TFileListView list;
    qint64 size = 0;
    // One entry serves for all the rows, with only its path changed; AddFile() takes it without
    // any file at the host path.
    FoundEntry e;
    e.hostPath = root + "/x";
    for (int i = 0; i < 1000; ++i) {
        e.path = u"C:\\f"_qs + QString::number(i);
        list.AddFile(e, size);
    }
    QList<int> odd;
    for (int i = 1; i < 1000; i += 2)
        odd << i;
    // Rows 1, 3, 5 and so on go, so the row that ends up at i was at 2 * i before. Numbers that
    // shifted during the removal would leave a different set.
    list.deleteRows(odd);
    ASSERT_EQ(list.count(), 500);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(list.caption(i), u"c:\\f"_qs + QString::number(2 * i));
}

// However many and however spread the rows that leave, the rows that stay
// keep their selection, the current row stays on its file (or moves to the
// next file that stays) and the list stays where it was scrolled to.
TEST_F(FileListTest, RowsThatStayKeepSelectionCurrentRowAndPlace)
{
    struct Case
    {
        const char *what;
        std::function<bool(int)> leaves;
        int current;
        int top;
    };
    // Each case names the rows that leave, the current row and the row at the top of the view. In
    // the fourth, 601 and 401 leave themselves, so 602 and 402 must take their places.
    const Case cases[] = {
        {"one run", [](int r) { return r >= 200 && r < 300; }, 600, 400},
        {"a few runs", [](int r) { return r % 20 == 1; }, 600, 400},
        {"many runs", [](int r) { return r % 2 == 1; }, 600, 400},
        {"many runs, current and top row leave", [](int r) { return r % 2 == 1; }, 601, 401},
        {"many runs, every selected row leaves", [](int r) { return r >= 100 && r < 900; }, 950,
         90},
    };
    const int rowCount = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFileListView list;
        list.resize(400, 300);
        list.show();
        qint64 size = 0;
        FoundEntry e;
        e.hostPath = root + "/x";
        for (int i = 0; i < rowCount; ++i) {
            e.path = u"C:\\f"_qs + QString::number(i);
            list.AddFile(e, size);
        }
        // Hands over the waiting rows, since the model indexes used next exist only for rows the
        // model already has.
        list.fileModel()->flush();
        QItemSelection selection(list.model()->index(100, 0),
                                 list.model()->index(899, FileListModel::ColumnCount - 1));
        // Row 950 is selected apart from the block 100 to 899, so one selected row remains even in
        // the case where that whole block leaves.
        selection.select(list.model()->index(950, 0),
                         list.model()->index(950, FileListModel::ColumnCount - 1));
        list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // NoUpdate moves the current row without touching the selection just made.
        list.selectionModel()->setCurrentIndex(list.model()->index(c.current, 0),
                                               QItemSelectionModel::NoUpdate);
        list.scrollTo(list.model()->index(c.top, 0), QAbstractItemView::PositionAtTop);
        QCoreApplication::processEvents();
        ASSERT_EQ(list.indexAt(QPoint(0, 0)).row(), c.top);

        // What should remain is noted by caption before the deletion, because the row numbers
        // change with it.
        QList<int> leaving;
        QStringList stillSelected;
        for (int r = 0; r < rowCount; ++r) {
            if (c.leaves(r))
                leaving << r;
            else if (list.isRowSelected(r))
                stillSelected << list.caption(r);
        }
        // Finds the caption of the first staying row at or after r. It has no check for the end of
        // the list, so every case needs a staying row after its current and top rows.
        auto firstStayingFrom = [&](int r) {
            while (c.leaves(r))
                ++r;
            return list.caption(r);
        };
        const QString current = firstStayingFrom(c.current);
        const QString top = firstStayingFrom(c.top);

        list.deleteRows(leaving);
        // Lets the view finish its layout and scrolling before the row at the top is read.
        QCoreApplication::processEvents();

        ASSERT_EQ(list.count(), rowCount - leaving.size());
        QStringList selectedNow;
        for (int r : list.selectedRows())
            selectedNow << list.caption(r);
        EXPECT_EQ(selectedNow.join(u' ').toStdString(), stillSelected.join(u' ').toStdString());
        EXPECT_EQ(list.caption(list.currentIndex().row()).toStdString(), current.toStdString());
        EXPECT_EQ(list.caption(list.indexAt(QPoint(0, 0)).row()).toStdString(), top.toStdString());
    }
}

TEST_F(FileListTest, RowsArriveInBatches)
{
    TFileListView list;
    Counter inserted;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted.n; });
    qint64 size = 0;
    FoundEntry e;
    e.hostPath = root + "/x";
    // Inside the bracket rows are held back, so all 300 arrive with a single rowsInserted signal
    // when it closes.
    list.beginUpdate();
    for (int i = 0; i < 300; ++i) {
        e.path = u"C:\\f"_qs + QString::number(i);
        list.AddFile(e, size);
    }
    EXPECT_EQ(list.count(), 300); // counted at once, shown with the batch
    list.endUpdate();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(list.model()->rowCount(), 300);
    // Without an update bracket, rows that come in quickly are handed over
    // together when the batch's time is up, not at every turn of the events
    // (the time stretched here, so that a slow machine cannot run it out).
    list.fileModel()->setFlushInterval(3600 * 1000);
    for (int i = 0; i < 50; ++i) {
        e.path = u"C:\\late"_qs + QString::number(i);
        list.AddFile(e, size);
        QCoreApplication::processEvents();
    }
    // The 50 new rows are counted by the list but still wait outside the model, although the
    // events were processed after each one.
    EXPECT_EQ(list.model()->rowCount(), 300);
    EXPECT_EQ(list.count(), 350);
    // The shorter time has to apply to the batch already waiting; otherwise its rows would be due
    // only after the hour set above.
    list.fileModel()->setFlushInterval(1);
    QElapsedTimer wait;
    wait.start();
    // Ends with the second signal or after 60 seconds, so a batch that never comes fails the
    // checks below instead of hanging the test.
    while (inserted.count() < 2 && wait.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(list.model()->rowCount(), 350);
    EXPECT_EQ(inserted.count(), 2);
}

TEST_F(FileListTest, ColumnsOfTheMainWindowAndTheDefaults)
{
    TFileListView list;
    const int widths[] = {300, 60, 60, 60, 35};
    for (int c = 0; c < 5; ++c) {
        EXPECT_FALSE(list.header()->isSectionHidden(c));
        EXPECT_EQ(list.header()->sectionSize(c), widths[c]);
    }
    // The two version columns are hidden at first and appear only with useDefaultColumns().
    EXPECT_TRUE(list.header()->isSectionHidden(5));
    EXPECT_TRUE(list.header()->isSectionHidden(6));
    const QStringList captions{"Name", "Size", "Type", "Modified", "Attr", "File Ver", "Prod Ver"};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(list.model()->headerData(c, Qt::Horizontal), captions[c]);
    // Masks the column's alignment down to its right-aligned bit, so a vertical flag beside it
    // does not matter.
    const auto right = [&](int c) {
        return list.model()
                   ->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole)
                   .value<Qt::Alignment>() &
               Qt::AlignRight;
    };
    EXPECT_FALSE(right(0));
    EXPECT_TRUE(right(1));
    EXPECT_FALSE(right(3));
    EXPECT_TRUE(right(4));
    EXPECT_TRUE(right(6));
    list.useDefaultColumns();
    for (int c = 0; c < 7; ++c)
        EXPECT_FALSE(list.header()->isSectionHidden(c));
}

// The ink of a row's cell in the list, shown: the dark pixels, whatever the
// row's background (current, hot or plain). The list takes no focus, so no
// focus frame is drawn over the text, and is wide enough to show every
// column whole.
QImage cellInk(TFileListView &list, int row, int column = FileListModel::SizeColumn)
{
    list.setFocusPolicy(Qt::NoFocus);
    // The window must cover the header's full length, as the viewport can only be grabbed where
    // the cell lies inside it.
    list.resize(std::max(1200, list.header()->length() + 50), 300);
    list.show();
    QCoreApplication::processEvents();
    const QRect cell = list.visualRect(list.model()->index(row, column));
    const QImage picture = list.viewport()->grab(cell).toImage();
    // Every pixel becomes plain black or white, split at grey level 128, so that two pictures with
    // different light backgrounds still compare equal when their text is the same.
    QImage ink(picture.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ink.setPixel(x, y,
                         qGray(picture.pixel(x, y)) < 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return ink;
}

// A cell's text is drawn whole when its cell shows the same ink as the same
// end (the right one for a right-aligned column) of a far wider cell drawn
// with the same text.
bool drawnWhole(TFileListView &list, int row, int column = FileListModel::SizeColumn)
{
    TFileListView wide;
    // The same font is needed in both lists, or the pictures would differ even for a text that
    // fits.
    wide.setFont(list.font());
    qint64 size = 0;
    wide.AddFile(list.rowEntry(row), size);
    // At 900 pixels the reference cell shows any text used here in full.
    wide.header()->resizeSection(column, 900);
    wide.fileModel()->flush();
    const QImage reference = cellInk(wide, 0, column);
    const QImage cell = cellInk(list, row, column);
    const auto alignment = list.model()
                               ->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole)
                               .value<Qt::Alignment>();
    // Offset of the matching strip in the reference. For a right-aligned cell of 60 pixels it is
    // 900 - 60 = 840, the right end; a left-aligned one starts at 0.
    const int left = alignment & Qt::AlignRight ? reference.width() - cell.width() : 0;
    return cell.height() == reference.height() &&
           reference.copy(left, 0, cell.width(), cell.height()) == cell;
}

// The tooltip a help event at the middle of a cell shows ("" for none).
QString tipAt(TFileListView &list, int row, int column)
{
    QToolTip::hideText();
    const QPoint at = list.visualRect(list.model()->index(row, column)).center();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    // The event is handled before the call returns, so the tooltip can be asked for straight away.
    QApplication::sendEvent(list.viewport(), &help);
    const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
    QToolTip::hideText();
    return tip;
}

TEST_F(FileListTest, TheSizeColumnWidensRatherThanCutASize)
{
    struct Case
    {
        const char *what;
        std::vector<qint64> sizes;
        bool designWidth; // the column keeps its 60 px
    };
    // The sizes come in different orders because the column must suit the widest one in the list,
    // not the one added last. The largest 64-bit size has 19 digits.
    const Case cases[] = {
        {"small sizes", {0, 5, 1234}, true},
        {"seven digits fit as designed", {1234567, 9999999}, true},
        {"ten digits", {1234567, 2000000000}, false},
        {"the widest first, small ones after", {2000000000, 5, 1234567}, false},
        {"nine digits", {784392011}, false},
        {"the largest size there is", {std::numeric_limits<qint64>::max(), 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFileListView list;
        qint64 size = 0;
        FoundEntry e;
        e.hostPath = root + "/x";
        list.beginUpdate();
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            e.path = u"C:\f"_qs + QString::number(i);
            e.size = c.sizes[i];
            list.AddFile(e, size);
        }
        list.endUpdate();
        // The pictures are compared for each row, so a column that grew, but not by enough, still
        // fails.
        for (int row = 0; row < list.count(); ++row)
            EXPECT_TRUE(drawnWhole(list, row)) << list.subItem(row, 1).toStdString();
        const int width = list.header()->sectionSize(FileListModel::SizeColumn);
        if (c.designWidth)
            EXPECT_EQ(width, 60);
        else
            EXPECT_GT(width, 60);
        // Only the Size column changes.
        const int others[][2] = {{0, 300}, {2, 60}, {3, 60}, {4, 35}};
        for (const auto &[column, designed] : others)
            EXPECT_EQ(list.header()->sectionSize(column), designed) << column;
        // A new list (the next scan) starts at the designed width again.
        list.clear();
        EXPECT_EQ(list.header()->sectionSize(FileListModel::SizeColumn), 60);
    }
}

TEST_F(FileListTest, ASizeColumnTheUserSizedKeepsItsWidth)
{
    TFileListView list;
    list.header()->resizeSection(FileListModel::SizeColumn, 45); // as a drag of its edge does
    qint64 size = 0;
    FoundEntry e;
    e.hostPath = root + "/x";
    e.path = u"C:\big"_qs;
    e.size = 2000000000;
    list.AddFile(e, size);
    // Hands the row to the model, so that a widening would have happened by the time the width is
    // read.
    list.fileModel()->flush();
    EXPECT_EQ(list.header()->sectionSize(FileListModel::SizeColumn), 45);
    list.clear();
    // The user's width also outlives clear(), unlike a width the list chose by itself, which goes
    // back to 60.
    EXPECT_EQ(list.header()->sectionSize(FileListModel::SizeColumn), 45);
}

// The columns keep their designed widths; a cell whose text is cut shows it
// whole as a tooltip, a cell shown whole shows none.
TEST_F(FileListTest, ACutCellShowsItsWholeTextAsATooltip)
{
    // Long enough that the whole path cannot fit in the 300 pixels of the Name column.
    const QByteArray folders = "Documents and Settings/All Users/Application Data/Temporary Files";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + '/' + folders)));
    TFileListView list;
    qint64 size = 0;
    list.beginUpdate();
    list.AddFile(file("f", 4096, 1799312460), size);                        // 2027/01/07
    list.AddFile(file(folders + "/report.quxquxqux", 1, 1799312460), size); // an unknown type
    list.endUpdate();
    // The type column gets its text from the extension when the type is unknown, which makes a
    // text wider than its 60 pixels.
    ASSERT_EQ(list.subItem(1, FileListModel::TypeColumn), u"QUXQUXQUX File"_qs);

    const struct
    {
        int row;
        int column;
        bool cut;
    } cases[] = {
        {0, FileListModel::NameColumn, false}, {0, FileListModel::SizeColumn, false},
        {0, FileListModel::TypeColumn, false}, {0, FileListModel::ModifiedColumn, true},
        {0, FileListModel::AttrColumn, false}, {1, FileListModel::NameColumn, true},
        {1, FileListModel::TypeColumn, true},  {1, FileListModel::ModifiedColumn, true},
        {1, FileListModel::SizeColumn, false},
    };
    for (const auto &c : cases) {
        const QString text = list.model()->index(c.row, c.column).data().toString();
        SCOPED_TRACE(text.toStdString());
        // Proves by the drawn pixels that the cell is cut or whole as the table says, so that a
        // tooltip failure is not caused by an unexpected font width.
        EXPECT_EQ(drawnWhole(list, c.row, c.column), !c.cut); // the fixture is as meant
        EXPECT_EQ(tipAt(list, c.row, c.column).toStdString(), c.cut ? text.toStdString() : "");
    }

    // At the edge: the narrowest width that draws a text whole shows no
    // tooltip, a pixel less shows one. Each text is cut at its designed width
    // and whole at 900 px.
    for (const int column :
         {FileListModel::NameColumn, FileListModel::TypeColumn, FileListModel::ModifiedColumn}) {
        const QString text = list.model()->index(1, column).data().toString();
        SCOPED_TRACE(text.toStdString());
        const auto setWidth = [&](int width) { list.header()->resizeSection(column, width); };
        int cut = list.header()->sectionSize(column);
        int whole = 900;
        // Halves the gap while keeping two facts true: the text is cut at width cut and whole at
        // width whole. From 60 and 900 the first width tried is 480, and after about ten rounds
        // the two are one pixel apart.
        while (whole - cut > 1) {
            const int mid = (cut + whole) / 2;
            setWidth(mid);
            (drawnWhole(list, 1, column) ? whole : cut) = mid;
        }
        setWidth(whole);
        EXPECT_EQ(tipAt(list, 1, column).toStdString(), "") << whole;
        setWidth(cut);
        // Checked again at the final width, because cut may still be the designed width, which the
        // loop itself never tried.
        EXPECT_FALSE(drawnWhole(list, 1, column));
        EXPECT_EQ(tipAt(list, 1, column).toStdString(), text.toStdString()) << cut;
    }
}

TEST_F(FileListTest, MouseClicksHotTrackingAndPopupMenu)
{
    TFileListView list;
    QFont font(u"DejaVu Sans"_qs);
    font.setPixelSize(11);
    list.setFont(font);
    list.resize(500, 300);
    qint64 size = 0;
    list.beginUpdate();
    list.AddFile(file("a.tmp"), size);
    list.AddFile(file("b.tmp"), size);
    list.endUpdate();
    list.show();
    QCoreApplication::processEvents();
    Counter clicks;
    QObject::connect(&list, &TFileListView::listClicked, [&] { ++clicks.n; });

    const QRect row0 = list.visualRect(list.model()->index(0, 0));
    click(list.viewport(), row0.center());
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(list.isRowSelected(0));
    // The two rows end well above y = 250, so this click hits no row; it must still raise the
    // signal.
    click(list.viewport(), QPoint(50, 250)); // empty space
    EXPECT_EQ(clicks.count(), 2);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Sent to the list and not to its viewport, since the list is the widget that takes the keys.
    QApplication::sendEvent(&list, &down); // keyboard selection raises none
    EXPECT_EQ(clicks.count(), 2);

    QMouseEvent move(QEvent::MouseMove, QPointF(row0.center()),
                     QPointF(list.viewport()->mapToGlobal(row0.center())), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QFont hot = list.model()->index(0, 0).data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(hot.underline());
    EXPECT_EQ(hot.pixelSize(), 11); // the list's own font, underlined
    // A row that is not hot need not supply a font at all; the conversion then gives a default
    // QFont, which has no underline.
    EXPECT_FALSE(list.model()->index(1, 0).data(Qt::FontRole).value<QFont>().underline());

    QMenu menu;
    menu.addAction(u"&Delete"_qs);
    list.setPopupMenu(&menu);
    QContextMenuEvent context(QContextMenuEvent::Mouse, row0.center(),
                              list.viewport()->mapToGlobal(row0.center()));
    QApplication::sendEvent(list.viewport(), &context);
    // The menu is still open after the event was handled, so it is shown without waiting for a
    // choice. A call that waited would block the test here.
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

} // namespace
