#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Questions the mount-table reader asks the host; tests give fakes.
struct MountProbe
{
    // Is the block device major:minor removable? (sysfs "removable" = 1)
    std::function<bool(unsigned major, unsigned minor)> isRemovable;
    // The volume label of a source device, or empty.
    std::function<QString(const QByteArray &source)> labelOf;
    // Is this mount point a directory? (bind mounts of single files are not drives)
    std::function<bool(const QByteArray &mountPoint)> isDirectory;

    static MountProbe host();
};
