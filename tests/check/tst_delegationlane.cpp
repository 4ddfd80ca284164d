#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <algorithm>
#include <memory>

#include "check/delegationlane.h"
#include "support/nsdserver.h"

namespace {

// A zone's master text: its SOA and one name server on loopback, then body.
QByteArray ZoneText(const QByteArray &origin, const QByteArray &body) {
    return "$ORIGIN " + origin + ".\n$TTL 3600\n" + "@ IN SOA ns." + origin + ". admin." + origin +
           ". 1 3600 600 86400 300\n" + "@ IN NS ns." + origin + ".\n" + "ns IN A 127.0.0.1\n" +
           body;
}

// A delegation whose name servers' names are long enough that the referral passes 1232
// bytes, more than a UDP answer carries here.
QByteArray BigDelegation(int servers) {
    QByteArray lines;
    for (int i = 0; i < servers; ++i) {
        lines += "big IN NS ns" + QByteArray::number(i) + '.' + QByteArray(50, 'n') +
                 ".host-example.example.\n";
    }
    return lines;
}

constexpr int kBigServers = 30;

// A UDP socket that reads every query and answers none: a lame or silent server.
class SilentServer {
public:
    SilentServer() {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram();
                ++m_received;
            }
        });
    }
    DnsServerAddress address() const { return {QHostAddress::LocalHost, m_socket.localPort()}; }
    int received() const { return m_received; }

private:
    QUdpSocket m_socket;
    int m_received = 0;
};

// What one look-up gave, and whether its done came.
struct Outcome {
    bool done = false;
    int calls = 0;
    DelegationLookup found;
};

}  // namespace

// The delegation lane against a real authoritative server (NSD) on loopback.
class TestDelegationLane : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void delegations_data();
    void delegations();
    void suffixServersNotFound_data();
    void suffixServersNotFound();
    void wildcardTurnsTheLaneOff_data();
    void wildcardTurnsTheLaneOff();
    void silentServers_data();
    void silentServers();
    void waitingLookUpsGoInRowOrderAtThePace();
    void cancelDropsOnlyThoseLookUps();
    void stopAsksNothingMore();

private:
    DelegationLaneSettings Settings(const QList<DnsServerAddress> &servers,
                                    const QStringList &suffixes = {"lanetest"}) const;
    DnsServerAddress Nsd() const { return {QHostAddress::LocalHost, m_nsd.port()}; }

    NsdServer m_nsd;
};

void TestDelegationLane::initTestCase() {
    NSD_OR_SKIP();
    m_nsd.addZone("lanetest",
                  ZoneText("lanetest",
                           "taken IN NS ns2.elsewhere.example.\n"
                           "taken IN NS ns1.elsewhere.example.\n"
                           "glued IN NS ns.glued.lanetest.\n"
                           "ns.glued IN A 192.0.2.9\n"
                           "www IN A 192.0.2.10\n"
                           // A suffix below the TLD with a zone cut (served on this server
                           // too), one without, and one whose servers cannot be found.
                           "co IN NS ns.co.lanetest.\n"
                           "ns.co IN A 127.0.0.1\n"
                           "taken.ne IN NS ns.ne-host.example.\n"
                           "www.ne IN A 192.0.2.11\n"
                           "far IN NS ns.nowhere.invalid.\n" +
                               BigDelegation(kBigServers)));
    m_nsd.addZone("co.lanetest", ZoneText("co.lanetest",
                                          "taken IN NS ns1.co-host.example.\n"
                                          "taken IN NS ns2.co-host.example.\n"));
    m_nsd.addZone("wildns", ZoneText("wildns",
                                     "* IN NS ns.parking.example.\n"
                                     "taken IN NS ns.taken-host.example.\n"));
    m_nsd.addZone("wilda", ZoneText("wilda",
                                    "* IN A 192.0.2.80\n"
                                    "taken IN NS ns.taken-host.example.\n"));
    NSD_START(m_nsd);
}

DelegationLaneSettings TestDelegationLane::Settings(const QList<DnsServerAddress> &servers,
                                                    const QStringList &suffixes) const {
    DelegationLaneSettings settings;
    settings.ratePerSecond = 0;  // loopback only
    for (const QString &suffix : suffixes)
        settings.servers.insert(suffix, servers);
    settings.query.udpTimeoutMs = 150;
    settings.query.udpRetries = 2;
    settings.query.tcpTimeoutMs = 3000;
    return settings;
}

void TestDelegationLane::delegations_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QStringList>("servedAs");           // the --dns-server entries
    QTest::addColumn<QList<QByteArray>>("nameservers");  // empty: not delegated

    const QStringList tld = {"lanetest"};
    const QList<QByteArray> none;
    QTest::newRow("delegated") << QByteArray("taken.lanetest") << QByteArray("lanetest") << tld
                               << QList<QByteArray>{"ns1.elsewhere.example",
                                                    "ns2.elsewhere.example"};
    QTest::newRow("delegated, with glue") << QByteArray("glued.lanetest") << QByteArray("lanetest")
                                          << tld << QList<QByteArray>{"ns.glued.lanetest"};
    QTest::newRow("absent: NXDOMAIN")
        << QByteArray("absent.lanetest") << QByteArray("lanetest") << tld << none;
    QTest::newRow("an address, no delegation")
        << QByteArray("www.lanetest") << QByteArray("lanetest") << tld << none;
    QTest::newRow("below a delegation: another owner's referral")
        << QByteArray("deep.taken.lanetest") << QByteArray("lanetest") << tld << none;
    QTest::newRow("refused: a zone the server does not serve")
        << QByteArray("taken.nothere") << QByteArray("nothere") << QStringList{"nothere"} << none;
    QList<QByteArray> big;
    for (int i = 0; i < kBigServers; ++i)
        big.append("ns" + QByteArray::number(i) + '.' + QByteArray(50, 'n') +
                   ".host-example.example");
    std::sort(big.begin(), big.end());
    QTest::newRow("truncated over UDP, read over TCP")
        << QByteArray("big.lanetest") << QByteArray("lanetest") << tld << big;
    // Below the TLD the TLD's servers are asked where the suffix is served.
    const QList<QByteArray> co = {"ns1.co-host.example", "ns2.co-host.example"};
    QTest::newRow("below the TLD, a zone cut")
        << QByteArray("taken.co.lanetest") << QByteArray("co.lanetest") << tld << co;
    QTest::newRow("below the TLD, a zone cut, absent")
        << QByteArray("absent.co.lanetest") << QByteArray("co.lanetest") << tld << none;
    QTest::newRow("below the TLD, no zone cut")
        << QByteArray("taken.ne.lanetest") << QByteArray("ne.lanetest") << tld
        << QList<QByteArray>{"ns.ne-host.example"};
    QTest::newRow("below the TLD, no zone cut, an address")
        << QByteArray("www.ne.lanetest") << QByteArray("ne.lanetest") << tld << none;
    // An entry for the suffix itself replaces the finding.
    QTest::newRow("the suffix's own entry")
        << QByteArray("taken.co.lanetest") << QByteArray("co.lanetest")
        << QStringList{"co.lanetest"} << co;
}

void TestDelegationLane::delegations() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, suffix);
    QFETCH(QStringList, servedAs);
    QFETCH(QList<QByteArray>, nameservers);

    DelegationLane lane(Settings({Nsd()}, servedAs));
    QSignalSpy off(&lane, &DelegationLane::suffixOff);
    Outcome outcome;
    lane.look(name, suffix, 0, [&outcome](const DelegationLookup &found) {
        outcome.done = true;
        ++outcome.calls;
        outcome.found = found;
    });
    QVERIFY(!outcome.done);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 10000);
    const bool delegated = !nameservers.isEmpty();
    QCOMPARE(outcome.found.delegated, delegated);
    QCOMPARE(outcome.found.nameservers, nameservers);
    if (delegated) {
        for (const QByteArray &server : nameservers)
            QVERIFY2(outcome.found.zoneLines.contains(name + ".\t") &&
                         outcome.found.zoneLines.contains(server + '.'),
                     outcome.found.zoneLines.constData());
        QVERIFY(outcome.found.queries >= 1);
    } else {
        QVERIFY(outcome.found.zoneLines.isEmpty());
    }
    // A refusing server fails the wildcard probe, so the lane is off there; elsewhere it
    // stays on.
    QCOMPARE(off.count(), suffix == "nothere" ? 1 : 0);
    QTest::qWait(20);
    QCOMPARE(outcome.calls, 1);
}

void TestDelegationLane::suffixServersNotFound_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("suffix");
    QTest::addColumn<QString>("why");

    QTest::newRow("referred to a name server that does not resolve")
        << QByteArray("taken.far.lanetest") << QByteArray("far.lanetest")
        << QStringLiteral("could not be found");
    QTest::newRow("the TLD's servers refuse the suffix")
        << QByteArray("taken.co.nothere") << QByteArray("co.nothere")
        << QStringLiteral("did not say where .co.nothere is served");
}

// Servers that cannot be found turn the lane off for the suffix, once, and its names are
// sent on undelegated.
void TestDelegationLane::suffixServersNotFound() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, suffix);
    QFETCH(QString, why);

    DelegationLane lane(Settings({Nsd()}, {"lanetest", "nothere"}));
    QSignalSpy off(&lane, &DelegationLane::suffixOff);
    QList<Outcome> outcomes(2);
    for (int i = 0; i < 2; ++i) {
        lane.look(QByteArray::number(i) + name, suffix, quint64(i),
                  [&outcomes, i](const DelegationLookup &found) {
                      outcomes[i].done = true;
                      ++outcomes[i].calls;
                      outcomes[i].found = found;
                  });
    }
    QTRY_VERIFY_WITH_TIMEOUT(outcomes[0].done && outcomes[1].done, 10000);
    for (const Outcome &outcome : outcomes) {
        QVERIFY(!outcome.found.delegated);
        QCOMPARE(outcome.found.queries, 0);
    }
    QCOMPARE(off.count(), 1);
    QCOMPARE(off.at(0).at(0).toString(), QString::fromLatin1(suffix));
    QVERIFY2(off.at(0).at(1).toString().contains(why), qPrintable(off.at(0).at(1).toString()));
}

void TestDelegationLane::wildcardTurnsTheLaneOff_data() {
    QTest::addColumn<QByteArray>("tld");
    QTest::newRow("a wildcard delegation") << QByteArray("wildns");
    QTest::newRow("a wildcard address") << QByteArray("wilda");
}

void TestDelegationLane::wildcardTurnsTheLaneOff() {
    QFETCH(QByteArray, tld);
    const QString suffix = QString::fromLatin1(tld);
    DelegationLane lane(Settings({Nsd()}, {suffix, "lanetest"}));
    QSignalSpy off(&lane, &DelegationLane::suffixOff);
    // A delegated name, one that only the wildcard answers, and one of another TLD.
    const QList<QByteArray> names = {"taken." + tld, "absent." + tld, "taken.lanetest"};
    QList<Outcome> outcomes(names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray nameSuffix = names.at(i).mid(names.at(i).indexOf('.') + 1);
        lane.look(names.at(i), nameSuffix, quint64(i),
                  [&outcomes, i](const DelegationLookup &found) {
                      outcomes[i].done = true;
                      ++outcomes[i].calls;
                      outcomes[i].found = found;
                  });
    }
    QTRY_VERIFY_WITH_TIMEOUT(outcomes[0].done && outcomes[1].done && outcomes[2].done, 10000);
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(!outcomes[i].found.delegated, names.at(i).constData());
        QCOMPARE(outcomes[i].found.queries, 0);  // no name is asked after the probe
    }
    QVERIFY(outcomes[2].found.delegated);
    // A name that comes once the lane is off gets its answer from the event loop too.
    Outcome late;
    lane.look("later." + tld, tld, 9, [&late](const DelegationLookup &found) {
        late.done = true;
        late.found = found;
    });
    QVERIFY(!late.done);
    QTRY_VERIFY(late.done);
    QVERIFY(!late.found.delegated);
    QCOMPARE(off.count(), 1);
    QCOMPARE(off.at(0).at(0).toString(), suffix);
    QVERIFY2(off.at(0).at(1).toString().contains(QLatin1String("wildcard")),
             qPrintable(off.at(0).at(1).toString()));
}

void TestDelegationLane::silentServers_data() {
    QTest::addColumn<bool>("withNsd");
    QTest::newRow("only a silent server") << false;
    QTest::newRow("a silent server beside an answering one") << true;
}

// A server that never answers: alone, the probe gets nothing and the lane is off; beside one
// that answers, the look-ups that began with it are retried there.
void TestDelegationLane::silentServers() {
    QFETCH(bool, withNsd);
    SilentServer silent;
    QList<DnsServerAddress> servers{silent.address()};
    if (withNsd)
        servers.append(Nsd());
    DelegationLaneSettings settings = Settings(servers);
    settings.query.udpTimeoutMs = 400;  // well past an answer of the loopback server
    settings.query.udpRetries = 1;
    DelegationLane lane(settings);
    QSignalSpy off(&lane, &DelegationLane::suffixOff);
    const QList<QByteArray> names = {"taken.lanetest", "glued.lanetest", "taken.lanetest",
                                     "glued.lanetest"};
    QList<Outcome> outcomes(names.size());
    for (int i = 0; i < names.size(); ++i) {
        lane.look(names.at(i), "lanetest", quint64(i),
                  [&outcomes, i](const DelegationLookup &found) {
                      outcomes[i].done = true;
                      outcomes[i].found = found;
                  });
    }
    const auto allDone = [&outcomes] {
        return std::all_of(outcomes.begin(), outcomes.end(),
                           [](const Outcome &o) { return o.done; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allDone(), 15000);
    QVERIFY(silent.received() > 0);
    int retried = 0;
    for (const Outcome &outcome : outcomes) {
        QCOMPARE(outcome.found.delegated, withNsd);
        if (outcome.found.queries > 1)
            ++retried;
    }
    QCOMPARE(off.count(), withNsd ? 0 : 1);
    if (withNsd) {
        // Look-ups take turns at the servers: half begin with the silent one.
        QCOMPARE(retried, int(names.size()) / 2);
    }
}

void TestDelegationLane::waitingLookUpsGoInRowOrderAtThePace() {
    DelegationLaneSettings settings = Settings({Nsd()});
    settings.ratePerSecond = 10;
    DelegationLane lane(settings);
    const QList<quint64> orders = {5, 1, 4, 2, 3, 0};
    QList<quint64> answered;
    QElapsedTimer clock;
    clock.start();
    for (const quint64 order : orders) {
        lane.look(order % 2 ? "taken.lanetest" : "absent.lanetest", "lanetest", order,
                  [&answered, order](const DelegationLookup &found) {
                      QCOMPARE(found.delegated, order % 2 == 1);
                      answered.append(order);
                  });
    }
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), orders.size(), 10000);
    QCOMPARE(answered, (QList<quint64>{0, 1, 2, 3, 4, 5}));
    // Two probes and six names at 10 a second: the last goes 0.7 s after the first.
    QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
}

// Look-ups take turns at a silent server and an answering one, so that one is still in flight
// (at the silent server, for a second) when the next is answered.
void TestDelegationLane::cancelDropsOnlyThoseLookUps() {
    SilentServer silent;
    DelegationLaneSettings settings = Settings({silent.address(), Nsd()});
    settings.query.udpTimeoutMs = 1000;
    settings.query.udpRetries = 1;
    DelegationLane lane(settings);
    QList<Outcome> outcomes(4);
    QList<quint64> tickets;
    for (int i = 0; i < outcomes.size(); ++i) {
        tickets.append(lane.look("taken.lanetest", "lanetest", quint64(i),
                                 [&, i](const DelegationLookup &found) {
                                     outcomes[i].done = true;
                                     ++outcomes[i].calls;
                                     outcomes[i].found = found;
                                     if (i == 1)
                                         lane.cancel(tickets.at(2));  // at the silent server
                                 }));
    }
    lane.cancel(tickets.at(3));  // waiting for the suffix's probe
    QTRY_VERIFY_WITH_TIMEOUT(outcomes[0].done && outcomes[1].done, 10000);
    QVERIFY2(outcomes[1].found.queries == 1, "the second look-up began at the answering server");
    QCOMPARE(outcomes[0].found.queries, 2);  // lost at the silent server, then answered
    QTest::qWait(1200);  // past the silent server's wait and retry for the cancelled one
    QCOMPARE(outcomes[0].calls, 1);
    QCOMPARE(outcomes[1].calls, 1);
    QVERIFY(outcomes[0].found.delegated && outcomes[1].found.delegated);
    for (const int i : {2, 3})
        QVERIFY2(!outcomes[i].done, qPrintable(QString::number(i)));
    lane.cancel(tickets.at(0));  // done already: nothing to drop
    lane.cancel(999999);
}

void TestDelegationLane::stopAsksNothingMore() {
    SilentServer silent;
    DelegationLane lane(Settings({silent.address()}));
    QSignalSpy off(&lane, &DelegationLane::suffixOff);
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        lane.look("taken.lanetest", "lanetest", quint64(i),
                  [&calls](const DelegationLookup &) { ++calls; });
    QTRY_VERIFY(silent.received() >= 2);  // the probes, waiting for their answers
    lane.stop();
    const int received = silent.received();
    lane.look("glued.lanetest", "lanetest", 3, [&calls](const DelegationLookup &) { ++calls; });
    // Past every retry the probes would have made.
    QTest::qWait(1500);
    QCOMPARE(calls, 0);
    QCOMPARE(off.count(), 0);
    QCOMPARE(silent.received(), received);
}

QTEST_GUILESS_MAIN(TestDelegationLane)
#include "tst_delegationlane.moc"
