#pragma once

#include <ctime>
#include <optional>
#include <QByteArray>
#include <QDateTime>

// The contents of one "<name>.trashinfo" file of a freedesktop.org trash:
// where the file came from (percent-encoded, absolute for the home trash,
// relative to the mount top for a per-volume trash) and when it was trashed.
struct TrashInfo
{
    QByteArray path; // decoded
    QDateTime deletionDate;

    static std::optional<TrashInfo> parse(const QByteArray &text);
    static std::optional<TrashInfo> read(const QByteArray &infoFile);

    // The whole file for a path (raw bytes, any encoding) trashed at the
    // given time, which is written in local time without a zone.
    static QByteArray format(const QByteArray &path, std::time_t when);
    // Path= escaping: every byte but letters, digits, "-._~" and "/" becomes
    // %XX, so a name that is not UTF-8 keeps each of its bytes.
    static QByteArray encodePath(const QByteArray &path);
};
