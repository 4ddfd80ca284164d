#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "check/namecheckjob.h"
#include "check/serverlanes.h"
#include "rdap/rdapconfig.h"
#include "registry/checkplan.h"
#include "whois/whoistransaction.h"

// The window's check of one typed name: its plan, run by a NameCheckJob that the checker
// waits for in a nested event loop, so the window keeps repainting and taking input, and
// attempts follow each other without a pause (lanes that never wait); an answer that said
// "rate limited" is not retried. Reports one CheckResult per name through resultReady.
class DomainChecker : public QObject {
    Q_OBJECT
public:
    // Turns a typed full name into its plan.
    using Planner = std::function<CheckPlan(const QString &typed)>;

    static constexpr int kMaxAttempts = kMaxCheckAttempts;

    // Plans by the servers of config (PlanFromServerTable), without RDAP until
    // setRdapFallback.
    explicit DomainChecker(WhoisConfig config = {}, QObject *parent = nullptr);
    ~DomainChecker() override;

    // Turns the RDAP fallback on, with the services of config. Off until called: a checker
    // never asks RDAP services it was not given.
    void setRdapFallback(RdapConfig config);
    bool rdapFallback() const { return m_rdap.has_value(); }
    // Replaces the planner, for another route table or for tests.
    void setPlanner(Planner planner);

    // Checks a full name as typed, blanks around it dropped. Emits resultReady with the
    // finished record and returns it. A name that must not be sent never leaves the program:
    // RESULT_ERROR with its reason, no attempt.
    //
    // Should the checker be destroyed inside the wait (a handler run by the nested loop
    // deleting its window), the check is aborted and an ERROR returned without touching it.
    CheckResult CheckTypedDomain(const QString &typed);
    // The same for a plan made already.
    CheckResult CheckPlanned(const CheckPlan &plan);

    // Aborts a check still running, which then returns an ERROR and reports nothing; nothing
    // runs between two checks.
    void CloseSocket();

    const NameCheckSettings &settings() const { return m_settings; }

signals:
    void resultReady(const CheckResult &result);

private:
    WhoisServerTable m_servers;
    NameCheckSettings m_settings;
    std::optional<RdapConfig> m_rdap;
    Planner m_planner;
    ServerLanes m_lanes;
    NameCheckJob *m_running = nullptr;
    QEventLoop *m_loop = nullptr;
};
