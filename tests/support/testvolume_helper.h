#pragma once

#include <QByteArray>

// A test that needs a second file system runs itself again inside a private
// mount namespace, with a small ext4 image loop-mounted at a fresh folder.
// In that inner run testVolume() names the mounted folder; outside it is
// empty, and the test calls runAgainOnVolume() and returns.
QByteArray testVolume();

// Runs the current test again on a fresh volume and takes over its outcome:
// a failure there fails it, a host that cannot make the volume (no root, no
// loop device) skips it.
void runAgainOnVolume();
