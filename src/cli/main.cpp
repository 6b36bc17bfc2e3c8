#include "cli/clirun.h"
#include "core/hosttext.h"

#include "platform/posix/heaptuning.h"
#include "platform/posix/stopwaits.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <pthread.h>
#include <QCoreApplication>
#include <QStringList>
#include <unistd.h>

namespace {

void onInterrupt(int)
{
    requestCliStop();
    requestStopWaiting();
}

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Waits for the answer with the stop signals let through only inside ppoll,
// so a Ctrl+C that comes just before the wait still ends it.
QString readTerminalLine()
{
    const sigset_t stops = stopSignals();
    sigset_t open;
    ::pthread_sigmask(SIG_BLOCK, &stops, &open);
    sigdelset(&open, SIGINT);
    sigdelset(&open, SIGTERM);
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    const bool ready = !cliStopRequested() && ::ppoll(&in, 1, nullptr, &open) > 0;
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
    char line[256];
    return ready && std::fgets(line, sizeof line, stdin) ? QString::fromLocal8Bit(line) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    giveBigBlocksBack();
    // Arguments are taken before Qt sees them, so none is taken for its own,
    // and with every byte kept: a folder named by bytes that are not UTF-8
    // must reach that folder, not a sibling.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << hostText(argv[i]);
    QCoreApplication app(argc, argv);

    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // Whoever started us may have blocked them; an interrupt must get through.
    const sigset_t stops = stopSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);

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
