#include "cli/cliformat.h"

#include "core/rowtext.h"
#include "platform/filetypes/filetypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cliformat {

// A file name need not be valid UTF-8; the exact bytes then travel beside
// the readable (lossy) text.
void addHostPath(QJsonObject &o, const QByteArray &host)
{
    const QString text = QString::fromUtf8(host);
    o.insert(QStringLiteral("host_path"), text);
    if (text.toUtf8() != host)
        o.insert(QStringLiteral("host_path_base64"), QString::fromLatin1(host.toBase64()));
}

QByteArray jsonLine(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

namespace {

QString padRight(const QString &s, qsizetype width)
{
    return s.size() >= width ? s : s + QString(width - s.size(), u' ');
}

QString counted(qint64 n, const char *noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? "" : "s");
}

} // namespace

QString isoTime(qint64 mtimeSec)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(mtimeSec);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

const char *statusWord(DeleteOutcome::Status status, const char *action)
{
    switch (status) {
    case DeleteOutcome::Deleted:
        return qstrcmp(action, "trash") == 0 ? "trashed" : "deleted";
    case DeleteOutcome::Gone:
        return "gone";
    case DeleteOutcome::Failed:
        return "failed";
    case DeleteOutcome::Skipped:
        break;
    }
    return "skipped";
}

QByteArray pathList(const QList<CliEntry> &entries, const CliRoots &roots, char terminator)
{
    QByteArray out;
    for (const CliEntry &e : entries) {
        roots.appendShown(out, e.entry.hostPath);
        out += terminator;
    }
    return out;
}

QByteArray columns(const QList<CliEntry> &entries, const CliRoots &roots)
{
    constexpr qsizetype kMaxPathWidth = 60;
    qsizetype pathWidth = 4;
    qsizetype typeWidth = 4;
    QStringList types;
    QStringList paths;
    types.reserve(entries.size());
    paths.reserve(entries.size());
    for (const CliEntry &e : entries) {
        paths << QString::fromLocal8Bit(roots.shown(e.entry.hostPath));
        pathWidth = qMax(pathWidth, qMin(paths.last().size(), kMaxPathWidth));
        types << FileTypes::typeName(e.entry.name());
        typeWidth = qMax(typeWidth, types.last().size());
    }
    QString out;
    out += padRight(QStringLiteral("Path"), pathWidth) +
           QStringLiteral("  %1  ").arg(QStringLiteral("Size"), 12) +
           padRight(QStringLiteral("Type"), typeWidth) +
           QStringLiteral("  Modified          Attr  Drive path\n");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const FoundEntry &e = entries[i].entry;
        out += padRight(paths[i], pathWidth) + QStringLiteral("  %1  ").arg(e.size, 12) +
               padRight(types[i], typeWidth) + QStringLiteral("  ") +
               padRight(RowText::modifiedText(e.mtimeSec), 16) + QStringLiteral("  ") +
               RowText::attributeText(e.attributes) + QStringLiteral("  ") + e.path + u'\n';
    }
    return out.toUtf8();
}

QByteArray jsonLines(const QList<CliEntry> &entries, const CliRoots &roots,
                     const QList<DeleteOutcome> *outcomes, const char *action)
{
    QByteArray out;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const FoundEntry &e = entries[i].entry;
        QJsonObject o;
        o.insert(QStringLiteral("path"), QString::fromUtf8(roots.shown(e.hostPath)));
        o.insert(QStringLiteral("windows_path"), e.path);
        addHostPath(o, e.hostPath);
        o.insert(QStringLiteral("size"), double(e.size));
        o.insert(QStringLiteral("modified"), isoTime(e.mtimeSec));
        o.insert(QStringLiteral("type"), FileTypes::typeName(e.name()));
        o.insert(QStringLiteral("attributes"), RowText::attributeText(e.attributes).remove(u' '));
        o.insert(QStringLiteral("pattern"), entries[i].pattern);
        if (outcomes && i < outcomes->size()) {
            const DeleteOutcome &d = outcomes->at(i);
            o.insert(QStringLiteral("status"), QString::fromLatin1(statusWord(d.status, action)));
            if (!d.reason.isEmpty())
                o.insert(QStringLiteral("reason"), d.reason);
        }
        out += jsonLine(o);
    }
    return out;
}

QByteArray jsonSummary(const Summary &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("found"), double(s.found));
    o.insert(QStringLiteral("bytes"), double(s.bytes));
    o.insert(QStringLiteral("folders"), double(s.folders));
    o.insert(QStringLiteral("action"), QString::fromLatin1(s.action));
    if (qstrcmp(s.action, "list") != 0) {
        o.insert(QStringLiteral("deleted"), double(s.deleted));
        o.insert(QStringLiteral("gone"), double(s.gone));
        o.insert(QStringLiteral("failed"), double(s.failed));
        o.insert(QStringLiteral("skipped"), double(s.skipped));
    }
    o.insert(QStringLiteral("stopped"), s.stopped);
    return jsonLine(QJsonObject{{QStringLiteral("summary"), o}});
}

QByteArray summaryLine(const Summary &s)
{
    QString line = counted(s.found, "file") + QStringLiteral(", ") + counted(s.bytes, "byte") +
                   QStringLiteral(" in ") + counted(s.folders, "folder");
    if (s.stopped)
        line += QStringLiteral(" (interrupted)");
    if (qstrcmp(s.action, "trash") == 0)
        line += QStringLiteral("; %1 moved to the trash").arg(s.deleted);
    else if (qstrcmp(s.action, "purge") == 0)
        line += QStringLiteral("; %1 deleted").arg(s.deleted);
    if (qstrcmp(s.action, "list") != 0) {
        if (s.gone)
            line += QStringLiteral(", %1 already gone").arg(s.gone);
        if (s.failed)
            line += QStringLiteral(", %1 could not be deleted").arg(s.failed);
        if (s.skipped)
            line += QStringLiteral(", %1 not tried").arg(s.skipped);
    }
    return (line + u'\n').toUtf8();
}

} // namespace cliformat
