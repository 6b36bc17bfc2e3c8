/*
 * Turns a trash entry's .trashinfo text into its original path and deletion date, of which only a
 * non-empty path is required.
 */
#include "platform/trashinfo.h"

#include <QFile>

std::optional<TrashInfo> TrashInfo::parse(const QByteArray &text)
{
    bool inGroup = false;
    TrashInfo info;
    bool havePath = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path=")) {
            info.path = QByteArray::fromPercentEncoding(line.mid(5));
            // The last Path line counts, so an empty one after a good one makes the whole text
            // invalid.
            havePath = !info.path.isEmpty();
        } else if (line.startsWith("DeletionDate=")) {
            info.deletionDate =
                QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
    if (!havePath)
        return std::nullopt;
    return info;
}

std::optional<TrashInfo> TrashInfo::read(const QByteArray &infoFile)
{
    QFile file(QFile::decodeName(infoFile));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Bounds the memory used: whatever follows the first 64 KiB is ignored.
    return parse(file.read(64 * 1024));
}
