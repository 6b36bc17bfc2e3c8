/*
 * Re-runs the current test of this program in a child process, under unshare and a shell that
 * mounts a fresh volume first. The mount point travels to the child in PURLOX_TEST_VOLUME, which
 * testVolume() reads back, so a test can tell the inner run from the outer one. The result comes
 * back as a string: empty for a pass, "FAILED" for a failure, any other text as the reason to
 * skip.
 */
#include "volume_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

// Searches these folders instead of PATH, which often lacks the sbin ones for a normal login.
QString findTool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name),
                                          {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// What the inner shell runs before the test: "$1" is the folder to mount on.
QString mountScript(TestVolumeKind kind, const QString &scratch, QString *why)
{
    if (kind == TestVolumeKind::Bindfs) {
        if (findTool("bindfs").isEmpty()) {
            *why = QStringLiteral("needs bindfs");
            return {};
        }
        const QString source = scratch + QStringLiteral("/source");
        QDir().mkpath(source);
        return QStringLiteral("bindfs '%1' \"$1\" || exit 77").arg(source);
    }
    const QString mke2fs = findTool("mke2fs");
    const QString image = scratch + QStringLiteral("/volume.img");
    QFile img(image);
    if (mke2fs.isEmpty() || !img.open(QIODevice::WriteOnly) || !img.resize(32 * 1024 * 1024)) {
        *why = QStringLiteral("needs mke2fs and room for an image");
        return {};
    }
    img.close();
    // The image is a regular file, not a block device, so -F is needed for mke2fs to go on without
    // asking.
    if (QProcess::execute(mke2fs, {"-q", "-F", "-t", "ext4", image}) != 0) {
        *why = QStringLiteral("mke2fs failed");
        return {};
    }
    return QStringLiteral("mount -o loop '%1' \"$1\" || exit 77").arg(image);
}

// Runs one test of this program inside a private mount namespace with a
// volume mounted at a fresh folder. Returns why it could not, if so.
QString runOnVolume(TestVolumeKind kind, const char *testName, QByteArray *output)
{
    if (::getuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty())
        return QStringLiteral("needs root and unshare");
    QTemporaryDir dir;
    QString why;
    const QString mount = mountScript(kind, dir.path(), &why);
    if (mount.isEmpty())
        return why;
    const QString mountPoint = dir.filePath("volume");
    QDir().mkpath(mountPoint);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PURLOX_TEST_VOLUME", mountPoint);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Resolved here, because inside the shell /proc/self would be the shell or its child. After
    // -c, "sh" fills $0, so the mount point is $1, this program $2 and the test name $3.
    const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
    // The test runs as a child, so the FUSE daemon is unmounted after it.
    p.start("unshare", {"-m", "--propagation", "private", "sh", "-c",
                        mount + "; \"$2\" --gtest_filter=\"$3\"; rc=$?; umount \"$1\"; exit $rc",
                        "sh", mountPoint, self, QString::fromLatin1(testName)});
    if (!p.waitForFinished(120000))
        return QStringLiteral("the inner run hung");
    *output = p.readAll();
    if (p.exitCode() == 77)
        return QStringLiteral("cannot mount the volume here");
    // Exit code 0 is not enough: a filter that matches nothing, or an inner test that skips
    // itself, also exits with 0 but reports 0 tests passed.
    const bool ranOne = output->contains("[  PASSED  ] 1 test.");
    return p.exitCode() == 0 && ranOne ? QString() : QStringLiteral("FAILED");
}

} // namespace

QByteArray testVolume()
{
    return qgetenv("PURLOX_TEST_VOLUME");
}

// Call it only while testVolume() is empty, or each inner run would start another. FAIL and
// GTEST_SKIP return from this function only, so the calling test must return by itself afterwards.
void runAgainOnVolume(TestVolumeKind kind)
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QByteArray name = QByteArray(test->test_suite_name()) + '.' + test->name();
    QByteArray output;
    const QString why = runOnVolume(kind, name.constData(), &output);
    if (why == QLatin1String("FAILED"))
        FAIL() << output.constData();
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
}

void writeNewFile(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
}
