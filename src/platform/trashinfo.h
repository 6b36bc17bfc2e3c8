#pragma once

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
};
