#pragma once

#include <QBasicTimer>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>

#include "outcome/lookupoutcome.h"
#include "whois/whoisserver.h"

inline constexpr int kDefaultAnswerTimeoutMs = 2000;
inline constexpr int kDefaultConnectTimeoutMs = 10000;

// The limits of a WHOIS exchange; where to ask comes from the check's plan.
struct WhoisConfig {
    int answerTimeoutMs =
        kDefaultAnswerTimeoutMs;  // from the request being sent to the server's close
    int connectTimeoutMs = kDefaultConnectTimeoutMs;  // name resolution and connecting together
    qsizetype maxResponseBytes = qsizetype(1) << 20;
};

// One WHOIS exchange with one server on one socket: look up the host and connect (both
// asynchronous, within connectTimeoutMs), send the request line, and take the answer until the
// server closes the connection, which is the normal end of a WHOIS answer, within
// answerTimeoutMs of the request. Nothing blocks and no event loop of its own runs: the object
// reports through finished(), so any number of them can run side by side on one thread.
class WhoisTransaction : public QObject {
    Q_OBJECT
public:
    explicit WhoisTransaction(WhoisConfig config, QObject *parent = nullptr);
    // A running transaction is aborted: its socket is closed and finished() never comes.
    ~WhoisTransaction() override;

    // Asks the server at endpoint for asciiName (the name as sent: ASCII, IDNA form) and judges
    // the answer by the rules of tld (JudgeWhoisAnswer). finished() follows exactly once, always
    // from the event loop, never from inside this call, even for a name that is rejected at
    // once. Called on a running transaction, it aborts that one first (which then reports
    // nothing) and starts anew. A name that could carry more than one request line (a blank, a
    // control or non-ASCII byte), an empty one and one over kMaxWhoisNameBytes never leave:
    // ERROR with the reason; so does any name when endpoint has no host.
    void start(const WhoisEndpoint &endpoint, const QByteArray &asciiName, const QString &tld);

    // Closes the socket at once and ends the transaction without emitting finished().
    void abort();

    // From start() until finished() has been emitted or abort() was called.
    bool isRunning() const { return m_running; }

    const WhoisConfig &config() const { return m_config; }
    // The socket of the running exchange; null before the connection attempt and once the
    // outcome is decided.
    QTcpSocket *socket() const { return m_socket; }
    // readyRead notifications taken since start().
    int readCount() const { return m_readCount; }

signals:
    void finished(const LookupOutcome &outcome);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void OnConnected();
    void OnReadyRead();
    void OnClosed();
    void OnError(QAbstractSocket::SocketError error);
    void Drain();
    void Decide(LookupVerdict result, ErrorReason reason);
    void ReleaseSocket();
    void Begin();

    WhoisConfig m_config;
    QPointer<QTcpSocket> m_socket;
    // One deadline at a time: name resolution and connecting, then from the request to the
    // server's close. A timer without an object of its own, as one runs for every attempt.
    QBasicTimer m_deadline;
    bool m_answering = false;  // the deadline is the answer's
    QByteArray m_host;
    quint16 m_port = 0;
    QString m_tld;         // whose rules judge the answer
    QByteArray m_ascii;    // the name asked, as sent
    QByteArray m_request;  // its request line
    LookupOutcome m_outcome;
    quint64 m_generation = 0;  // tells a pending report of an aborted start from the current one
    int m_readCount = 0;
    bool m_running = false;
    bool m_decided = false;
};
