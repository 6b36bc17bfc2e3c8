// Selection, the list's click and both delete methods on a real window.
#include "scan_fixture.h"

#include "components/AnimPlayer.h"

#include <QAction>
#include <QMessageBox>

namespace {

class Deletion : public FormFixture
{
protected:
    void scanWithPlainDelete(const QStringList &args = {})
    {
        open(args);
        form->UseRecycleBin = false;
        form->btnFind2Click();
    }
    void select(std::initializer_list<int> rows)
    {
        form->FileListView1->clearSelection();
        for (int r : rows)
            form->FileListView1->setRowSelected(r, true);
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
        std::initializer_list<int> rows;
        bool deleteEnabled;
        bool propEnabled;
    };
    const Case cases[] = {
        {{1}, true, true}, {{0, 2}, true, false}, {{}, false, false}, {{0, 1, 2}, true, false}};
    for (const Case &c : cases) {
        select(c.rows);
        form->FileListView1Click();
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
    select({0, 2});
    form->btnDelete2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\b.tmp"});
    EXPECT_FALSE(exists(QStringLiteral("a.tmp")));
    EXPECT_TRUE(exists(QStringLiteral("b.tmp")));
    EXPECT_FALSE(exists(QStringLiteral("c.tmp")));
    EXPECT_TRUE(boxes.empty());
    // Rows are left: Delete stays enabled though nothing is selected now.
    form->FileListView1Click();
    form->btnDelete->setEnabled(true);
    select({});
    form->btnDelete2Click();
    EXPECT_TRUE(form->btnDelete->isEnabled());
    EXPECT_TRUE(form->btnSelectAll->isEnabled());
    // Deleting the last row disables the commands.
    form->btnSelectAll2Click();
    form->btnDelete2Click();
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
    form->IgnoreReadOnlyFiles = false;
    form->UseRecycleBin = false;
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

TEST_F(Deletion, TheSameFileInTwoRowsIsDeletedOnce)
{
    write(QStringLiteral("x.tmp"));
    // The forced-delete list and the walk both list it.
    scanWithPlainDelete({QStringLiteral("\\"), QStringLiteral("-delete=c:\\x.tmp")});
    ASSERT_EQ(captions(), (QStringList{"c:\\x.tmp", "c:\\x.tmp"}));
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(exists(QStringLiteral("x.tmp")));
}

TEST_F(Deletion, RowsReachTheirOwnFileNotTheLowerCasedCaption)
{
    write(QStringLiteral("Sub/MiXed.TMP"), "listed");
    scanWithPlainDelete();
    ASSERT_EQ(captions(), QStringList{"c:\\sub\\mixed.tmp"});
    // A file spelt like the caption appears after the scan; it is not touched.
    write(QStringLiteral("sub/mixed.tmp"), "other");
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_FALSE(exists(QStringLiteral("Sub/MiXed.TMP")));
    EXPECT_TRUE(exists(QStringLiteral("sub/mixed.tmp")));
    EXPECT_EQ(form->FileListView1->count(), 0);
}

TEST_F(Deletion, AFileSwappedAfterTheScanIsLeftAndItsRowGoes)
{
    write(QStringLiteral("x.tmp"), "listed");
    scanWithPlainDelete();
    ASSERT_EQ(form->FileListView1->count(), 1);
    // Another file renamed over the listed name: a new inode, not the file
    // the row describes.
    write(QStringLiteral("x.new"), "a different file");
    ASSERT_EQ(::rename(QFile::encodeName(onC(QStringLiteral("x.new"))).constData(),
                       QFile::encodeName(onC(QStringLiteral("x.tmp"))).constData()),
              0);
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_TRUE(exists(QStringLiteral("x.tmp")));
    EXPECT_EQ(form->FileListView1->count(), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QFile(onC(QStringLiteral("x.tmp"))).size(), 16);
}

TEST_F(Deletion, DeletePanelIsPlacedOverTheList)
{
    write(QStringLiteral("x.tmp"));
    scanWithPlainDelete();
    form->FileListView1->resize(513, 474);
    form->del_panel->resize(353, 89);
    QPoint shownAt;
    bool visible = false;
    vcl::setMessageBoxHook([&](const vcl::MessageBoxRequest &) {
        visible = form->del_panel->isVisibleTo(form.get());
        shownAt = form->del_panel->pos();
        return 0;
    });
    makeReadOnly(QStringLiteral("x.tmp")); // a failure box lets us look mid-way
    form->btnSelectAll2Click();
    form->btnDelete2Click();
    EXPECT_TRUE(visible);
    EXPECT_EQ(shownAt, QPoint(80, 128));
    EXPECT_TRUE(form->del_panel->isHidden());
    EXPECT_EQ(form->del_panel->pos(), QPoint(80, 128));
}

TEST_F(Deletion, RecycleBinMovesFilesAndDropsTheirRows)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    open();
    form->btnFind2Click();
    select({0, 1});
    form->btnDelete2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\c.tmp"});
    EXPECT_EQ(trashed(), (QStringList{"a.tmp", "b.tmp"}));
    EXPECT_TRUE(exists(QStringLiteral("c.tmp")));
    EXPECT_EQ(form->findChild<QMessageBox *>(QStringLiteral("trashFailureReport")), nullptr);
}

TEST_F(Deletion, FilesTheTrashRefusesStayWithOneReport)
{
    for (const char *name : {"a.tmp", "b.tmp", "c.tmp"})
        write(QString::fromUtf8(name));
    QFile blocker(tmpPath(QStringLiteral("home/.local/share/Trash")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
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
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(reports.front()->isModal());
    for (const char *name : {"C:\\a.tmp", "C:\\b.tmp", "C:\\c.tmp"})
        EXPECT_TRUE(reports.front()->detailedText().contains(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Deletion, DeleteWithNothingSelectedChangesNothing)
{
    write(QStringLiteral("a.tmp"));
    for (bool recycle : {true, false}) {
        open();
        form->UseRecycleBin = recycle;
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
    form->IgnoreReadOnlyFiles = false;
    form->UseRecycleBin = false;
    form->btnFind2Click();
    form->btnSelectAll2Click();
    // The failure box runs its own event loop: whatever the user clicks
    // meanwhile runs nested inside the delete.
    int rowsDuringBox = -1;
    qint64 foldersDuringBox = -1;
    form->ScannedFolders = 99; // a scan would start this again from 0
    vcl::setMessageBoxHook([&](const vcl::MessageBoxRequest &r) {
        boxes.push_back(r);
        if (boxes.size() > 1)
            return 0; // a nested delete got through: stop the recursion
        form->btnFind2Click();
        form->btnDelete2Click();
        rowsDuringBox = form->FileListView1->count();
        foldersDuringBox = form->ScannedFolders;
        return 0;
    });
    form->btnDelete2Click();
    EXPECT_FALSE(form->Scanning);
    EXPECT_EQ(foldersDuringBox, 99); // no scan ran
    EXPECT_EQ(rowsDuringBox, 3);
    EXPECT_EQ(boxes.size(), 1u); // no second pass over the same rows
    EXPECT_EQ(captions(), QStringList{"c:\\c.tmp"});
    EXPECT_FALSE(exists(QStringLiteral("a.tmp")));
    EXPECT_FALSE(form->Deleting);
    // Once the delete is over, the scan button works again.
    form->btnFind2Click();
    EXPECT_EQ(captions(), QStringList{"c:\\c.tmp"});
    EXPECT_EQ(form->s_lbl_found->text(), QStringLiteral("1 files"));
}

} // namespace
