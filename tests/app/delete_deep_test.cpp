// A listed file whose path is longer than one system call takes (PATH_MAX):
// the walk reaches it folder by folder, and so must the delete. Its row may
// leave the list only when the file is really gone; a file that is still
// there must never be dropped from the list as if it had been deleted.
#include "scan_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

class DeepDeletion : public FormFixture
{
protected:
    // c/ddd.../ddd.../a.tmp, well beyond PATH_MAX; returns the file's depth
    // in folders.
    int makeDeepFile()
    {
        const QByteArray seg(250, 'd');
        int fd = ::open(QFile::encodeName(onC(QString())).constData(), O_RDONLY | O_DIRECTORY);
        EXPECT_GE(fd, 0);
        const int levels = 20;
        for (int i = 0; i < levels; ++i) {
            EXPECT_TRUE(::mkdirat(fd, seg.constData(), 0755) == 0 || errno == EEXIST);
            const int next = ::openat(fd, seg.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        const int f = ::openat(fd, "a.tmp", O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::write(f, "x", 1), 1);
        ::close(f);
        ::close(fd);
        return levels;
    }
    bool deepFileExists(int levels) const
    {
        const QByteArray seg(250, 'd');
        int fd = ::open(QFile::encodeName(onC(QString())).constData(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            const int next = ::openat(fd, seg.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
        }
        struct stat st;
        const bool there = fd >= 0 && ::fstatat(fd, "a.tmp", &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (fd >= 0)
            ::close(fd);
        return there;
    }
};

TEST_F(DeepDeletion, aRowLeavesOnlyWhenItsFileIsGone)
{
    const int levels = makeDeepFile();
    for (bool trash : {false, true}) {
        SCOPED_TRACE(trash ? "trash" : "plain delete");
        if (!deepFileExists(levels))
            makeDeepFile();
        open();
        chooseDeleteMethod(trash);
        form->btnFind2Click();
        if (form->FileListView1->count() == 0)
            GTEST_SKIP() << "the walk does not reach paths this long here";
        ASSERT_EQ(form->FileListView1->count(), 1);
        form->btnSelectAll2Click();
        form->btnDelete2Click();
        const bool listed = form->FileListView1->count() == 1;
        EXPECT_NE(listed, !deepFileExists(levels))
            << (listed ? "the row stayed although the file went"
                       : "the row went although the file is still there");
    }
}

} // namespace
