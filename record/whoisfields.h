#pragma once

#include <QString>
#include <QStringView>

#include "record/recordfields.h"
#include "record/recordvalues.h"

// The fields of a WHOIS answer, decoded to Unicode (text/answertext.h DecodeAnswer), read in
// one pass over its lines. Reads the layouts by their shape rather than by registry:
// "Label: value" lines (also "Label :", "label....:", "Label:.....value", tab-separated and
// "label_name:" forms), the .jp registry's "[Label] value" lines with or without their "a. "
// item marks, a label alone on its line heading the values indented under it ("Name
// servers:", "Registrar:"), values continued on the lines below ("nameservers: a.example.

// b.example."), and "Record created on DATE" phrases.
//
// Labels are read by their words, in the languages registries use: expir..., paid-till,
// valid until, renewal, vencimiento -> expires; creat..., registered, registration,
// activat..., commencement -> created; updat..., modif..., changed, actualiz... -> updated;
// registrar, sponsoring, registration service provider -> registrar; name server, nserver,
// NS, DNS -> name servers (not DNSSEC, not a server's handle or address); status, state,
// flags -> statuses, and Japanese and Korean labels. Not read as the domain's: the lines of a
// contact ("Registrant Name", "City", or any line of a block headed "Registrant:" or "Owner
// contact:"), a state next to an address's lines, a status after the contacts have begun,
// and the database's or the answer's own dates.
//
// A date field takes the value of the label that says most that it is the domain's: the
// registry's ("Registry Expiry Date") over a plain one over the registrar's; the first among
// equals. A numeric date whose day and month order its form cannot tell is read in the
// registry's known order (RegistryDateOrder of tld), else in the order the answer's other
// dates show, else not at all. Lists hold at most kMaxRecordListItems items and values at
// most kMaxRecordValueChars characters. A registry's own date for when the name comes free
// (".su free-date") becomes drop, with the registry as its source.
RecordFields ExtractWhoisFields(const QString &answer, QStringView tld = {});

// The order in which the registry of tld writes numeric day and month, where its answers
// show it; Unknown elsewhere.
DateOrder RegistryDateOrder(QStringView tld);
