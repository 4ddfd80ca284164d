#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUrl>

// An RDAP answer written as the .com/.net registry's WHOIS server writes its answers, in UTF-8
// with CR LF line ends, so that a row reads the same whichever protocol answered. Texts taken
// from the record have their control characters replaced by spaces: a field cannot start a
// line of its own.

// A domain record: "Domain Name:", the registry's handle, the dates of its events, the
// registrar with its IANA ID, each status, the name servers and DNSSEC, then the source line.
// Fields the record lacks are left out.
QByteArray RdapRecordText(const QJsonObject &domain, const QUrl &source);

// The answer for a name the registry does not hold: `No match for "NAME".` (NAME in upper
// case, as the WHOIS server writes it), then the source line.
QByteArray RdapNoMatchText(const QByteArray &asciiName, const QUrl &source);

// The last line of both: the URL that answered.
QByteArray RdapSourceLine(const QUrl &source);
