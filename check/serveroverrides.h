#pragma once

#include <QString>

#include "rdap/rdapconfig.h"
#include "registry/checkplan.h"
#include "whois/whoisserver.h"

// The overrides a server table and RDAP services stand for: `com-net` and `jp` for the
// table's servers that are not the built-in ones, `com` and `net` for the RDAP services that
// are not (none when rdap is null).
PlanOverrides OverridesForServers(const WhoisServerTable &servers, const RdapConfig *rdap);

// Keeps only the steps that ask a server or service the overrides name, so that a checker
// pointed at servers of its own (a test, a mirror) never reaches another. A plan left without
// a step is rejected: "no server given for this name". False when that happened.
bool ConfineToOverrides(CheckPlan &plan, const PlanOverrides &overrides);
