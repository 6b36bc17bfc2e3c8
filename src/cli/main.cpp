#include "cli/clirun.h"

#include <csignal>
#include <cstdio>
#include <QCoreApplication>
#include <QStringList>
#include <unistd.h>

namespace {

void onInterrupt(int)
{
    requestCliStop();
}

QString readTerminalLine()
{
    char line[256];
    return std::fgets(line, sizeof line, stdin) ? QString::fromLocal8Bit(line) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    // Arguments are taken before Qt sees them, so none is taken for its own.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCoreApplication app(argc, argv);

    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);

    CliIo io;
    io.stdinIsTerminal = ::isatty(STDIN_FILENO);
    io.stderrIsTerminal = ::isatty(STDERR_FILENO);
    io.stdoutIsTerminal = ::isatty(STDOUT_FILENO);
    // A pipe or file gets the output in large writes.
    static char outBuffer[1 << 16];
    if (!io.stdoutIsTerminal)
        std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    io.readAnswer = readTerminalLine;
    const int code = runCli(args, io);
    std::fflush(stdout);
    return code;
}
