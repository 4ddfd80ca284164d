#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include "whois/whoisserver.h"

// A scripted WHOIS server on an ephemeral loopback port. It reads each request line (up to
// its line feed), records its bytes, and then acts out the script chosen for that name.
class FakeWhoisServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        AnswerAndClose,    // the whole answer in one write, then close
        OneBytePieces,     // the answer one byte per write, then close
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

    QList<QByteArray> requests() const;  // every request's bytes, line feed included
    int connectionCount() const;         // connections accepted so far
    int openConnectionCount() const;     // connections the client has not closed yet
    // Spins the event loop until the client has closed every connection.
    bool waitForAllClosed(int timeoutMs = 5000);

private:
    struct Private;
    Private *d;
};
