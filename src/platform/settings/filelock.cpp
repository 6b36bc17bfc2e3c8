#include "platform/settings/filelock.h"

#include "platform/posix/stopwaits.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The wait is a blocking flock, so the kernel queues the request in turn
// with every other program's; a timer of the waiting thread's own
// interrupts it every tick (its handler does nothing and restarts nothing),
// and at each interruption the stop request and the deadline are looked at.
constexpr long TickNs = 50'000'000;

int tickSignal()
{
    return SIGRTMIN + 3;
}

void onTick(int) {}

void installTickHandler()
{
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = onTick;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the flock returns EINTR
        return ::sigaction(tickSignal(), &action, nullptr) == 0;
    }();
    (void)installed;
}

// A timer that signals this thread every tick while it lives.
class TickTimer
{
public:
    TickTimer()
    {
        installTickHandler();
        sigset_t tick;
        sigemptyset(&tick);
        sigaddset(&tick, tickSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &tick, nullptr);
        struct sigevent event = {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = tickSignal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        m_made = true;
        const itimerspec every = {{0, TickNs}, {0, TickNs}};
        ::timer_settime(m_timer, 0, &every, nullptr);
    }
    ~TickTimer()
    {
        if (m_made)
            ::timer_delete(m_timer);
    }
    TickTimer(const TickTimer &) = delete;
    TickTimer &operator=(const TickTimer &) = delete;

private:
    timer_t m_timer{};
    bool m_made = false;
};

enum class Wait
{
    Locked,
    Failed, // errno tells why
    TimedOut,
    Stopped,
};

Wait lockWithin(int fd, std::chrono::milliseconds patience)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Wait::Locked;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return Wait::Failed;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const unsigned stopsBefore = stopRequestsSoFar();
    const TickTimer timer;
    for (;;) {
        if (stopRequestsSoFar() != stopsBefore)
            return Wait::Stopped;
        if (std::chrono::steady_clock::now() >= deadline)
            return Wait::TimedOut;
        if (::flock(fd, LOCK_EX) == 0)
            return Wait::Locked;
        if (errno != EINTR)
            return Wait::Failed;
    }
}

} // namespace

QString flockHolderOf(int fd)
{
    struct stat st;
    QFile table(QStringLiteral("/proc/locks"));
    if (::fstat(fd, &st) != 0 || !table.open(QIODevice::ReadOnly))
        return {};
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters have "->".
    char fileText[64];
    std::snprintf(fileText, sizeof fileText, " %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    const QByteArray file(fileText);
    for (const QByteArray &line : table.readAll().split('\n')) {
        if (!line.contains(" FLOCK ") || line.contains("->") || !line.contains(file))
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        const QByteArray pid = words.size() > 4 ? words[4] : QByteArray();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
        const QByteArray name = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : "";
        return QStringLiteral("process %1").arg(QString::fromLatin1(pid)) +
               (name.isEmpty() ? QString()
                               : QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(name)));
    }
    return {};
}

Result<FileLock> FileLock::take(const QString &path, std::chrono::milliseconds patience)
{
    const QByteArray native = QFile::encodeName(path);
    auto failed = [&](int error, const QString &why) {
        return SysError(error, QStringLiteral("Cannot lock %1: %2").arg(path, why))
            .on(QStringLiteral("lock"), native);
    };
    auto failedErrno = [&](int error) {
        return failed(error, QString::fromLocal8Bit(std::strerror(error)));
    };
    UniqueFd fd(::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd.valid() && (errno == EACCES || errno == EROFS)) {
        const int denied = errno;
        fd.reset(::open(native.constData(), O_RDONLY | O_CLOEXEC)); // flock needs no write access
        // No lock file and none can be made: the folder's refusal is the
        // reason, not the missing file.
        if (!fd.valid() && errno == ENOENT)
            errno = denied;
    }
    if (!fd.valid())
        return failedErrno(errno);
    switch (lockWithin(fd.get(), patience)) {
    case Wait::Locked:
        return FileLock(std::move(fd));
    case Wait::Failed:
        return failedErrno(errno); // before the descriptor closes, which may change errno
    case Wait::Stopped:
        return failed(0, QStringLiteral("the wait for it was ended by a request to stop"));
    case Wait::TimedOut: {
        const QString holder = flockHolderOf(fd.get());
        return failed(0, QStringLiteral("%1 held it for more than %2 seconds")
                             .arg(holder.isEmpty() ? QStringLiteral("another program") : holder)
                             .arg(patience.count() / 1000.0));
    }
    }
    Q_UNREACHABLE();
}

FileLock::~FileLock() = default;
