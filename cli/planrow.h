#pragma once

#include <QByteArray>
#include <QString>

#include "check/rowformat.h"
#include "dns/dnsclient.h"
#include "registry/checkplan.h"

// What a check asks before the registry, for the plan: the delegation lane (--dns) with the
// servers named for the name's suffix, none when they are found through the resolver. Zone
// files are read only by a check, so a plan does not name them.
struct PlanLead {
    bool dns = false;
    QList<DnsServerAddress> dnsServers;
};

// The servers named for the longest suffix in servers that ends nameAce (at a label boundary);
// empty when none does.
QList<DnsServerAddress> DnsServersFor(const QByteArray &nameAce,
                                      const QHash<QString, QList<DnsServerAddress>> &servers);

// One step of a plan for people: "whois HOST:PORT" (an IPv6 address in brackets) or
// "rdap URL", an RDAP service whose 404 needs confirmation marked "(404 confirmed by WHOIS)".
QString PlanStepText(const PlanStep &step);

// The row --plan writes for a name, line end included: the name as shown, the name as sent,
// its public suffix, its registry, its steps joined by " then ", and the reason it is not
// sent; in JSON the keys domain, sent, suffix, registry, steps (objects with protocol, and
// server or url and confirm) and reason. A rejected name has no steps. With the lane, its step
// comes first: "dns HOST:PORT,..." or "dns (the suffix's servers)", in JSON
// {"protocol":"dns","servers":[...]}.
QByteArray FormatPlanRow(OutputFormat format, const CheckPlan &plan, const PlanLead &lead = {});
