#include "cli/standardoutput.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

struct StandardOutput::Shared {
    std::mutex mutex;
    std::condition_variable work;  // a row was handed over, or the end came
    std::deque<QByteArray> rows;   // handed over, not yet begun
    std::size_t pending = 0;       // handed over, not written whole (for ever, once failed)
    bool failed = false;
    bool quit = false;
    bool notifyPosted = false;  // a rowsWritten() is on its way to the event loop
};

namespace {

bool WriteWhole(const QByteArray &bytes) {
    const auto size = static_cast<size_t>(bytes.size());
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, stdout) == size && std::fflush(stdout) == 0)
        return true;
    if (errno == EPIPE)
        EndAsBrokenPipe();
    return false;
}

}  // namespace

StandardOutput::StandardOutput(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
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
    m_thread = std::thread([this, shared = m_shared] {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            shared->work.wait(lock, [&] { return shared->quit || !shared->rows.empty(); });
            if (shared->rows.empty())
                return;
            const QByteArray row = std::move(shared->rows.front());
            shared->rows.pop_front();
            lock.unlock();
            const bool written = WriteWhole(row);
            lock.lock();
            if (!written) {
                // The rows left are never written: pending keeps counting them, so that the
                // run waits for failed() rather than ending as if all were out.
                shared->failed = true;
                shared->rows.clear();
                QMetaObject::invokeMethod(
                    this, [this] { emit failed(); }, Qt::QueuedConnection);
                return;
            }
            --shared->pending;
            // One wake-up at a time: the event loop reads the count when it gets there.
            if (!shared->notifyPosted) {
                shared->notifyPosted = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        {
                            const std::lock_guard<std::mutex> guard(m_shared->mutex);
                            m_shared->notifyPosted = false;
                        }
                        emit rowsWritten();
                    },
                    Qt::QueuedConnection);
            }
        }
    });
}

StandardOutput::~StandardOutput() {
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->quit = true;
    }
    m_shared->work.notify_one();
    m_thread.join();
}

void StandardOutput::write(QByteArray row) {
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->failed)
            return;
        m_shared->rows.push_back(std::move(row));
        ++m_shared->pending;
    }
    m_shared->work.notify_one();
}

std::size_t StandardOutput::pendingRows() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->pending;
}

bool StandardOutput::idle() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->failed || m_shared->pending == 0;
}

void EndAsBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    std::_Exit(1);
}
