#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "rdap/rdapconfig.h"
#include "whois/whoisquery.h"

// Settles the status of one full name with up to six WHOIS transactions, each waited for in a
// nested event loop, and reports one CheckResult for it. The rules it follows are those of
// check/checkrules.h, and, once the RDAP fallback is on, those of check/rdapfallback.h: when no
// attempt for a .com or .net name reached its server, one RDAP look-up, waited for in a nested
// loop as well, decides the name.
class DomainChecker : public QObject {
    Q_OBJECT
public:
    // One transaction for a full name, returning its outcome.
    using Transaction = std::function<WhoisOutcome(const QByteArray &domain)>;

    static constexpr int kMaxAttempts = kMaxCheckAttempts;

    explicit DomainChecker(WhoisConfig config = {}, QObject *parent = nullptr);
    ~DomainChecker() override;

    // Replaces the network transaction, for tests.
    void setTransaction(Transaction transaction);

    // Turns the RDAP fallback on, with the services of config. Off until called: a checker
    // never asks RDAP services it was not given.
    void setRdapFallback(RdapConfig config);
    bool rdapFallback() const { return m_rdap.has_value(); }
    // Replaces the RDAP look-up of the fallback, for tests.
    void setRdapTransaction(Transaction transaction);

    // Checks a full name (code page 932). Emits resultReady with the finished record and
    // returns it. A name that PlanWhoisQuery rejects makes no attempt: RESULT_ERROR with the
    // reason, nAttempts 0.
    CheckResult CheckDomain(QByteArray domain);

    // Checks a full name as typed, blanks around it dropped (PrepareTypedName). A name that
    // must not be sent never leaves the program: it ends in RESULT_ERROR with its reason,
    // without a connection and with no attempt, and keeps the text typed.
    CheckResult CheckTypedDomain(const QString &typed);

    // Closes the socket of the last transaction, if one is still open.
    void CloseSocket();

    WhoisQuery &query() { return *m_query; }

signals:
    void resultReady(const CheckResult &result);

private:
    CheckResult Finish(CheckResult result);
    WhoisOutcome LookUpRdap(const QByteArray &domain);

    std::unique_ptr<WhoisQuery> m_query;
    Transaction m_transaction;
    std::optional<RdapConfig> m_rdap;
    Transaction m_rdapTransaction;
};
