#pragma once

#include <QDir>
#include <QString>

#include <functional>

// The frame of a build-time generator: "<program> <out-dir> [<option> <path>]",
// run inside an offscreen GUI application (painting text needs its font
// database), with one failure flag for the exit status.
namespace generator {

using Writer = std::function<void(const QDir &out, const QString &optionPath)>;

// Calls write with the out folder and the path given after option (empty
// when option is absent). Returns the exit status: 2 with the usage line on
// stderr when no out folder is given, 1 when anything failed, else 0.
int run(int argc, char **argv, const char *usage, const QString &option, const Writer &write);

// Marks the run failed; with a path, also says on stderr that it could not
// be written.
void fail();
void cannotWrite(const QString &path);

} // namespace generator
