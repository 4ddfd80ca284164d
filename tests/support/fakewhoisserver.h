#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include "whois/whoisserver.h"

// A scripted WHOIS server on an ephemeral loopback port. It reads each request line (up to
// its line feed), records its bytes, and then acts out the script chosen for that name.
//
// It runs in the thread that created it and only while that thread's event loop runs. A test
// that waits for something else, such as a child process (the command-line companion), must
// keep spinning the loop while it waits (QTRY_*, QTest::qWaitFor), not block in
// QProcess::waitForFinished, or the server never answers.
//
// After an answer the server only half-closes its side, so that the client's own close is
// still seen: openConnectionCount() counts the connections the client has not closed. A
// connection the server resets (ResetMidAnswer) counts as closed once it is reset.
class FakeWhoisServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        AnswerAndClose,    // the whole answer in one write, then close
        OneBytePieces,     // the answer one byte per write, delayMs apart, then close
        DelayThenAnswer,   // wait delayMs, then answer and close
        Silent,            // say nothing and hold the connection open
        CloseWithoutData,  // close at once
        ResetMidAnswer,    // send the first half of the answer, then reset the connection
        Flood,             // send floodBytes of filler (then close unless holdOpen)
        ZeroBytes,         // the answer with a zero byte after every byte, then close
    };
    struct Script {
        Behaviour behaviour = Behaviour::AnswerAndClose;
        QByteArray answer;
        int delayMs = 0;
        qsizetype floodBytes = 0;
        bool holdOpen = false;  // Flood: keep the connection open afterwards
    };

    explicit FakeWhoisServer(QObject *parent = nullptr);
    ~FakeWhoisServer() override;

    bool start();  // listens on 127.0.0.1, on a port the system picks
    quint16 port() const;
    WhoisEndpoint endpoint() const;  // 127.0.0.1 and port()

    void setScript(const Script &script);  // for every name without a script of its own
    void setScriptFor(const QByteArray &name, const Script &script);  // name without the LF
    // The first `count` requests act out script, whatever their name (a server that is
    // limiting its client for a while).
    void setScriptForFirst(int count, const Script &script);

    // Every request's bytes, line feed included, with anything the client sent after it on the
    // same connection. A client that closes before its line feed leaves what it sent.
    QList<QByteArray> requests() const;
    int connectionCount() const;      // connections accepted so far
    int openConnectionCount() const;  // connections the client has not closed yet
    // The most connections open at once so far. A connection counts as closed from the moment
    // its client closed it, even when the server has not taken note of that yet, so that a
    // client which closes one connection before opening the next is never counted twice.
    int maxOpenConnectionCount() const;
    // When each connection was accepted, in milliseconds on a monotonic clock started with the
    // server, in the order of acceptance.
    QList<qint64> acceptTimesMs() const;
    // Spins the event loop until the client has closed every connection.
    bool waitForAllClosed(int timeoutMs = 5000);

private:
    struct Private;
    Private *d;
};
