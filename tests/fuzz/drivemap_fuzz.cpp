// Feeds arbitrary bytes to the drive-map readers: the PURLOX_DRIVES text and
// the mount table text. Whatever comes in, they must return a map (possibly
// empty) whose drives are consistent, never fault, hang or touch the host:
// the mount probe here answers from the input alone.
#include "platform/paths/drivemap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

MountProbe fakeProbe()
{
    MountProbe probe;
    probe.isRemovable = [](unsigned major, unsigned minor) { return (major ^ minor) & 1; };
    probe.labelOf = [](const QByteArray &source) { return QString::fromUtf8(source.right(11)); };
    probe.isDirectory = [](const QByteArray &mountPoint) { return mountPoint.size() % 3 != 0; };
    return probe;
}

void checkMap(const DriveMap &map)
{
    for (const Drive &d : map.drives()) {
        // Every drive is reachable by its own letter and by its own path.
        if (map.drive(d.letter) == nullptr)
            std::abort();
        if (d.mountPath.startsWith('/') && map.driveOfHostPath(d.mountPath) == nullptr)
            std::abort();
    }
    map.driveOfHostPath("/");
    map.driveOfHostPath("/a/b/../c");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkMap(DriveMap::fromSpecText(QString::fromUtf8(bytes)));
    DriveMap::parseMountInfo(bytes);
    checkMap(DriveMap::fromMountInfo(bytes, fakeProbe()));
    return 0;
}
