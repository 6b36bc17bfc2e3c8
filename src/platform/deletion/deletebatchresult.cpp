/*
 * Pairs outcomes with targets by index, up to the shorter list; only Failed entries give a line,
 * Skipped ones do not.
 */
#include "platform/deletion/deletebatchresult.h"

QStringList DeleteBatchResult::failureLines(const QList<FileIdentity> &targets) const
{
    QStringList lines;
    for (qsizetype i = 0; i < outcomes.size() && i < targets.size(); ++i) {
        if (outcomes[i].status == DeleteOutcome::Failed)
            lines << targets[i].displayPath() + QStringLiteral(": ") + outcomes[i].reason;
    }
    return lines;
}
