#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// The rows' way out. Each row is written whole and flushed at once, so that a script reading
// the pipe sees it as soon as it is done.
//
// Like other Unix filters, the program ends as soon as nobody reads its output any more, at
// once and silently, with the status of a process ended by SIGPIPE: when a write finds the
// pipe closed, and, when standard output is a pipe, as soon as its reader closes it, even
// while no row is due.
class StandardOutput : public QObject {
    Q_OBJECT
public:
    explicit StandardOutput(QObject *parent = nullptr);

    // False when the output could not be written for another reason (a full disk, say).
    bool write(const QByteArray &bytes);

signals:
    // The reader of the pipe has gone. What runs must stop; then call EndAsBrokenPipe().
    void readerGone();
};

// Ends the process as SIGPIPE does, or, where there is no such signal, quietly with status 1.
[[noreturn]] void EndAsBrokenPipe();
