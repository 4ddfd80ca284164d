#include "cli/stdinreader.h"

#include <QMetaObject>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// How far the reader runs ahead of the checks.
constexpr std::size_t kMaxWaitingLines = 1024;
constexpr qsizetype kMaxWaitingBytes = qsizetype(1) << 20;
constexpr unsigned kChunkBytes = 64 * 1024;

// One read of standard input: bytes read, 0 at the end, -1 on an error (errno says which).
long long ReadChunk(char *buffer) {
    for (;;) {
#ifdef Q_OS_WIN
        const long long n = ::_read(0, buffer, kChunkBytes);
#else
        const long long n = ::read(0, buffer, kChunkBytes);
#endif
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

}  // namespace

struct StdinReader::Shared {
    std::mutex mutex;
    std::condition_variable room;  // the main thread took lines
    std::deque<LineSplitter::Line> lines;
    qsizetype bytes = 0;
    bool ended = false;
    QString error;
    bool wanted = false;              // take() found nothing: tell the main thread when lines come
    StdinReader *receiver = nullptr;  // cleared when the reader is destroyed

    // Under the lock: wakes the main thread if it waits for lines.
    void Notify() {
        if (!wanted || !receiver)
            return;
        wanted = false;
        // Posted under the lock, so the reader cannot be going away meanwhile; an event still
        // waiting when it does is dropped with it.
        StdinReader *const reader = receiver;
        QMetaObject::invokeMethod(
            reader, [reader] { emit reader->linesReady(); }, Qt::QueuedConnection);
    }
};

StdinReader::StdinReader(QObject *parent) : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->receiver = this;
}

StdinReader::~StdinReader() {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->receiver = nullptr;
    // Nothing will be taken any more: the thread must not wait for room.
    m_shared->lines.clear();
    m_shared->bytes = 0;
    m_shared->room.notify_all();
}

void StdinReader::start() {
    if (m_started)
        return;
    m_started = true;
    std::thread([shared = m_shared] {
        LineSplitter splitter;
        QList<LineSplitter::Line> lines;
        auto buffer = std::make_unique<char[]>(kChunkBytes);
        for (;;) {
            const long long n = ReadChunk(buffer.get());
            QString error;
            if (n > 0)
                splitter.feed(buffer.get(), qsizetype(n), lines);
            else
                splitter.finish(lines);
            if (n < 0)
                error = QString::fromLocal8Bit(std::strerror(errno));

            std::unique_lock<std::mutex> lock(shared->mutex);
            for (LineSplitter::Line &line : lines) {
                shared->room.wait(lock, [&] {
                    return !shared->receiver || (shared->lines.size() < kMaxWaitingLines &&
                                                 shared->bytes < kMaxWaitingBytes);
                });
                if (!shared->receiver)
                    return;
                shared->bytes += line.bytes.size();
                shared->lines.push_back(std::move(line));
                shared->Notify();
            }
            lines.clear();
            if (n <= 0) {
                shared->ended = true;
                shared->error = error;
                shared->Notify();
                return;
            }
        }
    }).detach();
}

bool StdinReader::take(LineSplitter::Line &line) {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    if (m_shared->lines.empty()) {
        m_shared->wanted = !m_shared->ended;
        return false;
    }
    line = std::move(m_shared->lines.front());
    m_shared->lines.pop_front();
    m_shared->bytes -= line.bytes.size();
    m_shared->room.notify_one();
    return true;
}

bool StdinReader::atEnd() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->ended && m_shared->lines.empty();
}

QString StdinReader::error() const {
    const std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->error;
}
