#include "platform/paths/driveinfo.h"

#include <sys/stat.h>

DriveType driveTypeOf(QChar letter, const DriveMap &map)
{
    const Drive *d = map.drive(letter);
    if (!d)
        return DriveType::NoRoot;
    struct stat st;
    if (::stat(d->mountPath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return DriveType::NoRoot;
    return d->type;
}

QString driveDisplayName(const Drive &drive)
{
    QString name = drive.label;
    if (name.isEmpty()) {
        const QByteArray &m = drive.mountPath;
        name = QString::fromUtf8(m.mid(m.lastIndexOf('/') + 1));
    }
    if (name.isEmpty()) {
        switch (drive.type) {
        case DriveType::Removable:
            name = QStringLiteral("Removable Disk");
            break;
        case DriveType::CdRom:
            name = QStringLiteral("CD Drive");
            break;
        case DriveType::Network:
            name = QStringLiteral("Network Drive");
            break;
        case DriveType::Ram:
            name = QStringLiteral("RAM Disk");
            break;
        default:
            name = QStringLiteral("Local Disk");
            break;
        }
    }
    return name + QStringLiteral(" (") + drive.letter + QStringLiteral(":)");
}
