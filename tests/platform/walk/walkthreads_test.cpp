#include "support/descriptors.h"
#include "support/walktree_helper.h"

#include "platform/walk/walker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QHash>

#include <chrono>
#include <stdexcept>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

namespace {

// Descriptors this process has open now.

// A tree of 30 folders, two levels deep, with a file to list in each.
void makeTree(TempDrive &drive)
{
    for (int i = 0; i < 6; ++i) {
        const QByteArray f = "f" + QByteArray::number(i);
        drive.folder(f);
        drive.file(f + "/x.tmp");
        for (int j = 0; j < 4; ++j) {
            drive.folder(f + "/g" + QByteArray::number(j));
            drive.file(f + "/g" + QByteArray::number(j) + "/y.bak");
        }
    }
}

struct SinkFault : std::runtime_error
{
    SinkFault() : std::runtime_error("the sink failed") {}
};

// Throws from one of its calls once it has seen a few of them.
class ThrowingSink : public RecordingSink
{
public:
    enum Where
    {
        InFileFound,
        InFolderEntered,
        InPump
    };
    explicit ThrowingSink(Where where) : m_where(where) {}

    void fileFound(const FoundEntry &entry) override
    {
        RecordingSink::fileFound(entry);
        if (m_where == InFileFound && files.size() == 5)
            throw SinkFault();
    }
    void folderEntered(const QString &folder) override
    {
        RecordingSink::folderEntered(folder);
        if (m_where == InFolderEntered && folders.size() == 7)
            throw SinkFault();
    }
    void pump() override
    {
        RecordingSink::pump();
        if (m_where == InPump)
            throw SinkFault();
    }

private:
    Where m_where;
};

// What the sink throws comes out of the walk, whatever the number of threads
// (the window shows it in its error box), and the walk leaves no descriptor
// open behind it.
TEST(WalkSinkThrows, TheExceptionReachesTheCallerAndNothingStaysOpen)
{
    TempDrive drive;
    makeTree(drive);
    const struct
    {
        ThrowingSink::Where where;
        const char *name;
    } cases[] = {{ThrowingSink::InFileFound, "fileFound"},
                 {ThrowingSink::InFolderEntered, "folderEntered"},
                 {ThrowingSink::InPump, "pump"}};
    for (const auto &c : cases) {
        for (int jobs : {1, 2, 8}) {
            WalkOptions o;
            o.jobs = jobs;
            ThrowingSink sink(c.where);
            const int before = openDescriptors();
            EXPECT_THROW(Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink), SinkFault)
                << c.name << ", " << jobs << " threads";
            EXPECT_EQ(openDescriptors(), before) << c.name << ", " << jobs << " threads";
            // The walk goes on normally afterwards.
            RecordingSink again;
            Walker(DefaultPatterns, o).walk(u"C:\\"_qs, again);
            EXPECT_EQ(again.files.size(), 30u) << c.name << ", " << jobs << " threads";
        }
    }
}

// Counts the folders of a tree that have been opened, as the kernel tells it:
// an independent witness of how far the walk's readers have got.
class OpenWatch
{
public:
    OpenWatch() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watch(const QByteArray &folder)
    {
        return m_fd >= 0 && ::inotify_add_watch(m_fd, folder.constData(), IN_OPEN) >= 0;
    }

    // Folders opened so far (each counted once).
    int opened()
    {
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t pos = 0; pos < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + pos);
                pos += ssize_t(sizeof(inotify_event) + e->len);
                if (e->len == 0) // the watched folder itself, not an entry of it
                    m_seen.insert(e->wd, true);
            }
        }
        return int(m_seen.size());
    }

private:
    int m_fd;
    QHash<int, bool> m_seen;
};

// A sink that holds the walk at each folder until the readers are as far
// ahead as they will go (at the limit, done, or no folder opened for a
// while: held back readers resume only once the reporter has caught up some
// way), and notes the furthest they got.
class SlowSink : public RecordingSink
{
public:
    SlowSink(OpenWatch &watch, int total, int limit)
        : m_watch(watch), m_total(total), m_limit(limit)
    {
    }

    void folderEntered(const QString &folder) override
    {
        using Clock = std::chrono::steady_clock;
        // Folders read, or being read, that are not reported yet.
        const int enteredBefore = int(folders.size());
        int opened = m_watch.opened();
        Clock::time_point changed = Clock::now();
        while (opened - enteredBefore < m_limit && opened < m_total &&
               Clock::now() - changed < std::chrono::milliseconds(5)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const int now = m_watch.opened();
            if (now != opened)
                changed = Clock::now();
            opened = now;
        }
        // A little more time: readers that do not stop at the limit show it.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        opened = m_watch.opened();
        maxAhead = std::max(maxAhead, opened - enteredBefore);
        RecordingSink::folderEntered(folder);
    }

    int maxAhead = 0;

private:
    OpenWatch &m_watch;
    int m_total;
    int m_limit;
};

// Readers a slow sink keeps waiting stop once they are the read-ahead limit
// of folders ahead of it, and go on as it catches up; the walk lists what the
// one-thread walk lists.
TEST(WalkReadAhead, ReadersStopAtTheLimitAndTheResultIsTheSame)
{
    TempDrive drive;
    QList<QByteArray> folders{drive.root()};
    for (int i = 0; i < 8; ++i) {
        const QByteArray f = "f" + QByteArray::number(i);
        drive.folder(f);
        folders << drive.host(f);
        for (int j = 0; j < 8; ++j) {
            const QByteArray g = f + "/g" + QByteArray::number(j);
            drive.folder(g);
            drive.file(g + "/" + QByteArray::number(i * 8 + j) + ".tmp");
            folders << drive.host(g);
        }
    }
    const RecordingSink one = [] {
        RecordingSink s;
        Walker(DefaultPatterns, WalkOptions{}).walk(u"C:\\"_qs, s);
        return s;
    }();
    ASSERT_EQ(one.files.size(), 64u);

    for (int limit : {1, 3}) {
        OpenWatch watch;
        for (const QByteArray &f : folders)
            ASSERT_TRUE(watch.watch(f)) << f.constData();
        WalkOptions o;
        o.jobs = 4;
        o.readAhead = limit;
        SlowSink sink(watch, int(folders.size()), limit);
        Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink);
        EXPECT_LE(sink.maxAhead, limit) << "limit " << limit;
        EXPECT_EQ(sink.maxAhead, limit) << "limit " << limit << ": the readers never got there";
        EXPECT_EQ(sink.paths(), one.paths()) << "limit " << limit;
        EXPECT_EQ(sink.folders, one.folders) << "limit " << limit;
    }
}

} // namespace

namespace {

// Readers past the match limit wait in the middle of a folder unless the
// reporter waits for that folder: whatever the limit, a tree of big flat
// folders is walked to the end, in the one-thread order.
TEST(WalkMatchLimit, ReadersHeldInsideBigFoldersGiveTheSameResult)
{
    TempDrive drive;
    for (int i = 0; i < 6; ++i) {
        const QByteArray f = "big" + QByteArray::number(i);
        drive.folder(f);
        for (int j = 0; j < 1500; ++j)
            drive.file(f + "/m" + QByteArray::number(j) + (j % 3 ? ".tmp" : ".txt"), 0);
        drive.folder(f + "/small");
        drive.file(f + "/small/a.bak", 0);
    }
    WalkOptions base;
    base.ignoreZeroLength = false;
    const RecordingSink one = [&] {
        RecordingSink s;
        Walker(DefaultPatterns, base).walk(u"C:\\"_qs, s);
        return s;
    }();
    ASSERT_EQ(one.files.size(), 6u * 1001);
    for (int limit : {1, 300, 1000000}) {
        WalkOptions o = base;
        o.jobs = 4;
        o.matchesAhead = limit;
        RecordingSink sink;
        Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink);
        EXPECT_EQ(sink.paths(), one.paths()) << "limit " << limit;
        EXPECT_EQ(sink.folders, one.folders) << "limit " << limit;
    }
}

} // namespace
