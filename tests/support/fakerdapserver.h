#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include "support/testcertificates.h"

class QTcpServer;
class QTcpSocket;

// A scripted RDAP (HTTP/1.1) server on an ephemeral loopback port, over TLS with a given
// identity or in plain HTTP. It reads each request's head, records it, and sends the reply
// scripted for its path, keeping the connection for further requests as HTTP/1.1 does, except
// after a body whose end is the close.
//
// Like FakeWhoisServer it runs only while its thread's event loop runs: a test that waits for
// a child process must keep spinning the loop (QTRY_*, QTest::qWaitFor).
class FakeRdapServer : public QObject {
    Q_OBJECT
public:
    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;  // beside Content-Type and Content-Length
        QByteArray body;
        bool declareLength = true;  // false: the body ends where the connection closes
        bool silent = false;        // take the request and never answer
        // Hold the answer this long, then send it and close the connection.
        int delayMs = 0;
    };

    explicit FakeRdapServer(QObject *parent = nullptr);
    ~FakeRdapServer() override;

    bool startTls(const TestCertificates::Identity &identity);
    bool startPlain();
    quint16 port() const;
    // https://localhost:PORT/ over TLS, http://127.0.0.1:PORT/ in plain HTTP.
    QUrl baseUrl() const;
    QUrl url(const QByteArray &path) const;  // path from its leading slash

    void setDefaultReply(const Reply &reply);  // for every path without a reply of its own
    void setReply(const QByteArray &path, const Reply &reply);
    // The first `count` requests get reply, whatever their path.
    void setReplyForFirst(int count, const Reply &reply);
    void clear();  // replies and the record of requests

    // Each request's head (request line and header lines), in order of arrival.
    QList<QByteArray> requests() const { return m_requests; }
    QList<QByteArray> requestPaths() const;
    // When each request's head was complete, in milliseconds on a monotonic clock started
    // with the server.
    QList<qint64> requestTimesMs() const { return m_requestTimes; }

private:
    void Accept();
    void OnReadyRead(QTcpSocket *socket);
    // False when the connection takes no further request.
    bool Answer(QTcpSocket *socket, const QByteArray &path);

    QTcpServer *m_server = nullptr;
    bool m_tls = false;
    Reply m_default;
    QHash<QByteArray, Reply> m_replies;
    QList<QByteArray> m_requests;
    QList<qint64> m_requestTimes;
    QElapsedTimer m_clock;
    Reply m_first;
    int m_firstCount = 0;
    QHash<QTcpSocket *, QByteArray> m_pending;  // open connections and their unread bytes
};
