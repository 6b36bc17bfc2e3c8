// A reader thread that cannot go on (no memory) ends the walk with its
// exception at the caller, instead of ending the program.
#include "support/descriptors.h"
#include "support/walktree_helper.h"

#include "platform/walk/walker.h"

#include <gtest/gtest.h>
#include <QDir>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

// The sanitizers bring their own allocator; this binary's own operator new is
// only built without them (and the test is skipped there).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PURLOX_OWN_NEW 0
#else
#define PURLOX_OWN_NEW 1
#endif

namespace {

// Counts allocations on threads other than the test's own once armed; the
// one that brings it below zero fails.
std::atomic<int> g_allocationsLeft{-1};
std::thread::id g_testThread;

// Which folders the readers take, and so whether they allocate at all, is
// the scheduler's choice: the reporter reads what no reader has taken yet,
// and on a loaded machine it can read the whole small tree before a reader
// runs. This sink holds the reporter at its second folder (the root's
// sub-folders are then on the stack for the readers) until a reader has
// allocated, for at most five seconds.
class WaitingSink : public RecordingSink
{
public:
    explicit WaitingSink(int armed) : m_armed(armed) {}
    void folderEntered(const QString &folder) override
    {
        RecordingSink::folderEntered(folder);
        if (folders.size() != 2)
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (g_allocationsLeft.load() == m_armed && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    int m_armed;
};

} // namespace

#if PURLOX_OWN_NEW
void *operator new(std::size_t size)
{
    if (g_allocationsLeft.load(std::memory_order_relaxed) >= 0 &&
        std::this_thread::get_id() != g_testThread &&
        g_allocationsLeft.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

TEST(WalkReaderFails, TheFailureReachesTheCallerAndNothingStaysOpen)
{
    if (!PURLOX_OWN_NEW)
        GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
    TempDrive drive;
    for (int d = 0; d < 40; ++d) {
        drive.folder("d" + QByteArray::number(d));
        for (int e = 0; e < 5; ++e) {
            const QByteArray dir = "d" + QByteArray::number(d) + "/e" + QByteArray::number(e);
            drive.folder(dir);
            drive.file(dir + "/a.tmp");
            drive.file(dir + "/b.bak");
        }
    }
    g_testThread = std::this_thread::get_id();
    // How much the readers allocate is still the scheduler's choice: a walk
    // either ends with the failure or, when no reader failed while it ran,
    // lists every file. Either way nothing stays open.
    int failedWalks = 0;
    // Every count of allocations up to a reader's first few folders: one of
    // them fails the hand-off itself, where a folder is taken off the stack.
    for (int after = 0; after <= 60; ++after) {
        for (const int jobs : {2, 8}) {
            SCOPED_TRACE(testing::Message() << "after " << after << ", " << jobs << " threads");
            WalkOptions o;
            o.jobs = jobs;
            const int before = openDescriptors();
            WaitingSink sink(after);
            g_allocationsLeft = after;
            bool failed = false;
            try {
                Walker(DefaultPatterns, o).walk(u"C:\\"_qs, sink);
            } catch (const std::bad_alloc &) {
                failed = true;
            }
            g_allocationsLeft = -1;
            if (failed)
                ++failedWalks;
            else
                EXPECT_EQ(sink.files.size(), 400u) << "a walk that did not fail is whole";
            EXPECT_EQ(openDescriptors(), before);
            // Nothing of the walk is left behind: the next one is whole.
            RecordingSink again;
            Walker(DefaultPatterns, o).walk(u"C:\\"_qs, again);
            EXPECT_EQ(again.files.size(), 400u);
        }
    }
    // The first allocation of every reader fails with "after 0".
    EXPECT_GE(failedWalks, 2);
}

} // namespace
