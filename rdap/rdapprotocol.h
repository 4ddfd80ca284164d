#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include "outcome/lookupoutcome.h"

// {base}domain/{ascii}; a base without its closing slash gets one.
QUrl RdapDomainUrl(const QUrl &base, const QByteArray &ascii);

// A URL the look-up may ask: HTTPS, or plain HTTP to a loopback address (tests, a local
// mirror). Only literal addresses count as loopback: a host name could resolve anywhere.
bool IsPermittedRdapUrl(const QUrl &url);

// A redirect target the look-up may follow from `from`: a permitted URL that does not step
// down from HTTPS to plain HTTP.
bool IsPermittedRdapRedirect(const QUrl &from, const QUrl &to);

// The verdict on a finished HTTP exchange for the queried ASCII name:
// - 200 with a JSON object whose objectClassName is "domain" and whose ldhName (or
//   unicodeName) is the queried name, letter case and IDNA form ignored (the ACE forms are
//   compared): RESULT_MATCH, received holding the record in WHOIS style and rdapJson the body;
// - 404 whose body is empty, or a JSON object with errorCode 404, or one without errorCode
//   that carries RDAP members (rdapConformance, notices, description) and no outage or limit
//   wording: RESULT_NO_MATCH, received holding "HTTP 404" and the body as the server sent it;
//   an error object of another code is RESULT_ERROR "404 with error code N", one with an
//   outage or limit notice "404 with an outage or limit notice", and any other 404 ("{}",
//   application/problem+json, a web server's page) RESULT_ERROR "404 that is not an RDAP
//   answer" with its content type;
// - 429: RESULT_ERROR "rate limited", bRateLimited set and nRetryAfterSeconds from
//   retryAfter (see RdapRetryAfterSeconds);
// - anything else: RESULT_ERROR with a reason, received holding the body as it came.
// Both texts end in a line naming answeredUrl. bConnected is set: a server answered.
LookupOutcome JudgeRdapAnswer(int httpStatus, const QByteArray &retryAfter,
                              const QByteArray &contentType, const QByteArray &body,
                              const QByteArray &asciiName, const QUrl &answeredUrl);

// Longest wait a Retry-After header is taken for, in seconds.
inline constexpr int kMaxRetryAfterSeconds = 600;

// A Retry-After value in seconds from now: a number of seconds, or an HTTP date in any of its
// three forms (IMF-fixdate, the obsolete RFC 850 form with its two-digit year, asctime's) or
// as an RFC 2822 date with a numeric zone; a past date is 0. Capped at kMaxRetryAfterSeconds;
// -1 when it is missing or unreadable.
int RdapRetryAfterSeconds(const QByteArray &retryAfter, const QDateTime &now);
