// A FUSE mount (bindfs here; some NFS and CIFS servers too) refuses
// RENAME_NOREPLACE with EINVAL. Both deletion methods still work there, with
// the same guarantees: the trash takes the file into the volume's own trash
// with its record, the plain delete takes it under a private name first, and
// a newcomer at the listed name is left alone by both.
#include "platform/deletion/filedelete.h"
#include "platform/deletion/trashinfo.h"
#include "platform/posix/norename.h"

#include "bothmethods_helper.h"
#include "trashhome_helper.h"
#include "volume_helper.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const bool homeSet = !trashTestHome().isEmpty();

enum class Since
{
    Nothing,  // the listed file is still there
    Replaced, // another file was renamed over its name
};

struct Case
{
    const char *name;
    Since since;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

QByteArray readFile(const QByteArray &path)
{
    char buf[64];
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::read(fd, buf, sizeof buf) : -1;
    if (fd >= 0)
        ::close(fd);
    return n >= 0 ? QByteArray(buf, n) : QByteArray();
}

// Entries of a folder other than "." and "..".
int entries(const QByteArray &dir)
{
    int n = 0;
    if (DIR *d = ::opendir(dir.constData())) {
        while (dirent *e = ::readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    return n;
}

class WithoutNoReplace : public ::testing::TestWithParam<std::tuple<Case, FileDeleter::Method>>
{
};

TEST_P(WithoutNoReplace, bothMethodsKeepTheirGuarantees)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume(TestVolumeKind::Bindfs);
    ASSERT_TRUE(homeSet);
    const auto &[c, method] = GetParam();
    const QByteArray volume = testVolume();
    const QByteArray dir = volume + "/d";
    const QByteArray path = dir + "/t.tmp";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    writeNewFile(path, "listed");
    const auto listed = FileIdentity::ofPath(path);
    ASSERT_TRUE(listed);
    if (c.since == Since::Replaced) {
        writeNewFile(dir + "/new", "newcomer");
        ASSERT_EQ(::rename((dir + "/new").constData(), path.constData()), 0);
    }

    FileDeleter deleter(method);
    const DeleteBatchResult result = deleter.run({*listed});
    ASSERT_EQ(result.outcomes.size(), 1);
    const DeleteOutcome &out = result.outcomes[0];
    const bool trash = method == FileDeleter::MoveToTrash;
    const QByteArray volumeTrash = volume + "/.Trash-" + QByteArray::number(::geteuid());
    if (c.since == Since::Nothing) {
        EXPECT_EQ(out.status, DeleteOutcome::Deleted) << out.reason.toStdString();
        EXPECT_EQ(readFile(path), QByteArray());
        if (trash) {
            EXPECT_EQ(readFile(volumeTrash + "/files/t.tmp"), "listed");
            const auto info = TrashInfo::read(volumeTrash + "/info/t.tmp.trashinfo");
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->path, "d/t.tmp");
        }
    } else {
        EXPECT_TRUE(out.isChanged()) << out.reason.toStdString();
        EXPECT_EQ(readFile(path), "newcomer");
        EXPECT_EQ(entries(volumeTrash + "/files"), 0);
    }
    EXPECT_EQ(entries(dir), c.since == Since::Nothing ? 0 : 1) << "no placeholder is left";
}

const Case Cases[] = {
    {"untouched", Since::Nothing},
    {"replaced", Since::Replaced},
};

INSTANTIATE_TEST_SUITE_P(Bindfs, WithoutNoReplace,
                         ::testing::Combine(::testing::ValuesIn(Cases), bothMethods()),
                         CaseAndMethodName());

} // namespace

namespace {

// The one move both methods make there: to a free name it moves files and
// folders alike; a taken name is never replaced, and no placeholder is left.
TEST(RenameNoReplace, onAFuseMountATakenNameIsNeverReplaced)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume(TestVolumeKind::Bindfs);
    const QByteArray v = testVolume();
    const int fd = ::open(v.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    writeNewFile(v + "/file", "file");
    ASSERT_EQ(::renameat2(fd, "file", fd, "other", RENAME_NOREPLACE), -1);
    ASSERT_EQ(errno, EINVAL) << "this mount has RENAME_NOREPLACE after all";
    ASSERT_EQ(::mkdir((v + "/folder").constData(), 0755), 0);
    writeNewFile(v + "/taken", "taken");
    const struct
    {
        const char *from;
        const char *to;
        int error; // 0: moved
    } cases[] = {
        {"file", "file2", 0},         {"folder", "folder2", 0},    {"file2", "taken", EEXIST},
        {"folder2", "taken", EEXIST}, {"missing", "free", ENOENT},
    };
    for (const auto &c : cases) {
        errno = 0;
        const int r = renameNoReplace(fd, c.from, fd, c.to);
        EXPECT_EQ(r == 0 ? 0 : errno, c.error) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(readFile(v + "/file2"), "file");
    EXPECT_EQ(readFile(v + "/taken"), "taken");
    struct stat st;
    EXPECT_EQ(::stat((v + "/folder2").constData(), &st), 0);
    EXPECT_NE(::lstat((v + "/free").constData(), &st), 0);
    EXPECT_EQ(entries(v), 3); // file2, folder2, taken
    ::close(fd);
}

} // namespace

namespace {

// A move out of a folder of the user's own there goes by a link and an
// unlink: it never replaces a name, leaves no placeholder, and a move a kill
// left between its two steps (the file under both names) is finished by the
// next one, on this mount as on any other.
TEST(RenameFromPrivate, onAFuseMountAMoveNeedsNoPlaceholderAndAHalfMoveIsFinished)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume(TestVolumeKind::Bindfs);
    const QByteArray v = testVolume();
    const int fd = ::open(v.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    writeNewFile(v + "/file", "file");
    writeNewFile(v + "/half", "half");
    ASSERT_EQ(::link((v + "/half").constData(), (v + "/halfBack").constData()), 0);
    writeNewFile(v + "/other", "other");
    writeNewFile(v + "/taken", "taken");
    ASSERT_EQ(::mkdir((v + "/folder").constData(), 0755), 0);
    const struct
    {
        const char *from;
        const char *to;
        int error; // 0: moved
    } cases[] = {
        {"file", "fileBack", 0},  {"half", "halfBack", 0},     {"other", "taken", EEXIST},
        {"folder", "folder2", 0}, {"missing", "free", ENOENT},
    };
    for (const auto &c : cases) {
        errno = 0;
        const int r = renameFromPrivate(fd, c.from, fd, c.to);
        EXPECT_EQ(r == 0 ? 0 : errno, c.error) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(readFile(v + "/fileBack"), "file");
    EXPECT_EQ(readFile(v + "/halfBack"), "half");
    EXPECT_EQ(readFile(v + "/other"), "other");
    EXPECT_EQ(readFile(v + "/taken"), "taken");
    struct stat st;
    ASSERT_EQ(::stat((v + "/halfBack").constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u) << "the half move's old name is gone";
    EXPECT_EQ(::stat((v + "/folder2").constData(), &st), 0);
    EXPECT_EQ(entries(v), 5); // fileBack, halfBack, other, taken, folder2
    ::close(fd);
}

} // namespace
