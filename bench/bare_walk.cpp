// The floor for the walk: the system calls a walk cannot do without and
// nothing else. Each folder is opened from its parent's descriptor (never by
// a path from the root), read with getdents64, and each sub-folder gets one
// statx (its kind, identity and mount, as the walk needs to decide whether to
// enter it); a match gets one statx only with --stat-matches (when a filter
// needs its size, time or mode). Names are matched with the program's own
// matcher. No sorting, no paths, no order, no stop checks.
//
//   bare_walk <folder> [--jobs N] [--patterns '*.a,*.b'] [--stat-matches]
//
// Prints "<files> files in <folders> folders" on stdout and the time on
// stderr. With several jobs the readers share one stack of folders.
#include "core/patternset.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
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

constexpr int OpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned StatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_SYNC_AS_STAT;

// An open folder, closed when the last of its sub-folders has been opened.
struct OpenFolder
{
    explicit OpenFolder(int f) : fd(f) {}
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};
using FolderRef = std::shared_ptr<OpenFolder>;

struct Work
{
    FolderRef parent; // null for the root
    std::string name; // the root's path for the root
};

struct Options
{
    const PatternSet *set = nullptr;
    bool statMatches = false;
    unsigned long long rootDev = 0;
};

struct Counts
{
    long files = 0;
    long folders = 0;
};

// Reads one folder; its sub-folders are handed to more(parent, name).
template <typename More> void readFolder(const Options &o, const Work &w, Counts &counts, More more)
{
    const int fd = w.parent ? ::openat(w.parent->fd, w.name.c_str(), OpenFlags)
                            : ::open(w.name.c_str(), OpenFlags);
    ++counts.folders;
    if (fd < 0)
        return;
    const FolderRef self = std::make_shared<OpenFolder>(fd);
    static thread_local std::vector<char> buf(64 * 1024);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
        if (n <= 0)
            break;
        for (long pos = 0; pos < n;) {
            const auto *d = reinterpret_cast<const Dirent64 *>(buf.data() + pos);
            pos += d->d_reclen;
            const char *name = d->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            const bool folder = d->d_type == DT_DIR || d->d_type == DT_UNKNOWN;
            const bool match = d->d_type != DT_DIR && o.set->matchesUtf8(name, std::strlen(name));
            if (!folder && !match)
                continue;
            if (!folder && !(match && o.statMatches)) {
                ++counts.files;
                continue;
            }
            struct statx sx;
            const unsigned mask = STATX_TYPE | STATX_INO | STATX_MNT_ID |
                                  (match ? STATX_MODE | STATX_SIZE | STATX_MTIME : 0u);
            if (::statx(fd, name, int(StatFlags), mask, &sx) != 0)
                continue;
            if (S_ISDIR(sx.stx_mode)) {
                if (makedev(sx.stx_dev_major, sx.stx_dev_minor) == o.rootDev)
                    more(self, name);
            } else if (match) {
                ++counts.files;
            }
        }
    }
}

void walkSerial(const Options &o, const std::string &root, Counts &counts)
{
    std::vector<Work> stack{{nullptr, root}};
    while (!stack.empty()) {
        const Work w = std::move(stack.back());
        stack.pop_back();
        readFolder(o, w, counts, [&](const FolderRef &parent, const char *name) {
            stack.push_back({parent, name});
        });
    }
}

void walkParallel(const Options &o, const std::string &root, int jobs, Counts &total)
{
    std::mutex m;
    std::condition_variable cv;
    std::vector<Work> stack{{nullptr, root}};
    int busy = 0;
    std::vector<Counts> counts(static_cast<std::size_t>(jobs));
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Work> found;
            for (;;) {
                Work w;
                {
                    std::unique_lock lock(m);
                    cv.wait(lock, [&] { return !stack.empty() || busy == 0; });
                    if (stack.empty())
                        return;
                    w = std::move(stack.back());
                    stack.pop_back();
                    ++busy;
                }
                found.clear();
                readFolder(o, w, counts[std::size_t(t)],
                           [&](const FolderRef &parent, const char *name) {
                               found.push_back({parent, name});
                           });
                w = Work();
                std::lock_guard lock(m);
                for (Work &f : found)
                    stack.push_back(std::move(f));
                --busy;
                if (!found.empty() || busy == 0)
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
        std::fprintf(stderr, "usage: bare_walk <folder> [--jobs N] [--patterns P] "
                             "[--stat-matches]\n");
        return 2;
    }
    int jobs = 1;
    QString patterns = QString::fromLatin1(DefaultPatterns);
    Options o;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--patterns") && i + 1 < argc)
            patterns = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--stat-matches"))
            o.statMatches = true;
    }
    // A chain thousands of folders deep keeps that many open.
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    const PatternSet set(patterns.split(u','));
    o.set = &set;
    struct stat st;
    if (::stat(argv[1], &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    o.rootDev = st.st_dev;
    Counts counts;
    const auto start = std::chrono::steady_clock::now();
    if (jobs > 1)
        walkParallel(o, argv[1], jobs, counts);
    else
        walkSerial(o, argv[1], counts);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld files in %ld folders\n", counts.files, counts.folders);
    std::fprintf(stderr, "bare_walk: %.4f s (jobs %d)\n", s, jobs);
    return 0;
}
