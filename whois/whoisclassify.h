#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "outcome/errorreason.h"
#include "whois/whoisserver.h"

// Longest excerpt of an answer, in characters, that a reason quotes.
inline constexpr int kReasonExcerptChars = 120;

// The verdict on a captured answer, judged by the rules of the registry whose server was asked
// (the registry of the name, not the host, so that a server given for a registry follows that
// registry's rules). A name is free or taken only on evidence:
// - RESULT_NO_MATCH when the answer, or any of its lines, begins with "No match"
//   (case-sensitive; registries put notices before their verdict) and it carries no record;
// - RESULT_MATCH when it carries a record of that registry and no "No match" line:
//   - .com/.net: a line that begins, after leading blanks, with "Domain Name:" (letter case
//     ignored);
//   - .jp: a line that begins with "Domain Information:", or a "[Domain Name]" or
//     "[ドメイン名]" field (after an optional "a. " item label) in ASCII, UTF-8, code page 932
//     or ISO-2022-JP;
// - RESULT_ERROR "the answer holds both a record and a not-found line" when it has both;
// - otherwise RESULT_ERROR: outage and rate-limit notices, a notice cut off before its record,
//   and every other text that is not a record. *reason (when given) is then not_a_record with
//   the first non-blank line, cut to kReasonExcerptChars characters.
// An empty answer is RESULT_ERROR too. *reason is made null after MATCH and NO MATCH.
// With asciiName given (ASCII, IDNA form), a .com/.net record must be of that name: a
// "Domain Name:" line of another name is RESULT_ERROR "the record is of another name: X".
int ClassifyResponse(const QByteArray &answer, WhoisRegistry registry,
                     ErrorReason *reason = nullptr, QByteArrayView asciiName = QByteArrayView());

// One line of an answer as text for a reason: decoded from whatever the server sent, control
// characters made blanks so that the reason stays one plain line, cut to
// kReasonExcerptChars characters.
QString WhoisReasonExcerpt(QByteArrayView line);

// The first non-blank line of an answer as WhoisReasonExcerpt gives it, or "only blank lines".
QString WhoisFirstLineExcerpt(QByteArrayView answer);
