#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "check/checkresult.h"
#include "check/delegationlane.h"
#include "check/rowformat.h"
#include "dns/zonefile.h"
#include "registry/checkplan.h"

// Rows decided by a delegation, before the registry is asked. A delegation of the name itself,
// in its TLD's servers or in its zone file, is evidence that the name is registered, so these
// rows are MATCH. Nothing else is evidence of anything (held, reserved and redemption names are
// registered but not delegated, a failed server says nothing): every function here gives either
// a MATCH row or nothing, never NO MATCH or ERROR, and a name without a row goes on to its
// registry.

// The DNS lane's row of a name: MATCH with source Dns, the delegation's zone lines as its
// answer, its name servers as the record (nothing else, as DNS holds nothing else), and
// nAttempts the DNS queries sent for the name. nullopt unless the lookup found a delegation.
std::optional<CheckResult> DelegatedCheckResult(const CheckPlan &plan,
                                                const DelegationLookup &lookup);

// What a zone file holds of one name.
struct ZoneDelegation {
    QString file;                   // the file as given (--zone)
    ZoneFileFacts facts;            // its origin, SOA serial and dates
    QList<QByteArray> nameservers;  // the name's NS records' targets, ASCII, in file order
};

// The zone file's row of a name: MATCH with source Zone, an answer that names the zone, its SOA
// serial and the file's date followed by the NS records as master-file lines, the name servers
// (sorted, without duplicates) as the record, and no attempt (nothing was sent). nullopt when
// the zone holds no NS record of the name, or the zone is not the name's (its origin is neither
// the name's public suffix nor its TLD).
std::optional<CheckResult> ZoneCheckResult(const CheckPlan &plan, const ZoneDelegation &zone);

// Whether the named TSV and CSV columns need the registry's record: any field but the name
// servers, which a delegation gives too. A delegated name is then asked of its registry.
bool ColumnsNeedRegistryRecord(const QList<RecordColumn> &columns);
