#pragma once

#include <QByteArray>
#include <QString>

#include "check/checkresult.h"
#include "registry/checkplan.h"
#include "whois/whoistransaction.h"

// When RDAP takes over from WHOIS, shared by the window's DomainChecker and the companion.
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
