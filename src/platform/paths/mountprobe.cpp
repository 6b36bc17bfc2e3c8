/*
 * Answers the mount-table reader's questions from sysfs, udev's label links and stat. The three
 * lambdas capture nothing and share no state, so each call asks the host afresh. Whatever cannot
 * be read comes out as false or an empty label.
 */
#include "platform/paths/mountprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

} // namespace

MountProbe MountProbe::host()
{
    MountProbe p;
    p.isRemovable = [](unsigned major, unsigned minor) {
        const QString base = QStringLiteral("/sys/dev/block/%1:%2/").arg(major).arg(minor);
        QByteArray v = readSmallFile(base + QStringLiteral("removable"));
        if (v.isEmpty()) // a partition: the flag sits on its disk
            v = readSmallFile(base + QStringLiteral("../removable"));
        // sysfs ends the value with a newline, so an untrimmed compare would fail.
        return v.trimmed() == "1";
    };
    p.labelOf = [](const QByteArray &source) -> QString {
        if (!source.startsWith("/dev/"))
            return {};
        const QString device = QFileInfo(QString::fromUtf8(source)).canonicalFilePath();
        QDir dir(QStringLiteral("/dev/disk/by-label"));
        // The links lead to block devices, which QDir lists only with System set.
        const QFileInfoList links =
            dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &link : links) {
            if (link.canonicalFilePath() != device)
                continue;
            // udev writes blanks and other bytes as \xHH.
            const QByteArray name = link.fileName().toUtf8();
            // Bytes are gathered first and decoded as UTF-8 at the end, since a multi-byte
            // character is escaped byte by byte: \xC3\xA9 gives two bytes, then one letter.
            QByteArray label;
            for (qsizetype i = 0; i < name.size(); ++i) {
                if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
                    bool ok = false;
                    const int v = name.mid(i + 2, 2).toInt(&ok, 16);
                    if (ok) {
                        label.append(char(v));
                        // With the loop's own step this passes all four characters of \x20.
                        i += 3;
                        continue;
                    }
                }
                label.append(name[i]);
            }
            return QString::fromUtf8(label);
        }
        return {};
    };
    p.isDirectory = [](const QByteArray &mountPoint) {
        struct stat st;
        return ::stat(mountPoint.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    return p;
}
