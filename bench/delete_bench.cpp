// Deletion throughput: 10,000 small files in one folder tree, removed by the
// batch engine for good and then moved to a trash in a temporary home.
// Prints files per second for each method.
#include "platform/filedelete.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<FileIdentity> makeFiles(const QByteArray &root, int count)
{
    QList<FileIdentity> files;
    files.reserve(count);
    for (int d = 0; d < count / 100; ++d) {
        const QByteArray dir = root + "/d" + QByteArray::number(d);
        ::mkdir(dir.constData(), 0755);
        for (int f = 0; f < 100; ++f) {
            const QByteArray path = dir + "/file" + QByteArray::number(f) + ".tmp";
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            if (fd >= 0) {
                (void)!::write(fd, "x", 1);
                ::close(fd);
            }
            if (auto id = FileIdentity::ofPath(path))
                files << *id;
        }
    }
    return files;
}

bool measure(const char *label, FileDeleter::Method method, const QByteArray &root, int count)
{
    const QList<FileIdentity> files = makeFiles(root, count);
    FileDeleter deleter(method);
    QElapsedTimer timer;
    timer.start();
    const DeleteBatchResult result = deleter.run(files);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%-6s %6lld files  %7.3f s  %9.0f files/s  (%lld failed)\n", label,
                static_cast<long long>(files.size()), seconds, files.size() / seconds,
                static_cast<long long>(result.failed));
    return result.deleted == files.size();
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir home;
    const QByteArray homePath = home.path().toLocal8Bit();
    // GLib reads these once, before the first trash call.
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
    const QByteArray plainRoot = homePath + "/plain";
    const QByteArray trashRoot = homePath + "/trash";
    ::mkdir(plainRoot.constData(), 0755);
    ::mkdir(trashRoot.constData(), 0755);
    // "trash" or "plain" alone measures one method: ext4 slows down creating
    // inodes right after many deletions, which would colour the second figure.
    const QByteArray only = argc > 2 ? argv[2] : "";
    bool ok = true;
    if (only != "plain")
        ok = measure("trash", FileDeleter::MoveToTrash, trashRoot, count) && ok;
    if (only != "trash")
        ok = measure("plain", FileDeleter::DeleteForGood, plainRoot, count) && ok;
    return ok ? 0 : 1;
}
