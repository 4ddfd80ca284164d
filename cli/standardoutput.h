#pragma once

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

// The rows' way out. Rows are written by a thread of their own, so that a reader that stalls
// (a pager, a slow consumer) never holds up the event loop and the checks that run in it.
// Each row is written whole and flushed at once, in the order handed over, so that a script
// reading the pipe sees it as soon as it is done.
//
// The same thread draws the progress line on standard error when that is a terminal: it
// clears the line before each row and draws it again after, so that no row carries progress
// text, whether or not standard output is the same terminal.
//
// Like other Unix filters, the program ends as soon as nobody reads its output any more, at
// once and silently, with the status of a process ended by SIGPIPE: when a write finds the
// pipe closed, and, when standard output is a pipe, as soon as its reader closes it, even
// while no row is due.
class StandardOutput : public QObject {
    Q_OBJECT
public:
    // Writes to standard output, or to the descriptor given (a test's pipe).
    explicit StandardOutput(QObject *parent = nullptr);
    StandardOutput(int fileDescriptor, bool progressEnabled, QObject *parent = nullptr);
    // Waits until every row handed over has been written, unless finish() gave up on them.
    ~StandardOutput() override;

    // Hands one whole row to the writing thread; never waits for the reader.
    void write(QByteArray row);
    // The progress line to show after the rows handed over so far; empty clears it.
    void showProgress(QByteArray utf8Text);
    bool progressEnabled() const { return m_progressEnabled; }

    // Rows handed over and not written whole; after a failure it never drops to 0.
    std::size_t pendingRows() const;
    // Bytes of those rows.
    std::size_t pendingBytes() const;
    // Nothing is left to write: every row is out, or the output failed.
    bool idle() const;

    // Ends the output within about `limit`, whether or not anybody reads: the rows handed over
    // are written while the limit lasts, those not begun by then are dropped whole, and the
    // progress line is cleared. A row the reader has begun to take may be left cut. Returns
    // whether every row handed over was written. Nothing is written after it.
    bool finish(std::chrono::milliseconds limit);

signals:
    // Rows handed over have been written. Comes from the event loop, at most once per pass.
    void rowsWritten();
    // The output could not be written for another reason than a closed pipe (a full disk,
    // say). Nothing more is written.
    void failed();
    // The reader of the pipe has gone. What runs must stop; then call EndAsBrokenPipe().
    void readerGone();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    bool m_progressEnabled = false;
};

// Ends the process as SIGPIPE does, or, where there is no such signal, quietly with status 1.
[[noreturn]] void EndAsBrokenPipe();

// Writes bytes whole to a descriptor, straight (no stdio lock held), a write cut by a signal
// taken up again; a closed pipe ends the process as SIGPIPE does (EndAsBrokenPipe). False when
// the write failed otherwise.
bool WriteWhole(int fd, const QByteArray &bytes);
