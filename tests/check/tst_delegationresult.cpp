// The rows a delegation decides: a delegation of the name itself is MATCH with its source, and
// no other DNS or zone input ever makes a row (the name goes on to its registry): never NO
// MATCH, never ERROR.
#include <QtTest>

#include "check/delegationresult.h"
#include "check/rowformat.h"
#include "registry/registrydata.h"

// Test columns travel through Qt's meta-type system, and both types declared here are column types
// of the data functions below.
Q_DECLARE_METATYPE(DelegationLookup)
Q_DECLARE_METATYPE(QList<RecordColumn>)

namespace {

// Uses the built-in registry data, default overrides and the automatic protocol, so the typed name
// is the only input that differs between rows.
CheckPlan Plan(const QString &typed) {
    return PlanCheck(typed, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
}

// Sets delegated to true whatever the other arguments hold. The query count given here is what
// delegationRow expects back as nAttempts.
DelegationLookup Delegated(QList<QByteArray> nameservers, QByteArray zoneLines, int queries) {
    DelegationLookup lookup;
    lookup.delegated = true;
    lookup.nameservers = std::move(nameservers);
    lookup.zoneLines = std::move(zoneLines);
    lookup.queries = queries;
    return lookup;
}

// The two times differ, midnight for the serial and 06:30 for the file, so the text expected in
// zoneRow shows which one is printed where. Neither is worked out from the serial argument: a
// serial of 1 gets the same times.
ZoneFileFacts Facts(const QByteArray &origin, quint32 serial) {
    ZoneFileFacts facts;
    facts.origin = origin;
    facts.serial = serial;
    facts.hasSoa = true;
    facts.serialTime = QDateTime(QDate(2030, 4, 5), QTime(0, 0), Qt::UTC);
    facts.fileTime = QDateTime(QDate(2030, 4, 5), QTime(6, 30), Qt::UTC);
    return facts;
}

// Goes through the real row formatter and parses the line again, so the tests compare values and
// not key order or escaping. A line that does not parse gives an empty object, and the value
// checks then fail.
QJsonObject JsonRow(const CheckResult &result) {
    const QByteArray line = FormatOutputRow(OutputFormat::Json, MakeOutputRow(1, result));
    return QJsonDocument::fromJson(line).object();
}

}  // namespace

// Qt Test pairs each slot with the slot of the same name plus _data, and runs the test once for
// each row that one adds. The first three pairs test the two functions that may make a row,
// DelegatedCheckResult and ZoneCheckResult; the last tests which output columns a delegation
// cannot fill.
class TstDelegationResult : public QObject {
    Q_OBJECT
private slots:
    void delegationRow_data();
    void delegationRow();
    void zoneRow_data();
    void zoneRow();
    void noEvidenceMakesNoRow_data();
    void noEvidenceMakesNoRow();
    void columnsNeedRegistryRecord_data();
    void columnsNeedRegistryRecord();
};

void TstDelegationResult::delegationRow_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<QByteArray>>("nameservers");
    QTest::addColumn<QStringList>("record");
    QTest::addColumn<QByteArray>("sent");

    // The servers go in as ns2, ns1 and must come out of the record as ns1, ns2.
    QTest::newRow("two servers, sorted in the record")
        << QStringLiteral("example.com") << QList<QByteArray>{"ns2.example.net", "ns1.example.net"}
        << QStringList{QStringLiteral("ns1.example.net"), QStringLiteral("ns2.example.net")}
        << QByteArray("example.com");
    // Two spellings of one host shrink to a single lower-case entry, while the sent name keeps the
    // case it was typed in.
    QTest::newRow("a name below a second-level suffix")
        << QStringLiteral("Shop.Co.UK") << QList<QByteArray>{"a.dns.test", "A.DNS.TEST"}
        << QStringList{QStringLiteral("a.dns.test")} << QByteArray("Shop.Co.UK");
    QTest::newRow("an IDNA name goes by its sent form")
        << QStringLiteral("müller.de") << QList<QByteArray>{"ns.xn--mller-kva.de"}
        << QStringList{QStringLiteral("ns.xn--mller-kva.de")} << QByteArray("xn--mller-kva.de");
}

void TstDelegationResult::delegationRow() {
    QFETCH(QString, typed);
    QFETCH(QList<QByteArray>, nameservers);
    QFETCH(QStringList, record);
    QFETCH(QByteArray, sent);

    const CheckPlan plan = Plan(typed);
    // A rejected plan makes no row whatever the lookup holds, so this tells a badly chosen test
    // name from a fault in making the row.
    QVERIFY(!plan.isRejected());
    // Only the first server is in this text, while the record must hold them all: in the first row
    // the text names ns2.example.net alone and the record still lists ns1 and ns2. The record is
    // therefore filled from the nameservers list, not parsed from the text.
    const QByteArray lines = sent.toLower() + ".\t172800\tIN\tNS\t" + nameservers.first() + ".\n";
    const std::optional<CheckResult> result =
        DelegatedCheckResult(plan, Delegated(nameservers, lines, 3));
    // QVERIFY returns from the test when it fails, so the optional is only dereferenced below when
    // it holds a result.
    QVERIFY(result);
    QCOMPARE(result->nResult, RESULT_MATCH);
    QCOMPARE(result->source, AnswerSource::Dns);
    QCOMPARE(result->strSent, sent);
    QCOMPARE(result->nAttempts, 3);
    QCOMPARE(result->strReceived, lines);
    QVERIFY(result->strReason.isEmpty());
    // The record holds the name servers and nothing else: DNS says nothing of the rest.
    QCOMPARE(result->record.nameservers, record);

    QVERIFY(result->record.expires.isEmpty() && result->record.status.isEmpty() &&
            !result->record.dnssec && !result->record.drop && result->record.registrar.isEmpty());

    const QJsonObject json = JsonRow(*result);
    QCOMPARE(json.value(u"verdict").toString(), QStringLiteral("MATCH"));
    QCOMPARE(json.value(u"source").toString(), QStringLiteral("dns"));
    QCOMPARE(json.value(u"response").toString(), QString::fromLatin1(lines));
    const QJsonObject recordJson = json.value(u"record").toObject();
    // The key list is compared whole: a field DNS knows nothing of must be left out of the record,
    // not written as null or empty.
    QCOMPARE(recordJson.keys(), QStringList{QStringLiteral("nameservers")});
    QCOMPARE(recordJson.value(u"nameservers").toVariant().toStringList(), record);
    QCOMPARE(json.value(u"domain").toString(), plan.shown);
}

// The answer column is the whole received text, byte for byte: a comment line with the zone, its
// serial and the two times, then one NS line per server. A change to that wording or to the tabs
// must be made here too.
void TstDelegationResult::zoneRow_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("answer");

    QTest::newRow("a name of the TLD's zone")
        << QStringLiteral("Example.Org") << QByteArray("org")
        << QByteArray(
               "; delegated in the zone org, SOA serial 2030040500 "
               "(2030-04-05T00:00:00Z), file /z/zone.gz of 2030-04-05T06:30:00Z\n"
               "example.org.\tIN\tNS\tns2.host.test.\n"
               "example.org.\tIN\tNS\tns1.host.test.\n");
    QTest::newRow("a zone of a second-level suffix")
        << QStringLiteral("shop.co.uk") << QByteArray("co.uk")
        << QByteArray(
               "; delegated in the zone co.uk, SOA serial 2030040500 "
               "(2030-04-05T00:00:00Z), file /z/zone.gz of 2030-04-05T06:30:00Z\n"
               "shop.co.uk.\tIN\tNS\tns2.host.test.\n"
               "shop.co.uk.\tIN\tNS\tns1.host.test.\n");
    // Together with the row before, this shows that shop.co.uk is accepted from the zone co.uk and
    // from the zone uk.
    QTest::newRow("the TLD's zone holds a name below a second-level suffix")
        << QStringLiteral("shop.co.uk") << QByteArray("uk")
        << QByteArray(
               "; delegated in the zone uk, SOA serial 2030040500 "
               "(2030-04-05T00:00:00Z), file /z/zone.gz of 2030-04-05T06:30:00Z\n"
               "shop.co.uk.\tIN\tNS\tns2.host.test.\n"
               "shop.co.uk.\tIN\tNS\tns1.host.test.\n");
}

void TstDelegationResult::zoneRow() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, answer);

    const CheckPlan plan = Plan(typed);
    // The servers are given unsorted and in mixed case. The text must show them in lower case but
    // in the given order, ns2 then ns1, while the record has them sorted.
    ZoneDelegation zone{QStringLiteral("/z/zone.gz"),
                        Facts(origin, 2030040500),
                        {"NS2.host.test", "ns1.host.test"}};
    const std::optional<CheckResult> result = ZoneCheckResult(plan, zone);
    QVERIFY(result);
    QCOMPARE(result->nResult, RESULT_MATCH);
    QCOMPARE(result->source, AnswerSource::Zone);
    // A row read from a zone file costs no query, hence no attempts.
    QCOMPARE(result->nAttempts, 0);
    QCOMPARE(result->strReceived, answer);
    QCOMPARE(result->record.nameservers,
             (QStringList{QStringLiteral("ns1.host.test"), QStringLiteral("ns2.host.test")}));
    const QJsonObject json = JsonRow(*result);
    QCOMPARE(json.value(u"source").toString(), QStringLiteral("zone"));
    QCOMPARE(json.value(u"record").toObject().keys(), QStringList{QStringLiteral("nameservers")});
}

// Every input that is not a delegation of the name, in a zone that is the name's, makes no
// row: the name goes on to its registry, which alone may say NO MATCH.
void TstDelegationResult::noEvidenceMakesNoRow_data() {
    // Each row holds two separate cases: the lookup goes to DelegatedCheckResult and the zone
    // columns go to ZoneCheckResult, and both must decline.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<DelegationLookup>("lookup");
    QTest::addColumn<QByteArray>("zoneOrigin");
    QTest::addColumn<QList<QByteArray>>("zoneServers");

    const QList<QByteArray> servers{"ns1.host.test"};
    DelegationLookup nothing;
    nothing.queries = 3;  // every try lost, or NXDOMAIN
    // Servers and zone lines are present but delegated is not set: the flag has to decide, not the
    // presence of data.
    DelegationLookup notDelegatedWithServers;
    notDelegatedWithServers.nameservers = servers;  // another owner's, say
    notDelegatedWithServers.zoneLines = "com.\tIN\tNS\ta.gtld.test.\n";
    // The reverse case: the flag is set but there is no server to put in a record.
    DelegationLookup delegatedWithoutServers;
    delegatedWithoutServers.delegated = true;

    QTest::newRow("no delegation, nothing in the zone")
        << QStringLiteral("example.com") << nothing << QByteArray("com") << QList<QByteArray>();
    QTest::newRow("servers of another owner, a zone of another TLD")
        << QStringLiteral("example.com") << notDelegatedWithServers << QByteArray("net") << servers;
    // The name must lie below the zone's origin. Here co.uk and example.uk only share the ending
    // uk, so servers found in co.uk say nothing of example.uk.
    QTest::newRow("delegated without servers, a zone of a suffix below the name's")
        << QStringLiteral("example.uk") << delegatedWithoutServers << QByteArray("co.uk")
        << servers;
    // Every name ends with an empty string, so a plain suffix comparison would accept this origin
    // for any name.
    QTest::newRow("a zone without an origin")
        << QStringLiteral("example.com") << nothing << QByteArray() << servers;
    // Both the lookup and the zone hold servers here, so the plan's rejection alone must stop the
    // row.
    QTest::newRow("a rejected name, whatever was found")
        << QStringLiteral("www.example.com") << Delegated(servers, "x.\tIN\tNS\ty.\n", 1)
        << QByteArray("com") << servers;
}

void TstDelegationResult::noEvidenceMakesNoRow() {
    QFETCH(QString, typed);
    QFETCH(DelegationLookup, lookup);
    QFETCH(QByteArray, zoneOrigin);
    QFETCH(QList<QByteArray>, zoneServers);

    // The plan is not checked for rejection here, since the last row needs a rejected one.
    const CheckPlan plan = Plan(typed);
    QCOMPARE(DelegatedCheckResult(plan, lookup).has_value(), false);
    const ZoneDelegation zone{QStringLiteral("z"), Facts(zoneOrigin, 1), zoneServers};
    QCOMPARE(ZoneCheckResult(plan, zone).has_value(), false);
}

void TstDelegationResult::columnsNeedRegistryRecord_data() {
    QTest::addColumn<QList<RecordColumn>>("columns");
    QTest::addColumn<bool>("needed");
    QTest::newRow("none") << QList<RecordColumn>() << false;
    QTest::newRow("nameservers alone") << QList<RecordColumn>{RecordColumn::Nameservers} << false;
    // One column that needs the registry is enough, even beside nameservers, which a delegation
    // can fill.
    QTest::newRow("expires") << QList<RecordColumn>{RecordColumn::Nameservers,
                                                    RecordColumn::Expires}
                             << true;
    QTest::newRow("dnssec") << QList<RecordColumn>{RecordColumn::Dnssec} << true;
    QTest::newRow("drop") << QList<RecordColumn>{RecordColumn::Drop} << true;
}

void TstDelegationResult::columnsNeedRegistryRecord() {
    QFETCH(QList<RecordColumn>, columns);
    QFETCH(bool, needed);
    QCOMPARE(ColumnsNeedRegistryRecord(columns), needed);
}

// Runs without a GUI application, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstDelegationResult)
#include "tst_delegationresult.moc"
