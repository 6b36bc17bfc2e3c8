// Scan of one folder tree with the program's walk engine and the default
// patterns (or others), no window:
//   walk_bench <folder> [--jobs N] [--null] [--repeat N] [--patterns '*.a,*.b']
// --null writes the host paths found, NUL-separated, to stdout.
#include "core/foundentry.h"
#include "core/walksink.h"
#include "platform/paths/drivemap.h"
#include "platform/walk/walker.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char DefaultPatterns[] = "*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,"
                               "*.rws,*.sbr,backup*.wbk,*.$$$,*.ncb";

class BenchSink : public WalkSink
{
public:
    explicit BenchSink(bool print) : m_print(print) {}
    bool stopRequested() const override { return false; }
    void folderEntered(const QString &) override { ++folders; }
    void fileFound(const FoundEntry &e) override
    {
        ++files;
        // The path is written by its byte length and closed with a NUL, so names with line breaks
        // in them stay whole for the reader.
        if (m_print) {
            std::fwrite(e.hostPath.constData(), 1, std::size_t(e.hostPath.size()), stdout);
            std::fputc(0, stdout);
        }
    }
    void pump() override {}

    long folders = 0;
    long files = 0;

private:
    bool m_print;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: walk_bench <folder> [--jobs N] [--null] [--repeat N]\n");
        return 2;
    }
    // The repeat count is held at 1 or more below, so 0 or text that is no number still gives one
    // round.
    int jobs = 1, repeat = 1;
    QString patterns = QString::fromLatin1(DefaultPatterns);
    bool print = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--jobs") && i + 1 < argc)
            jobs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--patterns") && i + 1 < argc)
            patterns = QString::fromUtf8(argv[++i]);
        else if (!std::strcmp(argv[i], "--null"))
            print = true;
    }
    QByteArray root = argv[1];
    // Drops trailing slashes but leaves a lone "/" as it is: "/data//" becomes "/data".
    while (root.size() > 1 && root.endsWith('/'))
        root.chop(1);
    // The folder is mapped as drive C, so the walk from "C:\" below covers just this tree.
    const DriveMap map({{QChar(u'C'), root, DriveType::Fixed, {}, {}, {}}});
    WalkOptions options;
    options.jobs = jobs;
    // Built once, outside the timed part, so splitting the patterns and setting up the walker do
    // not count towards any round.
    const Walker walker(patterns.split(u','), options);
    for (int r = 0; r < repeat; ++r) {
        // A new sink starts each round's counts at 0. Paths are printed in the first round only:
        // with --repeat 3, rounds 1 and 2 (counted from 0) write none, so their times are free of
        // output cost.
        BenchSink sink(print && r == 0);
        const auto start = std::chrono::steady_clock::now();
        walker.walk(QStringLiteral("C:\\"), sink, map);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The figures go to standard error, which keeps standard output purely for the paths.
        std::fprintf(stderr, "walk_bench: %ld files in %ld folders, %.4f s (jobs %d)\n", sink.files,
                     sink.folders, s, jobs);
    }
    return 0;
}
