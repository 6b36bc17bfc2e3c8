#include "platform/paths/protectionlist.h"

#include "core/hosttext.h"
#include "platform/paths/drivemap.h"
#include "platform/paths/hostpath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

bool hasWildcard(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// The real folders a pattern's directory part names (every twin of a name
// spelt in no letter case on disk).
QList<QByteArray> realFolders(const QString &dirPart, const DriveMap &map)
{
    QList<QByteArray> folders;
    const auto dirs = resolveWindowsPathSpellings(dirPart.isEmpty() ? QStringLiteral(".") : dirPart,
                                                  map, CaseTwins::All);
    if (!dirs)
        return folders;
    for (const HostPath &dir : dirs->paths) {
        char real[PATH_MAX];
        if (dir.exists && ::realpath(dir.path.constData(), real) && !folders.contains(real))
            folders.append(QByteArray(real));
    }
    return folders;
}

void addItem(Protections &into, const QString &text, const DriveMap &map)
{
    const QString item = withoutTrailingSeparators(text);
    qsizetype cut = -1;
    for (qsizetype i = item.size() - 1; i >= 0 && cut < 0; --i)
        if (item[i] == u'\\' || item[i] == u'/' || item[i] == u':')
            cut = i;
    const QString name = item.mid(cut + 1);
    if (name.isEmpty() || name == u"." || name == u"..")
        return; // "C:\", "/", "x/..": no name in a folder to protect by
    for (const QByteArray &folder : realFolders(item.left(cut + 1), map)) {
        QByteArray exact;
        if (!hasWildcard(name)) {
            const QByteArray spelt = hostBytes(name);
            struct stat st;
            if (::lstat((folder + '/' + spelt).constData(), &st) == 0)
                exact = spelt;
        }
        into.add(folder, name, exact);
        // A linked folder named as the item protects the folder it leads
        // to, where the walk (which follows no link) meets its files.
        char real[PATH_MAX];
        struct stat st;
        if (!exact.isEmpty() && ::lstat((folder + '/' + exact).constData(), &st) == 0 &&
            S_ISLNK(st.st_mode) && ::realpath((folder + '/' + exact).constData(), real) &&
            ::stat(real, &st) == 0 && S_ISDIR(st.st_mode)) {
            const QByteArray target(real);
            const qsizetype slash = target.lastIndexOf('/');
            into.add(slash == 0 ? QByteArray("/") : target.left(slash),
                     hostText(target.mid(slash + 1)), target.mid(slash + 1));
        }
    }
}

} // namespace

QString withoutTrailingSeparators(QString item)
{
    while (item.size() > 1 && (item.endsWith(u'/') || item.endsWith(u'\\')) &&
           !item.chopped(1).endsWith(u':'))
        item.chop(1);
    return item;
}

Protections protectionsOf(const QStringList &items, const DriveMap &map)
{
    Protections p;
    for (const QString &item : items)
        addItem(p, item, map);
    return p;
}
