/*
 * Turns the folders of a run into a set of walk roots and maps the paths found back to the text
 * the user gave. The constructor resolves each drive-form root to a host path, notes its device
 * and mount, and keeps it only if no kept root already covers it. The list does not change after
 * that. Each printed path is looked up in it, and the root's host prefix is swapped for its
 * spelling.
 */
#include "cli/cliroots.h"

#include "core/hosttext.h"
#include "platform/paths/hostpath.h"
#include "platform/walk/folderreader.h"

#include <fcntl.h>
#include <QFile>
#include <sys/stat.h>

namespace {

QByteArray withoutTrailingSlashes(QByteArray path)
{
    // "/" ends up empty, so a root followed by "/" is a prefix of what lies below it, for the top
    // folder too.
    while (path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

CliRoots::CliRoots(const QStringList &windowsRoots, const QStringList &spellings,
                   const DriveMap &map)
{
    for (qsizetype i = 0; i < windowsRoots.size(); ++i) {
        Root r;
        r.windows = windowsRoots[i];
        const auto host = resolveWindowsPath(r.windows, map);
        r.host = withoutTrailingSlashes(host ? host->path : QByteArray());
        const QString spelling = i < spellings.size() ? spellings[i] : QString();
        // "/" keeps its spelling as the empty prefix of "/etc/...".
        r.spelling = spelling.isEmpty() ? r.host : withoutTrailingSlashes(hostBytes(spelling));
        // One descriptor serves both queries, so device and mount describe the same folder. If the
        // open fails, both stay 0.
        const int fd =
            ::open(r.host.isEmpty() ? "/" : r.host.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            r.dev = quint64(st.st_dev);
            r.mount = mountIdAt(fd, "").value_or(0);
        }
        if (fd >= 0)
            ::close(fd);

        bool walked = false;
        for (const Root &kept : std::as_const(m_roots))
            walked = walked || covers(kept, r);
        if (walked)
            continue;
        // The order given does not matter: "/a/b" followed by "/a" on the same mount leaves only
        // "/a".
        m_roots.removeIf([&](const Root &kept) { return covers(r, kept); });
        m_roots.append(r);
    }
}

// The walk of outer reaches inner: inner is outer or a folder below it on the
// same mount (the walk never leaves its root's mount).
bool CliRoots::covers(const Root &outer, const Root &inner)
{
    // A bind mount can share the device number, so the mount is compared too.
    if (outer.dev != inner.dev || outer.mount != inner.mount)
        return false;
    // The "/" test keeps "/home/ab" from counting as inside "/home/a".
    return inner.host == outer.host ||
           (inner.host.startsWith(outer.host) && inner.host.at(outer.host.size()) == '/');
}

QStringList CliRoots::windowsRoots() const
{
    QStringList roots;
    for (const Root &r : m_roots)
        roots << r.windows;
    return roots;
}

QList<QByteArray> CliRoots::hostRoots() const
{
    QList<QByteArray> hosts;
    for (const Root &r : m_roots)
        hosts << (r.host.isEmpty() ? QByteArray("/") : r.host);
    return hosts;
}

const CliRoots::Root *CliRoots::innermost(const QByteArray &hostPath) const
{
    const Root *best = nullptr;
    for (const Root &r : m_roots) {
        const bool holds = hostPath.size() == r.host.size()
                               ? hostPath == r.host
                               : hostPath.size() > r.host.size() && hostPath.startsWith(r.host) &&
                                     hostPath.at(r.host.size()) == '/';
        // Nested roots can both be kept when they lie on different mounts; the longest match wins.
        if (holds && (!best || r.host.size() > best->host.size()))
            best = &r;
    }
    return best;
}

QByteArray CliRoots::shown(const QByteArray &hostPath) const
{
    const Root *best = innermost(hostPath);
    if (!best || best->spelling == best->host)
        return hostPath;
    QByteArray out;
    out.reserve(best->spelling.size() + hostPath.size() - best->host.size());
    appendShown(out, hostPath);
    return out;
}

void CliRoots::appendShown(QByteArray &out, const QByteArray &hostPath) const
{
    const Root *best = innermost(hostPath);
    if (!best || best->spelling == best->host) {
        out.append(hostPath);
    } else if (hostPath.size() == best->host.size()) {
        out.append(best->spelling.isEmpty() ? QByteArray("/") : best->spelling);
    } else {
        out.append(best->spelling);
        // The remainder starts with "/", so "sub" and "/a.tmp" join without a separator.
        out.append(QByteArrayView(hostPath).sliced(best->host.size()));
    }
}
