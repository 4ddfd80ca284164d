#include "check/rdapfallback.h"

#include "check/checkrules.h"
#include "whois/whoisserver.h"

bool WantsRdapFallback(const QByteArray &domain, int nAttempts, bool anyConnected) {
    return nAttempts > 0 && !anyConnected && RegistryFor(domain) == WhoisRegistry::ComNet;
}

QString BothProtocolsReason(const QString &whoisReason, const QString &rdapReason) {
    return QStringLiteral("WHOIS: %1; RDAP: %2").arg(whoisReason, rdapReason);
}

CheckResult FinishRdapCheckResult(const QByteArray &domain, const WhoisOutcome &rdap, int nAttempts,
                                  const WhoisOutcome *lastWhois) {
    CheckResult result = FinishCheckResult(domain, rdap, nAttempts);
    result.source = AnswerSource::Rdap;
    if (lastWhois && !IsSettled(rdap.nResult))
        result.strReason = BothProtocolsReason(lastWhois->strReason, rdap.strReason);
    return result;
}
