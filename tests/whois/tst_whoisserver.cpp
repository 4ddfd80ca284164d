/*
 * Checks that RegistryFor picks the registry from the end of a name, without judging whether the
 * name could be sent. The rows pair a name, in ASCII or code page 932, with the expected
 * WhoisRegistry value, and registryByTail() makes one call per row. No state is shared between
 * rows.
 */
#include <QStringEncoder>
#include <QTest>

#include "whois/whoisserver.h"

Q_DECLARE_METATYPE(WhoisRegistry)

// The registry of a name by its suffix as the registry sees it.
class TestWhoisServer : public QObject {
    Q_OBJECT
private slots:
    void registryByTail_data();
    void registryByTail();
};

namespace {

QByteArray Cp932(const char *utf8) {
    QStringEncoder encoder("windows-31j");
    // The return type makes the lazy result of encode() convert here, before the encoder goes out
    // of scope.
    return encoder.encode(QString::fromUtf8(utf8));
}

}  // namespace

void TestWhoisServer::registryByTail_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<WhoisRegistry>("registry");

    QTest::newRow("com") << QByteArray("example.com") << WhoisRegistry::ComNet;
    QTest::newRow("net") << QByteArray("example.net") << WhoisRegistry::ComNet;
    QTest::newRow("co.jp") << QByteArray("example.co.jp") << WhoisRegistry::Jp;
    QTest::newRow("ne.jp") << QByteArray("example.ne.jp") << WhoisRegistry::Jp;
    QTest::newRow("jp") << QByteArray("example.jp") << WhoisRegistry::Jp;
    QTest::newRow("other second level under jp")
        << QByteArray("example.or.jp") << WhoisRegistry::Jp;
    QTest::newRow("code page 932 label") << QByteArray("\x93\xfa\x96\x7b.jp") << WhoisRegistry::Jp;

    // A suffix with nothing before it still has a registry, although BuildWhoisRequest refuses
    // ".com" as no valid host name.
    QTest::newRow("bare .com") << QByteArray(".com") << WhoisRegistry::ComNet;
    QTest::newRow("bare .net") << QByteArray(".net") << WhoisRegistry::ComNet;
    QTest::newRow("bare .co.jp") << QByteArray(".co.jp") << WhoisRegistry::Jp;
    QTest::newRow("bare .ne.jp") << QByteArray(".ne.jp") << WhoisRegistry::Jp;
    QTest::newRow("bare .jp") << QByteArray(".jp") << WhoisRegistry::Jp;

    // The registry sees the name in lower case and full-width forms in ASCII.
    QTest::newRow("upper case COM") << QByteArray("EXAMPLE.COM") << WhoisRegistry::ComNet;
    QTest::newRow("mixed case Net") << QByteArray("Example.Net") << WhoisRegistry::ComNet;
    QTest::newRow("mixed case Co.Jp") << QByteArray("Example.Co.Jp") << WhoisRegistry::Jp;
    QTest::newRow("mixed case Jp") << QByteArray("example.Jp") << WhoisRegistry::Jp;
    // In code page 932 the full-width ｊｐ is 82 8a 82 90, so comparing the raw bytes with ".jp"
    // would miss it.
    QTest::newRow("full-width .ｊｐ") << Cp932("ｅｘａｍｐｌｅ．ｊｐ") << WhoisRegistry::Jp;
    QTest::newRow("full-width upper case .ＣＯＭ") << Cp932("例．ＣＯＭ") << WhoisRegistry::ComNet;
    QTest::newRow("ideographic full stop before jp") << Cp932("例え。jp") << WhoisRegistry::Jp;
    // The ideographic space makes BuildWhoisRequest refuse such a name, yet the suffix still
    // decides the registry.
    QTest::newRow("Japanese name the conversion refuses keeps its suffix")
        << Cp932("日本　語．ｊｐ") << WhoisRegistry::Jp;
    QTest::newRow("full-width name under another tld")
        << Cp932("例．ｏｒｇ") << WhoisRegistry::None;
    QTest::newRow("blank after suffix") << QByteArray("example.com ") << WhoisRegistry::None;
    QTest::newRow("dot after suffix") << QByteArray("example.jp.") << WhoisRegistry::None;
    QTest::newRow("suffix inside the name") << QByteArray("example.com.org") << WhoisRegistry::None;
    QTest::newRow("no dot") << QByteArray("examplecom") << WhoisRegistry::None;
    QTest::newRow("jp without dot") << QByteArray("examplejp") << WhoisRegistry::None;
    QTest::newRow("other tld org") << QByteArray("example.org") << WhoisRegistry::None;
    QTest::newRow("other tld cn") << QByteArray("example.cn") << WhoisRegistry::None;
    QTest::newRow("empty") << QByteArray() << WhoisRegistry::None;
    // Names shorter than a suffix must not be read before their start: "jp" has 2 bytes against
    // the 3 of ".jp", and "com" has 3 against the 4 of ".com".
    QTest::newRow("one byte") << QByteArray("p") << WhoisRegistry::None;
    QTest::newRow("two bytes") << QByteArray("jp") << WhoisRegistry::None;
    QTest::newRow("three bytes, not a suffix") << QByteArray("com") << WhoisRegistry::None;
}

void TestWhoisServer::registryByTail() {
    QFETCH(QByteArray, name);
    QFETCH(WhoisRegistry, registry);

    // Compared as int so that a failed comparison prints both values.
    QCOMPARE(int(RegistryFor(name)), int(registry));
}

QTEST_GUILESS_MAIN(TestWhoisServer)
#include "tst_whoisserver.moc"
