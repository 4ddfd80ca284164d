#pragma once

#include <QByteArray>
#include <QString>

#include "whois/whoisresult.h"
#include "whois/whoisrules.h"
#include "whois/whoistransaction.h"

// The verdict on one WHOIS answer, and whether it was the server's rate-limit notice.
struct WhoisVerdict {
    int nResult = RESULT_ERROR;  // RESULT_MATCH, RESULT_NO_MATCH or RESULT_ERROR
    QString strReason;           // why, after RESULT_ERROR; empty otherwise
    bool bRateLimited = false;
};

// The verdict on a WHOIS answer for the queried name (ASCII, IDNA form) under the rules of its
// TLD (ASCII, lower case: "com", "jp", "de"; of "co.jp" the last label counts; see
// whois/whoisrules.h):
// - .com/.net and .jp: ClassifyResponse, and a not-a-record answer that is a rate-limit notice
//   reads "rate limited: <first line>";
// - every other TLD, in this order:
//   - the registry's own not-found wording: RESULT_NO_MATCH, even in a record-shaped answer;
//   - a reserved, blocked or premium wording: RESULT_ERROR "<what>: <its line>";
//   - a domain field carrying the queried name (letter case and IDNA form ignored) beside a
//     generic not-found wording: RESULT_ERROR "the answer holds both a record and a not-found
//     line"; alone: RESULT_MATCH;
//   - a generic not-found wording (registries without their own): RESULT_NO_MATCH;
//   - a domain field carrying another name: RESULT_ERROR;
//   - a rate-limit wording: RESULT_ERROR "rate limited: <first line>", bRateLimited set (only
//     here, as terms of use in records and not-found answers speak of excessive querying);
//   - anything else: RESULT_ERROR "not a record: <first line>".
WhoisVerdict JudgeWhois(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                        WhoisScope scope = WhoisScope::Own);

// The same verdict, with *reason (when given) saying why after an ERROR and cleared otherwise.
int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason = nullptr, WhoisScope scope = WhoisScope::Own);

// Judges outcome.received and sets nResult, strReason and bRateLimited; a WHOIS answer names
// no time to wait, so nRetryAfterSeconds is left as it is.
void JudgeWhoisOutcome(WhoisOutcome &outcome, const QString &tld, const QByteArray &asciiName);
