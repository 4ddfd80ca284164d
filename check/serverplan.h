#pragma once

#include <QString>

#include "rdap/rdapconfig.h"
#include "registry/checkplan.h"
#include "whois/whoisserver.h"

// The plan of a typed full name under the rules of the .com/.net and .jp registries: its WHOIS
// server from the table, then, for a .com or .net name under CheckProtocol::Auto, the RDAP
// service of rdap as the fallback (none when rdap is null or names no service for it). Under
// CheckProtocol::Rdap the RDAP service is the only step; under Whois, the server. A name those
// rules do not send (PrepareTypedName, PlanWhoisQuery, RdapBaseFor) gets the reason instead.
CheckPlan PlanFromServerTable(const QString &typed, const WhoisServerTable &servers,
                              const RdapConfig *rdap, CheckProtocol protocol = CheckProtocol::Auto);
