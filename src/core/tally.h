#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The found-files and size counters of a scan run. 64-bit: a scan of a big
// disk counts past 2^31 bytes and files, and a 4 GiB file is not empty.
class ResultTally
{
public:
    // Count one listed file of this many bytes; its size counts in whole
    // kilobytes, rounded up.
    void add(qint64 size);
    void reset();

    qint64 foundCount() const { return m_foundCount; }
    qint64 foundKB() const { return m_foundKB; }

    // Label texts: "N files" and "N KB", "0" for both after a reset.
    QString foundText() const;
    QString sizeText() const;
    // The size text and the same total in larger units, rounded up as the
    // kilobytes are, for a label too narrow for the kilobytes.
    QStringList sizeSpellings() const;

    // (size + 1023) / 1024 without overflow; 0 for sizes below 1.
    static qint64 kilobytesOf(qint64 size);

private:
    qint64 m_foundCount = 0;
    qint64 m_foundKB = 0;
};
