/*
 * Runs DnsClient against a real nsd server on the loopback address and checks how the answers are
 * classified. The server holds two made-up zones and is started once, then shared by the rows of
 * the table-driven test. A row names a question and the delegation kind, servers, glue and number
 * of sent messages expected back. The test sends the question, lets the event loop run until the
 * callback has stored a result, and compares that result with the row.
 */
#include <QTest>
#include <memory>

#include "dns/dnsclient.h"
#include "dnsfixture.h"
#include "support/nsdserver.h"

namespace {

// A TLD zone as its registry would publish it: delegations with and without glue, a name with
// an address only, and one delegation too large for a UDP answer.
QByteArray TldZone() {
    // Names without a final dot are completed with $ORIGIN, so "taken" is taken.lanetest., while
    // server names outside the zone carry the dot to stay as written.
    QByteArray zone =
        "$ORIGIN lanetest.\n"
        "$TTL 3600\n"
        "@ IN SOA ns1.lanetest. hostmaster.lanetest. 2027010301 1800 900 604800 900\n"
        "@ IN NS ns1.lanetest.\n"
        "ns1 IN A 127.0.0.1\n"
        "taken IN NS ns2.host.example.\n"
        "taken IN NS ns1.host.example.\n"
        "glued IN NS ns.glued.lanetest.\n"
        "ns.glued IN A 192.0.2.5\n"
        "ns.glued IN AAAA 2001:db8::5\n"
        "www IN A 192.0.2.80\n";
    // 60 servers whose long names share no suffix but the TLD, so that compression cannot
    // shorten them: some 4,000 bytes of NS records, over the 1232-byte EDNS size.
    for (int i = 0; i < 60; ++i) {
        // The number stands in both labels: with it in the first label alone, all 60 names would
        // share "host.example." and compress to a fraction of the size.
        const QByteArray n = QByteArray::number(i);
        zone += "big IN NS ns" + n + "-a-rather-long-server-name.host" + n + ".example.\n";
    }
    return zone;
}

// A TLD whose zone answers every name with an address.
const QByteArray kWildZone =
    "$ORIGIN wildtest.\n"
    "$TTL 3600\n"
    "@ IN SOA ns1.wildtest. hostmaster.wildtest. 2027010301 1800 900 604800 900\n"
    "@ IN NS ns1.wildtest.\n"
    "ns1 IN A 127.0.0.1\n"
    "* IN A 192.0.2.80\n";

}  // namespace

// Qt Test calls initTestCase before the first test function and runs no test function if it skips
// or fails, so againstNsd can use m_nsd without a null check.
class TestDnsClientNsd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void againstNsd_data();
    void againstNsd();

private:
    // Empty until initTestCase fills it; the server then lives as long as the test object, across
    // the rows.
    std::unique_ptr<NsdServer> m_nsd;
};

void TestDnsClientNsd::initTestCase() {
    NSD_OR_SKIP();
    m_nsd = std::make_unique<NsdServer>();
    // Both zones are registered before the start, so they are there for the first query.
    m_nsd->addZone("lanetest", TldZone());
    m_nsd->addZone("wildtest", kWildZone);
    NSD_START(*m_nsd);
}

// Values are streamed in the order of the columns and must have exactly the column's type, hence
// the int() around DnsType. glueLines counts A and AAAA records together.
void TestDnsClientNsd::againstNsd_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<DelegationKind>("kind");
    QTest::addColumn<int>("servers");
    QTest::addColumn<QByteArray>("firstServer");
    QTest::addColumn<int>("glueLines");
    QTest::addColumn<int>("sent");

    // The zone lists ns2 before ns1, so expecting ns1 first checks that the servers come back
    // sorted.
    QTest::newRow("delegated") << QByteArray("taken.lanetest") << int(DnsType::Ns)
                               << DelegationKind::Delegated << 2 << QByteArray("ns1.host.example")
                               << 0 << 1;
    QTest::newRow("delegated, letter case")
        << QByteArray("TaKeN.lanetest") << int(DnsType::Ns) << DelegationKind::Delegated << 2
        << QByteArray("ns1.host.example") << 0 << 1;
    // One server with two addresses: servers is 1 and glueLines is 2.
    QTest::newRow("delegated with glue")
        << QByteArray("glued.lanetest") << int(DnsType::Ns) << DelegationKind::Delegated << 1
        << QByteArray("ns.glued.lanetest") << 2 << 1;
    QTest::newRow("the zone's own set")
        << QByteArray("lanetest") << int(DnsType::Ns) << DelegationKind::Delegated << 1
        << QByteArray("ns1.lanetest") << 1 << 1;
    // The UDP answer does not fit and comes back truncated, so the question goes out again over
    // TCP: two messages, and all 60 servers arrive.
    QTest::newRow("truncated, then tcp")
        << QByteArray("big.lanetest") << int(DnsType::Ns) << DelegationKind::Delegated << 60
        << QByteArray("ns0-a-rather-long-server-name.host0.example") << 0 << 2;
    QTest::newRow("absent") << QByteArray("free.lanetest") << int(DnsType::Ns)
                            << DelegationKind::NoDelegation << 0 << QByteArray() << 0 << 1;
    QTest::newRow("address only") << QByteArray("www.lanetest") << int(DnsType::Ns)
                                  << DelegationKind::NoDelegation << 0 << QByteArray() << 0 << 1;
    // The server refers to taken.lanetest here. Those NS records belong to the parent of the name
    // asked, so they do not count as its delegation.
    QTest::newRow("below a delegation")
        << QByteArray("www.taken.lanetest") << int(DnsType::Ns) << DelegationKind::NoDelegation << 0
        << QByteArray() << 0 << 1;
    // The wildcard holds an A record alone: asked for NS it yields no delegation, and asked for A,
    // in the next row, an address for a name nobody entered.
    QTest::newRow("wildcard, asked for NS")
        << QByteArray("qwertyuiopasdfghjklz.wildtest") << int(DnsType::Ns)
        << DelegationKind::NoDelegation << 0 << QByteArray() << 0 << 1;
    QTest::newRow("wildcard, asked for A")
        << QByteArray("qwertyuiopasdfghjklz.wildtest") << int(DnsType::A) << DelegationKind::Address
        << 0 << QByteArray() << 0 << 1;
    // A refusal is still an answer: the test requires result.answered for this row too.
    QTest::newRow("zone not served") << QByteArray("taken.otherzone") << int(DnsType::Ns)
                                     << DelegationKind::Refused << 0 << QByteArray() << 0 << 1;
}

// What a real authoritative server's answers read as, through the client.
void TestDnsClientNsd::againstNsd() {
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    QFETCH(DelegationKind, kind);
    QFETCH(int, servers);
    QFETCH(QByteArray, firstServer);
    QFETCH(int, glueLines);
    QFETCH(int, sent);
    DnsClient client;
    bool called = false;
    DnsQueryResult result;
    client.query({{QHostAddress(QHostAddress::LocalHost), m_nsd->port()}}, 0, name,
                 static_cast<DnsType>(type), [&](const DnsQueryResult &r) {
                     called = true;
                     result = r;
                 });
    // The answer arrives through the event loop, which this macro keeps running for up to ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(called, 10000);
    QVERIFY2(result.answered, qPrintable(result.error));
    QCOMPARE(result.answer.kind, kind);
    QCOMPARE(result.answer.nameservers.size(), servers);
    // value(0) gives an empty array for an empty list, which matches the rows that expect no
    // server.
    QCOMPARE(result.answer.nameservers.value(0), firstServer);
    // The tabs on both sides keep the count for A from matching AAAA, or letters inside a name.
    QCOMPARE(result.answer.zoneLines.count("\tNS\t"), servers);
    QCOMPARE(result.answer.zoneLines.count("\tA\t") + result.answer.zoneLines.count("\tAAAA\t"),
             glueLines);
    QCOMPARE(result.sent, sent);
    // The owner is written in lower case whatever was asked: TaKeN.lanetest must give
    // "taken.lanetest." with the zone's TTL of 3600.
    if (kind == DelegationKind::Delegated)
        QVERIFY(result.answer.zoneLines.startsWith(name.toLower() + ".\t3600\tIN\tNS\t"));
}

QTEST_GUILESS_MAIN(TestDnsClientNsd)
#include "tst_dnsclientnsd.moc"
