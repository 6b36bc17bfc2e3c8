#include "cli/cliscan.h"

#include "core/attrmask.h"
#include "core/collate.h"
#include "core/foldermask.h"
#include "core/patternset.h"
#include "core/walksink.h"
#include "platform/deletion/trash.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/expandpatterns.h"
#include "platform/paths/hostpath.h"
#include "platform/paths/protectionlist.h"
#include "platform/paths/trashplaces.h"
#include "platform/posix/uniquefd.h"
#include "platform/walk/walker.h"

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <QDir>
#include <QSet>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// False for anything else, with errno ENOTDIR, or for a failed look.
bool isHostFolder(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    errno = ENOTDIR;
    return S_ISDIR(st.st_mode);
}

// The trash folders a path may lie in: the home trash (by its real path, as
// the walk reports paths) and any file system's own, $topdir/.Trash-$uid or
// $topdir/.Trash/$uid.
class TrashFolders
{
public:
    TrashFolders()
    {
        const QByteArray home = Trash::homeTrashDir();
        const qsizetype slash = home.lastIndexOf('/');
        char real[PATH_MAX];
        if (slash > 0 && ::realpath(home.left(slash).constData(), real))
            m_home = QByteArray(real) + home.mid(slash) + '/';
        const QByteArray uid = QByteArray::number(::getuid());
        m_ownVolume = "/.Trash-" + uid + '/';
        m_sharedVolume = "/.Trash/" + uid + '/';
    }

    bool holds(const QByteArray &hostPath) const
    {
        return (!m_home.isEmpty() && hostPath.startsWith(m_home)) ||
               hostPath.contains(m_ownVolume) || hostPath.contains(m_sharedVolume);
    }

private:
    QByteArray m_home;
    QByteArray m_ownVolume;
    QByteArray m_sharedVolume;
};

// Collects what the walk reports, dropping files outside the age and size
// limits, files --ignore names and files already listed (forced, or under an
// earlier root). seen is null when nothing can be met twice.
class CollectSink : public WalkSink
{
public:
    CollectSink(const CliOptions &options, const PatternList &patterns, const Protections &ignored,
                CliScanResult &result, const QSet<QByteArray> *forced, const std::atomic_bool *stop,
                const CliScan::FolderProgress &progress, qint64 nowSecs, const CliKeep &keep)
        : m_options(options), m_patterns(patterns.toStringList()), m_set(m_patterns),
          m_ignored(ignored), m_result(result), m_forced(forced), m_stop(stop),
          m_progress(progress), m_now(nowSecs), m_keep(keep)
    {
    }

    bool stopRequested() const override { return m_stop && m_stop->load(); }
    void folderEntered(const QString &folder) override
    {
        ++m_result.folders;
        if (m_progress)
            m_progress(folder);
    }
    void fileFound(const FoundEntry &entry) override
    {
        if (!m_options.withinLimits(entry, m_now) || m_ignored.covers(entry.hostPath))
            return;
        if (m_forced && m_forced->contains(entry.hostPath))
            return;
        if (m_keep.outsideTrash && m_trashes.holds(entry.hostPath))
            return;
        ++m_result.found;
        m_result.bytes += entry.size;
        const int match = m_keep.patterns ? m_set.firstMatch(entry.name()) : -1;
        m_keep.listener(entry, match >= 0 ? m_patterns.at(match) : m_noPattern);
    }
    void folderUnreadable(const QString &, const QByteArray &hostPath, int error) override
    {
        m_result.unreadable.append({hostPath, error});
    }
    void rootRefused(const QString &, const QString &why) override { m_result.notes << why; }
    void pump() override {}

private:
    const CliOptions &m_options;
    QStringList m_patterns;
    PatternSet m_set;
    const Protections &m_ignored;
    CliScanResult &m_result;
    const QSet<QByteArray> *m_forced; // the --delete files already listed
    const std::atomic_bool *m_stop;
    const CliScan::FolderProgress &m_progress;
    qint64 m_now;
    const CliKeep &m_keep;
    TrashFolders m_trashes;
    const QString m_noPattern;
};

// --ignore and --delete items name entries by any spelling: relative to the
// working folder, through a linked folder, in drive form or as host paths.
// Their folder part is taken at its real path, as the roots are, so each
// entry carries the path the walk reaches it by.
struct NamedItem
{
    QString item;
    QList<FoundEntry> entries;
};

QList<NamedItem> expandItems(const QStringList &texts, CaseTwins twins, const DriveMap &map,
                             QStringList *unclear)
{
    FoundPathList into; // each item's entries are taken from what it names
    ExpandRules rules;
    rules.twins = twins;
    rules.realFolders = true;
    QList<NamedItem> items;
    for (const QString &text : texts) {
        const PatternList patterns(text);
        for (int i = 0; i < patterns.count(); ++i) {
            const QString item = withoutTrailingSeparators(patterns.at(i));
            items.append({patterns.at(i), expandPattern(into, item, map, rules, unclear)});
        }
    }
    return items;
}

bool isBelow(const QString &path, const QString &folder)
{
    const QString prefix = folder.endsWith(u'\\') ? folder : folder + u'\\';
    return path.startsWith(prefix, Qt::CaseInsensitive);
}

// The files --delete names, each once, in the order of their paths (case
// ignored). Files are told apart by their host paths: two names that differ
// only in letter case are two files here, and a pattern that names both
// lists both.
QList<CliEntry> forcedFiles(const QList<NamedItem> &items)
{
    QList<CliEntry> files;
    QSet<QByteArray> known;
    for (const NamedItem &named : items) {
        for (const FoundEntry &e : named.entries) {
            if (e.isDirectory() || known.contains(e.hostPath))
                continue;
            known.insert(e.hostPath);
            files.append({e, named.item});
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const CliEntry &a, const CliEntry &b) {
        return compareText(a.entry.path, b.entry.path) < 0;
    });
    return files;
}

// Whether the run can meet the entry: in or below a root, a folder above
// one, or a --delete file.
bool reachable(const FoundEntry &entry, const QStringList &roots, const QList<CliEntry> &forced)
{
    for (const QString &root : roots) {
        if (entry.path.compare(root, Qt::CaseInsensitive) == 0 || isBelow(entry.path, root) ||
            (entry.isDirectory() && isBelow(root, entry.path)))
            return true;
    }
    return std::any_of(forced.cbegin(), forced.cend(),
                       [&](const CliEntry &f) { return f.entry.hostPath == entry.hostPath; });
}

// The walk starts from the real folder: deletion refuses paths that pass
// through a symbolic link, so none may be in a listed path. Empty when the
// folder does not exist or lies on no drive. A folder that could not be
// looked at (an I/O error, a parent that may not be searched) is kept as
// given: the walk tries it and reports why it cannot be read.
QString realRoot(const QString &root, const DriveMap &map)
{
    const auto resolved = resolveWindowsPath(root, map);
    if (!resolved)
        return {};
    const auto lookFailed = [](int error) { return error != 0 && !namesNothing(error); };
    if (!resolved->exists)
        return lookFailed(resolved->error) ? resolved->windowsPath : QString();
    char real[PATH_MAX];
    if (!::realpath(resolved->path.constData(), real))
        return lookFailed(errno) ? resolved->windowsPath : QString();
    if (!isHostFolder(real))
        return lookFailed(errno) ? resolved->windowsPath : QString();
    return windowsPathOfHost(QByteArray(real), map);
}

bool liesInTrash(const QString &root, const DriveMap &map)
{
    const auto resolved = resolveWindowsPath(root, map);
    const UniqueFd fd(
        resolved ? ::open(resolved->path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
    return fd.valid() && TrashPlaces::around(fd.get()).insideTrash();
}

} // namespace

CliScan::CliScan(const CliOptions &options, const CliSettings &settings, const DriveMap &map)
    : m_options(options), m_settings(settings), m_map(map)
{
}

Protections CliScan::protections() const
{
    QStringList items;
    for (const QString &text : m_options.ignore)
        items += PatternList(text).toStringList();
    return protectionsOf(items, m_map);
}

Result<QStringList> CliScan::roots() const
{
    QStringList roots;
    if (m_options.paths.isEmpty()) {
        const QString mask = normaliseFolderMask(m_settings.directoryMask);
        for (const Drive &d : m_map.drives()) {
            if (d.type != DriveType::Fixed)
                continue;
            const QString root = driveRoot(d.letter, mask);
            const QString real = realRoot(root, m_map);
            roots << (real.isEmpty() ? root : real);
        }
        // A fixed file system past Z: has no letter of its own; it is walked
        // by its path, a folder of the drive that holds its mount point.
        for (const Drive &d : m_map.unlettered()) {
            if (d.type != DriveType::Fixed)
                continue;
            QString root = windowsPathOfHost(d.mountPath, m_map);
            if (root.isEmpty())
                continue;
            if (mask != u"\\")
                root += mask;
            const QString real = realRoot(root, m_map);
            roots << (real.isEmpty() ? root : real);
        }
        return roots;
    }
    for (const QString &path : m_options.paths) {
        // A host path goes to the kernel as given: "current/.." is the
        // folder above where the link points, "LOWER" is no "lower".
        const QString root = realRoot(path, m_map);
        if (root.isEmpty())
            return SysError::said(
                       QStringLiteral("--path %1: no such folder on any drive").arg(path))
                .on(QStringLiteral("walk"), path.toUtf8());
        if (liesInTrash(root, m_map))
            return SysError::said(trashFolderRefusal(QStringLiteral("--path ") + path))
                .on(QStringLiteral("walk"), path.toUtf8());
        roots << root;
    }
    return roots;
}

QStringList CliScan::unletteredNotes() const
{
    QStringList notes;
    if (!m_options.paths.isEmpty())
        return notes;
    for (const Drive &d : m_map.unlettered()) {
        if (d.type == DriveType::Fixed)
            notes << QStringLiteral("%1 (%2) has no drive letter left: it is searched by its path")
                         .arg(QString::fromLocal8Bit(d.mountPath), d.fsType);
    }
    return notes;
}

CliScanResult CliScan::run(const QStringList &roots, const std::atomic_bool *stop,
                           const FolderProgress &progress, qint64 nowSecs,
                           const CliKeep &keep) const
{
    CliScanResult result;
    QStringList unclear;
    const QList<NamedItem> ignoreItems =
        expandItems(m_options.ignore, CaseTwins::All, m_map, nullptr);
    const auto ignored = std::make_shared<const Protections>(protections());
    const QList<CliEntry> forced =
        forcedFiles(expandItems(m_options.forced, CaseTwins::None, m_map, &unclear));
    for (const QString &item : std::as_const(unclear))
        result.notes << QStringLiteral("--delete %1 names nothing: its spelling fits several "
                                       "entries that differ only in letter case, none exactly")
                            .arg(item);
    for (const NamedItem &named : ignoreItems) {
        const bool met =
            std::any_of(named.entries.cbegin(), named.entries.cend(),
                        [&](const FoundEntry &e) { return reachable(e, roots, forced); });
        if (!met)
            result.notes
                << QStringLiteral("--ignore %1 names nothing the search reaches").arg(named.item);
    }

    // Files named by --delete come first, whatever the ignore options say,
    // within the age and size limits and unless --ignore names them.
    QSet<QByteArray> seen;
    for (const CliEntry &f : forced) {
        if (ignored->covers(f.entry.hostPath) || !m_options.withinLimits(f.entry, nowSecs))
            continue;
        seen.insert(f.entry.hostPath);
        ++result.found;
        result.bytes += f.entry.size;
        keep.listener(f.entry, keep.patterns ? f.pattern : QString());
    }

    WalkOptions walk;
    walk.attrMask =
        buildAttrMask(m_options.ignoreReadOnly, m_options.ignoreSystem, m_options.ignoreHidden);
    walk.ignoreZeroLength = m_options.ignoreZeroLength;
    walk.jobs = m_options.jobs;
    walk.protections = ignored;
    walk.drivePaths = keep.drivePaths;
    walk.namesOnly = !keep.stats && !m_options.ignoreReadOnly && !m_options.ignoreZeroLength &&
                     !m_options.hasLimits();

    const PatternList patterns(m_options.patterns);
    const Walker walker(patterns, walk);
    CollectSink sink(m_options, patterns, *ignored, result, seen.isEmpty() ? nullptr : &seen, stop,
                     progress, nowSecs, keep);
    for (const QString &root : roots) {
        if (sink.stopRequested())
            break;
        walker.walk(root, sink, m_map);
    }
    result.stopped = sink.stopRequested();
    return result;
}
