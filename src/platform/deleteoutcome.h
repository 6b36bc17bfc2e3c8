#pragma once

#include <QString>

// What became of one file handed to the deletion engine.
struct DeleteOutcome
{
    enum Status
    {
        Deleted, // removed for good, or moved to the trash
        Gone,    // nothing of that name was there any more: the row can go quietly
        Failed,  // still there (or never touched); reason says why
        Skipped, // not tried: the batch was cancelled first
    };

    Status status = Skipped;
    QString reason;

    static DeleteOutcome deleted() { return {Deleted, {}}; }
    static DeleteOutcome gone() { return {Gone, {}}; }
    static DeleteOutcome failed(const QString &why) { return {Failed, why}; }
    static DeleteOutcome failedErrno(int err);

    // True when the caller should drop the file's row.
    bool fileLeft() const { return status == Deleted || status == Gone; }
};
