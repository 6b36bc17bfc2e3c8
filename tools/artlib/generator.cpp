/*
 * Runs a generator's callback and turns the shared failure flag, which the callback sets through
 * fail or cannotWrite, into the exit status.
 */
#include "generator.h"

#include <QGuiApplication>

#include <cstdio>

namespace generator {

namespace {
bool failed = false;
}

void fail()
{
    failed = true;
}

void cannotWrite(const QString &path)
{
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    fail();
}

int run(int argc, char **argv, const char *usage, const QString &option, const Writer &write)
{
    // Must be set before the application is constructed, since Qt chooses its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s\n", usage);
        return 2;
    }
    const int at = args.indexOf(option);
    write(QDir(args[1]), at > 0 && at + 1 < args.size() ? args[at + 1] : QString());
    return failed ? 1 : 0;
}

} // namespace generator
