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
#include "registry/bootstrapupkeep.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"
#include "whois/whoistransaction.h"

// The window's check of one typed name: its plan (PlanCheck, over the registry data with the
// cached bootstrap, loaded at the first check), run by a NameCheckJob that the checker waits
// for in a nested event loop, so the window keeps repainting and taking input, and attempts
// follow each other without a pause (lanes that never wait); an answer that said "rate
// limited" is not retried. Reports one CheckResult per name through resultReady.
//
// A check whose plan asks a service IANA's bootstrap lists, while the cached copy is stale,
// starts one refresh of it in the background (BootstrapUpkeep); the check never waits for it,
// and a new copy is planned with from the next name on.
//
// Where a name is asked is PlanCheck's plan alone, with the overrides the checker was given:
// the companion's --server and --rdap, the seam a test points the window at its own servers
// through. A name whose WHOIS server was replaced asks only the RDAP services named; a suffix
// named in no override is asked where the registry data says, so a test names a server for
// every suffix it checks.
class DomainChecker : public QObject {
    Q_OBJECT
public:
    // Turns a typed full name into its plan.
    using Planner = std::function<CheckPlan(const QString &typed)>;

    static constexpr int kMaxAttempts = kMaxCheckAttempts;

    // Asks where PlanCheck plans with overrides, under the limits of whois and rdap (their
    // timeouts, answer caps and trusted authorities).
    explicit DomainChecker(PlanOverrides overrides = {}, WhoisConfig whois = {},
                           RdapConfig rdap = {}, QObject *parent = nullptr);
    ~DomainChecker() override;

    // Whether a .com or .net name none of whose WHOIS attempts reached the server asks RDAP
    // next, as its plan says (on until turned off). Off, WHOIS alone answers where it comes
    // first; any other registry's RDAP service is still asked as its plan says.
    void setRdapFallback(bool on) { m_rdapFallback = on; }
    bool rdapFallback() const { return m_rdapFallback; }
    // Servers and services for some suffixes, as --server and --rdap name them; they replace
    // those given before.
    void setOverrides(PlanOverrides overrides);
    // Replaces the registry data, for tests.
    void setRegistryData(RegistryData registries);
    // Replaces the planner, for tests.
    void setPlanner(Planner planner);
    // The plan of a typed full name, as the default planner makes it.
    CheckPlan Plan(const QString &typed);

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
    // What keeps the cached bootstrap fresh: where it fetches from and writes to, for tests.
    BootstrapUpkeep &bootstrapUpkeep() { return m_upkeep; }

signals:
    void resultReady(const CheckResult &result);

private:
    NameCheckSettings m_settings;
    PlanOverrides m_overrides;
    bool m_rdapFallback = true;
    std::optional<RegistryData> m_registries;
    bool m_registriesGiven = false;  // by setRegistryData: kept whatever the cache holds
    BootstrapUpkeep m_upkeep;
    Planner m_planner;
    ServerLanes m_lanes;
    NameCheckJob *m_running = nullptr;
    QEventLoop *m_loop = nullptr;
};
