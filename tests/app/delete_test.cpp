// Selection, the list's click and both delete methods on a real window.
#include "scan_fixture.h"

#include "components/animplayer.h"
#include "platform/deletion/runjournal.h"
#include "platform/deletion/runundo.h"

#include <fcntl.h>
#include <QAction>
#include <QMessageBox>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

class Deletion : public FormFixture
{
protected:
    void scanWithPlainDelete(const QStringList &args = {})
    {
        open(args);
        chooseDeleteMethod(false);
        form->btnFind2Click();
    }
    void select(std::initializer_list<int> rows)
    {
        form->FileListView1->clearSelection();
        for (int r : rows)
            form->FileListView1->setRowSelected(r, true);
    }
    // a.tmp, b.tmp and c.tmp scanned with the trash chosen, the first two
    // rows deleted.
    void trashTwoOfThree()
    {
        for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
            write(QString::fromUtf8(name));
        open();
        form->btnFind2Click();
        select({0, 1});
        form->btnDelete2Click();
    }
    QString trashFolder() const { return tmpPath(QStringLiteral("home/.local/share/Trash")); }
    // A plain file where the trash folder belongs: no trash can be made.
    void blockTrash() const
    {
        QFile blocker(trashFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // a.tmp and b.tmp written anew (read-only if asked) and the trash folder
    // gone, or a file in its place when blocked: the start of one case of a
    // table that runs the window again and again.
    void freshCase(bool blocked, bool readOnly = false)
    {
        QFile::remove(trashFolder());
        QDir(trashFolder()).removeRecursively();
        if (blocked) {
            ASSERT_NO_FATAL_FAILURE(blockTrash());
        }
        for (const char *name : {"a.tmp", "b.tmp"}) {
            QFile::remove(onC(QString::fromUtf8(name)));
            write(QString::fromUtf8(name));
            if (readOnly)
                makeReadOnly(QString::fromUtf8(name));
        }
    }
    QStringList trashed() const
    {
        return QDir(tmpPath(QStringLiteral("home/.local/share/Trash/files")))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};

TEST_F(Deletion, SelectAllOnAnEmptyListSelectsNothing)
{
    open();
    form->btnFind2Click();
    // The handlers are called directly, so they run even when their button is disabled. With no
    // rows, selecting all must not turn Delete on.
    form->btnSelectAll2Click();
    EXPECT_EQ(form->FileListView1->selectedCount(), 0);
    EXPECT_FALSE(form->btnDelete->isEnabled());
    EXPECT_FALSE(form->mnu_Delete->isEnabled());
}

TEST_F(Deletion, ClickEnablesDeleteAndProperties)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    open();
    form->btnFind2Click();
    struct Case
    {
        // The array behind each list lives as long as cases, because the structs are initialised
        // in place. A Case built in a function and returned would point at an array that is gone.
        std::initializer_list<int> rows;
        bool deleteEnabled;
        bool propEnabled;
    };
    // Delete needs at least one selected row, properties exactly one: {1} enables both, {0, 2}
    // only delete, {} neither. The {} case comes after a case that enabled delete, so it shows the
    // button being switched off again.
    const Case cases[] = {
        {{1}, true, true}, {{0, 2}, true, false}, {{}, false, false}, {{0, 1, 2}, true, false}};
    for (const Case &c : cases) {
        select(c.rows);
        form->FileListView1Click();
        // The number of selected rows names the failing case; it differs in each: 1, 2, 0 and 3.
        EXPECT_EQ(form->btnDelete->isEnabled(), c.deleteEnabled) << c.rows.size();
        EXPECT_EQ(form->mnu_Delete->isEnabled(), c.deleteEnabled) << c.rows.size();
        EXPECT_EQ(form->mnu_Prop->isEnabled(), c.propEnabled) << c.rows.size();
    }
    form->btnSelectAll2Click();
    EXPECT_EQ(form->FileListView1->selectedCount(), 3);
    EXPECT_TRUE(form->btnDelete->isEnabled());
}

TEST_F(Deletion, PlainDeleteRemovesFilesAndRows)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    scanWithPlainDelete();
    // A gap is left on purpose: taking out row 0 moves b.tmp and c.tmp up by one, so a delete that
    // lost track of its row numbers would remove the wrong file.
    select({0, 2});
    form->btnDelete2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\b.tmp"});
    EXPECT_FALSE(exists(QStringLiteral("a.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("b.tmp")));
    EXPECT_FALSE(exists(QStringLiteral("c.tmp")));
    EXPECT_TRUE(boxes.empty());
    // Rows are left: Delete stays enabled though nothing is selected now.
    form->FileListView1Click();
    // The click above found nothing selected and turned the button off, as in the {} case of
    // ClickEnablesDeleteAndProperties. It is switched on by hand so that the checks below show
    // whether the delete itself changes it.
    form->btnDelete->setEnabled(true);
    select({});
    form->btnDelete2Click();
    EXPECT_TRUE(form->btnDelete->isEnabled());
    EXPECT_TRUE(form->btnSelectAll->isEnabled());
    // Deleting the last row disables the commands.
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    // With b.tmp gone the list is empty, and now the buttons and the menu entries must all go off
    // together.
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_FALSE(form->btnDelete->isEnabled());
    EXPECT_FALSE(form->btnSelectAll->isEnabled());
    EXPECT_FALSE(form->mnu_Delete->isEnabled());
    EXPECT_FALSE(form->mnu_SelectAll->isEnabled());
    EXPECT_TRUE(form->del_panel->isHidden());
}

TEST_F(Deletion, PlainDeleteFailuresAreReportedBottomRowFirst)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp", "d.tmp"})
        write(QString::fromUtf8(name));
    makeReadOnly(QStringLiteral("a.tmp"));
    makeReadOnly(QStringLiteral("c.tmp"));
    makeReadOnly(QStringLiteral("d.tmp"));
    open();
    form->chkReadOnly->setChecked(false); // read-only files are listed too
    chooseDeleteMethod(false);
    form->btnFind2Click();
    form->btnSelectAll2Click();
    form->btnDelete2Click();

    ASSERT_EQ(boxes.size(), 3u);
    const char *order[] = {"c:\\d.tmp", "c:\\c.tmp", "c:\\a.tmp"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[i].title, QStringLiteral("Warning"));
        EXPECT_EQ(boxes[i].buttons, QStringList{"&Ignore"});
        EXPECT_EQ(boxes[i].text, QStringLiteral("Unable to delete the file: \n\n") +
                                     QString::fromUtf8(order[i]) +
                                     QStringLiteral("\n\nPerhaps this file is still in use, or "
                                                    "is write-protected ?"));
    }
    // Failed rows stay, still selected, and their files stay.
    EXPECT_EQ(captions(), (QStringList{"c:\\a.tmp", "c:\\c.tmp", "c:\\d.tmp"}));
    EXPECT_EQ(form->FileListView1->selectedCount(), 3);
    EXPECT_TRUE(exists(QStringLiteral("a.tmp")));
    EXPECT_FALSE(exists(QStringLiteral("b.tmp")));
}

// More rows than one chunk of the delete: every row is taken once, bottom
// up, with the outcome one batch would give it; the plain delete's boxes come
// in row order across the chunks, and a trash run takes all in one journal.
TEST_F(Deletion, ManyRowsGoInChunksInRowOrder)
{
    constexpr int kFiles = 9000; // more than two chunks
    const QList<int> readOnly{100, 4500, 8900};
    for (bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trash" : "plain");
        for (int i = 0; i < kFiles; ++i)
            write(QStringLiteral("f%1.tmp").arg(i, 5, 10, QLatin1Char('0')));
        for (int i : readOnly)
            makeReadOnly(QStringLiteral("f%1.tmp").arg(i, 5, 10, QLatin1Char('0')));
        open();
        form->chkReadOnly->setChecked(false); // read-only files are listed too
        chooseDeleteMethod(trash);
        form->btnFind2Click();
        ASSERT_EQ(form->FileListView1->count(), kFiles);
        form->btnSelectAll2Click();
        boxes.clear();
        form->btnDelete2Click();
        QStringList stay;
        for (auto it = readOnly.crbegin(); !trash && it != readOnly.crend(); ++it)
            stay.prepend(QStringLiteral("c:\\f%1.tmp").arg(*it, 5, 10, QLatin1Char('0')));
        EXPECT_EQ(captions(), stay);
        ASSERT_EQ(boxes.size(), std::size_t(stay.size()));
        for (qsizetype i = 0; i < stay.size(); ++i)
            EXPECT_TRUE(boxes[std::size_t(i)].text.contains(stay[stay.size() - 1 - i])) << i;
        EXPECT_EQ(trashed().size(), trash ? kFiles : 0);
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("f%1.tmp").arg(i, 5, 10, QLatin1Char('0'));
            ASSERT_EQ(exists(name), !trash && readOnly.contains(i)) << i;
        }
        for (int i : readOnly)
            QFile::remove(onC(QStringLiteral("f%1.tmp").arg(i, 5, 10, QLatin1Char('0'))));
    }
}

TEST_F(Deletion, TheSameFileInTwoRowsIsDeletedOnce)
{
    write(QStringLiteral("x.tmp"));
    // The forced-delete list and the walk both list it.
    scanWithPlainDelete({QStringLiteral("\\"), QStringLiteral("-delete=c:\\x.tmp")});
    // Both rows must be there first, or the checks below would pass without testing a duplicate.
    ASSERT_EQ(captions(), (QStringList{"c:\\x.tmp", "c:\\x.tmp"}));
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    // Whichever row comes second finds its file already gone. That counts as deleted: the row
    // leaves and no box is shown.
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(exists(QStringLiteral("x.tmp")));
}

TEST_F(Deletion, RowsReachTheirOwnFileNotTheLowerCasedCaption)
{
    // Captions are lower-cased, so a path rebuilt from the caption would lead to sub/mixed.tmp
    // instead. The test needs a file system that tells case apart; elsewhere the two names would
    // be one file.
    write(QStringLiteral("Sub/MiXed.TMP"), "listed");
    scanWithPlainDelete();
    ASSERT_EQ(captions(), QStringList{"c:\\sub\\mixed.tmp"});
    // A file spelt like the caption appears after the scan; it is not touched.
    write(QStringLiteral("sub/mixed.tmp"), "other");
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    // The listed file is gone and its lower-case twin remains, so the row must have kept the real
    // spelling from the scan.
    EXPECT_FALSE(exists(QStringLiteral("Sub/MiXed.TMP")));
    EXPECT_TRUE(exists(QStringLiteral("sub/mixed.tmp")));
    EXPECT_EQ(form->FileListView1->count(), 0);
}

// What can happen to a listed file between the scan and the delete.
enum class Since
{
    Removed,       // nothing is at its path any more
    Replaced,      // another file renamed over its name (a new inode)
    Rewritten,     // the same inode, written again
    FolderSwapped, // its folder moved aside, a link to it put in its place
};

const char *sinceName(Since s)
{
    // There is no default, so a compiler can warn when a new enumerator is not handled here.
    switch (s) {
    case Since::Removed:
        return "removed";
    case Since::Replaced:
        return "replaced";
    case Since::Rewritten:
        return "rewritten";
    case Since::FolderSwapped:
        return "folder swapped";
    }
    // Reached only for a value outside the enumerators; without it such a value would run off the
    // end of the function.
    return "?";
}

class ChangedSinceScan : public Deletion
{
protected:
    // Call it between the scan and the delete. It works on Sub/x.tmp, which must exist, and after
    // each change but Removed that path still leads to a file.
    void change(Since what)
    {
        const QByteArray file = QFile::encodeName(onC(QStringLiteral("Sub/x.tmp")));
        switch (what) {
        case Since::Removed:
            ASSERT_EQ(::unlink(file.constData()), 0);
            break;
        case Since::Replaced:
            write(QStringLiteral("Sub/x.new"), "a different file");
            // rename() puts the new file over the old name in one step, so the path is never empty
            // and x.new does not stay behind as a second file.
            ASSERT_EQ(::rename(QFile::encodeName(onC(QStringLiteral("Sub/x.new"))).constData(),
                               file.constData()),
                      0);
            break;
        case Since::Rewritten: {
            write(QStringLiteral("Sub/x.tmp"), "new content");
            // The clock may not have moved since the scan: give it another
            // modification time for sure.
            const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
            break;
        }
        case Since::FolderSwapped:
            // The folder has to move away first, since symlink() fails on a name that is taken.
            ASSERT_EQ(::rename(QFile::encodeName(onC(QStringLiteral("Sub"))).constData(),
                               QFile::encodeName(onC(QStringLiteral("Aside"))).constData()),
                      0);
            // The link target is relative, so it resolves beside the link. Sub/x.tmp then leads to
            // the very same inode with the same content and time; only the way to it differs, so
            // comparing the file alone would show no change.
            ASSERT_EQ(::symlink("Aside", QFile::encodeName(onC(QStringLiteral("Sub"))).constData()),
                      0);
            break;
        }
    }
};

TEST_F(ChangedSinceScan, aFileThatIsThereKeepsItsRowAndIsReportedAsChanged)
{
    const QString changedLine = QStringLiteral(
        "The file has changed since the scan and was left as it is; please scan again.");
    const QString boxText = QStringLiteral("Unable to delete the file: \n\nc:\\sub\\x.tmp\n\n"
                                           "Perhaps this file is still in use, or is "
                                           "write-protected ?\n\n") +
                            changedLine;
    for (bool trash : {false, true}) {
        for (Since what :
             {Since::Removed, Since::Replaced, Since::Rewritten, Since::FolderSwapped}) {
            SCOPED_TRACE(std::string(trash ? "trash, " : "plain delete, ") + sinceName(what));
            ::unlink(QFile::encodeName(onC(QStringLiteral("Sub"))).constData()); // a link
            QDir(onC(QStringLiteral("Sub"))).removeRecursively();
            QDir(onC(QStringLiteral("Aside"))).removeRecursively();
            write(QStringLiteral("Sub/x.tmp"), "listed");
            boxes.clear();
            open();
            chooseDeleteMethod(trash);
            form->btnFind2Click();
            ASSERT_EQ(captions(), QStringList{"c:\\sub\\x.tmp"});
            change(what);
            form->btnSelectAll2Click();
            form->btnDelete2Click();

            const bool there = what != Since::Removed;
            EXPECT_EQ(exists(QStringLiteral("Sub/x.tmp")), there);
            EXPECT_TRUE(trashed().isEmpty()) << trashed().join(u' ').toStdString();
            QMessageBox *report =
                form->findChild<QMessageBox *>(QStringLiteral("trashFailureReport"));
            if (!there) {
                EXPECT_EQ(form->FileListView1->count(), 0);
                EXPECT_TRUE(boxes.empty());
                EXPECT_EQ(report, nullptr);
                continue;
            }
            // The row stays, still selected, so a new scan (or a second
            // Delete) finds it again.
            EXPECT_EQ(captions(), QStringList{"c:\\sub\\x.tmp"});
            EXPECT_EQ(form->FileListView1->selectedCount(), 1);
            if (trash) {
                EXPECT_TRUE(boxes.empty());
                ASSERT_NE(report, nullptr);
                const QString line = report->informativeText().section(u'\n', 0, 0);
                EXPECT_TRUE(line.startsWith(QStringLiteral("C:\\Sub\\x.tmp: ")) &&
                            line.endsWith(QStringLiteral("changed since the scan")))
                    << line.toStdString();
                EXPECT_TRUE(report->informativeText().endsWith(
                    QStringLiteral("\n\nA file that has changed since the scan was left as it "
                                   "is; please scan again.")));
            } else {
                EXPECT_EQ(report, nullptr);
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
                EXPECT_EQ(boxes[0].text, boxText);
            }
        }
    }
}

TEST_F(Deletion, DeletePanelIsPlacedOverTheList)
{
    write(QStringLiteral("x.tmp"));
    scanWithPlainDelete();
    form->FileListView1->resize(513, 474);
    form->del_panel->resize(353, 89);
    QPoint shownAt;
    bool visible = false;
    // This hook takes the place of the one that fills boxes. It runs while the delete waits for an
    // answer, the only moment at which the panel can be seen from here.
    vcl::setMessageBoxHook([&](const vcl::MessageBoxRequest &) {
        // isVisibleTo() asks whether the panel would show if the form did, so the answer does not
        // depend on the window being on screen.
        visible = form->del_panel->isVisibleTo(form.get());
        shownAt = form->del_panel->pos();
        return 0;
    });
    // Marked after the scan, so the file already has its row whatever IgnoreReadOnlyFiles holds.
    makeReadOnly(QStringLiteral("x.tmp")); // a failure box lets us look mid-way
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_TRUE(visible);
    // Half of the spare width and a third of the spare height: (513 - 353) / 2 = 80, and (474 -
    // 89) / 3 = 385 / 3, rounded down to 128.
    EXPECT_EQ(shownAt, QPoint(80, 128));
    EXPECT_TRUE(form->del_panel->isHidden());
    EXPECT_EQ(form->del_panel->pos(), QPoint(80, 128));
}

TEST_F(Deletion, RecycleBinMovesFilesAndDropsTheirRows)
{
    trashTwoOfThree();
    EXPECT_EQ(captions(), QStringList{"c:\\c.tmp"});
    EXPECT_EQ(trashed(), (QStringList{"a.tmp", "b.tmp"}));
    EXPECT_TRUE(exists(QStringLiteral("c.tmp")));
    EXPECT_EQ(form->findChild<QMessageBox *>(QStringLiteral("trashFailureReport")), nullptr);
}

// The window's trash records its run as the command-line tool's does, so
// purlox98-cli --undo puts it back; a plain delete records nothing.
TEST_F(Deletion, TrashRunsAreRecordedForUndoAndPlainDeletesAreNot)
{
    trashTwoOfThree();
    const QList<RunRecord> runs = RunJournal::readAll().runs;
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].header.program, QStringLiteral("purlox98"));
    EXPECT_EQ(runs[0].header.roots, QStringList{QStringLiteral("C:\\")});
    ASSERT_EQ(runs[0].files.size(), 2);
    RunUndo undo;
    for (const RunFile &f : runs[0].files)
        EXPECT_EQ(undo.putBack(f).state, RunUndo::State::Back) << f.original.constData();
    EXPECT_TRUE(exists(QStringLiteral("a.tmp")) && exists(QStringLiteral("b.tmp")));
    EXPECT_TRUE(trashed().isEmpty());

    chooseDeleteMethod(false);
    form->btnFind2Click();
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_FALSE(exists(QStringLiteral("c.tmp")));
    EXPECT_EQ(RunJournal::readAll().runs.size(), 1);
}

TEST_F(Deletion, FilesTheTrashRefusesStayWithOneReport)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    ASSERT_NO_FATAL_FAILURE(blockTrash());
    open();
    form->btnFind2Click();
    form->btnSelectAll2Click();
    form->btnDelete2Click();

    EXPECT_EQ(form->FileListView1->count(), 3);
    EXPECT_EQ(form->FileListView1->selectedCount(), 3);
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        EXPECT_TRUE(exists(QString::fromUtf8(name))) << name;
    const QList<QMessageBox *> reports =
        form->findChildren<QMessageBox *>(QStringLiteral("trashFailureReport"));
    // Three refused files share one report, where a plain delete shows a box for each.
    ASSERT_EQ(reports.size(), 1);
    // Not being modal, the report does not hold up btnDelete2Click(): the handler has returned
    // although nobody closed it.
    EXPECT_FALSE(reports.front()->isModal());
    for (const char *name : {"C:\\a.tmp", "C:\\b.tmp", "C:\\c.tmp"})
        EXPECT_TRUE(reports.front()->detailedText().contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(boxes.empty());
}

// An unattended run names every file it leaves on standard error, one line
// each, and ends with status 1; a run that deleted everything ends with 0.
TEST_F(Deletion, UnattendedFailuresGoToStandardErrorAndTheStatus)
{
    struct Case
    {
        const char *what;
        bool trash;
        bool blockTrash;
        bool readOnly;
        bool autoDelete;
        int status;
        const char *linePrefix; // of each stderr line; null: none expected
    };
    const Case cases[] = {
        {"trash unusable", true, true, false, true, 1, "purlox98: could not move '"},
        {"plain delete refused", false, false, true, true, 1, "purlox98: could not delete '"},
        {"everything went", false, false, false, true, 0, nullptr},
        {"interactive run", true, true, false, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(freshCase(c.blockTrash, c.readOnly));
        boxes.clear();
        // Whole drives, and for an unattended run -autodel (the start
        // timer, which would scan and delete at once, is stopped).
        open(c.autoDelete ? QStringList{QStringLiteral("\\"), QStringLiteral("-autodel")}
                          : QStringList{});
        ASSERT_EQ(form->autoDelete(), c.autoDelete);
        chooseDeleteMethod(c.trash);
        form->chkReadOnly->setChecked(false); // read-only files are listed too
        form->btnFind2Click();
        ASSERT_EQ(form->FileListView1->count(), 2);
        form->btnSelectAll2Click();
        testing::internal::CaptureStderr();
        form->btnDelete2Click();
        const QStringList lines =
            QString::fromLocal8Bit(testing::internal::GetCapturedStderr().c_str())
                .split(u'\n', Qt::SkipEmptyParts)
                .filter(QRegularExpression(QStringLiteral("^purlox98: ")));

        EXPECT_EQ(form->exitStatus(), c.status);
        if (!c.linePrefix) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        for (const char *name : {"a.tmp", "b.tmp"}) {
            EXPECT_EQ(lines
                          .filter(QStringLiteral("%1%2'").arg(QString::fromUtf8(c.linePrefix),
                                                              onC(QString::fromUtf8(name))))
                          .size(),
                      1)
                << name << "\n"
                << lines.join(u'\n').toStdString();
        }
        // The boxes are still shown as in any run.
        EXPECT_EQ(boxes.size(), c.trash ? 0u : 2u);
        for (int row = 0; row < 2; ++row)
            EXPECT_TRUE(form->FileListView1->isRowSelected(row)) << row;
    }
}

// A trash run whose record cannot be written (a plain file where the
// journal's folder belongs) still moves its files and drops their rows, but
// is no success: its one report says so (beside the files left, when there
// are any), and an unattended run says it on standard error and ends with
// status 1. A run that moved nothing, or a plain delete, has no record to
// miss.
TEST_F(Deletion, ATrashRunThatCannotBeRecordedIsToldOnce)
{
    struct Case
    {
        const char *what;
        bool trash;
        bool blockTrash;
        bool changeOne; // b.tmp rewritten after the scan: the trash leaves it
        bool autoDelete;
        int moved;    // into the trash
        int rowsLeft; // and files at their place
        bool told;
    };
    const Case cases[] = {
        {"every file went", true, false, false, false, 2, 0, true},
        {"one file left", true, false, true, false, 1, 1, true},
        {"unattended", true, false, false, true, 2, 0, true},
        {"nothing moved", true, true, false, false, 0, 2, false},
        {"plain delete", false, false, false, true, 0, 0, false},
    };
    const QString state = tmpPath(QStringLiteral("home/.local/state"));
    const QString why = state + QStringLiteral("/purlox98/runs: Not a directory");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(state).removeRecursively();
        write(QStringLiteral("../home/.local/state"), "not a folder");
        ASSERT_NO_FATAL_FAILURE(freshCase(c.blockTrash));
        open(c.autoDelete ? QStringList{QStringLiteral("\\"), QStringLiteral("-autodel")}
                          : QStringList{});
        chooseDeleteMethod(c.trash);
        form->btnFind2Click();
        ASSERT_EQ(captions(), (QStringList{"c:\\a.tmp", "c:\\b.tmp"}));
        form->btnSelectAll2Click();
        if (c.changeOne) {
            QFile::remove(onC(QStringLiteral("b.tmp")));
            write(QStringLiteral("b.tmp"), "changed");
        }
        testing::internal::CaptureStderr();
        form->btnDelete2Click();
        const QStringList lines =
            QString::fromLocal8Bit(testing::internal::GetCapturedStderr().c_str())
                .split(u'\n', Qt::SkipEmptyParts)
                .filter(QStringLiteral("could not be recorded"));

        // The delete's outcome is what it would be with a record.
        EXPECT_EQ(form->FileListView1->count(), c.rowsLeft);
        if (c.trash) {
            EXPECT_EQ(trashed().size(), c.moved);
        }
        EXPECT_EQ(exists(QStringLiteral("a.tmp")), c.rowsLeft == 2);
        EXPECT_EQ(exists(QStringLiteral("b.tmp")), c.rowsLeft > 0);
        const QList<QMessageBox *> reports =
            form->findChildren<QMessageBox *>(QStringLiteral("trashFailureReport"));
        const QString told = QStringLiteral("%1 %2 moved to the Recycle Bin, but this delete could "
                                            "not be recorded:")
                                 .arg(c.moved)
                                 .arg(c.moved == 1 ? "file was" : "files were");
        if (!c.told) {
            for (const QMessageBox *r : reports)
                EXPECT_FALSE((r->text() + r->informativeText()).contains(u"recorded"_qs));
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
            EXPECT_EQ(form->exitStatus(), c.blockTrash && c.autoDelete ? 1 : 0);
            continue;
        }
        ASSERT_EQ(reports.size(), 1);
        EXPECT_FALSE(reports[0]->isModal());
        const QString words = reports[0]->text() + u'\n' + reports[0]->informativeText();
        EXPECT_EQ(words.count(told), 1) << words.toStdString();
        EXPECT_TRUE(words.contains(why)) << words.toStdString();
        EXPECT_TRUE(words.contains(u"purlox98-cli --undo cannot put these files back"_qs));
        if (c.changeOne) {
            EXPECT_TRUE(reports[0]->detailedText().contains(u"C:\\b.tmp"_qs));
        }
        if (c.autoDelete) {
            EXPECT_EQ(lines, QStringList{u"purlox98: this delete could not be recorded for "
                                         "purlox98-cli --undo ("_qs +
                                         why + u")"_qs});
            EXPECT_EQ(form->exitStatus(), 1);
        } else {
            EXPECT_TRUE(lines.isEmpty());
            EXPECT_EQ(form->exitStatus(), 0);
        }
    }
}

// Each batch's report stays up until the user closes it: a later batch that
// fails too brings a box of its own.
TEST_F(Deletion, ATrashReportStaysUpUntilClosed)
{
    for (const char *name : {"a.tmp", "b.tmp"})
        write(QString::fromUtf8(name));
    ASSERT_NO_FATAL_FAILURE(blockTrash());
    open();
    form->btnFind2Click();
    select({0});
    form->btnDelete2Click();
    // The first batch failed, so a.tmp still holds row 0 and b.tmp is still row 1.
    select({1});
    form->btnDelete2Click();
    QCoreApplication::processEvents();
    const QList<QMessageBox *> reports =
        form->findChildren<QMessageBox *>(QStringLiteral("trashFailureReport"));
    ASSERT_EQ(reports.size(), 2);
    for (QMessageBox *r : reports)
        EXPECT_TRUE(r->isVisible());
    // findChildren() gives the reports in the order in which they were made, so index 0 belongs to
    // the first batch.
    EXPECT_TRUE(reports[0]->detailedText().contains(QStringLiteral("C:\\a.tmp")));
    EXPECT_TRUE(reports[1]->detailedText().contains(QStringLiteral("C:\\b.tmp")));
    reports[0]->close();
    // Closing the report only queues its deletion, and processEvents() leaves DeferredDelete
    // events waiting when called from here. They are sent explicitly so that the closed box is
    // gone before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->findChildren<QMessageBox *>(QStringLiteral("trashFailureReport")).size(), 1);
}

TEST_F(Deletion, DeleteWithNothingSelectedChangesNothing)
{
    write(QStringLiteral("a.tmp"));
    for (bool recycle : {true, false}) {
        open();
        chooseDeleteMethod(recycle);
        form->btnFind2Click();
        form->btnDelete2Click();
        EXPECT_EQ(form->FileListView1->count(), 1) << recycle;
        EXPECT_TRUE(exists(QStringLiteral("a.tmp"))) << recycle;
    }
}

TEST_F(Deletion, ForcedFoldersAreNeverDeleted)
{
    write(QStringLiteral("old.bak/inner.txt"));
    scanWithPlainDelete({QStringLiteral("\\"), QStringLiteral("-delete=c:\\old.bak")});
    // A folder named with -delete gets no row at all, so the select and delete below have nothing
    // to work on and the file inside stays.
    EXPECT_EQ(form->FileListView1->count(), 0);
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_TRUE(exists(QStringLiteral("old.bak/inner.txt")));
}

} // namespace

namespace {

TEST_F(Deletion, NoScanOrSecondDeleteRunsInsideADelete)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    makeReadOnly(QStringLiteral("c.tmp"));
    open();
    form->chkReadOnly->setChecked(false); // read-only files are listed too
    chooseDeleteMethod(false);
    form->btnFind2Click();
    form->btnSelectAll2Click();
    // The failure box runs its own event loop: whatever the user clicks
    // meanwhile runs nested inside the delete.
    int rowsDuringBox = -1;
    vcl::setMessageBoxHook([&](const vcl::MessageBoxRequest &r) {
        boxes.push_back(r);
        if (boxes.size() > 1)
            return 0; // a nested delete got through: stop the recursion
        // A new file that a scan would list.
        write(QStringLiteral("d.tmp"));
        form->btnFind2Click();
        form->btnDelete2Click();
        rowsDuringBox = form->FileListView1->count();
        return 0;
    });
    form->btnDelete2Click();
    EXPECT_FALSE(form->scanState().scanning());
    EXPECT_EQ(rowsDuringBox, 3); // no scan ran
    EXPECT_EQ(boxes.size(), 1u); // no second pass over the same rows
    EXPECT_EQ(captions(), QStringList{"c:\\c.tmp"});
    EXPECT_FALSE(exists(QStringLiteral("a.tmp")));
    EXPECT_FALSE(form->scanState().deleting());
    // Once the delete is over, the scan button works again.
    form->btnFind2Click();
    EXPECT_EQ(captions(), (QStringList{"c:\\c.tmp", "c:\\d.tmp"}));
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("2 files"));
}

} // namespace
