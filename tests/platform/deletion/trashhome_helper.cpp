/*
 * Sets up one temporary home per process and hands out numbered folders beneath it; function-local
 * statics make the environment change happen once, on the first call.
 */
#include "trashhome_helper.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sys/stat.h>

const QByteArray &trashTestHome()
{
    static QTemporaryDir dir;
    static const QByteArray home = [] {
        const QByteArray path = QFile::encodeName(dir.path());
        ::setenv("HOME", path.constData(), 1);
        ::setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
        return path;
    }();
    return home;
}

QByteArray newTrashTestFolder(const char *prefix)
{
    static int counter = 0;
    const QByteArray folder = trashTestHome() + '/' + prefix + QByteArray::number(++counter);
    // mkdir makes one level only, and any failure comes back as an empty array, so callers can
    // test for it.
    return ::mkdir(folder.constData(), 0755) == 0 ? folder : QByteArray();
}
