#pragma once

#include <QByteArray>
#include <QObject>

#include "check/checkresult.h"
#include "whois/whoistransaction.h"

class ServerScheduler;

// The check of one full name as the companion runs it: its WHOIS attempts, each waiting for
// room at the name's server, until one settles the name or the attempts run out. Nothing
// blocks; finished() reports the row's record.
class NameCheck : public QObject {
    Q_OBJECT
public:
    // server is the scheduler's key of the name's server; order, the name's row number.
    NameCheck(QByteArray domain, QByteArray server, quint64 order, const WhoisConfig &config,
              int maxAttempts, ServerScheduler &scheduler, QObject *parent = nullptr);
    ~NameCheck() override;

    void start();
    // Closes the connection of a running attempt; finished() never comes.
    void abort();

signals:
    void finished(const CheckResult &result);

private:
    void Attempt();
    void OnOutcome(const WhoisOutcome &outcome);

    const QByteArray m_domain;
    const QByteArray m_server;
    const quint64 m_order;
    const int m_maxAttempts;
    ServerScheduler &m_scheduler;
    WhoisTransaction m_transaction;
    int m_attempts = 0;
    bool m_connectionHeld = false;  // a start of the scheduler not yet released
    bool m_aborted = false;
};
