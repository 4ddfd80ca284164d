#include "cli/standardoutput.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "cli/progressline.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

struct StandardOutput::Shared {
    Shared(int fd, bool progressEnabled) : fileDescriptor(fd), progress(progressEnabled) {}

    const int fileDescriptor;
    std::mutex mutex;
    std::condition_variable work;     // a row or a progress text was handed over, or the end
    std::condition_variable settled;  // the thread finished a write or went idle
    std::deque<QByteArray> rows;      // handed over, not yet begun
    std::size_t pending = 0;          // handed over, not written whole (for ever, once failed)
    std::size_t pendingBytes = 0;
    QByteArray progressWanted;  // what the line should show once the rows handed over are out
    QByteArray progressDrawn;   // what it shows
    bool writing = false;       // the thread is in a write, of a row or of the line
    bool writingRow = false;    // of a row: the line is not on screen meanwhile
    bool failed = false;
    bool finishing = false;  // finish() was called: nothing more is taken
    bool quit = false;
    bool abandoned = false;     // the object is gone: the thread touches nothing but this
    bool notifyPosted = false;  // a rowsWritten() is on its way to the event loop
    ProgressLine progress;      // drawn by the thread only
};

namespace {

// After finish() dropped the rows: the time left to the thread to clear the progress line.
constexpr std::chrono::milliseconds kClearLimit(100);

}  // namespace

bool WriteWhole(int fd, const QByteArray &bytes) {
    const char *data = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // Straight to the descriptor: a write that never returns then holds no stdio lock
        // that the end of the process would wait for.
#ifdef Q_OS_WIN
        const int n = ::_write(fd, data, static_cast<unsigned>(qMin<size_t>(left, 1 << 30)));
#else
        const ssize_t n = ::write(fd, data, left);
#endif
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE)
                EndAsBrokenPipe();
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

StandardOutput::StandardOutput(QObject *parent)
    : StandardOutput(1, ProgressLine().enabled(), parent) {}

StandardOutput::StandardOutput(int fileDescriptor, bool progressEnabled, QObject *parent)
    : QObject(parent),
      m_shared(std::make_shared<Shared>(fileDescriptor, progressEnabled)),
      m_progressEnabled(progressEnabled) {
#ifdef Q_OS_UNIX
    // An inherited "ignore" would turn a closed pipe into an error message.
    std::signal(SIGPIPE, SIG_DFL);
    struct stat info = {};
    if (::fstat(fileDescriptor, &info) == 0 && S_ISFIFO(info.st_mode)) {
        // The writing end of a pipe is never readable: poll() reports it only once the
        // reading end is closed. On files and terminals it would fire at once, so only pipes.
        auto *const notifier = new QSocketNotifier(fileDescriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            emit readerGone();
        });
    }
#endif
    m_thread = std::thread([this, shared = m_shared] {
        Shared &s = *shared;
        std::unique_lock<std::mutex> lock(s.mutex);
        // The line is drawn with the lock let go, as the terminal may make the write wait. The
        // text is taken by value, under the lock: the event loop may replace the wanted text
        // while the line is drawn.
        const auto drawProgress = [&s, &lock](const QByteArray text) {
            s.writing = true;
            lock.unlock();
            s.progress.draw(text);
            lock.lock();
            s.writing = false;
            s.progressDrawn = text;
            s.settled.notify_all();
        };
        for (;;) {
            s.work.wait(lock, [&] {
                return s.quit || !s.rows.empty() || s.progressWanted != s.progressDrawn;
            });
            if (s.abandoned)
                return;
            if (s.rows.empty()) {
                if (s.progressWanted != s.progressDrawn) {
                    drawProgress(s.progressWanted);
                    continue;
                }
                return;  // quit, and nothing left
            }
            const QByteArray row = std::move(s.rows.front());
            s.rows.pop_front();
            s.writing = true;
            lock.unlock();
            s.progress.clear();
            lock.lock();
            s.writingRow = true;
            lock.unlock();
            const bool written = WriteWhole(s.fileDescriptor, row);
            lock.lock();
            s.writing = false;
            s.writingRow = false;
            s.progressDrawn.clear();
            if (s.abandoned)
                return;
            if (!written) {
                // The rows left are never written: pending keeps counting them, so that the
                // run waits for failed() rather than ending as if all were out.
                s.failed = true;
                s.rows.clear();
                s.progressWanted.clear();
                lock.unlock();
                s.progress.clear();
                lock.lock();
                QMetaObject::invokeMethod(
                    this, [this] { emit failed(); }, Qt::QueuedConnection);
                s.settled.notify_all();
                return;
            }
            --s.pending;
            s.pendingBytes -= static_cast<std::size_t>(row.size());
            // One wake-up at a time: the event loop reads the count when it gets there.
            if (!s.notifyPosted) {
                s.notifyPosted = true;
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
            if (!s.progressWanted.isEmpty())
                drawProgress(s.progressWanted);
            s.settled.notify_all();
        }
    });
}

StandardOutput::~StandardOutput() {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    if (m_shared->finishing && m_shared->writing) {
        // finish() gave up on a write that a stalled reader holds: the thread is left to it.
        m_shared->abandoned = true;
        lock.unlock();
        m_thread.detach();
        return;
    }
    m_shared->quit = true;
    m_shared->progressWanted.clear();
    lock.unlock();
    m_shared->work.notify_one();
    m_thread.join();
}

void StandardOutput::write(QByteArray row) {
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->failed || m_shared->finishing)
            return;
        m_shared->pendingBytes += static_cast<std::size_t>(row.size());
        m_shared->rows.push_back(std::move(row));
        ++m_shared->pending;
    }
    m_shared->work.notify_one();
}

void StandardOutput::showProgress(QByteArray utf8Text) {
    if (!m_progressEnabled)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->failed || m_shared->finishing)
            return;
        m_shared->progressWanted = std::move(utf8Text);
    }
    m_shared->work.notify_one();
}

std::size_t StandardOutput::pendingRows() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->pending;
}

std::size_t StandardOutput::pendingBytes() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->pendingBytes;
}

bool StandardOutput::idle() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->failed || m_shared->pending == 0;
}

bool StandardOutput::finish(std::chrono::milliseconds limit) {
    Shared &s = *m_shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    s.finishing = true;
    s.progressWanted.clear();
    s.work.notify_one();
    const auto settled = [&s] {
        return s.failed || (s.rows.empty() && !s.writing && s.progressDrawn.isEmpty());
    };
    if (s.settled.wait_for(lock, limit, settled))
        return !s.failed;
    // Rows not begun are dropped whole; the one being written may be left cut.
    for (const QByteArray &row : s.rows)
        s.pendingBytes -= static_cast<std::size_t>(row.size());
    s.pending -= s.rows.size();
    s.rows.clear();
    s.work.notify_one();
    // A row the reader holds up keeps the line off the screen already: no need to wait then.
    s.settled.wait_for(lock, kClearLimit, [&s, &settled] { return s.writingRow || settled(); });
    return false;
}

void EndAsBrokenPipe() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    std::_Exit(1);
}
