#pragma once

#include "cli/cliroots.h"
#include "cli/cliscan.h"
#include "platform/deletion/deleteoutcome.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

// What the tool prints, as bytes for stdout.
namespace cliformat {

struct Summary
{
    qsizetype found = 0;
    qint64 bytes = 0;
    qint64 folders = 0;
    const char *action = "list"; // list, trash or purge
    qsizetype deleted = 0;
    qsizetype gone = 0;
    qsizetype failed = 0;
    qsizetype skipped = 0;
    bool stopped = false;
};

// Each file is appended to out as it comes, so no output needs the whole
// list. Paths are printed as the roots spell them (see CliRoots).

// The path and the terminator: '\n' for one path a line, '\0' for the
// NUL-separated list.
void appendPath(QByteArray &out, const FoundEntry &entry, const CliRoots &roots, char terminator);
// Columns of a fixed width (a wider path or type pushes the rest of its own
// line only): path, size in bytes, type, modified, attributes ("RHSA"), and
// the drive-form path. The header comes before the first row.
QByteArray columnsHeader();
void appendColumns(QByteArray &out, const FoundEntry &entry, const CliRoots &roots);
// One JSON object per line; with an outcome, it also says what became of it.
void appendJson(QByteArray &out, const FoundEntry &entry, const QString &pattern,
                const CliRoots &roots, const DeleteOutcome *outcome, const char *action = "list");
QByteArray jsonSummary(const Summary &summary);
// "12 files, 3456 bytes in 78 folders" ("1 file, 1 byte in 1 folder") and,
// after a deletion, what became of them.
QByteArray summaryLine(const Summary &summary);

// The host path of a JSON object: "host_path", and its exact bytes in
// "host_path_base64" when they are not UTF-8.
void addHostPath(QJsonObject &o, const QByteArray &host);
// The object as one line of JSON Lines.
QByteArray jsonLine(const QJsonObject &o);

// ISO 8601 local time with its offset, e.g. "2024-05-01T13:45:07+02:00".
QString isoTime(qint64 mtimeSec);
// The same through QDateTime alone (what isoTime falls back on; the tests
// hold the two equal).
QString isoTimeOfQt(qint64 mtimeSec);
const char *statusWord(DeleteOutcome::Status status, const char *action);

} // namespace cliformat
