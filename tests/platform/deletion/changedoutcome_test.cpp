// A listed file that is still there but is not the entry the scan saw is
// refused by both deletion methods as changed since the scan, a cause of its
// own; every other refusal is not. HOME and XDG_DATA_HOME point into one
// temporary folder for the whole program (GLib reads them once).
#include "platform/deletion/filedelete.h"
#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trash.h"

#include "bothmethods_helper.h"
#include "trashhome_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const bool homeSet = !trashTestHome().isEmpty();

enum class Since
{
    Nothing,       // the listed file, untouched
    Removed,       // nothing at the path
    Replaced,      // another file renamed over the name
    Rewritten,     // the same inode with another modification time
    FolderSwapped, // the folder moved aside and a link to it in its place
    MadeReadOnly,  // the same file, write bits taken away (after the scan: same inode and time)
};

struct Case
{
    const char *name;
    Since since;
    DeleteOutcome::Status plain;
    DeleteOutcome::Status trash;
    bool changed;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class ChangedOutcome : public ::testing::TestWithParam<std::tuple<Case, FileDeleter::Method>>
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(homeSet);
        m_root = newTrashTestFolder("changed");
        ASSERT_FALSE(m_root.isEmpty());
    }

    QByteArray path(const char *rel) const { return m_root + '/' + rel; }
    void write(const char *rel, const QByteArray &data) const
    {
        QFile f(QFile::decodeName(path(rel)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QByteArray read(const char *rel) const
    {
        QFile f(QFile::decodeName(path(rel)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void change(Since since) const
    {
        switch (since) {
        case Since::Nothing:
            break;
        case Since::Removed:
            ASSERT_EQ(::unlink(path("d/t").constData()), 0);
            break;
        case Since::Replaced:
            write("d/new", "another file");
            ASSERT_EQ(::rename(path("d/new").constData(), path("d/t").constData()), 0);
            break;
        case Since::Rewritten: {
            write("d/t", "rewritten");
            const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path("d/t").constData(), times, 0), 0);
            break;
        }
        case Since::FolderSwapped:
            ASSERT_EQ(::rename(path("d").constData(), path("aside").constData()), 0);
            ASSERT_EQ(::symlink("aside", path("d").constData()), 0);
            break;
        case Since::MadeReadOnly:
            ASSERT_EQ(::chmod(path("d/t").constData(), 0444), 0);
            break;
        }
    }

    QByteArray m_root;
};

TEST_P(ChangedOutcome, isItsOwnKindOfFailure)
{
    const auto &[c, method] = GetParam();
    ASSERT_EQ(::mkdir(path("d").constData(), 0755), 0);
    write("d/t", "listed");
    const auto listed = FileIdentity::ofPath(path("d/t"));
    ASSERT_TRUE(listed);
    change(c.since);
    const QByteArray before = read("d/t");

    FileDeleter deleter(method);
    const DeleteBatchResult result = deleter.run({*listed});
    ASSERT_EQ(result.outcomes.size(), 1);
    const DeleteOutcome &out = result.outcomes[0];
    const bool trash = method == FileDeleter::MoveToTrash;
    EXPECT_EQ(out.status, trash ? c.trash : c.plain) << out.reason.toStdString();
    EXPECT_EQ(out.isChanged(), c.changed) << out.reason.toStdString();
    EXPECT_EQ(out.fileIsGone(),
              !(trash ? c.trash == DeleteOutcome::Failed : c.plain == DeleteOutcome::Failed));
    if (out.status == DeleteOutcome::Failed) {
        // Refused before anything was touched, and counted as a failure.
        EXPECT_EQ(read("d/t"), before);
        EXPECT_EQ(result.failed, 1);
        EXPECT_EQ(result.failureLines({*listed}).size(), 1);
    }
}

const Case Cases[] = {
    {"untouched", Since::Nothing, DeleteOutcome::Deleted, DeleteOutcome::Deleted, false},
    {"removed", Since::Removed, DeleteOutcome::Gone, DeleteOutcome::Gone, false},
    {"replaced", Since::Replaced, DeleteOutcome::Failed, DeleteOutcome::Failed, true},
    {"rewritten", Since::Rewritten, DeleteOutcome::Failed, DeleteOutcome::Failed, true},
    {"folderSwapped", Since::FolderSwapped, DeleteOutcome::Failed, DeleteOutcome::Failed, true},
    // The plain delete refuses a read-only file for that reason, not as a
    // change; the trash takes it.
    {"madeReadOnly", Since::MadeReadOnly, DeleteOutcome::Failed, DeleteOutcome::Deleted, false},
};

INSTANTIATE_TEST_SUITE_P(Both, ChangedOutcome,
                         ::testing::Combine(::testing::ValuesIn(Cases), bothMethods()),
                         CaseAndMethodName());

} // namespace
