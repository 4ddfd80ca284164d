#include "check/domaincheck.h"

#include "check/domainname.h"
#include "text/codepage.h"

DomainChecker::DomainChecker(WhoisConfig config, QObject *parent)
    : QObject(parent), m_query(std::make_unique<WhoisQuery>(std::move(config))) {
    qRegisterMetaType<CheckResult>();
    m_transaction = [this](const QByteArray &domain) {
        m_query->QueryWhois(domain);
        return m_query->outcome();
    };
}

DomainChecker::~DomainChecker() = default;

void DomainChecker::setTransaction(Transaction transaction) {
    m_transaction = std::move(transaction);
}

CheckResult DomainChecker::CheckDomain(QByteArray domain) {
    WhoisPlan plan;
    QString reason;
    if (!PlanWhoisQuery(domain, m_query->config().servers, plan, &reason))
        return Finish(RejectedCheckResult(domain, reason));

    WhoisOutcome outcome;
    int attempts = 0;
    do {
        outcome = m_transaction(domain);
        ++attempts;
    } while (WantsAnotherAttempt(outcome.nResult, attempts));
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
