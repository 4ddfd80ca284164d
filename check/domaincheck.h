#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "check/checkresult.h"
#include "whois/whoisquery.h"

// Settles the status of one full name with up to six WHOIS transactions and reports one
// CheckResult for it.
class DomainChecker : public QObject {
    Q_OBJECT
public:
    // One transaction for a full name: returns a result code and fills response.
    using Transaction = std::function<int(const QByteArray &domain, QByteArray &response)>;

    static constexpr int kMaxAttempts = 6;  // the first attempt and five retries

    explicit DomainChecker(WhoisConfig config = {}, QObject *parent = nullptr);
    ~DomainChecker() override;

    // Replaces the network transaction, for tests.
    void setTransaction(Transaction transaction);

    // Checks a full name (code page 932). Emits resultReady with the finished record and
    // returns it.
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
