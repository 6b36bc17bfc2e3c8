// What happens when a listed file is swapped for something else between the
// scan and the deletion. Whatever is swapped in (a link to a precious file, a
// folder, another file of the same name, a link in place of a parent folder)
// must survive, must not land in the trash, and must be reported; only the
// entry that was listed may ever go. The deterministic cases take the
// identity, swap, then delete through the engine; the stress cases keep a
// second thread exchanging names while the engine works.
#include "platform/deletion/filedelete.h"
#include "platform/deletion/safeunlink.h"
#include "platform/deletion/trash.h"
#include "platform/posix/uniquefd.h"

#include "trashhome_helper.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Set before any trash exists: see trashTestHome().
const bool homeSet = !trashTestHome().isEmpty();

enum class Swap
{
    None,
    LinkToPrecious,
    Folder,
    OtherFile,
    ParentLink,
    ParentFolder
};

const char *swapName(Swap s)
{
    switch (s) {
    case Swap::None:
        return "None";
    case Swap::LinkToPrecious:
        return "LinkToPrecious";
    case Swap::Folder:
        return "Folder";
    case Swap::OtherFile:
        return "OtherFile";
    case Swap::ParentLink:
        return "ParentLink";
    case Swap::ParentFolder:
        return "ParentFolder";
    }
    return "?";
}

class RaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(homeSet);
        m_root = newTrashTestFolder("race");
        ASSERT_FALSE(m_root.isEmpty());
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(m_root + "/tree/sub")));
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(m_root + "/precious/sub")));
        write("precious/secret.txt", "secret");
        write("precious/sub/x.tmp", "precious twin");
    }

    QByteArray path(const QByteArray &rel) const { return m_root + '/' + rel; }

    void write(const QByteArray &rel, const QByteArray &data) const
    {
        QFile f(QFile::decodeName(path(rel)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << rel.constData();
        f.write(data);
    }
    QByteArray read(const QByteArray &rel) const
    {
        QFile f(QFile::decodeName(path(rel)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    bool exists(const QByteArray &rel) const
    {
        struct stat st;
        return ::lstat(path(rel).constData(), &st) == 0;
    }
    FileIdentity identity(const QByteArray &rel) const
    {
        auto id = FileIdentity::ofPath(path(rel));
        EXPECT_TRUE(id.has_value()) << rel.constData();
        return id.value_or(FileIdentity{path(rel)});
    }
    void rename(const QByteArray &from, const QByteArray &to) const
    {
        ASSERT_EQ(::rename(path(from).constData(), path(to).constData()), 0)
            << from.constData() << " -> " << to.constData();
    }
    static bool inTrash(const FileIdentity &id)
    {
        const QDir files(QFile::decodeName(Trash::homeTrashDir() + "/files"));
        for (const QString &name : files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot)) {
            struct stat st;
            if (::lstat(QFile::encodeName(files.filePath(name)).constData(), &st) == 0 &&
                id.sameFile(st.st_dev, st.st_ino))
                return true;
        }
        return false;
    }
    static qsizetype trashCount()
    {
        const QDir info(QFile::decodeName(Trash::homeTrashDir() + "/info"));
        return info.entryList({"*.trashinfo"}, QDir::Files | QDir::Hidden).size();
    }

    // Puts something else where the listed tree/sub/x.tmp was. The listed
    // file itself is kept aside (tree/aside.tmp), so it is never lost.
    void swap(Swap kind)
    {
        switch (kind) {
        case Swap::None:
            return;
        case Swap::LinkToPrecious:
            rename("tree/sub/x.tmp", "tree/aside.tmp");
            ASSERT_EQ(::symlink(path("precious/secret.txt").constData(),
                                path("tree/sub/x.tmp").constData()),
                      0);
            return;
        case Swap::Folder:
            rename("tree/sub/x.tmp", "tree/aside.tmp");
            ASSERT_EQ(::mkdir(path("tree/sub/x.tmp").constData(), 0755), 0);
            write("tree/sub/x.tmp/inner.txt", "inner");
            return;
        case Swap::OtherFile:
            rename("tree/sub/x.tmp", "tree/aside.tmp");
            write("tree/sub/x.tmp", "listed"); // same name, same bytes, another file
            return;
        case Swap::ParentLink:
            rename("tree/sub", "tree/sub.aside");
            ASSERT_EQ(::symlink(path("precious/sub").constData(), path("tree/sub").constData()), 0);
            return;
        case Swap::ParentFolder:
            rename("tree/sub", "tree/sub.aside");
            ASSERT_EQ(::mkdir(path("tree/sub").constData(), 0755), 0);
            write("tree/sub/x.tmp", "listed");
            return;
        }
    }

    // What must still be there, with its bytes, after a swap of this kind.
    void expectSwappedInSurvived(Swap kind) const
    {
        EXPECT_EQ(read("precious/secret.txt"), "secret");
        EXPECT_EQ(read("precious/sub/x.tmp"), "precious twin");
        switch (kind) {
        case Swap::None:
            EXPECT_FALSE(exists("tree/sub/x.tmp"));
            return;
        case Swap::LinkToPrecious:
            EXPECT_EQ(read("tree/sub/x.tmp"), "secret");
            break;
        case Swap::Folder:
            EXPECT_EQ(read("tree/sub/x.tmp/inner.txt"), "inner");
            break;
        case Swap::OtherFile:
            EXPECT_EQ(read("tree/sub/x.tmp"), "listed");
            break;
        case Swap::ParentLink:
            EXPECT_EQ(read("tree/sub.aside/x.tmp"), "listed");
            return;
        case Swap::ParentFolder:
            EXPECT_EQ(read("tree/sub/x.tmp"), "listed");
            EXPECT_EQ(read("tree/sub.aside/x.tmp"), "listed");
            return;
        }
        EXPECT_EQ(read("tree/aside.tmp"), "listed");
    }

    QByteArray m_root;
};

struct SwapCase
{
    Swap swap;
    FileDeleter::Method method;
};

std::string caseName(const ::testing::TestParamInfo<SwapCase> &info)
{
    return std::string(swapName(info.param.swap)) +
           (info.param.method == FileDeleter::MoveToTrash ? "_Trash" : "_ForGood");
}

class SwapBeforeDelete : public RaceTest, public ::testing::WithParamInterface<SwapCase>
{
};

TEST_P(SwapBeforeDelete, onlyTheListedEntryEverGoes)
{
    const SwapCase c = GetParam();
    write("tree/sub/x.tmp", "listed");
    const FileIdentity listed = identity("tree/sub/x.tmp");
    swap(c.swap);
    const qsizetype trashBefore = trashCount();

    FileDeleter deleter(c.method);
    const DeleteBatchResult result = deleter.run({listed});

    ASSERT_EQ(result.outcomes.size(), 1);
    expectSwappedInSurvived(c.swap);
    if (c.swap == Swap::None) {
        EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Deleted);
        EXPECT_EQ(trashCount(), trashBefore + (c.method == FileDeleter::MoveToTrash ? 1 : 0));
        return;
    }
    // Something is at the listed name: the row must stay, with a reason.
    EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Failed) << swapName(c.swap);
    EXPECT_FALSE(result.outcomes[0].reason.isEmpty());
    EXPECT_EQ(result.failureLines({listed}).size(), 1);
    EXPECT_EQ(trashCount(), trashBefore);
}

INSTANTIATE_TEST_SUITE_P(Engine, SwapBeforeDelete,
                         ::testing::Values(SwapCase{Swap::None, FileDeleter::DeleteForGood},
                                           SwapCase{Swap::LinkToPrecious,
                                                    FileDeleter::DeleteForGood},
                                           SwapCase{Swap::Folder, FileDeleter::DeleteForGood},
                                           SwapCase{Swap::OtherFile, FileDeleter::DeleteForGood},
                                           SwapCase{Swap::ParentLink, FileDeleter::DeleteForGood},
                                           SwapCase{Swap::ParentFolder, FileDeleter::DeleteForGood},
                                           SwapCase{Swap::None, FileDeleter::MoveToTrash},
                                           SwapCase{Swap::LinkToPrecious, FileDeleter::MoveToTrash},
                                           SwapCase{Swap::Folder, FileDeleter::MoveToTrash},
                                           SwapCase{Swap::OtherFile, FileDeleter::MoveToTrash},
                                           SwapCase{Swap::ParentLink, FileDeleter::MoveToTrash},
                                           SwapCase{Swap::ParentFolder, FileDeleter::MoveToTrash}),
                         caseName);

// The same swaps, made by the trash's race seam in the instant after the
// check, when the .trashinfo is written and the move comes next. The move
// takes whatever sits at the name in the folder that was opened: a stranger
// is moved back out, and the listed file is either in the trash (counted as
// trashed) or where the swap put it, never lost.
class SwapAtTheMove : public RaceTest, public ::testing::WithParamInterface<Swap>
{
};

namespace {

class SwappingTrash : public Trash
{
public:
    explicit SwappingTrash(std::function<void()> swap) : m_swap(std::move(swap)) {}

protected:
    void reached(Moment moment, const SafeParent &) override
    {
        if (moment == Moment::InfoWritten && m_swap)
            std::exchange(m_swap, nullptr)();
    }

private:
    std::function<void()> m_swap;
};

} // namespace

TEST_P(SwapAtTheMove, strangerComesBackAndTheListedFileIsNeverLost)
{
    write("tree/sub/x.tmp", "listed");
    const FileIdentity listed = identity("tree/sub/x.tmp");
    std::optional<FileIdentity> stranger;
    SwappingTrash trash([&] {
        swap(GetParam());
        stranger = FileIdentity::ofPath(path("tree/sub/x.tmp")).toOptional();
    });
    const qsizetype trashBefore = trashCount();
    FileDeleter deleter(FileDeleter::MoveToTrash, &trash);
    const DeleteBatchResult result = deleter.run({listed});

    EXPECT_EQ(read("precious/secret.txt"), "secret");
    EXPECT_EQ(read("precious/sub/x.tmp"), "precious twin");
    ASSERT_TRUE(stranger.has_value());
    EXPECT_FALSE(inTrash(*stranger)) << "the stranger was not moved back";
    const auto now = FileIdentity::ofPath(path("tree/sub/x.tmp"));
    ASSERT_TRUE(now.has_value()) << "something must be at the name";
    EXPECT_TRUE(now->sameFile(stranger->device, stranger->inode));
    if (result.outcomes[0].status == DeleteOutcome::Deleted) {
        EXPECT_TRUE(inTrash(listed));
        EXPECT_EQ(trashCount(), trashBefore + 1);
    } else {
        EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Failed);
        EXPECT_FALSE(inTrash(listed));
        EXPECT_EQ(trashCount(), trashBefore) << "the stranger's .trashinfo went with it";
        const bool parentSwap = GetParam() == Swap::ParentLink || GetParam() == Swap::ParentFolder;
        EXPECT_EQ(read(parentSwap ? "tree/sub.aside/x.tmp" : "tree/aside.tmp"), "listed");
    }
}

INSTANTIATE_TEST_SUITE_P(Trash, SwapAtTheMove,
                         ::testing::Values(Swap::LinkToPrecious, Swap::Folder, Swap::OtherFile,
                                           Swap::ParentLink, Swap::ParentFolder),
                         [](const auto &info) { return std::string(swapName(info.param)); });

// One swapped file in a batch costs only its own row: the others go, and the
// report names the swapped one alone.
TEST_F(RaceTest, swappedFileInABatchIsSkippedAndNamed)
{
    write("tree/a.tmp", "a");
    write("tree/sub/x.tmp", "listed");
    write("tree/z.tmp", "z");
    const QList<FileIdentity> listed{identity("tree/a.tmp"), identity("tree/sub/x.tmp"),
                                     identity("tree/z.tmp")};
    swap(Swap::LinkToPrecious);

    FileDeleter deleter(FileDeleter::DeleteForGood);
    const DeleteBatchResult result = deleter.run(listed);
    EXPECT_EQ(result.deleted, 2);
    EXPECT_EQ(result.failed, 1);
    const QStringList lines = result.failureLines(listed);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("x.tmp")) << lines[0].toStdString();
    EXPECT_FALSE(exists("tree/a.tmp"));
    EXPECT_FALSE(exists("tree/z.tmp"));
    expectSwappedInSurvived(Swap::LinkToPrecious);
}

// A second thread keeps exchanging the listed name with a decoy (an atomic
// rename, so at every instant one of the two sits at the name) while the
// engine deletes. Whatever the timing, the decoy must survive; the listed
// file may go or stay.
class SwapStress : public RaceTest, public ::testing::WithParamInterface<FileDeleter::Method>
{
};

// PURLOX_RACE_ROUNDS raises the number of rounds (a long run before a
// release). However slow the machine, every round is run: the test must see
// the delete meet the decoy at the listed name, or it proved nothing.
TEST_P(SwapStress, decoyExchangedInALoopNeverGoes)
{
    const QByteArray dir = path("tree");
    const int wanted = qEnvironmentVariableIntValue("PURLOX_RACE_ROUNDS");
    const int rounds = std::max(wanted, 300);
    int listedGone = 0;
    int decoyTrashed = 0;
    int swappedDuringDelete = 0; // rounds in which the swapper exchanged while the batch ran
    int decoyMet = 0;            // rounds in which the delete found the decoy, not the listed file
    for (int round = 1; round <= rounds; ++round) {
        // A name of its own each round: the trash takes only so many entries
        // of one name, and a refusal for that would pass for a met decoy.
        const QByteArray name = 'x' + QByteArray::number(round) + ".tmp";
        write("tree/" + name, "listed");
        write("tree/decoy", "decoy");
        const FileIdentity listed = identity("tree/" + name);
        const auto decoy = FileIdentity::ofPath(dir + "/decoy");
        ASSERT_TRUE(decoy.has_value());

        std::atomic_bool stop{false};
        std::atomic_bool started{false};
        std::atomic_int swaps{0};
        std::thread swapper([&] {
            const UniqueFd fd(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            started = true;
            while (!stop.load(std::memory_order_relaxed)) {
                if (::renameat2(fd.get(), name.constData(), fd.get(), "decoy", RENAME_EXCHANGE) ==
                    0)
                    swaps.fetch_add(1, std::memory_order_relaxed);
            }
        });
        // The batch starts once the swapper is exchanging, not before it is
        // scheduled at all.
        while (!started.load())
            std::this_thread::yield();
        FileDeleter deleter(GetParam());
        const int swapsBefore = swaps.load();
        const DeleteBatchResult result = deleter.run({listed});
        const int swapsAfter = swaps.load();
        stop = true;
        swapper.join();
        if (swapsAfter > swapsBefore)
            ++swappedDuringDelete;
        if (result.outcomes.value(0).status != DeleteOutcome::Deleted)
            ++decoyMet;

        // The decoy is under one of the two names, or in nothing at all.
        bool decoyFound = false;
        bool listedFound = false;
        for (const QByteArray &at : {name, QByteArray("decoy")}) {
            struct stat st;
            if (::lstat((dir + '/' + at).constData(), &st) != 0)
                continue;
            decoyFound = decoyFound || decoy->sameFile(st.st_dev, st.st_ino);
            listedFound = listedFound || listed.sameFile(st.st_dev, st.st_ino);
        }
        if (!decoyFound && GetParam() == FileDeleter::MoveToTrash) {
            // When the exchange lands between the last check and the move,
            // the decoy reaches the trash, and when its name is taken again
            // before it is moved back it stays there. It must then be
            // there, whole, and named in the report, never counted as the
            // listed file.
            EXPECT_TRUE(inTrash(*decoy)) << "the decoy was lost in round " << round;
            EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Failed);
            ++decoyTrashed;
            decoyFound = true;
        }
        ASSERT_TRUE(decoyFound) << "the decoy was removed in round " << round;
        if (!listedFound) {
            ++listedGone;
            EXPECT_EQ(result.outcomes[0].status, DeleteOutcome::Deleted);
        } else {
            EXPECT_NE(result.outcomes[0].status, DeleteOutcome::Deleted) << "round " << round;
        }
        ::unlink((dir + '/' + name).constData());
        ::unlink((dir + "/decoy").constData());
    }
    std::printf("%d rounds, swapped during the delete in %d, decoy met in %d, listed file removed "
                "in %d, decoy left in the trash in %d\n",
                rounds, swappedDuringDelete, decoyMet, listedGone, decoyTrashed);
    EXPECT_GT(swappedDuringDelete, 0) << "the swapper never exchanged the names during a delete";
    // Each time the delete meets the decoy at the listed name it must refuse
    // it; with no such round the race was never fought.
    EXPECT_GT(decoyMet, 0) << "the delete never met the decoy at the listed name";
}

INSTANTIATE_TEST_SUITE_P(Engine, SwapStress,
                         ::testing::Values(FileDeleter::DeleteForGood, FileDeleter::MoveToTrash),
                         [](const auto &info) {
                             return info.param == FileDeleter::MoveToTrash ? "Trash" : "ForGood";
                         });

} // namespace
