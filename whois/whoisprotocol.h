#pragma once

#include <QByteArray>
#include <QString>

// Longest name, in bytes, that a request may carry.
inline constexpr int kMaxWhoisNameBytes = 1022;

// A blank in a typed name: an ASCII space, a tab or an ideographic space (U+3000, what the
// space bar gives in a Japanese input method's full-width mode). Blanks around a name are
// dropped; one inside it keeps the name from being sent.
bool IsNameBlank(QChar c);

// The name as a request carries it, without the line feed: an ASCII name as given (code page
// 932 bytes), any other name in its ASCII-compatible (punycode) form, after the UTS #46 mapping
// that turns full-width forms into ASCII and letters into lower case. Returns an empty array,
// and sets *reason (when given), for a name that must never leave the program: an empty one,
// one holding a blank or a control byte (it could smuggle further request lines), one that is
// not code page 932, one with a character no host name can hold once mapped, and one longer
// than kMaxWhoisNameBytes as sent.
QByteArray WhoisRequestName(const QByteArray &domain, QString *reason = nullptr);

// Builds the request line for a full name in code page 932: WhoisRequestName's form followed
// by one line feed. Returns false, leaving request untouched, where WhoisRequestName rejects
// the name; *reason (when given) then says why.
bool BuildWhoisRequest(const QByteArray &domain, QByteArray &request, QString *reason = nullptr);
