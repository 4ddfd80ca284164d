#include "whois/whoisserver.h"

#include "text/bytestring.h"

WhoisRegistry RegistryFor(const QByteArray &domain) {
    if (TailEquals(domain, ".com") || TailEquals(domain, ".net"))
        return WhoisRegistry::ComNet;
    // ".co.jp" and ".ne.jp" are tested first only to keep the order of the rule table; both
    // end in ".jp" as well.
    if (TailEquals(domain, ".co.jp") || TailEquals(domain, ".ne.jp") || TailEquals(domain, ".jp"))
        return WhoisRegistry::Jp;
    return WhoisRegistry::None;
}

bool SelectWhoisServer(QByteArray domain, QByteArray &server) {
    switch (RegistryFor(domain)) {
        case WhoisRegistry::ComNet:
            server = WHOIS_SERVER_COM_NET;
            return true;
        case WhoisRegistry::Jp:
            server = WHOIS_SERVER_JP;
            return true;
        case WhoisRegistry::None:
            break;
    }
    return false;
}

bool SelectWhoisServer(const QByteArray &domain, const WhoisServerTable &table,
                       WhoisEndpoint &server, WhoisRegistry *registry) {
    const WhoisRegistry chosen = RegistryFor(domain);
    if (registry && chosen != WhoisRegistry::None)
        *registry = chosen;
    switch (chosen) {
        case WhoisRegistry::ComNet:
            server = table.comNet;
            return true;
        case WhoisRegistry::Jp:
            server = table.jp;
            return true;
        case WhoisRegistry::None:
            break;
    }
    return false;
}
