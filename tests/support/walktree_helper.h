#pragma once

#include "core/foundentry.h"
#include "core/walksink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace walktest {

// The program's "Normal search" patterns, one a list entry.
inline const QStringList DefaultPatterns =
    QStringLiteral("*.tmp,~*.*,*.~*,*.?~?,*.aps,*.bak,*.bk?,*.bsc,*.dmp,*.ilk,*.pch,*.rws,*.sbr,"
                   "backup*.wbk,*.$$$,*.ncb")
        .split(u',');

// A temporary folder that is drive C: (PURLOX_DRIVES) for the test's life.
class TempDrive
{
public:
    explicit TempDrive(const QString &extraDrives = {});
    ~TempDrive();
    TempDrive(const TempDrive &) = delete;
    TempDrive &operator=(const TempDrive &) = delete;

    // Host path of C:\ and of a path below it ("sub/x.tmp").
    QByteArray root() const { return m_root; }
    QByteArray host(const QByteArray &relative) const;
    QByteArray base() const { return m_base; } // the folder holding c/ (and others)

    void file(const QByteArray &relative, qint64 size = 1, unsigned mode = 0644) const;
    void folder(const QByteArray &relative, unsigned mode = 0755) const;
    void link(const QByteArray &target, const QByteArray &relative) const;
    void fifo(const QByteArray &relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_base;
    QByteArray m_root;
    QByteArray m_oldDrives;
    bool m_hadDrives = false;
};

// Records what a walk tells its sink.
class RecordingSink : public WalkSink
{
public:
    bool stopRequested() const override { return m_stop; }
    void folderEntered(const QString &folder) override { folders << folder; }
    void fileFound(const FoundEntry &entry) override
    {
        files.push_back(entry);
        if (stopAfterFiles > 0 && int(files.size()) >= stopAfterFiles)
            m_stop = true;
    }
    void pump() override
    {
        ++pumps;
        if (onPump)
            onPump(*this);
    }

    QStringList paths() const;
    QStringList names() const;
    void requestStop() { m_stop = true; }

    QStringList folders;
    std::vector<FoundEntry> files;
    int pumps = 0;
    int stopAfterFiles = 0;
    std::function<void(RecordingSink &)> onPump;

private:
    bool m_stop = false;
};

bool runningAsRoot();

} // namespace walktest
