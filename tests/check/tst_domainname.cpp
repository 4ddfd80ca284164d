#include <QTest>

#include "check/domainname.h"
#include "whois/whoisserver.h"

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
    void namesSent_data();
    void namesSent();
    void longestName_data();
    void longestName();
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
    QTest::newRow("upper-case suffix is a full name")
        << QStringLiteral("EXAMPLE.COM") << Flags(true, false, true, false, false)
        << QStringList{"EXAMPLE.COM"};
    QTest::newRow("trailing space dropped")
        << QStringLiteral("example.com ") << Flags(true, false, false, false, false)
        << QStringList{"example.com"};
    QTest::newRow("blanks around a bare name dropped before the suffix")
        << QString::fromUtf8("\t\u3000example ") << Flags(false, true, false, false, false)
        << QStringList{"example.net"};
    QTest::newRow("blanks only are no name")
        << QString::fromUtf8(" \t\u3000 ") << Flags(false, true, false, false, false)
        << QStringList();
    QTest::newRow("blank inside is kept, to be rejected")
        << QStringLiteral("exa mple") << Flags(true, false, false, false, false)
        << QStringList{"exa mple.com"};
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

void TestDomainName::namesSent_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<SuffixFlags>("flags");
    // Per full name: "shown -> request @ registry", or "shown ! reason" for a rejected name.
    QTest::addColumn<QStringList>("outcomes");

    const SuffixFlags com = Flags(true, false, false, false, false);
    const SuffixFlags comJp = Flags(true, false, true, false, false);
    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    const auto list = [](std::initializer_list<const char *> utf8) {
        QStringList out;
        for (const char *text : utf8)
            out.append(QString::fromUtf8(text));
        return out;
    };

    // Blanks around a name.
    QTest::newRow("trailing blank: one full name, not five")
        << u("taken-x.com ") << Flags(true, true, true, true, true)
        << list({"taken-x.com -> taken-x.com @ com-net"});
    QTest::newRow("tab and ideographic spaces around a bare name")
        << u("\t\u3000shop\u3000 ") << comJp
        << list({"shop.com -> shop.com @ com-net", "shop.jp -> shop.jp @ jp"});
    // Blanks inside.
    QTest::newRow("space inside a full name")
        << u("exa mple.com") << comJp << list({"exa mple.com ! name rejected: blank inside"});
    QTest::newRow("ideographic space inside a bare name")
        << u("例\u3000え") << com << list({"例\u3000え.com ! name rejected: blank inside"});
    QTest::newRow("tab inside") << u("a\tb.jp") << com
                                << list({"a\tb.jp ! name rejected: blank inside"});
    // Letter case.
    QTest::newRow("upper-case suffix, sent as typed")
        << u("TAKEN-Y.COM") << comJp << list({"TAKEN-Y.COM -> TAKEN-Y.COM @ com-net"});
    QTest::newRow("mixed-case .Co.Jp")
        << u("Example.Co.Jp") << comJp << list({"Example.Co.Jp -> Example.Co.Jp @ jp"});
    QTest::newRow("mixed-case .Ne.JP") << u("x.Ne.JP") << com << list({"x.Ne.JP -> x.Ne.JP @ jp"});
    QTest::newRow("upper-case bare name gets lower-case suffixes")
        << u("SHOP") << comJp
        << list({"SHOP.com -> SHOP.com @ com-net", "SHOP.jp -> SHOP.jp @ jp"});
    // Full-width forms, as an input method in full-width mode types them.
    QTest::newRow("full-width .com name")
        << u("ｔａｋｅｎ－ｚ．ｃｏｍ") << comJp
        << list({"ｔａｋｅｎ－ｚ．ｃｏｍ -> taken-z.com @ com-net"});
    QTest::newRow("full-width .jp name")
        << u("ｅｘａｍｐｌｅ．ｊｐ") << com << list({"ｅｘａｍｐｌｅ．ｊｐ -> example.jp @ jp"});
    QTest::newRow("full-width upper-case .ＮＥＴ")
        << u("ＥＸＡＭＰＬＥ．ＮＥＴ") << comJp
        << list({"ＥＸＡＭＰＬＥ．ＮＥＴ -> example.net @ com-net"});
    QTest::newRow("full-width bare name")
        << u("ｓｈｏｐ") << com << list({"ｓｈｏｐ.com -> shop.com @ com-net"});
    QTest::newRow("ideographic full stop")
        << u("例え。ｊｐ") << com << list({"例え。ｊｐ -> xn--r8jz45g.jp @ jp"});
    // Japanese names.
    QTest::newRow("Japanese .jp name")
        << u("日本語.jp") << comJp << list({"日本語.jp -> xn--wgv71a119e.jp @ jp"});
    QTest::newRow("Japanese bare name") << u("例え") << Flags(false, false, false, true, false)
                                        << list({"例え.co.jp -> xn--r8jz45g.co.jp @ jp"});
    QTest::newRow("Japanese name, upper-case .COM")
        << u("例え.COM") << comJp << list({"例え.COM -> xn--r8jz45g.com @ com-net"});
    QTest::newRow("half-width katakana")
        << u("ﾄﾞﾒｲﾝ.jp") << com << list({"ﾄﾞﾒｲﾝ.jp -> xn--eckwd4c7c.jp @ jp"});
    // Names that never leave the program.
    QTest::newRow("control characters")
        << u("evil.com\r\nexample.com") << comJp
        << list({"evil.com\r\nexample.com ! name rejected: control character"});
    QTest::newRow("emoji") << u("\U0001F600.com") << comJp
                           << list({"\U0001F600.com ! name rejected: not in code page 932"});
    QTest::newRow("Hangul") << u("한국") << com
                            << list({"한국.com ! name rejected: not in code page 932"});
    QTest::newRow("a blank is named before a missing character")
        << u("\U0001F600 x.com") << com << list({"\U0001F600 x.com ! name rejected: blank inside"});
    QTest::newRow("underscore") << u("a_b.com") << com
                                << list({"a_b.com ! name rejected: not a valid host name"});
    QTest::newRow("full-width exclamation mark")
        << u("例！.jp") << com << list({"例！.jp ! name rejected: not a valid host name"});
    QTest::newRow("root dot makes an empty label")
        << u("example.com.") << com
        << list({"example.com..com ! name rejected: not a valid host name"});
    QTest::newRow("another tld stays a bare name")
        << u("example.org") << com << list({"example.org.com -> example.org.com @ com-net"});
}

void TestDomainName::namesSent() {
    QFETCH(QString, typed);
    QFETCH(SuffixFlags, flags);
    QFETCH(QStringList, outcomes);

    QStringList got;
    for (const QString &name : NamesToCheck(typed, flags)) {
        const PreparedName prepared = PrepareTypedName(name);
        QCOMPARE(prepared.shown, name);
        if (prepared.request.isEmpty()) {
            got.append(prepared.shown + QStringLiteral(" ! ") + prepared.reason);
            continue;
        }
        QVERIFY(prepared.reason.isEmpty());
        const WhoisRegistry registry = RegistryFor(prepared.domain);
        const QString where = registry == WhoisRegistry::ComNet ? QStringLiteral("com-net")
                              : registry == WhoisRegistry::Jp   ? QStringLiteral("jp")
                                                                : QStringLiteral("none");
        got.append(prepared.shown + QStringLiteral(" -> ") + QString::fromLatin1(prepared.request) +
                   QStringLiteral(" @ ") + where);
    }
    QCOMPARE(got, outcomes);
}

void TestDomainName::longestName_data() {
    QTest::addColumn<int>("labelBytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("1022 bytes go") << 1018 << QString();
    QTest::newRow("1023 bytes do not")
        << 1019 << QStringLiteral("name rejected: longer than 1022 bytes");
}

void TestDomainName::longestName() {
    QFETCH(int, labelBytes);
    QFETCH(QString, reason);
    const QString name = QString(labelBytes, QLatin1Char('a')) + QStringLiteral(".com");
    const PreparedName prepared = PrepareTypedName(QStringLiteral(" ") + name);
    QCOMPARE(prepared.reason, reason);
    QCOMPARE(prepared.request, reason.isEmpty() ? name.toLatin1() : QByteArray());
}

void TestDomainName::jpFamily_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("jp");
    QTest::newRow(".jp") << QByteArray("example.jp") << true;
    QTest::newRow(".co.jp") << QByteArray("example.co.jp") << true;
    QTest::newRow(".ne.jp") << QByteArray("example.ne.jp") << true;
    QTest::newRow("the suffix alone") << QByteArray(".jp") << true;
    QTest::newRow("upper case") << QByteArray("example.JP") << true;
    QTest::newRow("mixed case .Co.Jp") << QByteArray("example.Co.Jp") << true;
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
