/*
 * Builds a throw-away folder tree that a test uses as drive C:, and turns what a sink has stored
 * into plain lists. The constructor points PURLOX_DRIVES at the tree and the destructor puts the
 * old value back, both invalidating the drive map afterwards. The variable belongs to the whole
 * process, so nested drives must be destroyed in reverse order.
 */
#include "support/walktree_helper.h"

#include "platform/paths/drivemap.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace walktest {

namespace {

void check(bool ok, const QByteArray &what)
{
    if (!ok)
        throw std::runtime_error(("test tree: cannot make " + what).toStdString());
}

} // namespace

TempDrive::TempDrive(const QString &extraDrives)
{
    m_base = QFile::encodeName(m_dir.path());
    m_root = m_base + "/c";
    check(::mkdir(m_root.constData(), 0755) == 0, m_root);
    m_hadDrives = qEnvironmentVariableIsSet("PURLOX_DRIVES");
    // Must be read before the overwrite below. An unset variable also reads as empty here, so
    // m_hadDrives is what tells the two apart on restoring.
    m_oldDrives = qgetenv("PURLOX_DRIVES");
    QString driveText = QStringLiteral("C=") + QFile::decodeName(m_root);
    // With the base /tmp/x, "D=$BASE/d" gives "C=/tmp/x/c;D=/tmp/x/d". The folder d itself is not
    // created here.
    if (!extraDrives.isEmpty())
        driveText +=
            u';' + QString(extraDrives).replace(QStringLiteral("$BASE"), QFile::decodeName(m_base));
    qputenv("PURLOX_DRIVES", driveText.toUtf8());
    DriveMap::invalidate();
}

TempDrive::~TempDrive()
{
    // Give back what a test may have locked away so the folder can go.
    const QByteArray cmd = "chmod -R u+rwx '" + m_base + "' 2>/dev/null";
    if (std::system(cmd.constData()) != 0) {
    }
    if (m_hadDrives)
        qputenv("PURLOX_DRIVES", m_oldDrives);
    else
        qunsetenv("PURLOX_DRIVES");
    DriveMap::invalidate();
}

QByteArray TempDrive::host(const QByteArray &relative) const
{
    return relative.isEmpty() ? m_root : m_root + '/' + relative;
}

void TempDrive::file(const QByteArray &relative, qint64 size, unsigned mode) const
{
    const QByteArray p = host(relative);
    const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    check(fd >= 0, p);
    if (size > 0)
        check(::ftruncate(fd, size) == 0, p);
    ::close(fd);
    // The umask trims the mode given to open but not the one given to chmod, so the file ends with
    // exactly this mode.
    check(::chmod(p.constData(), mode) == 0, p);
}

void TempDrive::folder(const QByteArray &relative, unsigned mode) const
{
    const QByteArray p = host(relative);
    check(::mkdir(p.constData(), 0755) == 0, p);
    if (mode != 0755)
        check(::chmod(p.constData(), mode) == 0, p);
}

// The target is stored as given: a relative one resolves from the link's own folder, and it need
// not exist.
void TempDrive::link(const QByteArray &target, const QByteArray &relative) const
{
    const QByteArray p = host(relative);
    check(::symlink(target.constData(), p.constData()) == 0, p);
}

void TempDrive::fifo(const QByteArray &relative) const
{
    const QByteArray p = host(relative);
    check(::mkfifo(p.constData(), 0644) == 0, p);
}

QStringList RecordingSink::paths() const
{
    QStringList out;
    for (const FoundEntry &e : files)
        out << e.path;
    return out;
}

QStringList RecordingSink::names() const
{
    QStringList out;
    for (const FoundEntry &e : files)
        out << e.name();
    return out;
}

// Root passes permission checks, so a folder with mode 0 still opens for it.
bool runningAsRoot()
{
    return ::geteuid() == 0;
}

} // namespace walktest
