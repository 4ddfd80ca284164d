#include "check/serverplan.h"

#include "check/domainname.h"
#include "rdap/rdapprotocol.h"
#include "whois/whoisplan.h"

#include <algorithm>

namespace {

// The registry's suffix of a sent name, as the registry reads it.
QString SuffixOf(const QByteArray &sent, WhoisRegistry registry) {
    const QString lower = QString::fromLatin1(sent).toLower();
    if (registry == WhoisRegistry::ComNet)
        return lower.endsWith(QLatin1String(".com")) ? QStringLiteral("com")
                                                     : QStringLiteral("net");
    for (const char *suffix : {"co.jp", "ne.jp"}) {
        if (lower.endsWith(QLatin1Char('.') + QLatin1String(suffix)))
            return QLatin1String(suffix);
    }
    return QStringLiteral("jp");
}

}  // namespace

CheckPlan PlanFromServerTable(const QString &typed, const WhoisServerTable &servers,
                              const RdapConfig *rdap, CheckProtocol protocol) {
    CheckPlan plan;
    plan.typed = typed;
    const PreparedName name = PrepareTypedName(typed);
    plan.shown = name.shown;
    if (name.request.isEmpty()) {
        plan.reason = name.reason;
        return plan;
    }
    WhoisPlan whois;
    if (!PlanWhoisQuery(name.domain, servers, whois, &plan.reason))
        return plan;
    plan.sent = name.request;
    plan.publicSuffix = SuffixOf(plan.sent, whois.registry);
    plan.tld = whois.registry == WhoisRegistry::Jp ? QStringLiteral("jp") : plan.publicSuffix;
    plan.registry =
        whois.registry == WhoisRegistry::Jp ? QStringLiteral("jp") : QStringLiteral("com-net");

    PlanStep server;
    server.protocol = PlanProtocol::Whois;
    server.host = whois.endpoint.host;
    server.port = whois.endpoint.port;
    QString rdapReason = QStringLiteral("no RDAP service serves this name");
    const QUrl base = rdap ? RdapBaseFor(name.domain, *rdap, &rdapReason) : QUrl();
    PlanStep service;
    service.protocol = PlanProtocol::Rdap;
    service.rdapBase = base;

    switch (protocol) {
        case CheckProtocol::Whois:
            plan.steps = {server};
            break;
        case CheckProtocol::Auto:
            plan.steps = {server};
            if (!base.isEmpty())
                plan.steps.append(service);
            break;
        case CheckProtocol::Rdap:
            if (base.isEmpty())
                plan.reason = rdapReason;
            else
                plan.steps = {service};
            break;
    }
    return plan;
}

PlanOverrides OverridesForServers(const WhoisServerTable &servers, const RdapConfig *rdap) {
    PlanOverrides overrides;
    const WhoisServerTable builtIn;
    const auto addServer = [&](const char *key, const WhoisEndpoint &given,
                               const WhoisEndpoint &fixed) {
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
    if (plan.isRejected())
        return true;
    const auto named = [&overrides](const PlanStep &step) {
        if (step.protocol == PlanProtocol::Rdap)
            return std::any_of(overrides.rdap.cbegin(), overrides.rdap.cend(),
                               [&step](const PlanOverrides::Rdap &r) {
                                   return !r.base.isEmpty() && r.base == step.rdapBase;
                               });
        return std::any_of(overrides.servers.cbegin(), overrides.servers.cend(),
                           [&step](const PlanOverrides::Server &s) {
                               return s.host == step.host && s.port == step.port;
                           });
    };
    plan.steps.erase(std::remove_if(plan.steps.begin(), plan.steps.end(),
                                    [&named](const PlanStep &step) { return !named(step); }),
                     plan.steps.end());
    if (!plan.steps.isEmpty())
        return true;
    plan.reason = QStringLiteral("no server given for this name");
    return false;
}
