#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class DriveMap;

// The folders one run walks, each with the spelling its results are printed
// under: a folder given as "sub" or "./x" lists "sub/a.tmp" and "./x/b.bak",
// as find and fd do; a folder in drive form, or a fixed drive, lists absolute
// host paths. A folder that lies inside another one's walk (the same mount,
// below it or the same) is dropped, so no tree is walked twice.
class CliRoots
{
public:
    // windowsRoots: the walk roots in drive form; spellings: for each, the
    // text the user gave ("" where the absolute host path is to be shown).
    CliRoots(const QStringList &windowsRoots, const QStringList &spellings, const DriveMap &map);

    QStringList windowsRoots() const;
    // The same as absolute host paths.
    QList<QByteArray> hostRoots() const;
    // An absolute host path as it is printed: under the spelling of the
    // innermost root that holds it, else unchanged.
    QByteArray shown(const QByteArray &hostPath) const;
    // The same, appended to out (no copy of its own for each path).
    void appendShown(QByteArray &out, const QByteArray &hostPath) const;

private:
    struct Root
    {
        QString windows;
        QByteArray host; // real absolute path, no trailing "/" ("" for "/")
        QByteArray spelling;
        quint64 dev = 0;
        quint64 mount = 0;
    };
    static bool covers(const Root &outer, const Root &inner);
    const Root *innermost(const QByteArray &hostPath) const;

    QList<Root> m_roots;
};
