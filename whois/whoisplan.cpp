#include "whois/whoisplan.h"

#include "whois/whoisprotocol.h"

bool PlanWhoisQuery(const QByteArray &domain, const WhoisServerTable &servers, WhoisPlan &plan,
                    QString *reason) {
    WhoisPlan chosen;
    if (!SelectWhoisServer(domain, servers, chosen.endpoint, &chosen.registry)) {
        if (reason)
            *reason = QStringLiteral("no WHOIS server for this name");
        return false;
    }
    if (!BuildWhoisRequest(domain, chosen.request, reason))
        return false;
    // Only second-level names are registered under .com and .net, and the registry answers "No
    // match" for any deeper one ("www.example.com"), which would read as free.
    if (chosen.registry == WhoisRegistry::ComNet && chosen.request.count('.') > 1) {
        if (reason)
            *reason = QStringLiteral(
                "name rejected: only a name directly under .com or .net "
                "can be registered");
        return false;
    }
    plan = std::move(chosen);
    return true;
}
