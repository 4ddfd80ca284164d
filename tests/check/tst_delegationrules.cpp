/*
 * Feeds hand-made DNS results, server lists and clock values to the DNS lane's decision functions
 * and compares what they return; the tests themselves send no query and never sleep. Result and
 * Server build the inputs, and the rows of each data function spell out the expected decision.
 * Pacing is tested in two parts: how the rate reacts to lost answers, with the state handed from
 * call to call, and how sends are spaced at a fixed rate on a simulated clock. The tests share
 * only constants, so they can run in any order.
 */
#include <QTest>
#include <algorithm>
#include <deque>

#include "check/delegationlane.h"

// These types are used as test columns, and QTest stores column values by their meta-type.
Q_DECLARE_METATYPE(DelegationKind)
Q_DECLARE_METATYPE(WildcardProbe)
Q_DECLARE_METATYPE(ZoneCut)
Q_DECLARE_METATYPE(QList<DnsServerAddress>)

namespace {

// Takes a literal address, not a host name: nothing is resolved, and text that is no address gives
// a null QHostAddress instead of an error.
DnsServerAddress Server(const char *address, quint16 port = 53) {
    return {QHostAddress(QString::fromLatin1(address)), port};
}

// Fills in the kind and the servers even when answered is false, so a test can see whether the
// code under test looks at that flag first. The sent count is 1 for an answer and 3 for a loss,
// which makes a copied count easy to tell from a constant.
DnsQueryResult Result(bool answered, DelegationKind kind,
                      const QList<QByteArray> &nameservers = {}) {
    DnsQueryResult result;
    result.answered = answered;
    result.answer.kind = kind;
    result.answer.nameservers = nameservers;
    result.answer.detail = QStringLiteral("detail");
    // Calling first() on an empty list is not allowed; without servers the zone lines stay empty.
    if (!nameservers.isEmpty())
        result.answer.zoneLines = "name.lanetest.\t3600\tIN\tNS\t" + nameservers.first() + ".\n";
    result.error = answered ? QString() : QStringLiteral("timed out");
    result.sent = answered ? 1 : 3;
    return result;
}

// Kept by hand: a kind added to DelegationKind is only covered by onlyADelegationCounts once it is
// listed here too.
const QList<DelegationKind> kAllKinds = {
    DelegationKind::Delegated, DelegationKind::Address,       DelegationKind::NoDelegation,
    DelegationKind::Truncated, DelegationKind::ServerFailure, DelegationKind::Refused,
    DelegationKind::Malformed,
};

}  // namespace

// The delegation lane's decisions: which answers count as a delegation, when a suffix's
// servers can be trusted, and the pace of its queries.
class TestDelegationRules : public QObject {
    Q_OBJECT
private slots:
    void rateAllowed_data();
    void rateAllowed();
    void onlyADelegationCounts_data();
    void onlyADelegationCounts();
    void wildcardProbe_data();
    void wildcardProbe();
    void zoneCut_data();
    void zoneCut();
    void paceSlowsWhileAnswersStop_data();
    void paceSlowsWhileAnswersStop();
    void paceKeepsTheRate_data();
    void paceKeepsTheRate();
    void glueAddresses_data();
    void glueAddresses();
    void namedServersKey_data();
    void namedServersKey();
    void usableServers_data();
    void usableServers();
    void probeLabels();
};

void TestDelegationRules::rateAllowed_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<QList<DnsServerAddress>>("servers");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("effective");

    const QList<DnsServerAddress> loopback = {Server("127.0.0.1", 5353), Server("::1")};
    const QList<DnsServerAddress> mixed = {Server("127.0.0.1"), Server("192.0.2.1")};
    const QList<DnsServerAddress> remote = {Server("2001:db8::53")};
    // A positive rate is taken as it is, with no upper limit up to the 5000 tested here, even for
    // remote servers.
    QTest::newRow("a rate, remote servers") << 20 << remote << true << 20;
    QTest::newRow("a high rate, remote servers") << 5000 << remote << true << 5000;
    QTest::newRow("no pacing, loopback only") << 0 << loopback << true << 0;
    // Rate 0 means no pacing and is allowed only when all servers are loopback addresses. One
    // remote server among them refuses it, and the effective rate falls back to 20.
    QTest::newRow("no pacing, one remote server") << 0 << mixed << false << 20;
    QTest::newRow("no pacing, remote") << 0 << remote << false << 20;
    // A check that all servers are loopback holds trivially for an empty list, so this case has to
    // be refused on its own.
    QTest::newRow("no pacing, no server") << 0 << QList<DnsServerAddress>() << false << 20;
    // A negative rate is not read as no pacing: it is refused even for loopback servers.
    QTest::newRow("negative rate") << -1 << loopback << false << 20;
}

void TestDelegationRules::rateAllowed() {
    QFETCH(int, rate);
    QFETCH(QList<DnsServerAddress>, servers);
    QFETCH(bool, allowed);
    QFETCH(int, effective);
    QCOMPARE(DnsRateAllowed(rate, servers), allowed);
    QCOMPARE(DnsEffectiveRate(rate, servers), effective);
}

void TestDelegationRules::onlyADelegationCounts_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<DelegationKind>("kind");
    QTest::addColumn<QList<QByteArray>>("nameservers");
    QTest::addColumn<bool>("delegated");

    const QList<QByteArray> servers = {"ns1.host.example", "ns2.host.example"};
    // Seven kinds with three rows each make 21 rows, and just one of them expects a delegation:
    // answered, of kind Delegated and with servers.
    for (const DelegationKind kind : kAllKinds) {
        // The number of the kind goes into the row name to keep the names distinct, so a failing
        // row can be found and run alone.
        const QByteArray name = QByteArray::number(static_cast<int>(kind));
        const bool delegation = kind == DelegationKind::Delegated;
        QTest::newRow("answered, kind " + name) << true << kind << servers << delegation;
        QTest::newRow("answered, kind " + name + ", no name server")
            << true << kind << QList<QByteArray>() << false;
        // A result read from no answer never counts, whatever its kind says.
        QTest::newRow("not answered, kind " + name) << false << kind << servers << false;
    }
}

void TestDelegationRules::onlyADelegationCounts() {
    QFETCH(bool, answered);
    QFETCH(DelegationKind, kind);
    QFETCH(QList<QByteArray>, nameservers);
    QFETCH(bool, delegated);
    const DnsQueryResult result = Result(answered, kind, nameservers);
    const DelegationLookup found = DelegationLookupOf(result);
    QCOMPARE(found.delegated, delegated);
    // The queries count even when the result is turned down: a lost lookup still reports the 3
    // that were sent.
    QCOMPARE(found.queries, result.sent);
    // Result put servers and zone lines into the refused cases too, so these two checks prove that
    // they are dropped and cannot reach a caller as if they belonged to a delegation.
    QCOMPARE(found.nameservers, delegated ? nameservers : QList<QByteArray>());
    QCOMPARE(found.zoneLines, delegated ? result.answer.zoneLines : QByteArray());
}

void TestDelegationRules::wildcardProbe_data() {
    QTest::addColumn<bool>("nsAnswered");
    QTest::addColumn<DelegationKind>("nsKind");
    QTest::addColumn<bool>("aAnswered");
    QTest::addColumn<DelegationKind>("aKind");
    QTest::addColumn<WildcardProbe>("probe");

    // The probes ask for a name that should not exist, so NoDelegation is the good outcome, and
    // Trusted needs it from both the NS and the A probe.
    const auto none = DelegationKind::NoDelegation;
    QTest::newRow("both say no such name")
        << true << none << true << none << WildcardProbe::Trusted;
    QTest::newRow("NS probe delegated")
        << true << DelegationKind::Delegated << true << none << WildcardProbe::Wildcard;
    // A wildcard may hold address records only, which the NS probe does not show; this is why
    // there is a second probe.
    QTest::newRow("A probe got an address")
        << true << none << true << DelegationKind::Address << WildcardProbe::Wildcard;
    QTest::newRow("A probe got a referral")
        << true << none << true << DelegationKind::Delegated << WildcardProbe::Wildcard;
    // The order of the checks matters: one sign of a wildcard settles the matter, even when the
    // other probe was lost. Testing for lost probes first would give Unanswered here.
    QTest::newRow("wildcard though the other probe is lost")
        << false << none << true << DelegationKind::Address << WildcardProbe::Wildcard;
    QTest::newRow("NS probe lost") << false << none << true << none << WildcardProbe::Unanswered;
    QTest::newRow("A probe lost") << true << none << false << none << WildcardProbe::Unanswered;
    // A refusal is an answer, but it says nothing about the name, so it counts like a lost probe
    // and not as trust.
    QTest::newRow("refused") << true << DelegationKind::Refused << true << DelegationKind::Refused
                             << WildcardProbe::Unanswered;
    QTest::newRow("one server failure")
        << true << none << true << DelegationKind::ServerFailure << WildcardProbe::Unanswered;
    QTest::newRow("truncated, TCP failed")
        << true << DelegationKind::Truncated << true << none << WildcardProbe::Unanswered;
    QTest::newRow("malformed") << true << DelegationKind::Malformed << true << none
                               << WildcardProbe::Unanswered;
}

void TestDelegationRules::wildcardProbe() {
    QFETCH(bool, nsAnswered);
    QFETCH(DelegationKind, nsKind);
    QFETCH(bool, aAnswered);
    QFETCH(DelegationKind, aKind);
    QFETCH(WildcardProbe, probe);
    // Both results carry this server in all rows, also where the kind is NoDelegation, so the
    // decision must come from the kind and not from a filled server list.
    const QList<QByteArray> servers = {"ns.parking.example"};
    const DnsQueryResult ns = Result(nsAnswered, nsKind, servers);
    const DnsQueryResult a = Result(aAnswered, aKind, servers);
    QCOMPARE(WildcardProbeOf(ns, a), probe);
    const QString why = WildcardProbeWhy(probe, "lanetest", ns, a);
    // The explanation is empty exactly when the suffix is trusted, so a caller may take a
    // non-empty text to mean that the lane is off.
    QCOMPARE(why.isEmpty(), probe == WildcardProbe::Trusted);
    if (probe != WildcardProbe::Trusted) {
        QVERIFY2(why.contains(QLatin1String(".lanetest")), qPrintable(why));
        QVERIFY2(why.contains(QLatin1String("the DNS lane is off")), qPrintable(why));
    }
    if (probe == WildcardProbe::Wildcard)
        QVERIFY2(why.contains(QLatin1String("wildcard")), qPrintable(why));
}

void TestDelegationRules::zoneCut_data() {
    QTest::addColumn<bool>("answered");
    QTest::addColumn<DelegationKind>("kind");
    QTest::addColumn<QList<QByteArray>>("nameservers");
    QTest::addColumn<ZoneCut>("cut");

    const QList<QByteArray> servers = {"ns.co.lanetest"};
    QTest::newRow("referral") << true << DelegationKind::Delegated << servers << ZoneCut::Referral;
    // A referral that names no server leaves nobody to ask next. It must not pass for NoCut
    // either, as that would claim the parent's servers answer for the suffix.
    QTest::newRow("referral without name servers")
        << true << DelegationKind::Delegated << QList<QByteArray>() << ZoneCut::Unknown;
    // NoCut needs a real answer of this kind. Everything that is neither this nor a full referral
    // ends as Unknown.
    QTest::newRow("no delegation: served by the same servers")
        << true << DelegationKind::NoDelegation << QList<QByteArray>() << ZoneCut::NoCut;
    // These kinds come with servers attached, which must not turn them into a referral.
    for (const DelegationKind kind :
         {DelegationKind::Address, DelegationKind::Truncated, DelegationKind::ServerFailure,
          DelegationKind::Refused, DelegationKind::Malformed}) {
        QTest::newRow("kind " + QByteArray::number(static_cast<int>(kind)))
            << true << kind << servers << ZoneCut::Unknown;
    }
    QTest::newRow("no answer") << false << DelegationKind::Delegated << servers << ZoneCut::Unknown;
}

void TestDelegationRules::zoneCut() {
    QFETCH(bool, answered);
    QFETCH(DelegationKind, kind);
    QFETCH(QList<QByteArray>, nameservers);
    QFETCH(ZoneCut, cut);
    QCOMPARE(ZoneCutOf(Result(answered, kind, nameservers)), cut);
}

// The rates column holds one entry per letter of answers: the rate in force after that answer or
// loss was counted.
void TestDelegationRules::paceSlowsWhileAnswersStop_data() {
    QTest::addColumn<int>("normalRate");
    QTest::addColumn<QString>("answers");  // a: answered, l: lost
    QTest::addColumn<QList<int>>("rates");

    QTest::newRow("answers keep the rate") << 20 << "aaa" << QList<int>{20, 20, 20};
    QTest::newRow("three lost halve it") << 20 << "lll" << QList<int>{20, 20, 10};
    // The count starts again after each halving: the third loss takes 20 to 10, and the sixth
    // takes 10 to 5.
    QTest::newRow("every three more halve it again")
        << 20 << "llllll" << QList<int>{20, 20, 10, 10, 10, 5};
    // The losses take 4 to 2 and then to 1. At the ninth, an integer halving would give 0, which
    // means no pacing at all, so the floor of 1 keeps a silent server from being flooded.
    QTest::newRow("down to the floor") << 4 << "lllllllll" << QList<int>{4, 4, 2, 2, 2, 1, 1, 1, 1};
    QTest::newRow("an answer brings the rate back")
        << 20 << "llllla" << QList<int>{20, 20, 10, 10, 10, 20};
    // Only losses in a row count. The answer in third place clears the two before it, so the rate
    // drops at the sixth letter and not at the fourth.
    QTest::newRow("an answer starts the count anew")
        << 20 << "llalll" << QList<int>{20, 20, 20, 20, 20, 10};
    // The floor of 1 must not apply here, or an unpaced lane would suddenly be slowed to one query
    // a second.
    QTest::newRow("unpaced stays unpaced") << 0 << "llllll" << QList<int>{0, 0, 0, 0, 0, 0};
}

void TestDelegationRules::paceSlowsWhileAnswersStop() {
    QFETCH(int, normalRate);
    QFETCH(QString, answers);
    QFETCH(QList<int>, rates);
    // The pace starts at the normal rate with nothing lost. Each call gets the pace returned by
    // the one before, as the run of losses is carried in it.
    DnsPace pace{normalRate, 0};
    QList<int> seen;
    for (const QChar c : answers) {
        pace = NextDnsPace(pace, normalRate, c == QLatin1Char('a'));
        seen.append(pace.rate);
    }
    QCOMPARE(seen, rates);
}

void TestDelegationRules::paceKeepsTheRate_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("tickUs");  // how finely the simulated loop wakes

    QTest::newRow("1 a second") << 1 << 1000;
    QTest::newRow("20 a second, loop waking every ms") << 20 << 1000;
    // The interval at this rate is 50 ms, which is no multiple of 7 ms, so the loop always wakes a
    // little off the ideal moment.
    QTest::newRow("20 a second, loop waking every 7 ms") << 20 << 7000;
    QTest::newRow("150 a second") << 150 << 1000;
    QTest::newRow("5000 a second, loop waking every ms") << 5000 << 1000;
}

// Sends as soon as the pace allows, for six simulated seconds: every window of one second
// holds at most the rate (with the burst allowed above 100 a second), and the rate is reached.
void TestDelegationRules::paceKeepsTheRate() {
    QFETCH(int, rate);
    QFETCH(int, tickUs);
    // Six seconds in nanoseconds do not fit in 32 bits, so all times here are qint64.
    const qint64 durationNs = 6000000000LL;
    const qint64 tickNs = qint64(tickUs) * 1000;
    std::deque<qint64> window;
    // The only state of the pacing: DnsPaceWaitNs reads it, and DnsPaceAfterSendNs returns its
    // next value after each send.
    qint64 tat = 0;
    int sent = 0;
    int mostInAWindow = 0;
    for (qint64 now = 1; now < durationNs; now += tickNs) {
        // The clock stands still in this inner loop, so several sends at one instant are a burst.
        // It ends only because each send moves tat on until a wait is due. A row with rate 0 would
        // never leave it, since the wait is then always 0.
        while (DnsPaceWaitNs(now, tat, rate) == 0) {
            tat = DnsPaceAfterSendNs(now, tat, rate);
            ++sent;
            window.push_back(now);
            // Drops sends that are exactly one second old or older. The send just added is never
            // dropped, so the queue cannot run empty and front() stays valid.
            while (window.front() <= now - 1000000000LL)
                window.pop_front();
            mostInAWindow = std::max(mostInAWindow, static_cast<int>(window.size()));
        }
    }
    // Integer division: 150 a second still gives a burst of 1 and so a limit of 151, while 5000
    // gives 50 and a limit of 5050.
    const int burst = std::max(1, rate / 100);
    QVERIFY2(mostInAWindow <= rate + burst,
             qPrintable(QStringLiteral("%1 in one second").arg(mostInAWindow)));
    // A loop that wakes late loses at most one tick a query, unless bursts make up for it.
    const double intervalNs = 1e9 / rate + (burst > 1 ? 0.0 : static_cast<double>(tickNs));
    // For 20 a second and a 7 ms tick the interval is 50 + 7 = 57 ms, so 105 sends are expected in
    // six seconds, and the check below accepts 99 or more. For 5000 a second no tick is added:
    // 30000 are expected and 28500 are enough.
    const int expected = static_cast<int>(static_cast<double>(durationNs) / intervalNs);
    QVERIFY2(sent >= expected * 19 / 20,
             qPrintable(QStringLiteral("%1 sent, %2 expected").arg(sent).arg(expected)));
    // With rate 0 there is no wait, even though tat lies far ahead of the current time.
    QCOMPARE(DnsPaceWaitNs(12345, 99999999, 0), qint64(0));
}

void TestDelegationRules::glueAddresses_data() {
    QTest::addColumn<QByteArray>("zoneLines");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QStringList>("addresses");

    const QByteArray lines =
        "co.lanetest.\t3600\tIN\tNS\tns1.co.lanetest.\n"
        "co.lanetest.\t3600\tIN\tNS\tns2.elsewhere.example.\n"
        "ns1.co.lanetest.\t3600\tIN\tA\t192.0.2.7\n"
        "NS1.co.lanetest.\t3600\tIN\tAAAA\t2001:db8::7\n"
        "ns1.co.lanetest.\t3600\tIN\tA\t192.0.2.7\n";
    // The upper-case owner of the AAAA line must land under the same lower-case key, without the
    // final dot. The repeated A line adds nothing, and the addresses keep the order of their
    // lines.
    QTest::newRow("A and AAAA glue, duplicates dropped, case folded")
        << lines << QByteArray("ns1.co.lanetest") << QStringList{"192.0.2.7", "2001:db8::7"};
    // The host appears only as the target of an NS line, which is no address, so the lookup gives
    // an empty list.
    QTest::newRow("a name server without glue")
        << lines << QByteArray("ns2.elsewhere.example") << QStringList();
    // The record type cannot be read from a fixed column, as the TTL and the class may both be
    // missing; fields may also be split by spaces instead of tabs.
    QTest::newRow("no ttl, no class") << QByteArray("ns.x.lanetest. A 198.51.100.1\n")
                                      << QByteArray("ns.x.lanetest") << QStringList{"198.51.100.1"};
    // Both addresses are valid in themselves, but each stands under the other family's record
    // type, so neither is taken.
    QTest::newRow("an address of the wrong family is no glue")
        << QByteArray("ns.x.lanetest. 60 IN A 2001:db8::1\nns.x.lanetest. 60 IN AAAA 10.0.0.1\n")
        << QByteArray("ns.x.lanetest") << QStringList();
    QTest::newRow("not an address") << QByteArray("ns.x.lanetest. 60 IN A ns.y.lanetest.\n")
                                    << QByteArray("ns.x.lanetest") << QStringList();
    // The line ends after the type, so the parser must check that a data field exists before
    // reading it.
    QTest::newRow("a line cut short")
        << QByteArray("ns.x.lanetest. 60 IN A\n") << QByteArray("ns.x.lanetest") << QStringList();
}

void TestDelegationRules::glueAddresses() {
    QFETCH(QByteArray, zoneLines);
    QFETCH(QByteArray, host);
    QFETCH(QStringList, addresses);
    QStringList found;
    // value() returns the list itself and not a reference, so the loop keeps it alive after the
    // temporary map is gone.
    for (const QHostAddress &address : GlueAddressesOf(zoneLines).value(host))
        found.append(address.toString());
    QCOMPARE(found, addresses);
}

void TestDelegationRules::namedServersKey_data() {
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("key");

    const QStringList keys = {"lanetest", "co.lanetest", "other"};
    QTest::newRow("the TLD") << keys << QByteArray("taken.lanetest") << "lanetest";
    // Both lanetest and co.lanetest fit this name; the longer key is the closer zone, so its
    // servers are used.
    QTest::newRow("the longest wins") << keys << QByteArray("taken.co.lanetest") << "co.lanetest";
    // The name ends with the characters of co.lanetest, but in the middle of the label lco. Only
    // lanetest matches at a dot.
    QTest::newRow("a whole label only") << keys << QByteArray("taken.lco.lanetest") << "lanetest";
    QTest::newRow("no entry ends it") << keys << QByteArray("taken.example") << QString();
    QTest::newRow("not a label's end")
        << QStringList{"other"} << QByteArray("another") << QString();
    QTest::newRow("no entries") << QStringList() << QByteArray("taken.lanetest") << QString();
}

void TestDelegationRules::namedServersKey() {
    QFETCH(QStringList, keys);
    QFETCH(QByteArray, name);
    QFETCH(QString, key);
    QHash<QString, QList<DnsServerAddress>> servers;
    // All keys get the same server, as only the choice of the key is tested.
    for (const QString &k : keys)
        servers.insert(k, {Server("127.0.0.1", 5300)});
    QCOMPARE(NamedServersKey(servers, name), key);
}

void TestDelegationRules::usableServers_data() {
    QTest::addColumn<QList<DnsServerAddress>>("servers");
    QTest::addColumn<QList<DnsServerAddress>>("usable");

    // A single IPv4 server is enough to drop the IPv6 ones, and those kept stay in their given
    // order.
    QTest::newRow("IPv4 kept, IPv6 dropped beside it")
        << QList<DnsServerAddress>{Server("2001:db8::1"), Server("192.0.2.1"), Server("192.0.2.2")}
        << QList<DnsServerAddress>{Server("192.0.2.1"), Server("192.0.2.2")};
    QTest::newRow("IPv6 only kept")
        << QList<DnsServerAddress>{Server("2001:db8::1"), Server("2001:db8::2")}
        << QList<DnsServerAddress>{Server("2001:db8::1"), Server("2001:db8::2")};
    // The port is part of a server's identity: the same address on port 5353 is a different server
    // and stays.
    QTest::newRow("duplicates dropped")
        << QList<DnsServerAddress>{Server("192.0.2.1"), Server("192.0.2.1"),
                                   Server("192.0.2.1", 5353)}
        << QList<DnsServerAddress>{Server("192.0.2.1"), Server("192.0.2.1", 5353)};
    // A default-made entry has a null address and must go, which leaves an empty list that callers
    // have to expect.
    QTest::newRow("none") << QList<DnsServerAddress>{DnsServerAddress{}}
                          << QList<DnsServerAddress>();
}

void TestDelegationRules::usableServers() {
    QFETCH(QList<DnsServerAddress>, servers);
    QFETCH(QList<DnsServerAddress>, usable);
    QCOMPARE(UsableServers(servers), usable);
}

void TestDelegationRules::probeLabels() {
    const QByteArray first = RandomProbeLabel();
    // Twenty letters stay well below the 63 bytes DNS allows in one label, so the label can be put
    // before any usual suffix.
    QCOMPARE(first.size(), 20);
    for (const char c : first)
        QVERIFY2(c >= 'a' && c <= 'z', first.constData());
    // 26^20 labels: two alike would say the generator is not random.
    QVERIFY(RandomProbeLabel() != first);
}

// No GUI application is created, and the moc output is included below because the test class lives
// in this source file.
QTEST_GUILESS_MAIN(TestDelegationRules)
#include "tst_delegationrules.moc"
