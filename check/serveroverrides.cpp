/*
 * Works out which servers differ from the built-in ones and cuts a check plan down to a given set
 * of servers. OverridesForServers gives its findings as PlanOverrides, the same form
 * ConfineToOverrides filters by. Neither keeps state, but the second changes the plan in place.
 */
#include "check/serveroverrides.h"

#include <algorithm>

PlanOverrides OverridesForServers(const WhoisServerTable &servers, const RdapConfig *rdap) {
    PlanOverrides overrides;
    const WhoisServerTable builtIn;
    const auto addServer = [&](const char *key, const WhoisEndpoint &given,
                               const WhoisEndpoint &fixed) {
        // A difference in either part records both, so a changed port alone still carries its
        // host.
        if (given.host != fixed.host || given.port != fixed.port)
            overrides.servers.append({QString::fromLatin1(key), given.host, given.port});
    };
    addServer(kComNetOverrideKey, servers.comNet, builtIn.comNet);
    addServer("jp", servers.jp, builtIn.jp);
    if (rdap) {
        const RdapConfig fixed;
        if (rdap->comBase != fixed.comBase)
            overrides.rdap.append({QStringLiteral("com"), rdap->comBase});
        if (rdap->netBase != fixed.netBase)
            overrides.rdap.append({QStringLiteral("net"), rdap->netBase});
    }
    return overrides;
}

bool ConfineToOverrides(CheckPlan &plan, const PlanOverrides &overrides) {
    // A rejected plan keeps its own reason, so true does not mean that there are steps to run.
    if (plan.isRejected())
        return true;
    const auto named = [&overrides](const PlanStep &step) {
        if (step.protocol == PlanProtocol::Rdap)
            return std::any_of(overrides.rdap.cbegin(), overrides.rdap.cend(),
                               [&step](const PlanOverrides::Rdap &r) {
                                   // An empty base names no service; without this test it would
                                   // match a step whose rdapBase is empty too.
                                   return !r.base.isEmpty() && r.base == step.rdapBase;
                               });
        return std::any_of(overrides.servers.cbegin(), overrides.servers.cend(),
                           [&step](const PlanOverrides::Server &s) {
                               return s.host == step.host && s.port == step.port;
                           });
    };
    // The remaining steps keep their relative order.
    plan.steps.erase(std::remove_if(plan.steps.begin(), plan.steps.end(),
                                    [&named](const PlanStep &step) { return !named(step); }),
                     plan.steps.end());
    if (!plan.steps.isEmpty())
        return true;
    plan.reason = ErrorReason(ReasonCode::NoServerGiven);
    return false;
}
