/*
 * Carries one name from start() to finished() through callbacks: a request for room, a transaction
 * or look-up, then its outcome. That outcome asks for room again, turns from WHOIS to RDAP, or
 * reports. Both protocols share one held place at the scheduler, so an outcome gives it back
 * before anything new is requested. After abort(), a flag makes late callbacks end without a
 * report.
 */
#include "cli/namecheck.h"

#include "check/checkrules.h"
#include "check/serverlanes.h"
#include "rdap/rdapprotocol.h"

namespace {

// The scheduler's key of an RDAP service: scheme, host and port, apart from every WHOIS key
// (which has no scheme).
QByteArray ServiceKey(const QUrl &base) {
    // A URL without a port gets 80 for http and 443 otherwise, so an https service written with or
    // without :443 has one key.
    return base.scheme().toLatin1() + "://" + base.host().toLatin1() + ':' +
           QByteArray::number(base.port(base.scheme() == QLatin1String("http") ? 80 : 443));
}

}  // namespace

NameCheck::NameCheck(QByteArray domain, QByteArray server, quint64 order, const WhoisConfig &config,
                     int maxAttempts, ServerLanes &scheduler, CheckProtocol protocol,
                     const RdapConfig &rdap, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      m_domain(std::move(domain)),
      m_server(std::move(server)),
      m_order(order),
      m_maxAttempts(maxAttempts),
      m_scheduler(scheduler),
      m_protocol(protocol),
      m_transaction(config),
      m_rdap(rdap, network) {
    connect(&m_transaction, &WhoisTransaction::finished, this, &NameCheck::OnOutcome);
    connect(&m_rdap, &RdapLookup::finished, this, &NameCheck::OnRdapOutcome);
    const QUrl base = RdapBaseFor(m_domain, rdap);
    if (!base.isEmpty())
        m_rdapServer = ServiceKey(base);
}

NameCheck::~NameCheck() {
    abort();
}

void NameCheck::start() {
    if (m_protocol == CheckProtocol::Rdap)
        LookUp();
    else
        Attempt();
}

void NameCheck::abort() {
    m_aborted = true;
    m_transaction.abort();
    m_rdap.abort();
    Release();
}

void NameCheck::Release() {
    if (m_connectionHeld) {
        // Cleared before the call, so that a second Release(), even one reached from inside
        // release(), gives nothing back twice.
        m_connectionHeld = false;
        m_scheduler.release(m_heldServer);
    }
}

void NameCheck::StartWhenRoom(const QByteArray &server, std::function<void()> send) {
    m_scheduler.request(server, m_order, [this, server, send = std::move(send)] {
        // abort() does not withdraw a waiting request, so its turn can still come; the place is
        // then handed back unused, or it would stay taken.
        if (m_aborted) {
            m_scheduler.release(server);
            return;
        }
        m_connectionHeld = true;
        m_heldServer = server;
        send();
    });
}

void NameCheck::Attempt() {
    // A retry waits for room at the server like any first attempt.
    StartWhenRoom(m_server, [this] { m_transaction.start(m_domain); });
}

void NameCheck::OnOutcome(const WhoisOutcome &outcome) {
    ++m_attempts;
    m_anyConnected = m_anyConnected || outcome.bConnected;
    // Comes before any new request: with one connection per server, a retry would otherwise wait
    // for the place this attempt still holds.
    Release();
    if (m_aborted)
        return;
    if (WantsAnotherAttempt(outcome.nResult, m_attempts, m_maxAttempts)) {
        Attempt();
        return;
    }
    if (m_protocol == CheckProtocol::Auto && !m_rdapServer.isEmpty() &&
        WantsRdapFallback(m_domain, m_attempts, m_anyConnected)) {
        m_lastWhois = outcome;
        LookUp();
        return;
    }
    emit finished(FinishCheckResult(m_domain, outcome, m_attempts));
}

void NameCheck::LookUp() {
    if (m_rdapServer.isEmpty()) {
        // No service for the name (a .jp-family name): the look-up says why, without a request.
        m_rdap.start(m_domain);
        return;
    }
    StartWhenRoom(m_rdapServer, [this] { m_rdap.start(m_domain); });
}

void NameCheck::OnRdapOutcome(const WhoisOutcome &outcome) {
    Release();
    if (m_aborted)
        return;
    // The look-up counts as an attempt when its request went out.
    const int attempts = m_attempts + (m_rdap.requestUrl().isEmpty() ? 0 : 1);
    // After two WHOIS attempts, a request sent makes attempts 3; without one it stays 2. With no
    // WHOIS attempt m_lastWhois was never filled, so null is passed.
    const CheckResult result =
        FinishRdapCheckResult(m_domain, outcome, attempts, m_attempts > 0 ? &m_lastWhois : nullptr);
    emit finished(result);
}
