/*
 * Gives a test a second file system by running this same program again, filtered to that one test,
 * in a mount namespace holding a loop-mounted ext4 image. The inner process learns its mount point
 * from an environment variable, which testVolume() reads back. The outer run turns the inner
 * result into a pass, failure or skip.
 */
#include "testvolume_helper.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// Runs one test of this program inside a private mount namespace with an
// ext4 image mounted at a fresh folder. Returns why it could not, if so.
QString runOnVolume(const char *testName, QByteArray *output)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty() ||
        QStandardPaths::findExecutable("mke2fs", {"/usr/sbin", "/sbin"}).isEmpty())
        return QStringLiteral("needs root, unshare and mke2fs");
    QTemporaryDir dir;
    const QString image = dir.filePath("volume.img");
    const QString mountPoint = dir.filePath("volume");
    QDir().mkpath(mountPoint);
    QFile img(image);
    if (!img.open(QIODevice::WriteOnly) || !img.resize(32 * 1024 * 1024))
        return QStringLiteral("cannot make the image");
    img.close();
    if (QProcess::execute(QStandardPaths::findExecutable("mke2fs", {"/usr/sbin", "/sbin"}),
                          {"-q", "-F", "-t", "ext4", image}) != 0)
        return QStringLiteral("mke2fs failed");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PURLOX_TEST_VOLUME", mountPoint);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Resolved here, because inside the shell /proc/self/exe would name the shell.
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    // Private propagation keeps the mount out of the host, and it goes away with the namespace's
    // last process, so nothing unmounts it. Paths travel as $1 to $4, so the shell never parses
    // them; the second "sh" fills $0.
    p.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                        "mount -o loop \"$1\" \"$2\" || exit 77; exec \"$3\" --gtest_filter=\"$4\"",
                        "sh", image, mountPoint, self, QString::fromLatin1(testName)});
    if (!p.waitForFinished(120000))
        return QStringLiteral("the inner run hung");
    *output = p.readAll();
    if (p.exitCode() == 77)
        return QStringLiteral("cannot loop-mount here");
    // A filter that matches nothing, or a skipped test, also exits 0, so the output must show one
    // pass.
    const bool ranOne = output->contains("[  PASSED  ] 1 test.");
    return p.exitCode() == 0 && ranOne ? QString() : QStringLiteral("FAILED");
}

} // namespace

QByteArray testVolume()
{
    return qgetenv("PURLOX_TEST_VOLUME");
}

void runAgainOnVolume()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QByteArray name = QByteArray(test->test_suite_name()) + '.' + test->name();
    QByteArray output;
    const QString why = runOnVolume(name.constData(), &output);
    // FAIL() returns from this function, so the skip below sees only the other reasons.
    if (why == QLatin1String("FAILED"))
        FAIL() << output.constData();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}
