#pragma once

#include <cstdio>
#include <functional>
#include <QByteArray>
#include <QString>
#include <QStringList>

// Where one run reads and writes; main() hands in the process's own streams,
// tests their own.
struct CliIo
{
    FILE *out = stdout;
    FILE *err = stderr;
    bool stdinIsTerminal = false;
    bool stderrIsTerminal = false;
    bool stdoutIsTerminal = false;
    // Reads the answer to a yes/no question from the terminal.
    std::function<QString()> readAnswer;
};

// One whole run of purlox98-cli; returns the exit code: 0 done, 1 some files
// could not be deleted, a folder could not be read or the output could not be
// written, 2 bad usage or settings, 130 interrupted.
int runCli(const QStringList &args, const CliIo &io);

// Output of a run, whole and straight to the descriptor; a failed write is
// remembered and makes the exit status 1 at the end.
void cliWrite(FILE *f, const QByteArray &bytes);
// "purlox98-cli: <text>" on the run's stderr.
void cliMessage(const CliIo &io, const QString &text);

// Set by SIGINT: the walk and the deletion stop at their next check.
void requestCliStop();
bool cliStopRequested();
