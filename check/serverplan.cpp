/*
 * Makes the plan for one typed name in stages: the name is prepared, its WHOIS query is planned,
 * and the protocol then decides which steps go in. A stage that fails leaves the plan without
 * steps and with a reason. The fields filled before that point stay set, so a rejected plan can
 * still show the name.
 */
#include "check/serverplan.h"

#include "check/domainname.h"
#include "rdap/rdapprotocol.h"
#include "whois/whoisplan.h"

namespace {

// The registry's suffix of a sent name, as the registry reads it.
QString SuffixOf(const QByteArray &sent, WhoisRegistry registry) {
    const QString lower = QString::fromLatin1(sent).toLower();
    // Anything not ending in .com is taken for net, so the caller must pass this registry only for
    // names under those two.
    if (registry == WhoisRegistry::ComNet)
        return lower.endsWith(QLatin1String(".com")) ? QStringLiteral("com")
                                                     : QStringLiteral("net");
    for (const char *suffix : {"co.jp", "ne.jp"}) {
        // The dot in front keeps whole labels apart: "shop.co.jp" gives co.jp, but "shopco.jp"
        // gives jp.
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
    // For a name under co.jp the public suffix is "co.jp" while the top-level domain is "jp"; for
    // .com and .net the two are the same.
    plan.tld = whois.registry == WhoisRegistry::Jp ? QStringLiteral("jp") : plan.publicSuffix;
    plan.registry =
        whois.registry == WhoisRegistry::Jp ? QStringLiteral("jp") : QStringLiteral("com-net");
    plan.gtld = whois.registry == WhoisRegistry::ComNet;  // .com and .net are generic, .jp not

    PlanStep server;
    server.protocol = PlanProtocol::Whois;
    server.host = whois.endpoint.host;
    server.port = whois.endpoint.port;
    // This text stands when rdap is null, as RdapBaseFor is then not called to give a reason of
    // its own.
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
            // The service goes after the server because it is the fallback; without one the plan
            // is still good with a single step.
            if (!base.isEmpty())
                plan.steps.append(service);
            break;
        case CheckProtocol::Rdap:
            // The sent name is already set here, unlike in the two early returns, which tells a
            // name without a service from one the rules refused.
            if (base.isEmpty())
                plan.reason = rdapReason;
            else
                plan.steps = {service};
            break;
    }
    return plan;
}
