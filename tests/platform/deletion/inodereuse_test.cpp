// ext4 hands a freed inode number to the very next entry made: a listed file
// that is deleted and replaced by a new entry while the user looks at the
// list can come back with the listed device and inode. Neither deletion
// method may take the newcomer for the listed file, also not when the listed
// file's time was 0 (1970).
#include "platform/deletion/filedelete.h"
#include "platform/paths/hostpath.h"

#include "bothmethods_helper.h"
#include "core/foundentry.h"
#include "trashhome_helper.h"
#include "volume_helper.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const bool homeSet = !trashTestHome().isEmpty();

enum class Newcomer
{
    None,       // the listed file stays: it goes, time 0 and all
    File,       // a new file (written now)
    FileAtZero, // a new file set to time 0 as well, of another size
    SameAtZero, // a new file of the same size, set to time 0 as well
    Link,       // a symbolic link
    Pipe,       // a named pipe
};

struct Case
{
    const char *name;
    Newcomer newcomer;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

void setTimeZero(const QByteArray &path)
{
    const timespec times[2] = {{0, 0}, {0, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void makeNewcomer(Newcomer what, const QByteArray &path)
{
    switch (what) {
    case Newcomer::None:
        return;
    case Newcomer::File:
        return writeNewFile(path, "listed");
    case Newcomer::FileAtZero:
        writeNewFile(path, "a newcomer");
        return setTimeZero(path);
    case Newcomer::SameAtZero:
        // The clock the file system stamps change times with moves on
        // once a tick (a few milliseconds); a user's swap takes longer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        writeNewFile(path, "listed");
        return setTimeZero(path);
    case Newcomer::Link:
        ASSERT_EQ(::symlink("elsewhere", path.constData()), 0);
        return;
    case Newcomer::Pipe:
        ASSERT_EQ(::mkfifo(path.constData(), 0644), 0);
        return;
    }
}

class InodeReuse : public ::testing::TestWithParam<std::tuple<Case, FileDeleter::Method>>
{
};

TEST_P(InodeReuse, aNewcomerOnTheListedInodeIsLeftAlone)
{
    if (testVolume().isEmpty())
        return runAgainOnVolume(TestVolumeKind::Ext4);
    ASSERT_TRUE(homeSet);
    const auto &[c, method] = GetParam();
    const QByteArray dir = testVolume() + "/d";
    const QByteArray path = dir + "/t.tmp";
    ASSERT_EQ(::mkdir(dir.constData(), 0755), 0);
    writeNewFile(path, "listed");
    setTimeZero(path);
    FoundEntry found; // what the scan saw
    ASSERT_TRUE(statHostPath(path, found));
    ASSERT_EQ(found.mtimeSec, 0);

    if (c.newcomer != Newcomer::None) {
        ASSERT_EQ(::unlink(path.constData()), 0);
        makeNewcomer(c.newcomer, path);
        struct stat now;
        ASSERT_EQ(::lstat(path.constData(), &now), 0);
        // The case is only worth its name when the inode came back.
        ASSERT_EQ(quint64(now.st_ino), found.ino) << "the file system did not reuse the inode";
    }
    FileDeleter deleter(method);
    const DeleteBatchResult result = deleter.run({FileIdentity::ofFound(found)});
    ASSERT_EQ(result.outcomes.size(), 1);
    const DeleteOutcome &out = result.outcomes[0];
    struct stat after;
    const bool stillThere = ::lstat(path.constData(), &after) == 0;
    if (c.newcomer == Newcomer::None) {
        EXPECT_EQ(out.status, DeleteOutcome::Deleted) << out.reason.toStdString();
        EXPECT_FALSE(stillThere);
        return;
    }
    EXPECT_TRUE(out.isChanged()) << out.reason.toStdString();
    EXPECT_TRUE(stillThere) << "the newcomer was taken for the listed file";
}

const Case Cases[] = {
    {"listedFileAtTimeZero", Newcomer::None},
    {"newFile", Newcomer::File},
    {"newFileAtTimeZero", Newcomer::FileAtZero},
    {"sameSizeAtTimeZero", Newcomer::SameAtZero},
    {"link", Newcomer::Link},
    {"pipe", Newcomer::Pipe},
};

INSTANTIATE_TEST_SUITE_P(Both, InodeReuse,
                         ::testing::Combine(::testing::ValuesIn(Cases), bothMethods()),
                         CaseAndMethodName());

} // namespace
