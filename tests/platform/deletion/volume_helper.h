#pragma once

#include <QByteArray>

// A test that needs a file system of its own runs itself again inside a
// private mount namespace, on a fresh volume mounted at a new folder; inside,
// testVolume() names that folder.
enum class TestVolumeKind
{
    Ext4,   // a small loop-mounted ext4 image (hands a freed inode to the next entry)
    Bindfs, // a FUSE mount (bindfs) of a plain folder: no RENAME_NOREPLACE there
};

// The mounted folder inside the inner run; empty outside it.
QByteArray testVolume();

// Runs the current test again on a fresh volume and takes over its outcome:
// a failure there fails it, a host that cannot make the volume skips it.
void runAgainOnVolume(TestVolumeKind kind = TestVolumeKind::Ext4);

// A new file by bytes (O_EXCL: never one that was there already).
void writeNewFile(const QByteArray &path, const QByteArray &data);
