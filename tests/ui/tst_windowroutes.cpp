// The window's check of names under any TLD, each routed to its registry: a full name of any
// TLD is checked as typed, once, and a name in any script goes out in its IDNA form. Fake
// servers on loopback stand in for the registries, named through the checker's overrides as
// the companion's --server and --rdap name them.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "check/domaincheck.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"

namespace {

QStringList Column(const CDomainCheckDlg &dlg, int column) {
    QStringList cells;
    for (int i = 0; i < dlg.m_modelResult->rowCount(); ++i)
        cells.append(dlg.m_modelResult->cellText(i, column));
    return cells;
}

}  // namespace

class TestWindowRoutes : public QObject {
    Q_OBJECT
private slots:
    void fullNameOfAnyTld_data();
    void fullNameOfAnyTld();
};

void TestWindowRoutes::fullNameOfAnyTld_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("suffix");  // the override's suffix
    QTest::addColumn<bool>("rdap");       // the suffix's service is RDAP, not WHOIS
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("verdict");

    QTest::newRow("example.org: one check of example.org")
        << QStringLiteral("example.org") << QStringLiteral("org") << false
        << QByteArray("example.org") << QByteArray("NOT FOUND\r\n") << QStringLiteral("NO MATCH");
    QTest::newRow("müller.de: sent in its IDNA form")
        << QStringLiteral("müller.de") << QStringLiteral("de") << false
        << QByteArray("xn--mller-kva.de") << QByteArray("Domain: xn--mller-kva.de\nStatus: free\n")
        << QStringLiteral("NO MATCH");
    QTest::newRow("example.co.uk: under a second-level suffix")
        << QStringLiteral("EXAMPLE.co.uk") << QStringLiteral("co.uk") << false
        << QByteArray("EXAMPLE.co.uk")
        << QByteArray(
               "    Domain name:\r\n        example.co.uk\r\n\r\n    Registrar:\r\n        X\r\n")
        << QStringLiteral("MATCH");
    QTest::newRow("example.dev: its RDAP service asked, its 404 is NO MATCH")
        << QStringLiteral("example.dev") << QStringLiteral("dev") << true
        << QByteArray("example.dev") << QByteArray() << QStringLiteral("NO MATCH");
    // The .io registry's service is not listed by IANA: its 404 needs WHOIS to confirm it, and
    // the WHOIS server this window was given for .io refuses.
    QTest::newRow("example.io: a 404 of a service IANA does not list stays unconfirmed")
        << QStringLiteral("example.io") << QStringLiteral("io") << true << QByteArray("example.io")
        << QByteArray() << QStringLiteral("ERROR");
}

void TestWindowRoutes::fullNameOfAnyTld() {
    QFETCH(QString, typed);
    QFETCH(QString, suffix);
    QFETCH(bool, rdap);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, answer);
    QFETCH(QString, verdict);

    // The .com/.net and .jp servers, which must hear nothing of a full name of another TLD.
    FakeWhoisServer comNet;
    FakeWhoisServer jp;
    FakeWhoisServer registry;
    FakeRdapServer service;
    QVERIFY(comNet.start() && jp.start() && registry.start() && service.startPlain());
    FakeWhoisServer::Script script;
    script.answer = answer;
    registry.setScript(script);
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    service.setDefaultReply(notFound);

    PlanOverrides overrides = WhoisOverrides(comNet.endpoint(), jp.endpoint());
    if (rdap) {
        overrides.rdap.append({suffix, service.baseUrl()});
        // A WHOIS server for the suffix as well, that refuses: nothing outside is asked.
        overrides.servers.append({suffix, "127.0.0.1", ClosedPort()});
    } else {
        overrides.servers.append({suffix, registry.endpoint().host, registry.endpoint().port});
    }
    WhoisConfig config;
    config.answerTimeoutMs = 1000;
    CDomainCheckDlg dlg(overrides, config);
    // The snapshot built in, not a cached bootstrap that may list other services.
    dlg.checker().setRegistryData(RegistryData::builtIn());
    dlg.show();

    dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"))->setText(typed);
    QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);

    // One row, showing the name as typed, whatever boxes are ticked.
    QCOMPARE(Column(dlg, 2), QStringList{typed});
    QCOMPARE(Column(dlg, 3), QStringList{verdict});
    if (rdap) {
        QCOMPARE(service.requestPaths(), QList<QByteArray>{"/domain/" + sent});
        QCOMPARE(registry.connectionCount(), 0);
    } else {
        QCOMPARE(registry.requests(), QList<QByteArray>{sent + '\n'});
        QVERIFY(service.requestPaths().isEmpty());
    }
    QCOMPARE(comNet.connectionCount() + jp.connectionCount(), 0);
}

QTEST_MAIN(TestWindowRoutes)
#include "tst_windowroutes.moc"
