#pragma once

#include "registry/checkplan.h"
#include "whois/whoisserver.h"

// The overrides that send .com/.net and the .jp family to a test's own WHOIS servers, as
// `--server com-net=HOST:PORT --server jp=HOST:PORT` does. With them the built-in servers of
// those registries are never asked, nor .com's and .net's RDAP services unless named too.
inline PlanOverrides WhoisOverrides(const WhoisEndpoint &comNet, const WhoisEndpoint &jp) {
    PlanOverrides overrides;
    overrides.servers.append({QString::fromLatin1(kComNetOverrideKey), comNet.host, comNet.port});
    overrides.servers.append({QStringLiteral("jp"), jp.host, jp.port});
    return overrides;
}
