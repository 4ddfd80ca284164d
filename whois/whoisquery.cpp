#include "whois/whoisquery.h"

#include <QEventLoop>
#include <QPointer>

#include "text/codepage.h"

// One transaction and the loop that waits for it. Both live on QueryWhois's stack, so they
// outlive every handler that can run for them, even when the WhoisQuery goes away meanwhile.
struct WhoisQuery::Wait {
    explicit Wait(const WhoisConfig &config) : transaction(config) {}

    // Ends the wait with an outcome of the program's own making; the transaction says nothing.
    void Cancel(const QString &reason) {
        transaction.abort();
        outcome = WhoisOutcome();
        outcome.strReason = reason;
        loop.exit();
    }

    QEventLoop loop;
    WhoisTransaction transaction;
    WhoisOutcome outcome;
};

WhoisQuery::WhoisQuery(WhoisConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)) {}

WhoisQuery::~WhoisQuery() {
    if (m_active)
        m_active->Cancel(QStringLiteral("the check was cancelled"));
}

int WhoisQuery::QueryWhois(QByteArray domain) {
    if (m_active)
        return RESULT_ERROR;

    m_nReadCount = 0;
    m_strResponse.clear();
    m_outcome = WhoisOutcome();

    Wait wait(m_config);
    // Connected before the start: the transaction reports from the event loop, never from
    // inside start(), so the loop below is always there to be left.
    connect(&wait.transaction, &WhoisTransaction::finished, &wait.loop,
            [&wait](const WhoisOutcome &outcome) {
                wait.outcome = outcome;
                wait.loop.exit();
            });
    const QPointer<WhoisQuery> alive(this);
    m_active = &wait;
    wait.transaction.start(domain);
    wait.loop.exec();

    if (!alive)
        return wait.outcome.nResult;
    m_active = nullptr;
    m_nReadCount = wait.transaction.readCount();
    m_outcome = wait.outcome;
    if (m_outcome.nResult == RESULT_MATCH || m_outcome.nResult == RESULT_NO_MATCH)
        m_strResponse = RecodeUtf8Response(m_outcome.received);
    return m_outcome.nResult;
}

QTcpSocket *WhoisQuery::currentSocket() const {
    return m_active ? m_active->transaction.socket() : nullptr;
}

int WhoisQuery::readCount() const {
    return m_active ? m_active->transaction.readCount() : m_nReadCount;
}

void WhoisQuery::CloseSocket(QTcpSocket *socket) {
    if (!socket)
        return;
    // Closing the socket of the running transaction from one of its handlers ends it.
    if (m_active && m_active->transaction.socket() == socket) {
        m_active->Cancel(QStringLiteral("connection closed by the program"));
        return;
    }
    if (socket->state() == QAbstractSocket::UnconnectedState && !socket->isOpen())
        return;
    socket->abort();
}
