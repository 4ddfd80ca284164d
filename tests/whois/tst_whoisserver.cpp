/*
 * Checks which WHOIS server a domain name selects, from its suffix alone and without any network
 * traffic. One table of names feeds two tests, one for the SelectWhoisServer overload that takes a
 * server table and one for the overload with the built-in host names. Both start with a marker
 * value in the output, so that a name without a server must return false and also leave the output
 * as it was.
 */
#include <QStringEncoder>
#include <QTest>

#include "whois/whoisserver.h"

// Server choice by the suffix of the name as the registry sees it.
class TestWhoisServer : public QObject {
    Q_OBJECT
private slots:
    void selectsByTail_data();
    void selectsByTail();
    void builtInServers_data();
    void builtInServers();
};

namespace {

// The expected choice for a row. It travels through the data table as an int, which saves
// declaring the enum as a meta-type.
enum Chosen { None, ComNet, Jp };

QByteArray Cp932(const char *utf8) {
    QStringEncoder encoder("windows-31j");
    return encoder.encode(QString::fromUtf8(utf8));
}

// Hosts and ports both differ between the two entries, so taking either field from the wrong entry
// is noticed.
WhoisServerTable DistinctTable() {
    WhoisServerTable table;
    table.comNet = {QByteArrayLiteral("comnet.test"), 4301};
    table.jp = {QByteArrayLiteral("jp.test"), 4302};
    return table;
}

}  // namespace

void TestWhoisServer::selectsByTail_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("chosen");

    QTest::newRow("com") << QByteArray("example.com") << int(ComNet);
    QTest::newRow("net") << QByteArray("example.net") << int(ComNet);
    QTest::newRow("co.jp") << QByteArray("example.co.jp") << int(Jp);
    QTest::newRow("ne.jp") << QByteArray("example.ne.jp") << int(Jp);
    QTest::newRow("jp") << QByteArray("example.jp") << int(Jp);
    QTest::newRow("other second level under jp") << QByteArray("example.or.jp") << int(Jp);
    // The second byte of a two-byte character may fall into the ASCII range, as 0x7b does here, so
    // the name has to be read in pairs and not byte by byte.
    QTest::newRow("code page 932 label") << QByteArray("\x93\xfa\x96\x7b.jp") << int(Jp);

    // A suffix with nothing before it still selects its server; whether the name as a whole is
    // valid is not decided here.
    QTest::newRow("bare .com") << QByteArray(".com") << int(ComNet);
    QTest::newRow("bare .net") << QByteArray(".net") << int(ComNet);
    QTest::newRow("bare .co.jp") << QByteArray(".co.jp") << int(Jp);
    QTest::newRow("bare .ne.jp") << QByteArray(".ne.jp") << int(Jp);
    QTest::newRow("bare .jp") << QByteArray(".jp") << int(Jp);

    // The registry sees the name in lower case and full-width forms in ASCII.
    QTest::newRow("upper case COM") << QByteArray("EXAMPLE.COM") << int(ComNet);
    QTest::newRow("mixed case Net") << QByteArray("Example.Net") << int(ComNet);
    QTest::newRow("mixed case Co.Jp") << QByteArray("Example.Co.Jp") << int(Jp);
    QTest::newRow("mixed case Jp") << QByteArray("example.Jp") << int(Jp);
    QTest::newRow("full-width .ｊｐ") << Cp932("ｅｘａｍｐｌｅ．ｊｐ") << int(Jp);
    QTest::newRow("full-width upper case .ＣＯＭ") << Cp932("例．ＣＯＭ") << int(ComNet);
    QTest::newRow("ideographic full stop before jp") << Cp932("例え。jp") << int(Jp);
    QTest::newRow("Japanese name the conversion refuses keeps its suffix")
        << Cp932("日本　語．ｊｐ") << int(Jp);
    QTest::newRow("full-width name under another tld") << Cp932("例．ｏｒｇ") << int(None);
    // The suffix has to be the very end of the name, so a trailing blank or dot means no server.
    QTest::newRow("blank after suffix") << QByteArray("example.com ") << int(None);
    QTest::newRow("dot after suffix") << QByteArray("example.jp.") << int(None);
    QTest::newRow("suffix inside the name") << QByteArray("example.com.org") << int(None);
    // The letters at the end match, but the dot is part of the suffix.
    QTest::newRow("no dot") << QByteArray("examplecom") << int(None);
    QTest::newRow("jp without dot") << QByteArray("examplejp") << int(None);
    QTest::newRow("other tld org") << QByteArray("example.org") << int(None);
    QTest::newRow("other tld cn") << QByteArray("example.cn") << int(None);
    QTest::newRow("empty") << QByteArray() << int(None);
    // The shortest suffix, ".jp", has 3 bytes. Shorter names check that the comparison does not
    // reach back before the start of the name.
    QTest::newRow("one byte") << QByteArray("p") << int(None);
    QTest::newRow("two bytes") << QByteArray("jp") << int(None);
    QTest::newRow("three bytes, not a suffix") << QByteArray("com") << int(None);
}

void TestWhoisServer::selectsByTail() {
    QFETCH(QByteArray, name);
    QFETCH(int, chosen);

    const WhoisServerTable table = DistinctTable();
    const WhoisEndpoint sentinel{QByteArrayLiteral("untouched"), 1};
    WhoisEndpoint endpoint = sentinel;
    const bool ok = SelectWhoisServer(name, table, endpoint);

    QCOMPARE(ok, chosen != None);
    // Without a server the expected value is the sentinel itself, which proves that the endpoint
    // was not written.
    const WhoisEndpoint expected = chosen == ComNet ? table.comNet
                                   : chosen == Jp   ? table.jp
                                                    : sentinel;
    QCOMPARE(endpoint.host, expected.host);
    QCOMPARE(endpoint.port, expected.port);
}

void TestWhoisServer::builtInServers_data() {
    // Runs the same names, so the two overloads cannot drift apart unnoticed.
    selectsByTail_data();
}

void TestWhoisServer::builtInServers() {
    QFETCH(QByteArray, name);
    QFETCH(int, chosen);

    QByteArray server = QByteArrayLiteral("untouched");
    const bool ok = SelectWhoisServer(name, server);

    QCOMPARE(ok, chosen != None);
    // This overload yields just a host name, so there is no port to compare.
    const QByteArray expected = chosen == ComNet ? QByteArray(WHOIS_SERVER_COM_NET)
                                : chosen == Jp   ? QByteArray(WHOIS_SERVER_JP)
                                                 : QByteArray("untouched");
    QCOMPARE(server, expected);
}

QTEST_GUILESS_MAIN(TestWhoisServer)
#include "tst_whoisserver.moc"
