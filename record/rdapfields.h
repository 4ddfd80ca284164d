#pragma once

#include <QByteArray>

#include "record/recordfields.h"

// The fields of an RDAP domain object (RFC 9083) as the service sent it, in UTF-8 JSON: the
// "registration", "expiration" and "last changed" events; the vCard "fn" of the entity with
// the "registrar" role and its public ID of type "IANA Registrar ID"; the statuses, mapped
// from RFC 8056's spaced forms to EPP's codes ("client transfer prohibited" ->
// clientTransferProhibited, "active" -> ok); the name servers' ldhName; and
// secureDNS.delegationSigned. Anything else, and an answer that is not a JSON object, gives
// no field.
RecordFields ExtractRdapFields(const QByteArray &json);
