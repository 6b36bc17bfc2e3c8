#pragma once

#include "cli/clioptions.h"
#include "cli/clirun.h"

#include <atomic>

// --runs: the recorded trash runs, newest first, with how many of their
// files are still in the trash. Returns the exit code.
int listRuns(const CliIo &io, const CliOptions &options);

// --undo [RUN]: puts the files of a run that are still in the trash back
// where they came from, after the same question as --trash (or --yes).
// Returns the exit code: 0 every file back, 1 some left, 2 no such run,
// 130 interrupted.
int undoRun(const CliIo &io, const CliOptions &options, const std::atomic_bool *stop);
