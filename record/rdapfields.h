#pragma once

#include <QByteArray>

#include "record/recordfields.h"

// The fields of an RDAP domain object (RFC 9083) as the service sent it, in UTF-8 JSON: the
// "registration", "expiration" and "last changed" events; the vCard "fn" of the entity with
// the "registrar" role (its "org" when it has no "fn") and its public ID of type "IANA
// Registrar ID"; the statuses, mapped to EPP's codes as NormalizeRdapStatus maps them; the
// name servers' ldhName, a trailing root dot left out; and secureDNS.delegationSigned. Lists
// and values are bounded as a WHOIS record's are. Anything else, and an answer that is not a
// JSON object, gives no field.
RecordFields ExtractRdapFields(const QByteArray &json);
