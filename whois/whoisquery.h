#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

#include "whois/whoistransaction.h"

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
    // MATCH and NO MATCH, and is empty after ERROR and TIMEOUT; outcome() tells the rest.
    int QueryWhois(QByteArray domain);

    const QByteArray &response() const { return m_strResponse; }
    // The last transaction's outcome, its answer as received and its reason included.
    const WhoisOutcome &outcome() const { return m_outcome; }
    const WhoisConfig &config() const { return m_config; }

    // Closes a socket at most once; a null or already closed socket is left alone.
    void CloseSocket(QTcpSocket *socket);
    // The socket of the running transaction, or null between transactions.
    QTcpSocket *currentSocket() const;
    // Read notifications handled in the current or last transaction.
    int readCount() const;

private:
    struct Wait;

    WhoisConfig m_config;
    QByteArray m_strResponse;
    WhoisOutcome m_outcome;
    int m_nReadCount = 0;
    Wait *m_active = nullptr;  // the running wait, on QueryWhois's stack
};
