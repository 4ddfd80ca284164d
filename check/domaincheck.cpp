#include "check/domaincheck.h"

#include <QEventLoop>

#include "check/domainname.h"
#include "check/rdapfallback.h"
#include "rdap/rdaplookup.h"
#include "rdap/rdapprotocol.h"
#include "text/codepage.h"

DomainChecker::DomainChecker(WhoisConfig config, QObject *parent)
    : QObject(parent), m_query(std::make_unique<WhoisQuery>(std::move(config))) {
    qRegisterMetaType<CheckResult>();
    m_transaction = [this](const QByteArray &domain) {
        m_query->QueryWhois(domain);
        return m_query->outcome();
    };
    m_rdapTransaction = [this](const QByteArray &domain) { return LookUpRdap(domain); };
}

DomainChecker::~DomainChecker() = default;

void DomainChecker::setTransaction(Transaction transaction) {
    m_transaction = std::move(transaction);
}

void DomainChecker::setRdapFallback(RdapConfig config) {
    m_rdap = std::move(config);
}

void DomainChecker::setRdapTransaction(Transaction transaction) {
    m_rdapTransaction = std::move(transaction);
}

CheckResult DomainChecker::CheckDomain(QByteArray domain) {
    WhoisPlan plan;
    QString reason;
    if (!PlanWhoisQuery(domain, m_query->config().servers, plan, &reason))
        return Finish(RejectedCheckResult(domain, reason));

    WhoisOutcome outcome;
    int attempts = 0;
    bool anyConnected = false;
    do {
        outcome = m_transaction(domain);
        ++attempts;
        anyConnected = anyConnected || outcome.bConnected;
    } while (WantsAnotherAttempt(outcome.nResult, attempts));

    if (m_rdap && WantsRdapFallback(domain, attempts, anyConnected) &&
        !RdapBaseFor(domain, *m_rdap).isEmpty()) {
        const WhoisOutcome rdap = m_rdapTransaction(domain);
        return Finish(FinishRdapCheckResult(domain, rdap, attempts + 1, &outcome));
    }
    return Finish(FinishCheckResult(domain, outcome, attempts));
}

CheckResult DomainChecker::CheckTypedDomain(const QString &typed) {
    const PreparedName name = PrepareTypedName(typed);
    // Blanks around the name are gone; the row shows the rest as typed.
    if (!name.request.isEmpty())
        return CheckDomain(name.domain);

    // Rejecting a name is certain, so it is not retried: no attempt is made.
    CheckResult result = RejectedCheckResult(name.domain, name.reason);
    result.strTypedDomain = name.shown;
    return Finish(std::move(result));
}

WhoisOutcome DomainChecker::LookUpRdap(const QByteArray &domain) {
    // Like a WHOIS transaction: the window keeps repainting and taking input while it waits.
    // The look-up ends by its own time limit, so the loop always ends.
    RdapLookup lookup(*m_rdap);
    QEventLoop loop;
    WhoisOutcome outcome;
    bool done = false;
    connect(&lookup, &RdapLookup::finished, &loop, [&](const WhoisOutcome &result) {
        outcome = result;
        done = true;
        loop.quit();
    });
    lookup.start(domain);
    if (!done)  // never reported inside start(); tested all the same before waiting
        loop.exec();
    return outcome;
}

void DomainChecker::CloseSocket() {
    m_query->CloseSocket(m_query->currentSocket());
}

CheckResult DomainChecker::Finish(CheckResult result) {
    // Stamped after the last attempt and the conversion: the time the check ended.
    if (!result.stTime.isValid())
        result.stTime = QDateTime::currentDateTime();
    emit resultReady(result);
    return result;
}
