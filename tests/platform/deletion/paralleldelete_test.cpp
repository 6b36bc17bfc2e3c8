// A large plain delete on several threads gives the outcomes one thread gives.
#include "platform/deletion/filedelete.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks that a file batch deleted on several threads ends as it does on one, and that a cancelled
// batch leaves skipped files on disk. Two identical trees are built in separate temporary folders,
// their identities recorded first and some files altered afterwards, then one tree is deleted with
// a single job and the other with the maximum. Outcomes are compared index by index, then totals
// and leftover entries. The cancel test deletes unaltered files and stops the run from its
// progress callback.
void writeFile(const QByteArray &path, const QByteArray &data = "x")
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. On failure the zeroed
// identity lets the caller carry on, with the test already marked failed.
FileIdentity identityOf(const QByteArray &path)
{
    auto id = FileIdentity::ofPath(path);
    EXPECT_TRUE(id.has_value()) << path.constData();
    return id.value_or(FileIdentity{path, 0, 0});
}

// Folders of files listed in walk order, then changed behind the list's back
// in every way a batch must tell apart: read-only files, files gone, files
// rewritten, a folder where a file was, and entries listed twice.
QList<FileIdentity> makeBatch(const QByteArray &root, int folders, int perFolder)
{
    QList<FileIdentity> targets;
    for (int d = 0; d < folders; ++d) {
        const QByteArray dir = root + "/d" + QByteArray::number(d);
        EXPECT_EQ(::mkdir(dir.constData(), 0755), 0);
        for (int f = 0; f < perFolder; ++f) {
            const QByteArray file = dir + "/f" + QByteArray::number(f) + ".tmp";
            writeFile(file);
            targets << identityOf(file);
        }
    }
    // With 1000 files, remainders 3, 5, 7 and 11 each select 59. That leaves 764 untouched, and
    // 118 names holding a new file or a folder.
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QByteArray &path = targets[i].hostPath;
        switch (i % 17) {
        case 3:
            ::chmod(path.constData(), 0444);
            break;
        case 5:
            ::unlink(path.constData());
            break;
        case 7: // another file under the same name
            ::unlink(path.constData());
            writeFile(path, "new");
            break;
        case 11:
            ::unlink(path.constData());
            ::mkdir(path.constData(), 0755);
            break;
        default:
            break;
        }
    }
    // The size is read again on each pass, so the list grows while it is walked: 1000 entries gain
    // 36, not 35. The last pass, at index 1015, copies an earlier copy, so the file at 435 is
    // listed three times.
    for (qsizetype i = 0; i < targets.size(); i += 29)
        targets << targets[i];
    return targets;
}

// Cutting off the root makes the paths comparable between two temporary folders. A set is used
// because the directory iteration order is not fixed.
QSet<QString> entriesBelow(const QString &root)
{
    QSet<QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size());
    return out;
}

TEST(ParallelDelete, givesTheOutcomesOfOneFileAfterAnother)
{
    QTemporaryDir one, many;
    const QByteArray oneRoot = QFile::encodeName(one.path());
    const QByteArray manyRoot = QFile::encodeName(many.path());
    const QList<FileIdentity> oneBatch = makeBatch(oneRoot, 40, 25);
    const QList<FileIdentity> manyBatch = makeBatch(manyRoot, 40, 25);
    ASSERT_GE(manyBatch.size(), FileDeleter::kParallelFrom);

    FileDeleter sequential(FileDeleter::DeleteForGood);
    sequential.setJobs(1);
    const DeleteBatchResult a = sequential.run(oneBatch);
    FileDeleter parallel(FileDeleter::DeleteForGood);
    parallel.setJobs(FileDeleter::kMaxJobs);
    const DeleteBatchResult b = parallel.run(manyBatch);

    ASSERT_EQ(a.outcomes.size(), b.outcomes.size());
    for (qsizetype i = 0; i < a.outcomes.size(); ++i) {
        SCOPED_TRACE(manyBatch[i].hostPath.mid(manyRoot.size()).toStdString());
        EXPECT_EQ(b.outcomes[i].status, a.outcomes[i].status);
        EXPECT_EQ(b.outcomes[i].changed, a.outcomes[i].changed);
        // The two roots differ, so the reasons can only match if they leave out the full path.
        EXPECT_EQ(b.outcomes[i].reason, a.outcomes[i].reason);
    }
    EXPECT_EQ(b.deleted, a.deleted);
    EXPECT_EQ(b.gone, a.gone);
    EXPECT_EQ(b.failed, a.failed);
    EXPECT_EQ(b.skipped, 0);
    EXPECT_FALSE(b.cancelled);
    // Both bounds sit below what makeBatch sets up (764 untouched, 118 replaced), so two runs that
    // agree by doing nothing still fail.
    EXPECT_GT(b.deleted, 700);
    EXPECT_GT(b.failed, 100);
    EXPECT_EQ(entriesBelow(many.path()), entriesBelow(one.path()));
}

struct Cancelled
{
    DeleteBatchResult result;
    // Kept beside the result so that outcome i can be checked against the path of target i.
    QList<FileIdentity> targets;
};

// cancelAt: the progress report that sets the cancel flag (0: the first).
Cancelled cancelledBatch(const QByteArray &root, int cancelAt)
{
    Cancelled c;
    for (int d = 0; d < 100; ++d) {
        const QByteArray dir = root + "/d" + QByteArray::number(d);
        ::mkdir(dir.constData(), 0755);
        for (int f = 0; f < 30; ++f) {
            writeFile(dir + "/f" + QByteArray::number(f));
            c.targets << identityOf(dir + "/f" + QByteArray::number(f));
        }
    }
    std::atomic_bool cancel{false};
    // A plain int, so the progress calls must not overlap.
    int reports = 0;
    FileDeleter deleter(FileDeleter::DeleteForGood);
    deleter.setJobs(4);
    deleter.setCancelFlag(&cancel);
    deleter.setProgress([&](qsizetype, qsizetype, const FileIdentity &) {
        // The count is compared before it is raised: with cancelAt 1, the first report compares 0
        // and passes, the second sets the flag.
        if (reports++ == cancelAt)
            cancel = true;
    });
    c.result = deleter.run(c.targets);
    return c;
}

TEST(ParallelDelete, aCancelSkipsWhatIsNotTakenAndKeepsItsFiles)
{
    for (const int cancelAt : {0, 1}) {
        SCOPED_TRACE(cancelAt);
        QTemporaryDir dir;
        const Cancelled c = cancelledBatch(QFile::encodeName(dir.path()), cancelAt);
        const DeleteBatchResult &r = c.result;
        EXPECT_EQ(r.deleted + r.skipped, c.targets.size());
        // An equivalence, since with cancelAt 1 the run may finish before the flag is noticed.
        EXPECT_EQ(r.cancelled, r.skipped > 0);
        for (qsizetype i = 0; i < c.targets.size(); ++i) {
            struct stat st;
            const bool there = ::lstat(c.targets[i].hostPath.constData(), &st) == 0;
            EXPECT_EQ(there, r.outcomes[i].status == DeleteOutcome::Skipped) << i;
        }
        if (cancelAt == 0) {
            // Announced before any thread starts: nothing is taken.
            EXPECT_TRUE(r.cancelled);
            EXPECT_EQ(r.deleted, 0);
        }
    }
}

} // namespace
