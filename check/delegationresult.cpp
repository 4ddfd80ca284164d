/*
 * Both row builders take the same path: they refuse what is no evidence by returning nullopt, let
 * DelegationRow fill the fields that come from the plan, then add the answer and the record. The
 * answer is kept as bytes in strReceived and recoded for strResponse, so the two must be set from
 * the same text.
 */
#include "check/delegationresult.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>

#include "text/codepage.h"

namespace {

// A MATCH row of a planned name, without its answer yet.
CheckResult DelegationRow(const CheckPlan &plan, AnswerSource source) {
    const bool ascii = std::all_of(plan.shown.cbegin(), plan.shown.cend(),
                                   [](QChar c) { return c.unicode() < 0x80; });
    // For a non-ASCII name the flag starts false, and only Cp932FromUnicode can raise it. While it
    // stays false, strDomain may have lost characters, so the Unicode text is kept in
    // strTypedDomain.
    bool lossless = ascii;
    CheckResult result;
    result.nResult = RESULT_MATCH;
    result.strDomain = ascii ? plan.shown.toLatin1() : Cp932FromUnicode(plan.shown, &lossless);
    if (!lossless)
        result.strTypedDomain = plan.shown;
    result.strSent = plan.sent;
    result.strWarning = plan.warning;
    result.source = source;
    result.stTime = QDateTime::currentDateTime();
    return result;
}

// Lower-casing comes before removeDuplicates, which compares case-sensitively: NS2.example,
// ns1.example and ns2.example give ns1.example, ns2.example.
QStringList SortedNames(const QList<QByteArray> &names) {
    QStringList list;
    for (const QByteArray &name : names)
        list.append(QString::fromLatin1(name).toLower());
    list.sort();
    list.removeDuplicates();
    return list;
}

QString UtcText(const QDateTime &time) {
    return time.toUTC().toString(Qt::ISODate);
}

}  // namespace

std::optional<CheckResult> DelegatedCheckResult(const CheckPlan &plan,
                                                const DelegationLookup &lookup) {
    if (!lookup.delegated || lookup.nameservers.isEmpty() || plan.isRejected())
        return std::nullopt;
    CheckResult result = DelegationRow(plan, AnswerSource::Dns);
    result.nAttempts = lookup.queries;
    result.strReceived = lookup.zoneLines;
    result.strResponse = RecodeUtf8Response(lookup.zoneLines);
    result.record.nameservers = SortedNames(lookup.nameservers);
    return result;
}

std::optional<CheckResult> ZoneCheckResult(const CheckPlan &plan, const ZoneDelegation &zone) {
    const QByteArray origin = zone.facts.origin;
    // The empty origin is refused explicitly, since it would equal an empty publicSuffix or tld. A
    // name with public suffix co.jp and TLD jp accepts the zones co.jp and jp, but not com.
    if (zone.nameservers.isEmpty() || plan.isRejected() || origin.isEmpty() ||
        (origin != plan.publicSuffix.toLatin1() && origin != plan.tld.toLatin1()))
        return std::nullopt;
    CheckResult result = DelegationRow(plan, AnswerSource::Zone);
    // The leading semicolon makes this line a master-file comment, so the NS lines after it still
    // read as zone data.
    QByteArray answer = "; delegated in the zone " + origin + ", SOA serial " +
                        QByteArray::number(zone.facts.serial);
    if (zone.facts.serialTime.isValid())
        answer += " (" + UtcText(zone.facts.serialTime).toLatin1() + ')';
    answer += ", file " + zone.file.toUtf8();
    if (zone.facts.fileTime.isValid())
        answer += " of " + UtcText(zone.facts.fileTime).toLatin1();
    answer += '\n';
    // These lines keep file order and repeats, unlike the record. The final dots make the names
    // absolute, so no origin is appended to them.
    for (const QByteArray &nameserver : zone.nameservers)
        answer += plan.sent.toLower() + ".\tIN\tNS\t" + nameserver.toLower() + ".\n";
    result.strReceived = answer;
    result.strResponse = RecodeUtf8Response(answer);
    result.record.nameservers = SortedNames(zone.nameservers);
    return result;
}

// An empty column list gives false.
bool ColumnsNeedRegistryRecord(const QList<RecordColumn> &columns) {
    return std::any_of(columns.cbegin(), columns.cend(),
                       [](RecordColumn column) { return column != RecordColumn::Nameservers; });
}
