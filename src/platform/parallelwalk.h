#pragma once

#include "platform/folderreader.h"

#include <QByteArray>
#include <QString>

class WalkSink;

// The walk on several threads: worker threads read folders ahead (depth
// first, nearest to the reporting position first) while the calling thread
// reports them in exactly the order of the one-thread walk. Only the calling
// thread talks to the sink. rootFd is taken over (closed at the end).
void walkInParallel(const WalkContext &context, int rootFd, const QString &root,
                    const QByteArray &rootHost, WalkSink &sink, int jobs);
