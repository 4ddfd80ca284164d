#include "cli/standardoutput.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

StandardOutput::StandardOutput(QObject *parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    // An inherited "ignore" would turn a closed pipe into an error message.
    std::signal(SIGPIPE, SIG_DFL);
    struct stat info = {};
    if (::fstat(STDOUT_FILENO, &info) == 0 && S_ISFIFO(info.st_mode)) {
        // The writing end of a pipe is never readable: poll() reports it only once the
        // reading end is closed. On files and terminals it would fire at once, so only pipes.
        auto *const notifier = new QSocketNotifier(STDOUT_FILENO, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            emit readerGone();
        });
    }
#endif
}

bool StandardOutput::write(const QByteArray &bytes) {
    const auto size = static_cast<size_t>(bytes.size());
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0)
        return true;
    if (errno == EPIPE)
        EndAsBrokenPipe();
    return false;
}

void EndAsBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    std::_Exit(1);
}
