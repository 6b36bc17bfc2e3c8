// Writes one shell's completion script for purlox98-cli to stdout; the build
// runs it for bash, zsh and fish.
#include "cli/clicompletion.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s bash|zsh|fish\n", argv[0]);
        return 2;
    }
    QByteArray script;
    if (std::strcmp(argv[1], "bash") == 0)
        script = clicompletion::bash();
    else if (std::strcmp(argv[1], "zsh") == 0)
        script = clicompletion::zsh();
    else if (std::strcmp(argv[1], "fish") == 0)
        script = clicompletion::fish();
    else
        return 2;
    const bool ok = std::fwrite(script.constData(), 1, size_t(script.size()), stdout) ==
                        size_t(script.size()) &&
                    std::fflush(stdout) == 0;
    return ok ? 0 : 1;
}
