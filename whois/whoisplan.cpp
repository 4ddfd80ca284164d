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
    plan = std::move(chosen);
    return true;
}
