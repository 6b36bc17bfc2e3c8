/*
 * Serves registry reads from a tree in memory and turns changes into rewrites of the whole text
 * file on disk. The constructor fills the tree; after that a change passes through store(), which
 * starts again from the file's present contents, replays the keys waiting in m_pendingKeys,
 * applies the change and hands the result to writeFile(). m_tree is replaced only once that write
 * has succeeded, which is also when changes made by other programs show up here. A key created
 * with Persist::WithNextWrite skips store() and waits in memory.
 */
#include "platform/settings/hivefile.h"

#include "core/errors.h"
#include "core/sysresult.h"
#include "platform/posix/fdio.h"
#include "platform/posix/uniquedir.h"
#include "platform/posix/uniquefd.h"
#include "platform/settings/filelock.h"
#include "platform/settings/hivefiletext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Names go on one line of the file between quotes or brackets.
bool isWritableName(const QString &name)
{
    // A line feed (0x0a) in a name would end its line early and leave text the next read cannot
    // parse. Space (0x20) is the lowest character let through. An empty name passes: it is the
    // key's default value, written as "@".
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// 0, or the errno of the call that failed.
int syncFolder(const QString &dir)
{
    // A rename changes the folder, not the file, so the folder needs an fsync of its own before
    // the new name is sure to survive a power cut.
    const UniqueFd fd(
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

} // namespace

HiveFile::HiveFile(const QString &path) : m_path(path)
{
    // Write through a link to the file it names, so the link stays a link.
    const QFileInfo info(path);
    // The lock and temporary names are built from m_path, so a program that comes through the link
    // and one that uses the real path share the same lock. A link to a missing file keeps its own
    // path, because canonicalFilePath() is empty for it.
    if (info.isSymLink() && info.exists())
        m_path = info.canonicalFilePath();
    Result<HiveTree> read = readFile();
    if (!read)
        throw PurloxError(read.error().message);
    m_tree = std::move(*read);
}

HiveFile::~HiveFile() = default;

QString HiveFile::defaultPath()
{
    const QString explicitPath = qEnvironmentVariable("PURLOX_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME counts as unset; otherwise the hive's place would depend on the
    // working directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/purlox98/HKCU.reg");
}

Result<HiveTree> HiveFile::readFile() const
{
    UniqueFd fd(::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT)
        return HiveTree(); // no file yet: an empty hive
    // An open that failed for another reason than a missing file becomes a failed read, so both
    // end in the same message with the system's error code.
    const Result<QByteArray> read =
        fd.valid() ? readAll(fd.get()) : Result<QByteArray>(SysError(errno, QString()));
    fd.reset();
    if (!read)
        return SysError::of(read.error().code,
                            QStringLiteral("The settings file %1 cannot be read").arg(m_path))
            .on(QStringLiteral("read"), QFile::encodeName(m_path));
    const QByteArray &bytes = *read;
    HiveTree tree;
    HiveParseError parseError;
    // A parse failure may leave keys from the earlier lines in the tree, so the tree is dropped
    // and only the error goes back. Its code is 0 because no system call failed.
    if (!parseHiveText(bytes, &tree, &parseError))
        return SysError{0, QStringLiteral("The settings file %1 cannot be read: line %2: %3")
                               .arg(m_path)
                               .arg(parseError.line)
                               .arg(parseError.reason)};
    return tree;
}

namespace {

// The temporary files of writes that never finished (a writer killed between
// its mkostemp and its rename): "<hive>.XXXXXX", six letters or digits. Only
// a writer that holds the lock makes one, so while it is held every such
// file is a leftover.
void removeStaleTemporaries(const QString &hive)
{
    const QFileInfo info(hive);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = QFile::encodeName(info.fileName()) + '.';
    const UniqueDir d(::opendir(dir.constData()));
    if (!d)
        return;
    // Names are gathered first and removed afterwards, so the folder does not change while readdir
    // walks through it.
    std::vector<QByteArray> stale;
    while (const dirent *e = ::readdir(d.get())) {
        const QByteArray name(e->d_name);
        // For a hive HKCU.reg the prefix "HKCU.reg." has 9 characters, so only names of 15 can
        // match; the lock file HKCU.reg.lock has 13 and is passed over.
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArray tail = name.mid(prefix.size());
        if (std::all_of(tail.cbegin(), tail.cend(), [](char c) { return std::isalnum(uchar(c)); }))
            stale.push_back(name);
    }
    for (const QByteArray &name : stale) {
        struct stat st;
        // Only a regular file of this user is removed; a symbolic link is judged as itself and so
        // stays. Failures are ignored, since a leftover does not stop the write.
        if (::fstatat(::dirfd(d.get()), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlinkat(::dirfd(d.get()), name.constData(), 0);
    }
}

} // namespace

// The caller must hold the lock, because the clean-up below would otherwise delete the temporary
// file of a writer still at work.
SysResult HiveFile::writeFile(const HiveTree &tree) const
{
    const QString dir = QFileInfo(m_path).absolutePath();
    removeStaleTemporaries(m_path);
    // mkostemp fills in the six X's in place, so from here on tmpl is the real name that unlink
    // and rename use. The file lies beside the hive because rename cannot cross file systems.
    QByteArray tmpl = QFile::encodeName(m_path + QStringLiteral(".XXXXXX"));
    UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        return SysError::of(err,
                            QStringLiteral("Cannot create a temporary file beside %1").arg(m_path));
    }
    // mkostemp makes the file with mode 0600. A hive that does not exist yet keeps that; an
    // existing one passes its own mode on.
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) == 0)
        ::fchmod(fd.get(), st.st_mode & 07777); // keep the hive's permissions
    const SysResult written = writeAll(fd.get(), hiveText(tree));
    // The data must be on disk before the rename, or a crash could leave the hive's name on an
    // incomplete file.
    bool ok = written && ::fsync(fd.get()) == 0;
    // errno is taken at once, before close can change it. A failed write brings its own code, so
    // errno counts only when the fsync failed.
    int failure = ok ? 0 : (written ? errno : written.error().code);
    // Closed here, not by the owner: a failing close is a failed write.
    if (::close(fd.release()) != 0 && ok) {
        ok = false;
        failure = errno;
    }
    if (!ok) {
        ::unlink(tmpl.constData());
        return SysError::of(failure,
                            QStringLiteral("Cannot write %1").arg(QFile::decodeName(tmpl)));
    }
    if (::rename(tmpl.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int err = errno;
        ::unlink(tmpl.constData());
        return SysError::of(err, QStringLiteral("Cannot replace %1").arg(m_path));
    }
    if (const int err = syncFolder(dir))
        return SysError::of(err, QStringLiteral("Cannot sync %1").arg(dir));
    return {};
}

// One change, made durable: lock, read what the file holds now, apply the
// change to it, write it back.
template <typename Change> SysResult HiveFile::store(Change change)
{
    const QString dir = QFileInfo(m_path).absolutePath();
    std::error_code made;
    // The lock file lies in this folder, so the folder has to exist before the lock is taken. A
    // folder that is already there is no error.
    std::filesystem::create_directories(QFile::encodeName(dir).toStdString(), made);
    if (made)
        return SysError{made.value(), QStringLiteral("Cannot create the folder %1: %2")
                                          .arg(dir, QString::fromLocal8Bit(made.message()))};
    // The lock is on a separate file because writeFile() puts a new inode in the hive's place, and
    // a flock on the old inode would not hold off programs that open the new one. It is held until
    // this method returns.
    const Result<FileLock> lock = FileLock::take(m_path + QStringLiteral(".lock"));
    if (!lock)
        return lock.error();
    Result<HiveTree> read = readFile();
    if (!read)
        return read.error();
    HiveTree &fresh = *read;
    // Pending keys go in before the change, so a change that relies on one of them finds it.
    for (const QString &key : std::as_const(m_pendingKeys))
        fresh.makeFull(HiveTree::userPath(key));
    change(fresh);
    if (SysResult written = writeFile(fresh); !written)
        return written;
    // Reached only after a successful write; an earlier return leaves m_tree and the pending keys
    // as they were, and the next store replays those keys.
    m_tree = fresh;
    m_pendingKeys.clear();
    return {};
}

namespace {

SysError controlCharacterIn(const char *what, const QByteArray &path)
{
    return SysError::said(
               QStringLiteral("A %1 name holds a control character").arg(QLatin1String(what)))
        .on(QStringLiteral("set"), path);
}

SysError noSuchKey(const QString &key, const QByteArray &path)
{
    return SysError::said(QStringLiteral("The key %1 does not exist").arg(key))
        .on(QStringLiteral("set"), path);
}

} // namespace

bool HiveFile::keyExists(const QString &key) const
{
    return m_tree.keyExists(key);
}

SysResult HiveFile::createKey(const QString &key, Persist persist)
{
    for (const QString &part : HiveTree::splitPath(key)) {
        if (!isWritableName(part))
            return controlCharacterIn("key", key.toUtf8());
    }
    // The key is visible to reads at once but reaches the file only with a later successful store;
    // if none follows, it is gone with this object.
    if (persist == Persist::WithNextWrite) {
        m_tree.makeFull(HiveTree::userPath(key));
        m_pendingKeys.append(key);
        return {};
    }
    return store([&](HiveTree &tree) { tree.makeFull(HiveTree::userPath(key)); });
}

std::optional<RegValue> HiveFile::value(const QString &key, const QString &name) const
{
    return m_tree.value(key, name);
}

SysResult HiveFile::setValue(const QString &key, const RegValue &value)
{
    return setValues(key, {value});
}

SysResult HiveFile::setValues(const QString &key, const QList<RegValue> &values)
{
    if (values.isEmpty())
        return {};
    const QByteArray first = valuePath(key, values.first().name);
    // The check uses the copy in memory, so a key that is still pending counts as existing.
    if (!m_tree.keyExists(key))
        return noSuchKey(key, first);
    // All names are checked before anything is stored: with a bad name in third place, the first
    // two values are not written either.
    for (const RegValue &v : values) {
        if (!isWritableName(v.name))
            return controlCharacterIn("value", valuePath(key, v.name));
    }
    SysResult stored = store([&](HiveTree &tree) {
        // The key is made again here because the tree comes fresh from the file, where another
        // program may have removed it since the check above.
        HiveTree::Key *k = tree.makeFull(HiveTree::userPath(key));
        for (const RegValue &v : values)
            k->setValue(v);
    });
    if (!stored)
        return SysError(stored.error()).on(QStringLiteral("set"), first);
    return {};
}

QStringList HiveFile::subKeys(const QString &key) const
{
    return m_tree.subKeys(key);
}

QStringList HiveFile::valueNames(const QString &key) const
{
    return m_tree.valueNames(key);
}
