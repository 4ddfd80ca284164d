#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "whois/whoisquery.h"

// Settles the status of one full name with up to six WHOIS transactions, each waited for in a
// nested event loop, and reports one CheckResult for it. The rules it follows are those of
// check/checkrules.h.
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

    std::unique_ptr<WhoisQuery> m_query;
    Transaction m_transaction;
};
