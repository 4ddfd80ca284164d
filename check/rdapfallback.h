#pragma once

#include <QByteArray>
#include <QString>

#include "check/checkresult.h"
#include "registry/checkplan.h"
#include "whois/whoistransaction.h"

// When a second protocol takes over from the first, shared by both front ends through
// NameCheckJob.
//
// The .com/.net registry runs RDAP beside its WHOIS server. When every WHOIS attempt for one
// of its names failed before any answer could come (host not found, refused, connect timed
// out), a single RDAP look-up decides the name instead. A server that answered, even badly or
// too slowly, keeps its verdict: RDAP stands in for a silent port 43, not for a bad answer.

// Whether an RDAP look-up decides the name after nAttempts WHOIS attempts, none of which (when
// anyConnected is false) reached the server: a .com or .net name with at least one attempt.
bool WantsRdapFallback(const QByteArray &domain, int nAttempts, bool anyConnected);

// The reason of an ERROR when both protocols were asked: "WHOIS: ...; RDAP: ...".
QString BothProtocolsReason(const QString &whoisReason, const QString &rdapReason);

// The finished record of a name an RDAP look-up decided, as FinishCheckResult makes it from
// the look-up's outcome, with source AnswerSource::Rdap. nAttempts counts the WHOIS attempts
// and the look-up. lastWhois is the last WHOIS outcome when WHOIS was asked first (null when
// only RDAP was asked); an ERROR's reason then names both protocols' answers.
CheckResult FinishRdapCheckResult(const QByteArray &domain, const WhoisOutcome &rdap, int nAttempts,
                                  const WhoisOutcome *lastWhois);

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
QString StepsReason(PlanProtocol first, const QString &firstReason, const QString &secondReason);

// The reason of an RDAP 404 that needed confirmation and found none.
QString UnconfirmedNotFoundReason();
// The part of a reason that stands for an RDAP 404 still to be confirmed over WHOIS.
QString UnconfirmedNotFoundText();
