#pragma once

#include <QByteArray>
#include <QString>

// Longest name, in bytes, that a request may carry.
inline constexpr int kMaxWhoisNameBytes = 1022;

// Builds the request line for a full name in code page 932: the name's bytes followed by one
// line feed. A name with non-ASCII characters is sent in its ASCII-compatible (punycode) form.
// Returns false, leaving request untouched, for a name that must never leave the program:
// one holding a control byte (it could smuggle further request lines), one longer than
// kMaxWhoisNameBytes, and one that has no ASCII-compatible form. *reason (when given) then
// says which.
bool BuildWhoisRequest(const QByteArray &domain, QByteArray &request, QString *reason = nullptr);

// Classifies a captured, non-empty answer: RESULT_NO_MATCH when it begins with "No match" or
// any of its lines does (case-sensitive), RESULT_MATCH otherwise. An empty answer gives
// RESULT_ERROR.
int ClassifyResponse(const QByteArray &answer);
