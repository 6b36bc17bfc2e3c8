#pragma once

#include "core/foundentry.h"

#include <cstdio>
#include <functional>
#include <QHash>
#include <QString>
#include <QStringList>

// The files of a run that asks before it deletes, kept in an unlinked
// temporary file (in $TMPDIR, else /tmp) rather than in memory: a million
// files must not take a gigabyte while the question waits. Each file is one
// record of its fields and its two paths; the patterns, few and repeated,
// stay in memory as a table.
class MatchSpool
{
public:
    MatchSpool();
    ~MatchSpool();
    MatchSpool(const MatchSpool &) = delete;
    MatchSpool &operator=(const MatchSpool &) = delete;

    using Visit = std::function<void(const FoundEntry &entry, const QString &pattern)>;

    // False once the spool could not be made or written (see error()); a
    // run must then delete nothing, for it cannot show what it would.
    bool add(const FoundEntry &entry, const QString &pattern);
    // Every file added, in the order added; false when reading failed.
    bool forEach(const Visit &visit);
    qsizetype count() const { return m_count; }
    // The errno of the first failure, 0 if none.
    int error() const { return m_error; }

private:
    struct Record;
    bool fail(int error);
    bool readRecord(Record &record, FoundEntry &entry);

    FILE *m_file = nullptr;
    qsizetype m_count = 0;
    int m_error = 0;
    QStringList m_patterns;
    QHash<QString, int> m_patternIndex;
};
