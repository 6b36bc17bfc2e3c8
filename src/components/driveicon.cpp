/*
 * Supplies a 16x16 picture for a drive type. driveSmallIcon maps the type to a theme icon name and
 * uses that icon if it yields a pixmap; otherwise drawnDriveIcon paints a simple one.
 */
#include "components/driveicon.h"

#include <QIcon>
#include <QPainter>

QPixmap drawnDriveIcon(DriveType type)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    switch (type) {
    case DriveType::CdRom:
        p.setPen(QColor(64, 64, 64));
        p.setBrush(QColor(200, 200, 215));
        p.drawEllipse(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawEllipse(6, 6, 3, 3);
        break;
    case DriveType::Network:
        p.setPen(Qt::black);
        p.setBrush(QColor(192, 192, 192));
        p.drawRect(1, 3, 13, 6);
        p.drawLine(7, 10, 7, 13);
        p.drawLine(2, 13, 13, 13);
        p.fillRect(3, 5, 3, 2, QColor(0, 160, 0));
        break;
    default: {
        // A disk case with its light: grey for fixed, blue removable, green RAM.
        QColor body(192, 192, 192);
        if (type == DriveType::Removable)
            body = QColor(160, 176, 224);
        else if (type == DriveType::Ram)
            body = QColor(160, 208, 160);
        p.setPen(Qt::black);
        p.setBrush(body);
        // The outline adds a pixel to the given size: this covers x 1 to 14 and y 5 to 11, inside
        // the 16x16 area.
        p.drawRect(1, 5, 13, 6);
        p.fillRect(11, 9, 2, 1, QColor(0, 200, 0));
        break;
    }
    }
    return pm;
}

QPixmap driveSmallIcon(DriveType type)
{
    // Stays in use for each type the switch does not name.
    const char *name = "drive-harddisk";
    switch (type) {
    case DriveType::Removable:
        name = "drive-removable-media";
        break;
    case DriveType::CdRom:
        name = "drive-optical";
        break;
    case DriveType::Network:
        name = "folder-remote";
        break;
    case DriveType::Ram:
        name = "media-flash";
        break;
    default:
        break;
    }
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (!icon.isNull()) {
        const QPixmap pm = icon.pixmap(16, 16);
        // An icon may return another size than asked for. A 16x12 pixmap, for example, is
        // stretched to 16x16, giving up its proportions so that callers get one fixed size.
        if (!pm.isNull())
            return pm.width() == 16 && pm.height() == 16
                       ? pm
                       : pm.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return drawnDriveIcon(type);
}
