/*
 * Turns SIGINT and SIGTERM into a Qt signal emitted from the event loop. On Unix the handler
 * stores the number and writes a byte to a pipe, whose notifier drains it and calls Deliver();
 * without a pipe a timer looks at the stored number instead. Either path emits stopRequested() at
 * most once per object, while received() reads the number directly.
 */
#include "cli/stopsignals.h"

#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t g_received = 0;

#ifdef Q_OS_UNIX
int g_wakeFds[2] = {-1, -1};

void OnSignal(int signalNumber) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    g_received = signalNumber;
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(g_wakeFds[1], &byte, 1);
    errno = saved;
}
#else
void OnSignal(int signalNumber) {
    g_received = signalNumber;
    std::signal(signalNumber, OnSignal);
}
#endif

}  // namespace

StopSignals::StopSignals(QObject *parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::pipe(g_wakeFds) == 0) {
        // Neither end may block: the handler must not wait on a full pipe, and the draining loop
        // below ends when read() finds the pipe empty.
        for (const int fd : g_wakeFds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        m_notifier = new QSocketNotifier(g_wakeFds[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(g_wakeFds[0], bytes, sizeof bytes) > 0) {
            }
            Deliver();
        });
        // Installed only now, when the handler has a pipe to write to.
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // Reads of standard input and writes of rows go on where the signal found them.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        return;
    }
#endif
    // Without a pipe to wake the loop, it looks for the signal now and then.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (g_received != 0)
            Deliver();
    });
    m_poll->start(50);
}

StopSignals::~StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

int StopSignals::received() {
    return g_received;
}

void StopSignals::Deliver() {
    if (m_delivered)
        return;
    m_delivered = true;
    emit stopRequested(g_received);
}
