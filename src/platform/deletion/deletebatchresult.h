#pragma once

#include "platform/deletion/deleteoutcome.h"
#include "platform/deletion/fileidentity.h"

#include <QList>
#include <QStringList>

// The result of one batch: one outcome per listed file, in the order given.
struct DeleteBatchResult
{
    QList<DeleteOutcome> outcomes;
    qsizetype deleted = 0;
    qsizetype gone = 0;
    qsizetype failed = 0;
    qsizetype skipped = 0;
    bool cancelled = false;

    // One line per file that is still there, "<path>: <reason>"; empty when
    // every file went.
    QStringList failureLines(const QList<FileIdentity> &targets) const;
};
