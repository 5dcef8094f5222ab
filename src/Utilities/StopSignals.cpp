#include "StopSignals.h"

#include <QString>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The stop signals' channel. Constant-initialised, so the handler may run before any other
// initialisation of this file.
int s_wakeUp[2] = {-1, -1};

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    // A full channel means a stop is on its way already; the write end never blocks.
    [[maybe_unused]] const ssize_t written = ::write(s_wakeUp[1], &byte, 1);
    errno = savedErrno;
}

// Sets the channel up and installs the handlers; from then on a stop that comes before a
// StopSignals reads it waits in the channel instead of ending the process by the signal's
// default action. The handlers stay until the process ends: a stop that comes while the program
// is ending is one already under way.
// Returns 0, or the errno of the step that failed (reported once a StopSignals is made).
int setUpStopChannel()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, s_wakeUp) != 0)
        return errno;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0)
        return errno;
    return 0;
}

} // namespace

int StopSignals::takeSignals()
{
    // Once per process, whichever comes first: the program's load or its first StopSignals.
    static const int error = setUpStopChannel();
    return error;
}

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    if (const int error = takeSignals(); error != 0) {
        QTextStream(stderr) << "Can't set up the stop signals: "
                            << QString::fromLocal8Bit(std::strerror(error)) << '\n';
        return;
    }
    if (::pipe2(m_end, O_CLOEXEC) != 0) {
        QTextStream(stderr) << "Can't set up the stop signals: "
                            << QString::fromLocal8Bit(std::strerror(errno)) << '\n';
        return;
    }
    // Reads what came before it too: a stop of the start-up is served once the loop runs.
    m_watcher = std::thread([this] { watch(); });
}

StopSignals::~StopSignals()
{
    if (m_watcher.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_end[1], &byte, 1);
        m_watcher.join();
    }
    for (int fd : m_end) {
        if (fd >= 0)
            ::close(fd);
    }
}

void StopSignals::setOnArrival(std::function<void()> onArrival)
{
    QMutexLocker locker(&m_onArrivalLock);
    m_onArrival = std::move(onArrival);
}

void StopSignals::watch()
{
    for (;;) {
        pollfd fds[2] = {{s_wakeUp[0], POLLIN, 0}, {m_end[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        char byte = 0;
        // The channel does not block: a wake-up with nothing to read is waited past.
        if (::read(s_wakeUp[0], &byte, 1) != 1)
            continue;
        {
            QMutexLocker locker(&m_onArrivalLock);
            if (m_onArrival)
                m_onArrival();
        }
        // Into this object's thread; one that is being destroyed (after the join) gets none.
        QMetaObject::invokeMethod(
            this, [this] { emit stopRequested(); }, Qt::QueuedConnection);
    }
}
