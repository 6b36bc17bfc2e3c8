/*
 * Turns found files, deletion outcomes and totals into the bytes the command-line tool prints. The
 * append functions add one entry to the caller's buffer, while the summary functions return a
 * finished line. The plain path output passes host paths on as bytes, and the column and JSON
 * forms decode them to text. The action word selects the wording of outcomes and summaries, and
 * "list" leaves the deletion counts out.
 */
#include "cli/cliformat.h"

#include "core/hosttext.h"
#include "core/rowtext.h"
#include "platform/filetypes/filetypes.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace cliformat {

// A file name need not be valid UTF-8; the exact bytes then travel beside
// the readable (lossy) text.
void addHostPath(QJsonObject &o, const QByteArray &host)
{
    const QString text = QString::fromUtf8(host);
    o.insert(QStringLiteral("host_path"), text);
    // Decoding replaces invalid bytes by U+FFFD, so only valid UTF-8 survives the round trip: a
    // lone byte E9 comes back as EF BF BD, and the base64 member is added.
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
    // Zero takes the plural: "0 files", "1 file", "2 files".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? "" : "s");
}

} // namespace

// Local time with its offset, e.g. "2024-05-01T12:34:56+02:00" ("Z" for UTC). QDateTime
// sets the time zone up again for each conversion (a stat of /etc/localtime
// every time: 40 % of a JSON listing of many files), so the usual case is
// made with localtime_r, which reads the zone once; years outside four digits
// and offsets of odd seconds (old local mean times) are left to QDateTime.
QString isoTime(qint64 mtimeSec)
{
    // localtime_r, unlike localtime, is not required to set the zone up itself, so tzset has to
    // run before it; the static limits that to the first call.
    static const bool zoneRead = (::tzset(), true);
    (void)zoneRead;
    const time_t t = time_t(mtimeSec);
    struct tm tm;
    // The cast back catches a time_t too narrow for the value. tm_year counts from 1900, hence the
    // shifted bounds.
    if (qint64(t) == mtimeSec && ::localtime_r(&t, &tm) && tm.tm_year >= 1000 - 1900 &&
        tm.tm_year <= 9999 - 1900 && tm.tm_gmtoff % 60 == 0) {
        // Minutes without a sign: -12600 seconds give 210, written "-03:30". The sign has to come
        // from tm_gmtoff.
        const long offset = std::labs(tm.tm_gmtoff) / 60;
        char text[64];
        const int n =
            std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                          tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        if (offset == 0) // as Qt writes it
            std::snprintf(text + n, sizeof text - std::size_t(n), "Z");
        else
            std::snprintf(text + n, sizeof text - std::size_t(n), "%c%02ld:%02ld",
                          tm.tm_gmtoff < 0 ? '-' : '+', offset / 60, offset % 60);
        return QString::fromLatin1(text);
    }
    return isoTimeOfQt(mtimeSec);
}

QString isoTimeOfQt(qint64 mtimeSec)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(mtimeSec);
    // Qt writes a plain local time without any offset, so the value is first converted to a fixed
    // one.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Only Deleted depends on the action: "trashed" for "trash", "deleted" for any other word.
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

void appendPath(QByteArray &out, const FoundEntry &entry, const CliRoots &roots, char terminator)
{
    roots.appendShown(out, entry.hostPath);
    out += terminator;
}

// Wide enough for most paths and type names; longer ones push their line.
constexpr qsizetype kPathWidth = 60;
constexpr qsizetype kTypeWidth = 24;

QByteArray columnsHeader()
{
    return (padRight(QStringLiteral("Path"), kPathWidth) +
            QStringLiteral("  %1  ").arg(QStringLiteral("Size"), 12) +
            padRight(QStringLiteral("Type"), kTypeWidth) +
            QStringLiteral("  Modified          Attr  Drive path\n"))
        .toUtf8();
}

void appendColumns(QByteArray &out, const FoundEntry &e, const CliRoots &roots)
{
    // The widths repeat those of columnsHeader and must change together with them: size
    // right-aligned in 12 places, the modified text padded to 16.
    const QString line = padRight(QString::fromLocal8Bit(roots.shown(e.hostPath)), kPathWidth) +
                         QStringLiteral("  %1  ").arg(e.size, 12) +
                         padRight(FileTypes::typeName(e.name()), kTypeWidth) +
                         QStringLiteral("  ") + padRight(RowText::modifiedText(e.mtimeSec), 16) +
                         QStringLiteral("  ") + RowText::attributeText(e.attributes) +
                         QStringLiteral("  ") + e.path + u'\n';
    // A name's stray bytes show as U+FFFD, as in the JSON (not as the '?'
    // the UTF-8 encoder puts for a lone surrogate).
    out += readableText(line).toUtf8();
}

void appendJson(QByteArray &out, const FoundEntry &e, const QString &pattern, const CliRoots &roots,
                const DeleteOutcome *outcome, const char *action)
{
    QJsonObject o;
    o.insert(QStringLiteral("path"), QString::fromUtf8(roots.shown(e.hostPath)));
    o.insert(QStringLiteral("windows_path"), readableText(e.path));
    addHostPath(o, e.hostPath);
    // A double holds whole numbers exactly up to 2^53, about 9 * 10^15 bytes.
    o.insert(QStringLiteral("size"), double(e.size));
    o.insert(QStringLiteral("modified"), isoTime(e.mtimeSec));
    o.insert(QStringLiteral("type"), FileTypes::typeName(e.name()));
    o.insert(QStringLiteral("attributes"), RowText::attributeText(e.attributes).remove(u' '));
    o.insert(QStringLiteral("pattern"), pattern);
    // A null outcome means a plain listing, which gets neither a status nor a reason.
    if (outcome) {
        o.insert(QStringLiteral("status"),
                 QString::fromLatin1(statusWord(outcome->status, action)));
        if (!outcome->reason.isEmpty())
            o.insert(QStringLiteral("reason"), outcome->reason);
    }
    out += jsonLine(o);
}

QByteArray jsonSummary(const Summary &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("found"), double(s.found));
    o.insert(QStringLiteral("bytes"), double(s.bytes));
    o.insert(QStringLiteral("folders"), double(s.folders));
    o.insert(QStringLiteral("action"), QString::fromLatin1(s.action));
    // A listing gets no members for these counts, rather than zeros.
    if (qstrcmp(s.action, "list") != 0) {
        o.insert(QStringLiteral("deleted"), double(s.deleted));
        o.insert(QStringLiteral("gone"), double(s.gone));
        o.insert(QStringLiteral("failed"), double(s.failed));
        o.insert(QStringLiteral("skipped"), double(s.skipped));
    }
    o.insert(QStringLiteral("stopped"), s.stopped);
    // The outer "summary" member tells this line apart from the objects of single files, which
    // have no such member.
    return jsonLine(QJsonObject{{QStringLiteral("summary"), o}});
}

QByteArray summaryLine(const Summary &s)
{
    QString line = counted(s.found, "file") + QStringLiteral(", ") + counted(s.bytes, "byte") +
                   QStringLiteral(" in ") + counted(s.folders, "folder");
    if (s.stopped)
        line += QStringLiteral(" (interrupted)");
    // The moved or deleted count is printed even when it is 0, the counts after it only when they
    // are not: 2 moved and 1 failed give "; 2 moved to the trash, 1 could not be deleted".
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
