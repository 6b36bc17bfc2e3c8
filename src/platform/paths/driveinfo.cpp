/*
 * Tells the present type of a mapped drive, looking at its mount path anew on each call, and
 * builds the text shown for a drive.
 */
#include "platform/paths/driveinfo.h"

#include <cerrno>
#include <sys/stat.h>

DriveType driveTypeOf(QChar letter, const DriveMap &map)
{
    const Drive *d = map.drive(letter);
    if (!d)
        return DriveType::NoRoot;
    // A root that cannot be looked at (an I/O error) is still a drive: a
    // walk of it says why it cannot be read.
    struct stat st;
    if (::stat(d->mountPath.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? DriveType::NoRoot : d->type;
    // A mount path that is now something other than a folder counts as no drive.
    return S_ISDIR(st.st_mode) ? d->type : DriveType::NoRoot;
}

QString driveDisplayName(const Drive &drive)
{
    QString name = drive.label;
    if (name.isEmpty()) {
        const QByteArray &m = drive.mountPath;
        // "/media/usb" gives "usb". For "/" nothing follows the slash, so the name stays empty and
        // the drive type supplies one below.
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
