/*
 * Checks how changed WHOIS and RDAP settings become a list of overrides, and how a plan is then
 * cut down to the servers on such a list. The first test compares settings with
 * default-constructed ones. The second builds a plan of one RDAP and one WHOIS step for each table
 * row and lets ConfineToOverrides remove the steps that lead elsewhere. The return value, the
 * steps left, the reason and the rejected state must then all tell the same story.
 */
#include <QTest>

#include "check/serveroverrides.h"

class TestServerOverrides : public QObject {
    Q_OBJECT
private slots:
    void overridesForServers();
    void confine_data();
    void confine();
};

// Only what differs from the built-in servers and services becomes an override.
void TestServerOverrides::overridesForServers() {
    const WhoisServerTable builtIn;
    const RdapConfig fixed;
    QVERIFY(OverridesForServers(builtIn, &fixed).servers.isEmpty());
    QVERIFY(OverridesForServers(builtIn, &fixed).rdap.isEmpty());

    WhoisServerTable table;
    // One entry changed in each of the two settings must give exactly one override in each list,
    // its suffix matching the field: jp here, net for netBase.
    table.jp = {"127.0.0.1", 4343};
    RdapConfig rdap;
    rdap.netBase = QUrl(QStringLiteral("http://127.0.0.1:8080/net/"));
    const PlanOverrides overrides = OverridesForServers(table, &rdap);
    QCOMPARE(overrides.servers.size(), 1);
    QCOMPARE(overrides.servers.at(0).suffix, QStringLiteral("jp"));
    QCOMPARE(overrides.servers.at(0).host, QByteArray("127.0.0.1"));
    QCOMPARE(overrides.servers.at(0).port, quint16(4343));
    QCOMPARE(overrides.rdap.size(), 1);
    QCOMPARE(overrides.rdap.at(0).suffix, QStringLiteral("net"));
    // A null RDAP configuration is accepted and adds no RDAP override, even though the table still
    // differs.
    QVERIFY(OverridesForServers(table, nullptr).rdap.isEmpty());
}

void TestServerOverrides::confine_data() {
    QTest::addColumn<QByteArray>("whoisHost");  // the plan's WHOIS step; empty: none
    QTest::addColumn<QString>("rdapBase");      // the plan's RDAP step; empty: none
    QTest::addColumn<int>("steps");             // kept
    QTest::addColumn<QString>("reason");

    QTest::newRow("both named: both kept")
        << QByteArray("127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/") << 2 << QString();
    QTest::newRow("a real registry's service dropped, the named server kept")
        << QByteArray("127.0.0.1") << QStringLiteral("https://rdap.example/") << 1 << QString();
    QTest::newRow("a real registry's server dropped, the named service kept")
        << QByteArray("whois.example") << QStringLiteral("http://127.0.0.1:8080/") << 1
        << QString();
    // The only row with a reason: a plan that keeps even one step is not rejected and its reason
    // stays empty.
    QTest::newRow("nothing named: not sent")
        << QByteArray("whois.example") << QStringLiteral("https://rdap.example/") << 0
        << QStringLiteral("no server given for this name");
}

void TestServerOverrides::confine() {
    QFETCH(QByteArray, whoisHost);
    QFETCH(QString, rdapBase);
    QFETCH(int, steps);
    QFETCH(QString, reason);

    PlanOverrides overrides;
    // Both overrides cover org, the suffix of example.org, and the WHOIS port is the same in the
    // plan, so each row turns on the host and the base URL alone.
    overrides.servers.append({QStringLiteral("org"), "127.0.0.1", 4343});
    overrides.rdap.append({QStringLiteral("org"), QUrl(QStringLiteral("http://127.0.0.1:8080/"))});
    CheckPlan plan;
    plan.sent = "example.org";
    PlanStep rdap;
    rdap.protocol = PlanProtocol::Rdap;
    rdap.rdapBase = QUrl(rdapBase);
    plan.steps.append(rdap);
    PlanStep whois;
    whois.host = whoisHost;
    whois.port = 4343;
    plan.steps.append(whois);

    // Has to run before the checks below, since it edits the plan in place.
    QCOMPARE(ConfineToOverrides(plan, overrides), steps > 0);
    QCOMPARE(plan.steps.size(), steps);
    QCOMPARE(plan.reason.text(), reason);
    QCOMPARE(plan.isRejected(), steps == 0);
}

QTEST_GUILESS_MAIN(TestServerOverrides)
#include "tst_serveroverrides.moc"
