#pragma once

#include <QByteArray>
#include <QString>

#include "outcome/lookupoutcome.h"
#include "whois/whoisrules.h"

// The verdict on one WHOIS answer, and whether it was the server's rate-limit notice.
struct WhoisVerdict {
    LookupVerdict nResult = RESULT_ERROR;  // RESULT_MATCH, RESULT_NO_MATCH or RESULT_ERROR
    ErrorReason reason;                    // why, after RESULT_ERROR; null otherwise
    bool bRateLimited = false;
};

// The verdict on a WHOIS answer for the queried name (ASCII, IDNA form) under the rules of its
// TLD (ASCII, lower case: "com", "jp", "de"; of "co.jp" the last label counts; see
// whois/whoisrules.h), or under the generic and platform rules alone (WhoisScope::CarryOver):
// - empty: RESULT_ERROR "empty answer"; NUL bytes or mostly control bytes: RESULT_ERROR "the
//   answer is binary, not text (N bytes)";
// - .com/.net and .jp (own scope): ClassifyResponse (a .com/.net record must be of the name
//   asked), and a not-a-record answer that is a rate-limit notice reads "rate limited: <first
//   line>";
// - every other answer by its structure, in one pass over its lines (ISO-2022-JP and code
//   page 932 decoded first). Paragraphs of terms and notices are passed over; a phrase counts
//   only as the answer's own statement (a line of its own or a status field's value), never
//   inside another field's value. In this order:
//   - a limit, outage or refusal line: RESULT_ERROR "rate limited: <line>" (bRateLimited set),
//     "unavailable: <line>" or "refused: <line>", whatever else the answer holds;
//   - the registry's own not-found wording: RESULT_NO_MATCH, even in a record-shaped answer;
//   - a reserved, blocked or premium status of the name: RESULT_ERROR "<what>: <its line>";
//   - a name label carrying the queried name (letter case, IDNA form and root dot ignored)
//     and a further field of a registered name with a value: RESULT_MATCH, or RESULT_ERROR
//     "the answer holds both a record and a not-found line" beside a not-found statement;
//   - a not-found statement (of the generic set, the registry's list or its platform's):
//     RESULT_NO_MATCH, also below "Domain: x" without registration fields;
//   - a name label carrying another name: RESULT_ERROR "the record is of another name: X";
//   - a limit wording that terms also hold ("excessive querying"): RESULT_ERROR "rate
//     limited: <first line>";
//   - anything else ("Domain: x" alone too): RESULT_ERROR "not a record: <first line>".
WhoisVerdict JudgeWhois(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                        WhoisScope scope = WhoisScope::Own);

// The same verdict, with *reason (when given) saying why in English after an ERROR and cleared
// otherwise.
int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason = nullptr, WhoisScope scope = WhoisScope::Own);

// Judges outcome.received and sets nResult, reason and bRateLimited; a WHOIS answer names
// no time to wait, so nRetryAfterSeconds is left as it is.
void JudgeWhoisOutcome(LookupOutcome &outcome, const QString &tld, const QByteArray &asciiName);
