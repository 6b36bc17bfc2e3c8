#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One user's world for a run of the program: a drive C: in a temporary
// folder, a home with its own trash and hive, and nothing of the
// machine's real drives, trash or settings.
class Sandbox
{
public:
    Sandbox();

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    // Absolute host path of a path relative to drive C:'s folder.
    QString onC(const QString &rel) const;
    QString hivePath() const;
    QString trashDir() const;

    // Building the tree on drive C:.
    void write(const QString &rel, const QByteArray &content = "x") const;
    void mkdir(const QString &rel) const;
    void mkfifo(const QString &rel) const;
    void symlink(const QString &target, const QString &rel) const;
    void chmod(const QString &rel, unsigned mode) const;
    bool exists(const QString &rel) const; // lstat: a dangling link exists
    QByteArray read(const QString &rel) const;
    // Every entry below C:, relative, folders with a trailing '/'.
    QStringList tree() const;

    // Settings for the next run (REGEDIT4 values of the program's key).
    void writeHive(const QStringList &valueLines) const;
    // A string value of the hive as the program left it; null when missing.
    QString hiveValue(const QString &name) const;

    struct Run
    {
        bool finished = false;
        int exitCode = -1;
        QByteArray output;
        qint64 elapsedMs = 0;
    };
    // Starts build/purlox98 with these arguments in the given working folder
    // (default: drive C:'s folder) and waits for it to end.
    Run run(const QStringList &arguments, const QString &workingDir = {},
            int timeoutMs = 60000) const;

    // The same, but the program is asked to end (SIGTERM, as a logout does)
    // once it waits for the user: for runs that would otherwise wait on.
    Run runAndTerminate(const QStringList &arguments, int timeoutMs = 60000) const;

    QProcessEnvironment environment() const;
    // PURLOX_DRIVES for the runs from now on (default: "C=" + drive C:'s
    // folder), e.g. a drive that holds the home too.
    void setDriveMap(const QString &map) { m_drives = map; }

    // trash-cli's view of the home trash: the original paths, sorted.
    QStringList trashList() const;
    // Restores one trashed file through trash-cli; true when it is back.
    bool trashRestore(const QString &originalPath) const;

private:
    QTemporaryDir m_root;
    QString m_drives;
};
