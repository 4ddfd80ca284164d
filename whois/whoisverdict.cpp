#include "whois/whoisverdict.h"

#include "whois/whoisclassify.h"
#include "whois/whoisresult.h"

int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason) {
    Q_UNUSED(asciiName);
    if (tld == QLatin1String("com") || tld == QLatin1String("net"))
        return ClassifyResponse(answer, WhoisRegistry::ComNet, reason);
    if (tld == QLatin1String("jp"))
        return ClassifyResponse(answer, WhoisRegistry::Jp, reason);
    // Other registries' rules are not known yet: no verdict without them.
    if (reason)
        *reason = QStringLiteral("no rules for the answers of .%1").arg(tld);
    return RESULT_ERROR;
}
