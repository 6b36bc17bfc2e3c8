// A plain delete killed between moving a file to its private name and
// removing it leaves the file under that name; the next walk that meets it
// puts it back under its own name and goes on with it there. Killed before
// that move (where the private name is first held by an empty placeholder of
// no permissions), the placeholder is removed, never put back. Shapes that
// only look alike are left alone.
#include "support/walktree_helper.h"

#include "platform/walk/walker.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

namespace {

class FailureSink : public RecordingSink
{
public:
    void folderUnreadable(const QString &, const QByteArray &hostPath, int error) override
    {
        failures.push_back({hostPath, error});
    }
    std::vector<std::pair<QByteArray, int>> failures;
};

bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

struct LeftoverCase
{
    const char *what;
    const char *leftover; // the entry in sub/
    const char *ownName;  // what it becomes; null: it stays as it is
    bool ownNameTaken;    // a file of its own name is there already
    bool listed;          // the walk lists sub/<own name>
    qint64 size = 1;      // the leftover's bytes
    unsigned mode = 0644; // and its permissions (0 and empty: a placeholder)
    bool removed = false; // the leftover is gone and nothing took its own name
};

const LeftoverCase Cases[] = {
    {"put back and listed", ".purlox-del-0123456789abcdef.x.tmp", "x.tmp", false, true},
    {"put back, not a match", ".purlox-del-00000000000000ff.keep.txt", "keep.txt", false, false},
    {"own name taken: left and reported", ".purlox-del-0123456789abcdef.y.tmp", nullptr, true,
     true},
    {"not hex digits", ".purlox-del-0123456789abcdeg.z.tmp", nullptr, false, false},
    {"no own name", ".purlox-del-0123456789abcdef.", nullptr, false, false},
    {"another prefix", ".purlox-delete-0123456789abcdef", nullptr, false, false},
    {"placeholder, own name taken: removed, the file kept and listed",
     ".purlox-del-0123456789abcdef.y.tmp", nullptr, true, true, 0, 0, true},
    {"placeholder, own name free: removed, no file made", ".purlox-del-0123456789abcdef.y.tmp",
     nullptr, false, false, 0, 0, true},
    {"no permissions but bytes: put back", ".purlox-del-0123456789abcdef.x.tmp", "x.tmp", false,
     true, 1, 0},
    {"empty but permissions: put back", ".purlox-del-0123456789abcdef.x.tmp", "x.tmp", false, true,
     0, 0600},
};

} // namespace

TEST(WalkLeftovers, aKilledDeletesPrivateNameGoesBackUnderItsOwn)
{
    for (int jobs : {1, 4}) {
        for (const LeftoverCase &c : Cases) {
            SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
            TempDrive drive;
            drive.folder("sub");
            drive.file("sub/" + QByteArray(c.leftover), c.size, c.mode);
            if (c.ownNameTaken)
                drive.file("sub/y.tmp");
            WalkOptions options;
            options.jobs = jobs;
            FailureSink sink;
            Walker(DefaultPatterns, options).walk(QStringLiteral("C:\\"), sink);

            const QByteArray leftover = drive.host("sub/" + QByteArray(c.leftover));
            if (c.removed) {
                EXPECT_FALSE(exists(leftover));
                EXPECT_EQ(exists(drive.host("sub/y.tmp")), c.ownNameTaken);
            } else if (c.ownName) {
                EXPECT_FALSE(exists(leftover));
                EXPECT_TRUE(exists(drive.host("sub/" + QByteArray(c.ownName))));
            } else {
                EXPECT_TRUE(exists(leftover));
            }
            const QString own =
                QStringLiteral("C:\\sub\\") + QString::fromUtf8(c.ownName ? c.ownName : "y.tmp");
            EXPECT_EQ(sink.paths().contains(own, Qt::CaseInsensitive), c.listed)
                << sink.paths().join(u' ').toStdString();
            if (c.ownNameTaken && !c.removed) {
                ASSERT_EQ(sink.failures.size(), 1u);
                EXPECT_EQ(sink.failures[0].first, leftover);
                EXPECT_EQ(sink.failures[0].second, EEXIST);
            } else {
                EXPECT_TRUE(sink.failures.empty());
            }
        }
    }
}
