// Feeds arbitrary bytes to the command-line reader, split into arguments at
// NUL bytes the way a process receives them. The reader must take any
// argument list: the folder mask is always argument 1 unchanged, and every
// pattern switch it reports comes from an argument that asked for it.
#include "core/cmdline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList args{QStringLiteral("purlox98")};
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &arg : bytes.split('\0'))
        args << QString::fromUtf8(arg);

    const CommandLine cl = CommandLine::parse(args);
    if (cl.hasArguments != (args.size() > 1))
        std::abort();
    if (cl.hasArguments && cl.folderMask != args.at(1))
        std::abort();
    qsizetype asked = 0;
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString lower = lowerAsciiLetters(args.at(i));
        asked += lower.startsWith(QLatin1String("-ignore=")) ||
                 lower.startsWith(QLatin1String("-delete="));
    }
    if (cl.switches.size() != asked)
        std::abort();
    return 0;
}
