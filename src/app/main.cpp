// The program's start: splash, application, windows, event loop.
#include "app/MainForm.h"
#include "app/splash.h"
#include "components/winfont.h"
#include "dialogs/about.h"
#include "dialogs/filtersettings.h"
#include "platform/posix/heaptuning.h"
#include "platform/posix/stopwaits.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM (a logout, `kill`) is taken as a close request from outside: the
// window's close sequence runs and stores the settings, as a close from the
// taskbar would. When they could not be stored, the window shows why, and
// the next SIGTERM (or close) ends the program without them. The handler
// only writes a byte; the event loop does the rest.
int termPipe[2] = {-1, -1};

void onTerm(int)
{
    // A wait in progress (the settings file's lock, a close that a first
    // SIGTERM started) ends at once.
    requestStopWaiting();
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(termPipe[1], &byte, 1);
}

// Installed first thing, so a SIGTERM during start-up waits in the pipe
// until the window can take it.
void catchTermination()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
}

// Listening starts before the main window is made: a start-up that failed
// waits on its error box inside the window's making, and a SIGTERM then must
// end the program too. Nothing has been stored by that point, so it ends at
// once; from the window's first turn of the loop on, the close sequence runs.
void closeOnTermination(QObject *owner, const QPointer<TfrmMain> &form, const bool &formMade)
{
    if (termPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(termPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [&form, &formMade] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(termPipe[0], &byte, 1);
        if (formMade && form) {
            form->close();
            return;
        }
        const char text[] = "purlox98: ended during start-up by a request from outside\n";
        [[maybe_unused]] ssize_t w = ::write(STDERR_FILENO, text, sizeof text - 1);
        std::_Exit(2);
    });
}

// With PURLOX_READY_FILE set, the program adds a line to that file each
// time it starts waiting for the user once its start-up is through (the
// start timer has run): "waiting N", N the depth of event loops, one line
// per change of it. 1 is the window's own loop (or the box of a start-up
// that failed: only a box can wait during start-up, which lets no events in
// otherwise), 2 a box above the running window. Whoever drives the program
// from outside reads these instead of guessing how long the start takes.
void reportWaiting(const QPointer<TfrmMain> &form, bool formMade)
{
    static const QString path = qEnvironmentVariable("PURLOX_READY_FILE");
    static int reportedDepth = 0;
    if (path.isEmpty() || (formMade && (!form || form->Timer1->isActive())))
        return;
    const int depth = QThread::currentThread()->loopLevel();
    if (depth == reportedDepth)
        return;
    reportedDepth = depth;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write("waiting " + QByteArray::number(depth) + '\n');
}

void centre(QWidget *w)
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        w->move(screen->availableGeometry().center() - w->rect().center());
}

// The application's name, look and ending rule, before any window is made.
void setUpApplication()
{
    // No display name: the platform would append it to every window title,
    // and the windows' captions are exactly their own ("Filter Settings..").
    QApplication::setApplicationName(QStringLiteral("purlox98"));
    QGuiApplication::setDesktopFileName(QStringLiteral("purlox98"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QApplication::setPalette(winfont::classicPalette());
    // A window hidden to the tray must not end the program; it ends when the
    // main window's close sequence has run.
    QApplication::setQuitOnLastWindowClosed(false);
}

} // namespace

int main(int argc, char **argv)
{
    giveBigBlocksBack();
    catchTermination();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // The arguments belong to the program alone: Qt would act on "-reverse",
    // "-style", "-platform" and the like wherever they stand, so it is given
    // the program's name and nothing else (the platform is chosen with
    // QT_QPA_PLATFORM).
    static char fallbackName[] = "purlox98";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    // Kept past the application: its event dispatcher reports to them.
    QPointer<TfrmMain> form;
    bool formMade = false;
    QApplication app(qtArgc, qtArgv);
    setUpApplication();

    // The splash shows and paints at once, before any window is built.
    QPointer<TfrmSplash> splash = new TfrmSplash;
    splash->showAndPaint();

    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [&] { reportWaiting(form, formMade); });
    closeOnTermination(&app, form, formMade);

    StartupOptions options;
    options.arguments = arguments;
    options.splash = splash;
    TfrmMain frmMain(options);
    form = &frmMain;
    formMade = true;
    QObject::connect(&frmMain, &TfrmMain::closeSequenceFinished, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    // The other windows are made now, hidden, and kept to the end.
    TfrmAbout frmAbout;
    frmMain.frmAbout = &frmAbout;
    Tfilter_settings filterSettings;
    frmMain.filter_settings = &filterSettings;

    centre(&frmMain);
    frmMain.show();
    const int result = app.exec();

    // A start-up that failed leaves the splash up until the program ends;
    // hiding it still costs its wait.
    if (splash) {
        splash->hide();
        delete splash;
    }
    return std::max(result, frmMain.exitStatus());
}
