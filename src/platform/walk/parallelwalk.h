#pragma once

#include "platform/posix/uniquefd.h"
#include "platform/walk/folderreader.h"

#include <QByteArray>
#include <QString>

class WalkSink;

// The walk on several threads: reader threads take folders from one shared
// stack (the newest first, so they work depth first and any big sub-tree is
// spread over all of them), each opening its folder from the parent's open
// descriptor, while the calling thread reports the folders read in exactly
// the order of the one-thread walk. Readers wait for the reporter only when
// they are the walk's read-ahead limit of folders ahead of it (and then until
// it is down to half of that); the reporter
// reads a folder itself when no reader has taken it yet. Only the calling
// thread talks to the sink; what the sink throws reaches the caller once the
// readers have stopped.
void walkInParallel(const WalkContext &context, UniqueFd rootFd, const QString &root,
                    const QByteArray &rootHost, WalkSink &sink, int jobs);
