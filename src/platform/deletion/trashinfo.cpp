/*
 * Converts between the text of a .trashinfo file and its path and date. Reading loads raw bytes
 * and passes them to the parser, which undoes the percent-encoding that writing applies. No state
 * is kept between calls.
 */
#include "platform/deletion/trashinfo.h"

#include "platform/posix/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

std::optional<TrashInfo> TrashInfo::parse(const QByteArray &text)
{
    bool inGroup = false;
    TrashInfo info;
    bool havePath = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            // Any other group header switches this off again, so keys outside [Trash Info] are
            // ignored.
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        if (line.startsWith("Path=")) {
            info.path = QByteArray::fromPercentEncoding(line.mid(5));
            // The last Path= line wins: an empty one after a good one makes the whole parse fail.
            havePath = !info.path.isEmpty();
        } else if (line.startsWith("DeletionDate=")) {
            // A malformed date only leaves deletionDate invalid; the path alone decides success.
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
    // By bytes: a trashed name need not be UTF-8, and QFile's names are text.
    UniqueFd fd(::open(infoFile.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    QByteArray text(64 * 1024, Qt::Uninitialized);
    const ssize_t n = ::read(fd.get(), text.data(), size_t(text.size()));
    fd.reset();
    if (n < 0)
        return std::nullopt;
    // The buffer starts uninitialized, so it must shrink to the bytes actually read before
    // parsing.
    text.truncate(n);
    return parse(text);
}

QByteArray TrashInfo::encodePath(const QByteArray &path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size() + path.size() / 4);
    for (const char c : path) {
        // Plain char may be signed; as unsigned, byte 0xE9 gives indexes 14 and 9, hence "%E9".
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                          (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' ||
                          b == '/';
        if (keep) {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

QByteArray TrashInfo::format(const QByteArray &path, std::time_t when)
{
    struct tm local;
    // Stays empty if the time cannot be converted, leaving DeletionDate= without a value.
    char date[32] = "";
    if (::localtime_r(&when, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encodePath(path) + "\nDeletionDate=" + date + '\n';
}
