#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "check/linesplitter.h"

// Reads standard input in a thread of its own, so that lines are taken as they arrive from a
// pipe, a terminal or a file alike while the checks run on the main thread. It reads ahead
// only a bounded number of lines: once that many wait untaken it stops reading until some
// are taken, so memory stays flat however long the input is.
//
// The reading thread is never joined: at the end of the program it may still be blocked in a
// read from a terminal or an idle pipe. It keeps its own state alive and never touches this
// object after it is destroyed.
class StdinReader : public QObject {
    Q_OBJECT
public:
    explicit StdinReader(QObject *parent = nullptr);
    ~StdinReader() override;

    // Starts reading; the first call only.
    void start();

    // The next line, if one is waiting. linesReady() follows when one comes.
    bool take(LineSplitter::Line &line);
    // Every line has been taken and the input has ended.
    bool atEnd() const;
    // The error that ended the reading, if it was not the end of the input.
    QString error() const;

signals:
    // Lines are waiting, or the end was reached. Sent once for each time take() came back
    // empty-handed.
    void linesReady();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    bool m_started = false;
};
