#include "check/domaincheck.h"

#include "check/domainname.h"
#include "text/codepage.h"
#include "text/jisconvert.h"

DomainChecker::DomainChecker(WhoisConfig config, QObject *parent)
    : QObject(parent), m_query(std::make_unique<WhoisQuery>(std::move(config))) {
    qRegisterMetaType<CheckResult>();
    m_transaction = [this](const QByteArray &domain, QByteArray &response) {
        const int result = m_query->QueryWhois(domain);
        response = m_query->response();
        return result;
    };
}

DomainChecker::~DomainChecker() = default;

void DomainChecker::setTransaction(Transaction transaction) {
    m_transaction = std::move(transaction);
}

CheckResult DomainChecker::CheckDomain(QByteArray domain) {
    CheckResult result;
    result.strDomain = domain;
    QByteArray response;
    do {
        result.nResult = m_transaction(result.strDomain, response);
        ++result.nAttempts;
    } while (result.nResult != RESULT_MATCH && result.nResult != RESULT_NO_MATCH &&
             result.nAttempts < kMaxAttempts);

    if (IsJpFamily(result.strDomain) && result.nResult == RESULT_MATCH)
        ConvertJisResponse(response);
    result.strResponse = response;
    return Finish(std::move(result));
}

CheckResult DomainChecker::CheckTypedDomain(const QString &typed) {
    const PreparedName name = PrepareTypedName(typed);
    // Blanks around the name are gone; the row shows the rest as typed.
    if (!name.request.isEmpty())
        return CheckDomain(name.domain);

    // Rejecting a name is certain, so it is not retried: no attempt is made.
    CheckResult result;
    result.nResult = RESULT_ERROR;
    result.nAttempts = 0;
    result.strDomain = name.domain;
    result.strTypedDomain = name.shown;
    result.strReason = name.reason;
    return Finish(std::move(result));
}

void DomainChecker::CloseSocket() {
    m_query->CloseSocket(m_query->currentSocket());
}

CheckResult DomainChecker::Finish(CheckResult result) {
    // Stamped after the last attempt and the conversion: the time the check ended.
    result.stTime = QDateTime::currentDateTime();
    emit resultReady(result);
    return result;
}
