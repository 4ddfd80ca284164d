#pragma once

#include <QByteArray>
#include <QString>

#include "check/rowformat.h"
#include "registry/checkplan.h"

// One step of a plan for people: "whois HOST:PORT" (an IPv6 address in brackets) or
// "rdap URL", an RDAP service whose 404 needs confirmation marked "(404 confirmed by WHOIS)".
QString PlanStepText(const PlanStep &step);

// The row --plan writes for a name, line end included: the name as shown, the name as sent,
// its public suffix, its registry, its steps joined by " then ", and the reason it is not
// sent; in JSON the keys domain, sent, suffix, registry, steps (objects with protocol, and
// server or url and confirm) and reason. A rejected name has no steps.
QByteArray FormatPlanRow(OutputFormat format, const CheckPlan &plan);
