#include "support/walktree_helper.h"

#include "platform/walk/walker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

namespace {

// Runs bench/gentree.py and tells whether it succeeded. A plain fork and exec
// rather than QProcess: after QProcess has started a child, ThreadSanitizer
// reports races in code that runs later on other threads (the same walks
// report none when the child comes from fork), so the walk could not be
// checked for races here.
bool runGenerator(const QStringList &args)
{
    std::vector<QByteArray> bytes{"python3", PURLOX_SOURCE_DIR "/bench/gentree.py"};
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, STDOUT_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

QList<QByteArray> readList(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return all.isEmpty() ? QList<QByteArray>() : all.split('\0');
}

// The generator's own matcher and attribute rules predict what a walk of its
// tree reports; the two are written independently.
TEST(WalkGeneratedTree, FindsExactlyTheGeneratorsList)
{
    TempDrive drive;
    const QString tree = QFile::decodeName(drive.root());
    if (!runGenerator({"--out", tree, "--files", "12000", "--folders", "1500", "--seed", "42"}))
        FAIL() << "the tree generator did not run (python3, bench/gentree.py)";

    // A walk that takes each file's kind from its folder entry (no stat) must
    // find the same files, in the same order, with the same hidden and system
    // bits as one that stats them.
    const struct
    {
        quint32 mask;
        bool zero;
        bool namesOnly;
    } options[] = {{0, false, false}, {1 | 2 | 4, true, false}, {2, false, false},
                   {0, false, true},  {2 | 4, false, true},     {2, false, true}};
    QHash<quint32, std::vector<FoundEntry>> statted; // by mask, the one-thread walk
    for (const auto &o : options) {
        const QString list = QFile::decodeName(drive.base()) + u"/expected"_qs;
        QStringList args{"--out", tree,          "--no-build",           "--expected",
                         list,    "--attr-mask", QString::number(o.mask)};
        if (o.zero)
            args << u"--zero"_qs;
        ASSERT_TRUE(runGenerator(args));
        const QList<QByteArray> expected = readList(list);
        ASSERT_GT(expected.size(), 50);

        WalkOptions w;
        w.attrMask = o.mask;
        w.ignoreZeroLength = o.zero;
        w.namesOnly = o.namesOnly;
        QStringList folders;
        for (int jobs : {1, 8}) {
            w.jobs = jobs;
            RecordingSink sink;
            Walker(DefaultPatterns, w).walk(u"C:\\"_qs, sink);
            QList<QByteArray> found;
            for (const FoundEntry &e : sink.files)
                found << e.hostPath.mid(drive.root().size() + 1);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected) << "mask " << o.mask << " zero " << o.zero << " names only "
                                       << o.namesOnly << " jobs " << jobs;
            if (!o.zero && !o.namesOnly && jobs == 1)
                statted[o.mask] = sink.files;
            if (o.namesOnly && statted.contains(o.mask)) {
                const std::vector<FoundEntry> &full = statted[o.mask];
                ASSERT_EQ(sink.files.size(), full.size());
                for (std::size_t i = 0; i < full.size(); ++i) {
                    const FoundEntry &a = sink.files[i];
                    const FoundEntry &b = full[i];
                    EXPECT_EQ(a.hostPath, b.hostPath) << i;
                    EXPECT_EQ(a.path, b.path) << i;
                    EXPECT_EQ(a.ino, b.ino) << a.hostPath.constData();
                    EXPECT_EQ(a.attributes, b.attributes & ~quint32(FileAttr::ReadOnly))
                        << a.hostPath.constData();
                }
            }
            if (jobs == 1)
                folders = sink.folders;
            else
                EXPECT_EQ(sink.folders, folders);
        }
        EXPECT_GT(folders.size(), 1500);
    }
}

} // namespace
