#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include "outcome/errorreason.h"
#include "outcome/verdict.h"
#include "record/recordfields.h"

// What decided a name: the registry over WHOIS or RDAP, or a delegation of the name found in
// its TLD's servers (Dns) or in a zone file (Zone). Dns and Zone only ever say MATCH.
enum class AnswerSource { Whois, Rdap, Dns, Zone };

// The source as rows and the watch list name it: "whois", "rdap", "dns", "zone".
QString AnswerSourceName(AnswerSource source);
// The source of a name; anything unknown is WHOIS, as rows kept before sources were named.
AnswerSource AnswerSourceFromName(const QString &name);

// The record of one queried full name.
struct CheckResult {
    int nResult = RESULT_ERROR;
    QDateTime stTime;        // local time at which the check of the name ended
    QByteArray strDomain;    // the full name, code page 932
    QByteArray strResponse;  // the answer text, code page 932
    // Connections asked for: every WHOIS attempt, and every RDAP look-up whose request went out
    // (a look-up refused before sending is not counted); 0 when the name never left the
    // program. Both front ends count alike.
    int nAttempts = 0;
    // The name as typed, kept only when code page 932 cannot hold it; strDomain then carries
    // '?' in place of the missing characters and the row shows this text instead.
    QString strTypedDomain;
    // Why the check ended in RESULT_ERROR or RESULT_TIMEOUT, in the companion's English; empty
    // after MATCH and NO MATCH.
    QString strReason;
    // The same reason as a code with its arguments, for a front end to render in its language;
    // null after MATCH and NO MATCH, and in a row read back from a store that keeps texts only.
    ErrorReason reason;
    // What the user should know of a name that was checked all the same (a label that mixes
    // scripts, as a look-alike of another name does); empty for most names.
    QString strWarning;
    // The last answer exactly as received: zero bytes dropped, at most the transport's cap,
    // neither recoded nor flattened.
    QByteArray strReceived;
    // WHOIS, unless an RDAP look-up decided the name; strReceived is then its answer text in
    // WHOIS style, UTF-8.
    AnswerSource source = AnswerSource::Whois;
    // The name as it went out (ASCII, IDNA form); empty when it never left the program.
    QByteArray strSent;
    // What the record says (dates, registrar, statuses, name servers, DNSSEC, when the name may
    // drop), read once when the check finished; empty but after MATCH.
    RecordFields record;

    // Sets both forms of the reason.
    void setReason(ErrorReason why) {
        strReason = why.text();
        reason = std::move(why);
    }
};

Q_DECLARE_METATYPE(CheckResult)
