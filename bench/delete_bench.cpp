// Deletion throughput: small files in folders of 100, removed by the batch
// engine for good and moved to a trash in a temporary home. Prints files per
// second for each method.
//
//     delete_bench [count] [plain|trash|compare|undo]
//
// "compare" also times the reference tools on fresh copies of the same tree
// in the same run: `gio trash` against the trash, `find -type f -delete`
// against the plain delete, and prints the ratios. The trash records its run
// in a journal, as both programs do. "undo" trashes the files, puts the run
// back and times trash-restore on a sample of the same (it restores one file
// a call, each call reading the whole trash).
#include "platform/deletion/filedelete.h"
#include "platform/deletion/runjournal.h"
#include "platform/deletion/runundo.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QList<FileIdentity> makeFiles(const QByteArray &root, int count)
{
    ::mkdir(root.constData(), 0755);
    QList<FileIdentity> files;
    files.reserve(count);
    for (int d = 0; d * 100 < count; ++d) {
        const QByteArray dir = root + "/d" + QByteArray::number(d);
        ::mkdir(dir.constData(), 0755);
        for (int f = 0; f < 100 && d * 100 + f < count; ++f) {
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

double report(const char *label, qsizetype files, double seconds, qsizetype failed)
{
    const double rate = files / seconds;
    std::printf("%-13s %6lld files  %7.3f s  %9.0f files/s  (%lld failed)\n", label,
                static_cast<long long>(files), seconds, rate, static_cast<long long>(failed));
    return rate;
}

double measure(const char *label, FileDeleter::Method method, const QByteArray &root, int count,
               bool *ok)
{
    const QList<FileIdentity> files = makeFiles(root, count);
    FileDeleter deleter(method);
    RunJournal journal(RunHeader{0,
                                 QStringLiteral("delete_bench"),
                                 QStringLiteral("trash"),
                                 {QString::fromLocal8Bit(root)},
                                 {}});
    deleter.setJournal(&journal);
    QElapsedTimer timer;
    timer.start();
    const DeleteBatchResult result = deleter.run(files);
    journal.finish();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = *ok && result.deleted == files.size();
    return report(label, files.size(), seconds, result.failed);
}

// Runs a reference tool on a fresh tree; the tool gets every file (gio) or
// the root (find) on its command line.
double measureTool(const char *label, const QString &program, bool perFile, const QByteArray &root,
                   int count, bool *ok)
{
    const QList<FileIdentity> files = makeFiles(root, count);
    QStringList args;
    if (program == QLatin1String("gio")) {
        args << "trash";
    } else {
        args << QString::fromLocal8Bit(root) << "-type"
             << "f"
             << "-delete";
    }
    if (perFile) {
        for (const FileIdentity &f : files)
            args << f.displayPath();
    }
    QProcess p;
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    const bool ran = p.waitForFinished(-1) && p.exitCode() == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = *ok && ran;
    return report(label, files.size(), seconds, ran ? 0 : files.size());
}

// Puts the newest recorded run back, as purlox98-cli --undo does.
double measureUndo(int count, bool *ok)
{
    const QList<RunRecord> runs = RunJournal::readAll().runs;
    if (runs.isEmpty()) {
        *ok = false;
        return 0;
    }
    QElapsedTimer timer;
    timer.start();
    RunUndo undo;
    RunJournal journal(RunHeader{0, QStringLiteral("delete_bench"), QStringLiteral("undo"),
                                 runs.first().header.roots, runs.first().id});
    qsizetype back = 0;
    for (const RunFile &f : undo.filesOf(runs.first()).files) {
        if (undo.putBack(f).state == RunUndo::State::Back) {
            journal.add(f);
            ++back;
        }
    }
    journal.finish();
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = *ok && back == count;
    return report("undo", back, seconds, count - back);
}

// trash-restore on `sample` of the trashed files, one call each, from the
// file's folder with the first (only) candidate chosen.
double measureTrashRestore(const QByteArray &root, int sample, bool *ok)
{
    QElapsedTimer timer;
    timer.start();
    int back = 0;
    for (int i = 0; i < sample; ++i) {
        const QByteArray dir = root + "/d" + QByteArray::number(i);
        const QByteArray file = dir + "/file0.tmp";
        QProcess p;
        p.setWorkingDirectory(QString::fromLocal8Bit(dir));
        p.start("trash-restore", {QString::fromLocal8Bit(file)});
        p.write("0\n");
        p.closeWriteChannel();
        p.waitForFinished(-1);
        back += ::access(file.constData(), F_OK) == 0;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    *ok = *ok && back == sample;
    return report("trash-restore", back, seconds, sample - back);
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir home;
    const QByteArray homePath = home.path().toLocal8Bit();
    ::setenv("HOME", homePath.constData(), 1);
    ::setenv("XDG_DATA_HOME", (homePath + "/.local/share").constData(), 1);
    ::setenv("XDG_STATE_HOME", (homePath + "/.local/state").constData(), 1);
    // "trash" or "plain" alone measures one method: ext4 slows down creating
    // inodes right after many deletions, which would colour the second figure.
    const QByteArray only = argc > 2 ? argv[2] : "";
    bool ok = true;
    if (only == "compare") {
        const double gio = measureTool("gio trash", "gio", true, homePath + "/gio", count, &ok);
        const double trash =
            measure("trash", FileDeleter::MoveToTrash, homePath + "/trash", count, &ok);
        const double find =
            measureTool("find -delete", "find", false, homePath + "/find", count, &ok);
        const double plain =
            measure("plain", FileDeleter::DeleteForGood, homePath + "/plain", count, &ok);
        std::printf("trash / gio trash: %.2fx   plain / find -delete: %.2fx\n", trash / gio,
                    plain / find);
        return ok ? 0 : 1;
    }
    if (only == "undo") {
        // trash-restore first, on a sample of a full trash; then the rest
        // goes back through the run's journal.
        measure("trash", FileDeleter::MoveToTrash, homePath + "/undo", count, &ok);
        const int sample = qMin(50, count / 100);
        const double restore = measureTrashRestore(homePath + "/undo", sample, &ok);
        const double own = measureUndo(count, &ok);
        std::printf("undo / trash-restore: %.1fx\n", own / restore);
        return ok ? 0 : 1;
    }
    if (only != "plain")
        measure("trash", FileDeleter::MoveToTrash, homePath + "/trash", count, &ok);
    if (only != "trash")
        measure("plain", FileDeleter::DeleteForGood, homePath + "/plain", count, &ok);
    return ok ? 0 : 1;
}
