#include "cli/cliscan.h"

#include "core/attrmask.h"
#include "core/foldermask.h"
#include "core/patternset.h"
#include "core/walksink.h"
#include "platform/drivemap.h"
#include "platform/expandpatterns.h"
#include "platform/hostpath.h"
#include "platform/walker.h"

#include <climits>
#include <cstdlib>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

namespace {

bool isHostFolder(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Collects what the walk reports, dropping files outside the age and size
// limits and files already listed (forced, or under an earlier root).
class CollectSink : public WalkSink
{
public:
    CollectSink(const CliOptions &options, const PatternList &patterns, CliScanResult &result,
                QSet<QByteArray> &seen, const std::atomic_bool *stop,
                const CliScan::FolderProgress &progress, qint64 nowSecs)
        : m_options(options), m_patterns(patterns.toStringList()), m_set(m_patterns),
          m_result(result), m_seen(seen), m_stop(stop), m_progress(progress), m_now(nowSecs)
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
        if (!m_options.withinLimits(entry, m_now))
            return;
        if (m_seen.contains(entry.hostPath))
            return;
        m_seen.insert(entry.hostPath);
        const int match = m_set.firstMatch(entry.name());
        m_result.entries.append({entry, match >= 0 ? m_patterns.at(match) : QString()});
        m_result.bytes += entry.size;
    }
    void folderUnreadable(const QString &, const QByteArray &hostPath, int error) override
    {
        m_result.unreadable.append({hostPath, error});
    }
    void pump() override {}

private:
    const CliOptions &m_options;
    QStringList m_patterns;
    PatternSet m_set;
    CliScanResult &m_result;
    QSet<QByteArray> &m_seen;
    const std::atomic_bool *m_stop;
    const CliScan::FolderProgress &m_progress;
    qint64 m_now;
};

// The walk starts from the real folder: deletion refuses paths that pass
// through a symbolic link, so none may be in a listed path. Empty when the
// folder does not exist or lies on no drive.
QString realRoot(const QString &root, const DriveMap &map)
{
    const auto resolved = resolveWindowsPath(root, map);
    char real[PATH_MAX];
    if (!resolved || !resolved->exists || !::realpath(resolved->path.constData(), real) ||
        !isHostFolder(real))
        return {};
    return windowsPathOfHost(QByteArray(real), map);
}

} // namespace

CliScan::CliScan(const CliOptions &options, const CliSettings &settings, const DriveMap &map)
    : m_options(options), m_settings(settings), m_map(map)
{
}

QStringList CliScan::roots(QString *error) const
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
        return roots;
    }
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:"));
    for (const QString &path : m_options.paths) {
        const bool driveForm = drivePath.match(path).hasMatch();
        const QString root = realRoot(driveForm ? path : QFileInfo(path).absoluteFilePath(), m_map);
        if (root.isEmpty()) {
            *error = QStringLiteral("--path %1: no such folder on any drive").arg(path);
            return {};
        }
        roots << root;
    }
    return roots;
}

CliScanResult CliScan::run(const QStringList &roots, const std::atomic_bool *stop,
                           const FolderProgress &progress, qint64 nowSecs) const
{
    CliScanResult result;
    QSet<QByteArray> seen;
    // Files named by --delete come first, whatever the ignore options say;
    // folders among them are not files to delete.
    FoundPathList forced;
    for (const QString &text : m_options.forced)
        ExpandPatterns(forced, text, m_map);
    for (int i = 0; i < forced.count(); ++i) {
        const FoundEntry &e = forced.at(i);
        if (e.isDirectory() || seen.contains(e.hostPath))
            continue;
        seen.insert(e.hostPath);
        result.entries.append({e, forced.patternAt(i)});
        result.bytes += e.size;
    }

    WalkOptions walk;
    walk.attrMask =
        buildAttrMask(m_options.ignoreReadOnly, m_options.ignoreSystem, m_options.ignoreHidden);
    walk.ignoreZeroLength = m_options.ignoreZeroLength;
    walk.jobs = m_options.jobs;
    FoundPathList ignored;
    for (const QString &text : m_options.ignore)
        ExpandPatterns(ignored, text, m_map);
    walk.ignoreList = ignored.paths();

    const PatternList patterns(m_options.patterns);
    const Walker walker(patterns, walk);
    CollectSink sink(m_options, patterns, result, seen, stop, progress, nowSecs);
    for (const QString &root : roots) {
        if (sink.stopRequested())
            break;
        walker.walk(root, sink, m_map);
    }
    result.stopped = sink.stopRequested();
    return result;
}
