#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "whois/whoisserver.h"

struct WhoisConfig {
    WhoisServerTable servers;
    int answerTimeoutMs = 2000;    // from the request being sent to the server's close
    int connectTimeoutMs = 10000;  // name resolution and connecting together
    qsizetype maxResponseBytes = qsizetype(1) << 20;
};

// One WHOIS transaction at a time, run in a nested event loop on the calling (user-interface)
// thread, so the window keeps repainting and taking input while it waits.
//
// Every event of the thread is dispatched during QueryWhois, so handlers of the window (a modal
// About box among them) run inside it. A call made from inside a running transaction returns
// RESULT_ERROR at once and leaves the running one alone. Destroy the object only when no
// transaction runs. Should it be destroyed inside one all the same (a deleteLater issued by a
// handler the transaction dispatched does that), the transaction ends with RESULT_ERROR and
// returns without touching the destroyed object; its caller must not touch it either.
class WhoisQuery : public QObject {
    Q_OBJECT
public:
    explicit WhoisQuery(WhoisConfig config = {}, QObject *parent = nullptr);
    ~WhoisQuery() override;

    // Asks the server for the full name (code page 932) and returns RESULT_ERROR,
    // RESULT_TIMEOUT, RESULT_MATCH or RESULT_NO_MATCH. response() then holds the answer after
    // MATCH and NO MATCH, and is empty after ERROR and TIMEOUT.
    int QueryWhois(QByteArray domain);

    const QByteArray &response() const { return m_strResponse; }
    const WhoisConfig &config() const { return m_config; }

    // Closes a socket at most once; a null or already closed socket is left alone.
    void CloseSocket(QTcpSocket *socket);
    // The socket of the running transaction, or null between transactions.
    QTcpSocket *currentSocket() const { return m_hSocket; }
    // Read notifications handled in the current or last transaction.
    int readCount() const { return m_nReadCount; }

private:
    struct Transaction;

    WhoisConfig m_config;
    QPointer<QTcpSocket> m_hSocket;
    QByteArray m_strResponse;
    int m_nReadCount = 0;
    Transaction *m_active = nullptr;  // the running transaction, on QueryWhois's stack
};
