#pragma once

#include <QByteArray>
#include <QString>

#include "check/checkresult.h"
#include "registry/checkplan.h"
#include "whois/whoistransaction.h"

// The rules of a check of one full name, shared by the window's DomainChecker and by the
// companion, which runs WhoisTransaction objects under its own scheduler. A check is:
//
//   1. PlanCheck (registry/checkplan.h). A name it rejects makes no attempt: the check ends
//      at once with RejectedCheckResult.
//   2. Attempts of each step, one WhoisTransaction or RdapLookup each, while
//      WantsAnotherStepAttempt says so.
//   3. FinishCheckResult with the last attempt's outcome and the number of attempts made.

// The first attempt and five retries.
inline constexpr int kMaxCheckAttempts = 6;

// MATCH and NO MATCH settle a name; ERROR and TIMEOUT do not.
bool IsSettled(int nResult);

// Whether attempt number nAttempts (counted from 1), which gave nResult, is followed by
// another: while the name is not settled and fewer than maxAttempts have been made.
bool WantsAnotherAttempt(int nResult, int nAttempts, int maxAttempts = kMaxCheckAttempts);

// The same for attempt number nAttempts of a step of a planned check, which ended in outcome:
// - WHOIS: as WantsAnotherAttempt, but after an answer that said "rate limited" only when
//   retryRateLimited (the companion, whose lanes wait first; the window does not retry, as
//   quick retries are how a client gets blocked);
// - RDAP: only after a rate-limit answer (429), when retryRateLimited and fewer than
//   maxAttempts were made; any other answer is final.
bool WantsAnotherStepAttempt(PlanProtocol protocol, const LookupOutcome &outcome, int nAttempts,
                             int maxAttempts, bool retryRateLimited);

// The finished record of a name from its last outcome: nResult, the reason and strReceived as
// the outcome has them; strResponse, the answer as the results list shows it, after MATCH and
// NO MATCH only (UTF-8 re-encoded to code page 932, and for a taken .jp-family name flattened
// and converted from ISO-2022-JP); stTime the current local time, that is when the check
// ended. strTypedDomain is left for the caller.
CheckResult FinishCheckResult(const QByteArray &domain, const LookupOutcome &last, int nAttempts);

// The finished record of a name that never left the program: RESULT_ERROR with the reason,
// no attempt.
CheckResult RejectedCheckResult(const QByteArray &domain, ErrorReason reason);

// What the record of a taken name says, from the outcome that decided it: a WHOIS answer in
// any of its encodings (in the legacy charset of tld's registry when not UTF-8), read by the
// layouts and the known date order of tld; an RDAP record from its JSON (rdapJson). The drop
// forecast is for today, by the rules of a gTLD when gtld is true.
RecordFields ReadRecordFields(const LookupOutcome &last, AnswerSource source, const QString &tld,
                              bool gtld, QDate today);

// The finished record of a planned name from the outcome that decided it: as above, with
// strDomain the name as shown in code page 932 (strTypedDomain the name as shown when the code
// page cannot hold it), strSent the name as sent, source the protocol that answered, and the
// ISO-2022-JP conversion for a taken name of the .jp registry that WHOIS answered; after MATCH,
// record holds what the answer says (ReadRecordFields, today being the day the check ended).
CheckResult FinishCheckResult(const CheckPlan &plan, const LookupOutcome &last, int nAttempts,
                              AnswerSource source);

// The finished record of a planned name that never left the program (its plan's reason).
CheckResult RejectedCheckResult(const CheckPlan &plan);
