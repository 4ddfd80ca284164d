#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>

#include "check/checkresult.h"
#include "check/rdapfallback.h"
#include "rdap/rdaplookup.h"
#include "whois/whoistransaction.h"

class QNetworkAccessManager;
class ServerLanes;

// The check of one full name as the companion runs it: its WHOIS attempts, each waiting for
// room at the name's server, until one settles the name or the attempts run out; then, under
// CheckProtocol::Auto, the RDAP look-up when no attempt reached the server (check/rdapfallback.h).
// Under CheckProtocol::Rdap the look-up is all there is. RDAP services wait for room like WHOIS
// servers do. Nothing blocks; finished() reports the row's record.
class NameCheck : public QObject {
    Q_OBJECT
public:
    // server is the scheduler's key of the name's server; order, the name's row number.
    // rdap holds the services the look-up may ask (for Auto, those the fallback may ask);
    // network is shared by the look-ups of a run.
    NameCheck(QByteArray domain, QByteArray server, quint64 order, const WhoisConfig &config,
              int maxAttempts, ServerLanes &scheduler, CheckProtocol protocol,
              const RdapConfig &rdap, QNetworkAccessManager *network, QObject *parent = nullptr);
    ~NameCheck() override;

    void start();
    // Closes the connection of a running attempt; finished() never comes.
    void abort();

signals:
    void finished(const CheckResult &result);

private:
    // Waits for room at the server under the scheduler's limits, then holds it and sends.
    void StartWhenRoom(const QByteArray &server, std::function<void()> send);
    void Attempt();
    void OnOutcome(const WhoisOutcome &outcome);
    void LookUp();
    void OnRdapOutcome(const WhoisOutcome &outcome);
    void Release();

    const QByteArray m_domain;
    const QByteArray m_server;
    const quint64 m_order;
    const int m_maxAttempts;
    ServerLanes &m_scheduler;
    const CheckProtocol m_protocol;
    WhoisTransaction m_transaction;
    RdapLookup m_rdap;
    QByteArray m_rdapServer;  // the scheduler's key of the name's RDAP service
    QByteArray m_heldServer;  // whose start of the scheduler is not yet released
    WhoisOutcome m_lastWhois;
    int m_attempts = 0;
    bool m_anyConnected = false;    // a WHOIS attempt reached the server
    bool m_connectionHeld = false;  // a start of the scheduler not yet released
    bool m_aborted = false;
};
