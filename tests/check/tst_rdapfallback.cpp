#include <QTest>

#include "check/rdapfallback.h"

class TestRdapFallback : public QObject {
    Q_OBJECT
private slots:
    void wantsFallback_data();
    void wantsFallback();
    void bothProtocolsReason();
};

void TestRdapFallback::wantsFallback_data() {
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("anyConnected");
    QTest::addColumn<bool>("wanted");

    QTest::newRow(".com, six attempts, none connected")
        << QByteArray("example.com") << 6 << false << true;
    QTest::newRow(".net, none connected") << QByteArray("example.net") << 6 << false << true;
    QTest::newRow(".com in capitals, as the registry reads it")
        << QByteArray("EXAMPLE.COM") << 6 << false << true;
    QTest::newRow(".com, an attempt reached the server")
        << QByteArray("example.com") << 6 << true << false;
    QTest::newRow(".com, no attempt: the name never left")
        << QByteArray("example.com") << 0 << false << false;
    QTest::newRow(".jp: its registry has no RDAP")
        << QByteArray("example.jp") << 6 << false << false;
    QTest::newRow(".co.jp") << QByteArray("example.co.jp") << 6 << false << false;
    QTest::newRow("another TLD") << QByteArray("example.org") << 6 << false << false;
}

void TestRdapFallback::wantsFallback() {
    QFETCH(QByteArray, domain);
    QFETCH(int, attempts);
    QFETCH(bool, anyConnected);
    QFETCH(bool, wanted);
    QCOMPARE(WantsRdapFallback(domain, attempts, anyConnected), wanted);
}

void TestRdapFallback::bothProtocolsReason() {
    QCOMPARE(BothProtocolsReason(QStringLiteral("connection refused"), QStringLiteral("HTTP 500")),
             QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500"));
}

QTEST_GUILESS_MAIN(TestRdapFallback)
#include "tst_rdapfallback.moc"
