#include <QTest>

#include "check/domainname.h"

Q_DECLARE_METATYPE(SuffixFlags)

namespace {

SuffixFlags Flags(bool com, bool net, bool jp, bool coJp, bool neJp) {
    return SuffixFlags{com, net, jp, coJp, neJp};
}

}  // namespace

class TestDomainName : public QObject {
    Q_OBJECT
private slots:
    void namesToCheck_data();
    void namesToCheck();
    void jpFamily_data();
    void jpFamily();
};

void TestDomainName::namesToCheck_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<SuffixFlags>("flags");
    QTest::addColumn<QStringList>("names");

    const SuffixFlags all = Flags(true, true, true, true, true);
    const SuffixFlags none = Flags(false, false, false, false, false);

    QTest::newRow("empty text queries nothing") << QString() << all << QStringList();
    QTest::newRow("bare name, all suffixes, in order")
        << QStringLiteral("example") << all
        << QStringList{"example.com", "example.net", "example.jp", "example.co.jp",
                       "example.ne.jp"};
    QTest::newRow("bare name, some suffixes")
        << QStringLiteral("example") << Flags(false, true, false, true, false)
        << QStringList{"example.net", "example.co.jp"};
    QTest::newRow("bare name, no suffix ticked")
        << QStringLiteral("example") << none << QStringList();
    for (const char *full : {"example.com", "example.net", "example.jp", "example.co.jp",
                             "example.ne.jp", ".jp", ".com", ".net"}) {
        QTest::newRow(qPrintable(QStringLiteral("full name %1 with no box ticked").arg(full)))
            << QString::fromLatin1(full) << none << QStringList{QString::fromLatin1(full)};
    }
    QTest::newRow("upper-case suffix is a bare name")
        << QStringLiteral("EXAMPLE.COM") << Flags(true, false, true, false, false)
        << QStringList{"EXAMPLE.COM.com", "EXAMPLE.COM.jp"};
    QTest::newRow("trailing space makes a bare name")
        << QStringLiteral("example.com ") << Flags(true, false, false, false, false)
        << QStringList{"example.com .com"};
    QTest::newRow("spaces only are a bare name")
        << QStringLiteral("  ") << Flags(false, true, false, false, false) << QStringList{"  .net"};
    QTest::newRow("another top-level domain is a bare name")
        << QStringLiteral("example.org") << Flags(true, false, false, false, false)
        << QStringList{"example.org.com"};
    QTest::newRow("Japanese full name")
        << QString::fromUtf8("日本語.jp") << all << QStringList{QString::fromUtf8("日本語.jp")};
    QTest::newRow("unencodable characters keep the suffix rule")
        << QString::fromUtf8("\U0001F600.com") << all
        << QStringList{QString::fromUtf8("\U0001F600.com")};
}

void TestDomainName::namesToCheck() {
    QFETCH(QString, typed);
    QFETCH(SuffixFlags, flags);
    QFETCH(QStringList, names);
    QCOMPARE(NamesToCheck(typed, flags), names);
}

void TestDomainName::jpFamily_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("jp");
    QTest::newRow(".jp") << QByteArray("example.jp") << true;
    QTest::newRow(".co.jp") << QByteArray("example.co.jp") << true;
    QTest::newRow(".ne.jp") << QByteArray("example.ne.jp") << true;
    QTest::newRow("the suffix alone") << QByteArray(".jp") << true;
    QTest::newRow("upper case") << QByteArray("example.JP") << false;
    QTest::newRow(".com") << QByteArray("example.com") << false;
    QTest::newRow("shorter than the suffix") << QByteArray("jp") << false;
}

void TestDomainName::jpFamily() {
    QFETCH(QByteArray, name);
    QFETCH(bool, jp);
    QCOMPARE(IsJpFamily(name), jp);
}

QTEST_GUILESS_MAIN(TestDomainName)
#include "tst_domainname.moc"
