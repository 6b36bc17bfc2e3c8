// The floor for the walk engine: a bare getdents64 + fstatat-of-matches loop
// over a tree with the same pattern matcher, nothing else (no sorting, no
// Windows paths, no ignore list). bare_walk <folder> [--jobs N] [--null]
#include "core/patternset.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Layout of one record as getdents64 writes it into the buffer. The name runs on past the single
// declared byte up to its NUL, so records differ in length and sizeof must not be used to step
// from one to the next.
struct Dirent64
{
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

const char DefaultPatterns[] = "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,"
                               "*.rws,*.sbr,backup*.wbk,*.$$$,*.ncb";

struct Counts
{
    long files = 0;
    long folders = 0;
};

// Reads one folder; sub-folders are handed to more().
template <typename More>
void readFolder(const PatternSet &set, const std::string &path, dev_t dev, bool print,
                Counts &counts, More more)
{
    // With O_NOFOLLOW and O_DIRECTORY the open fails if the last path component is a symbolic
    // link, which keeps the walk from leaving the tree or going round in a loop.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Counted before the check below, so a folder that cannot be opened is still in the total.
    ++counts.folders;
    if (fd < 0)
        return;
    char buf[64 * 1024];
    for (;;) {
        // Each call returns a run of whole records. 0 means the end and a negative value an error;
        // both end this folder and keep what was counted so far.
        const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const Dirent64 *>(buf + pos);
            // Advanced before any of the skips below, so every continue moves on to the next
            // record; d still points at the current one.
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (d->d_type == DT_DIR) {
                more(path + '/' + name, fd, name);
                continue;
            }
            // The name is tested first so that only matches pay for the stat call.
            if (!set.matchesUtf8(name, std::strlen(name)))
                continue;
            struct stat st;
            // Looking the name up relative to fd saves resolving the whole path again. A file that
            // vanished since the read is skipped, and a symbolic link is judged as itself, not by
            // its target.
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
                continue;
            ++counts.files;
            if (print) {
                std::fputs((path + '/' + name).c_str(), stdout);
                std::fputc(0, stdout);
            }
        }
    }
    ::close(fd);
    (void)dev;
}

void walkSerial(const PatternSet &set, const std::string &root, bool print, Counts &counts)
{
    std::vector<std::string> stack{root};
    while (!stack.empty()) {
        // Moved out into a string of its own: readFolder keeps using it while the callback pushes
        // sub-folders, which may reallocate the stack.
        const std::string path = std::move(stack.back());
        stack.pop_back();
        readFolder(set, path, 0, print, counts,
                   [&](std::string sub, int, const char *) { stack.push_back(std::move(sub)); });
    }
}

void walkParallel(const PatternSet &set, const std::string &root, int jobs, Counts &total)
{
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string> queue{root};
    // Number of threads reading a folder, guarded by m like the queue. Only a reader can add
    // folders, so an empty queue with busy at 0 means the walk is finished.
    int busy = 0;
    std::vector<std::thread> threads;
    // One slot per thread, so counting needs no lock; the slots are summed after the joins.
    std::vector<Counts> counts(static_cast<std::size_t>(jobs));
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&, t] {
            for (;;) {
                std::string path;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return !queue.empty() || busy == 0; });
                    if (queue.empty())
                        return;
                    path = std::move(queue.back());
                    queue.pop_back();
                    // Raised under the same lock as the pop; otherwise another thread could see an
                    // empty queue and busy at 0, and quit while this folder may still yield more.
                    ++busy;
                }
                std::vector<std::string> found;
                readFolder(
                    set, path, 0, false, counts[std::size_t(t)],
                    [&](std::string sub, int, const char *) { found.push_back(std::move(sub)); });
                std::lock_guard lock(m);
                for (std::string &f : found)
                    queue.push_back(std::move(f));
                // Lowered only after the sub-folders are queued. If a root without sub-folders is
                // read with 4 jobs, busy drops from 1 to 0 here and the notify wakes the waiting
                // threads so that they return.
                --busy;
                cv.notify_all();
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const Counts &c : counts) {
        total.files += c.files;
        total.folders += c.folders;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_walk <folder> [--jobs N] [--null]\n");
        return 2;
    }
    int jobs = 1;
    bool print = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--null"))
            print = true;
    }
    const PatternSet set(QString::fromLatin1(DefaultPatterns).split(u','));
    Counts counts;
    const auto start = std::chrono::steady_clock::now();
    // A count of 1 or less, including the 0 that atoi gives for text without a number, takes the
    // serial walk.
    if (jobs > 1)
        walkParallel(set, argv[1], jobs, counts);
    else
        walkSerial(set, argv[1], print, counts);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "bare_walk: %ld files in %ld folders, %.4f s (jobs %d)\n", counts.files,
                 counts.folders, s, jobs);
    return 0;
}
