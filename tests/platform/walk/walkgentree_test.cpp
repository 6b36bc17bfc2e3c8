#include "support/walktree_helper.h"

#include "platform/walk/walker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <algorithm>

using walktest::DefaultPatterns;
using walktest::RecordingSink;
using walktest::TempDrive;

namespace {

bool runGenerator(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("python3"),
            QStringList{QStringLiteral(PURLOX_SOURCE_DIR "/bench/gentree.py")} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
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
        GTEST_SKIP() << "python3 with the generator is not available";

    const struct
    {
        quint32 mask;
        bool zero;
    } options[] = {{0, false}, {1 | 2 | 4, true}, {2, false}};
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
        QStringList folders;
        for (int jobs : {1, 8}) {
            w.jobs = jobs;
            RecordingSink sink;
            Walker(DefaultPatterns, w).walk(u"C:\\"_qs, sink);
            QList<QByteArray> found;
            for (const FoundEntry &e : sink.files)
                found << e.hostPath.mid(drive.root().size() + 1);
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, expected)
                << "mask " << o.mask << " zero " << o.zero << " jobs " << jobs;
            if (jobs == 1)
                folders = sink.folders;
            else
                EXPECT_EQ(sink.folders, folders);
        }
        EXPECT_GT(folders.size(), 1500);
    }
}

} // namespace
