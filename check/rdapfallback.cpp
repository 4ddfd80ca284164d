#include "check/rdapfallback.h"

#include "whois/whoisserver.h"

bool WantsRdapFallback(const QByteArray &domain, int nAttempts, bool anyConnected) {
    return nAttempts > 0 && !anyConnected && RegistryFor(domain) == WhoisRegistry::ComNet;
}

QString BothProtocolsReason(const QString &whoisReason, const QString &rdapReason) {
    return QStringLiteral("WHOIS: %1; RDAP: %2").arg(whoisReason, rdapReason);
}
