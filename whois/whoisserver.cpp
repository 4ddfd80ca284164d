#include "whois/whoisserver.h"

#include "text/bytestring.h"

namespace {

enum class Registry { None, ComNet, Jp };

Registry RegistryFor(const QByteArray &domain) {
    if (TailEquals(domain, ".com") || TailEquals(domain, ".net"))
        return Registry::ComNet;
    // ".co.jp" and ".ne.jp" are tested first only to keep the order of the rule table; both
    // end in ".jp" as well.
    if (TailEquals(domain, ".co.jp") || TailEquals(domain, ".ne.jp") || TailEquals(domain, ".jp"))
        return Registry::Jp;
    return Registry::None;
}

}  // namespace

bool SelectWhoisServer(QByteArray domain, QByteArray &server) {
    switch (RegistryFor(domain)) {
        case Registry::ComNet:
            server = WHOIS_SERVER_COM_NET;
            return true;
        case Registry::Jp:
            server = WHOIS_SERVER_JP;
            return true;
        case Registry::None:
            break;
    }
    return false;
}

bool SelectWhoisServer(const QByteArray &domain, const WhoisServerTable &table,
                       WhoisEndpoint &server) {
    switch (RegistryFor(domain)) {
        case Registry::ComNet:
            server = table.comNet;
            return true;
        case Registry::Jp:
            server = table.jp;
            return true;
        case Registry::None:
            break;
    }
    return false;
}
