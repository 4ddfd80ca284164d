#pragma once

#include <QByteArray>
#include <QString>

#include "outcome/verdict.h"
#include "registry/checkplan.h"

// When a second protocol takes over from the first, shared by both front ends through
// NameCheckJob.
//
// A plan's second step stands in for a first that never got an answer (host not found,
// refused, connect timed out, a TLS failure): RDAP for the .com/.net registry's silent port 43,
// WHOIS for another registry's silent RDAP service. A server that answered, even badly or too
// slowly, keeps its verdict. The second step also confirms an RDAP 404 that alone is no
// verdict.

// The reason of an ERROR when both protocols were asked: "WHOIS: ...; RDAP: ...".
ErrorReason BothProtocolsReason(ErrorReason whoisReason, ErrorReason rdapReason);

// What follows the last outcome of step stepIndex of plan (see CheckPlan):
// - Fallback: every attempt of the first step failed before any answer could come
//   (anyConnected false) and a next step exists;
// - Confirm: an RDAP service whose 404 needs confirmation answered NO MATCH and WHOIS follows;
// - Unconfirmed: such a 404 with no WHOIS step to confirm it: ERROR;
// - Finish: anything else, and whatever a fallback or confirming step gave.
enum class PlanMove { Finish, Fallback, Confirm, Unconfirmed };
PlanMove MoveAfterStep(const CheckPlan &plan, int stepIndex, int nResult, bool anyConnected);

// The reason of a name both protocols were asked about, in the order they were asked:
// "RDAP: ...; WHOIS: ..." (BothProtocolsReason for WHOIS first).
ErrorReason StepsReason(PlanProtocol first, ErrorReason firstReason, ErrorReason secondReason);

// The reason of an RDAP 404 that needed confirmation and found none.
ErrorReason UnconfirmedNotFoundReason();
// The part of a reason that stands for an RDAP 404 still to be confirmed over WHOIS, and its
// English text.
ErrorReason UnconfirmedNotFoundPart();
QString UnconfirmedNotFoundText();
