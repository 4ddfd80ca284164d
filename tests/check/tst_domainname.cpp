/*
 * Checks, without starting a server, how typed text becomes the names to check and what would be
 * sent for each. NamesToCheck() trims the text and either keeps it as a full name or appends the
 * chosen suffixes; PlanCheck() then turns each name into its sent form or a reason for rejection.
 * The first step passes on names that the second one rejects, so planned() runs both in a row.
 * IsJpFamily() and SuffixesToTry() are tested by themselves.
 */
#include <QTest>

#include "check/domainname.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"

// Needed for the flags column: Qt Test stores table cells by meta-type.
Q_DECLARE_METATYPE(SuffixFlags)

namespace {

// Fills the fields by position. All five are bool, so two swapped arguments would still compile;
// the order is that of the suffixes in the results: com, net, jp, co.jp, ne.jp.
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
    void suffixesToTry_data();
    void suffixesToTry();
    void planned_data();
    void planned();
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
    // With no box ticked a name can come back only if it was taken as a full one. The last three
    // are suffixes with nothing before the dot, and they count as full names too.
    for (const char *full : {"example.com", "example.net", "example.jp", "example.co.jp",
                             "example.ne.jp", ".jp", ".com", ".net"}) {
        // qPrintable() points into a temporary that is gone after this statement; newRow() keeps
        // its own copy of the tag.
        QTest::newRow(qPrintable(QStringLiteral("full name %1 with no box ticked").arg(full)))
            << QString::fromLatin1(full) << none << QStringList{QString::fromLatin1(full)};
    }
    // .com is ticked and still not appended a second time, so the suffix is recognised whatever
    // its case, and the typed case is kept.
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
    // Trimming touches the ends only. The rejection comes later, from PlanCheck(), which lets the
    // user see the name with its reason instead of nothing.
    QTest::newRow("blank inside is kept, to be rejected")
        << QStringLiteral("exa mple") << Flags(true, false, false, false, false)
        << QStringList{"exa mple.com"};
    QTest::newRow("any name of two labels is a full name")
        << QStringLiteral("example.org") << Flags(true, false, false, false, false)
        << QStringList{"example.org"};
    // All boxes are ticked, so a name wrongly taken as bare would give five results, starting with
    // example.co.uk.com.
    QTest::newRow("a name under a two-label suffix is a full name")
        << QStringLiteral("example.co.uk") << all << QStringList{"example.co.uk"};
    QTest::newRow("a full name keeps its root dot, to be shown")
        << QStringLiteral("trailing.jp.") << all << QStringList{"trailing.jp."};
    // Left in place, the dot would make "trailing..com" with an empty label. The full name in the
    // row above has no suffix appended and can keep its dot.
    QTest::newRow("a bare name's root dot goes before the suffix")
        << QStringLiteral("trailing.") << Flags(true, false, true, false, false)
        << QStringList{"trailing.com", "trailing.jp"};
    // The blanks go first and then the dot, which leaves nothing to append a suffix to.
    QTest::newRow("a root dot alone is no name") << QStringLiteral(" . ") << all << QStringList();
    QTest::newRow("pasted line end dropped")
        << QStringLiteral("takenx.com\r\n") << all << QStringList{"takenx.com"};
    QTest::newRow("CR and LF around a bare name dropped")
        << QStringLiteral("\r\nshop\n") << Flags(false, true, false, false, false)
        << QStringList{"shop.net"};
    QTest::newRow("Cyrillic full name")
        << QString::fromUtf8("пример.рф") << all << QStringList{QString::fromUtf8("пример.рф")};
    QTest::newRow("Japanese full name")
        << QString::fromUtf8("日本語.jp") << all << QStringList{QString::fromUtf8("日本語.jp")};
    // This step does not judge characters: the emoji name counts as full by its dot and is passed
    // on as it is.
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
    QTest::newRow("upper case") << QByteArray("example.JP") << true;
    QTest::newRow("mixed case .Co.Jp") << QByteArray("example.Co.Jp") << true;
    QTest::newRow(".com") << QByteArray("example.com") << false;
    // The dot is part of the suffix, so "jp" alone does not belong, and a name of two bytes must
    // not be compared beyond its start.
    QTest::newRow("shorter than the suffix") << QByteArray("jp") << false;
}

void TestDomainName::jpFamily() {
    QFETCH(QByteArray, name);
    QFETCH(bool, jp);
    QCOMPARE(IsJpFamily(name), jp);
}

void TestDomainName::suffixesToTry_data() {
    QTest::addColumn<SuffixFlags>("flags");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("the five boxes") << Flags(true, true, true, true, true) << QStringList{}
                                    << QStringList{"com", "net", "jp", "co.jp", "ne.jp"};
    QTest::newRow("boxes, then the list in its order")
        << Flags(true, false, false, false, false) << QStringList{"io", "dev", "co.uk"}
        << QStringList{"com", "io", "dev", "co.uk"};
    // The boxes give com and jp. From the list ".COM" repeats com, "io" is new, "jp" and "IO" are
    // repeats and the empty entry is skipped, which leaves com, jp, io.
    QTest::newRow("no repeats, whatever the case or dot")
        << Flags(true, false, true, false, false) << QStringList{".COM", "io", "jp", "IO", ""}
        << QStringList{"com", "jp", "io"};
    QTest::newRow("the list alone")
        << Flags(false, false, false, false, false) << QStringList{"de"} << QStringList{"de"};
}

void TestDomainName::suffixesToTry() {
    QFETCH(SuffixFlags, flags);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, suffixes);
    // The comparison includes the order: boxes first, then the list as given.
    QCOMPARE(SuffixesToTry(flags, extra), suffixes);
}

// Typed text through both steps of both front ends: the names, then each name's plan.
void TestDomainName::planned_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("suffixes");
    // Per name: "shown -> sent @ public suffix", or "shown ! reason".
    QTest::addColumn<QStringList>("outcomes");
    // Keeps the rows short; the literals with Japanese, Korean or Cyrillic text have to reach it
    // as UTF-8.
    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };

    QTest::newRow("bare name with a list of suffixes")
        << u("shop") << QStringList{"com", "io", "co.uk"}
        << QStringList{"shop.com -> shop.com @ com", "shop.io -> shop.io @ io",
                       "shop.co.uk -> shop.co.uk @ co.uk"};
    // Neither com nor net is appended, and org need not be in the list: a full name's public
    // suffix comes from the name itself.
    QTest::newRow("example.org is checked as typed")
        << u("example.org") << QStringList{"com", "net"}
        << QStringList{"example.org -> example.org @ org"};
    QTest::newRow("a name outside code page 932 is checked")
        << u("müller.com") << QStringList{"com"}
        << QStringList{u("müller.com -> xn--mller-kva.com @ com")};
    QTest::newRow("Korean bare name") << u("한국") << QStringList{"com", "jp"}
                                      << QStringList{u("한국.com -> xn--3e0b707e.com @ com"),
                                                     u("한국.jp -> xn--3e0b707e.jp @ jp")};
    // Three forms of one name: the pasted line end goes at once, the root dot stays in the shown
    // name, and the sent name has neither.
    QTest::newRow("trailing root dot, as pasted")
        << u("trailing.jp.\r\n") << QStringList{"com"}
        << QStringList{"trailing.jp. -> trailing.jp @ jp"};
    QTest::newRow("a bare name under an undelegated suffix")
        << u("shop") << QStringList{"xx"} << QStringList{"shop.xx ! no such top-level domain: .xx"};
    // Blanks around a name go, blanks inside keep it from being sent.
    QTest::newRow("tab and ideographic spaces around a bare name")
        << u("\t\u3000shop\u3000 ") << QStringList{"com", "jp"}
        << QStringList{"shop.com -> shop.com @ com", "shop.jp -> shop.jp @ jp"};
    QTest::newRow("ideographic space inside a bare name")
        << u("例\u3000え") << QStringList{"com"}
        << QStringList{u("例\u3000え.com ! name rejected: blank inside")};
    // A tab is a blank wherever it stands: dropped at the ends, as two rows above, and a reason to
    // reject inside.
    QTest::newRow("tab inside") << u("a\tb.jp") << QStringList{"com"}
                                << QStringList{u("a\tb.jp ! name rejected: blank inside")};
    QTest::newRow("a blank is named before a character no host name holds")
        << u("\U0001F600 x.com") << QStringList{"com"}
        << QStringList{u("\U0001F600 x.com ! name rejected: blank inside")};
    // An ASCII name goes as typed, letter case and all; the suffixes are appended as listed.
    QTest::newRow("upper-case full name") << u("TAKEN-Y.COM") << QStringList{"com", "jp"}
                                          << QStringList{"TAKEN-Y.COM -> TAKEN-Y.COM @ com"};
    // The public suffix is reported in lower case even where the name keeps its typed case.
    QTest::newRow("mixed-case .Co.Jp") << u("Example.Co.Jp") << QStringList{"com"}
                                       << QStringList{"Example.Co.Jp -> Example.Co.Jp @ co.jp"};
    QTest::newRow("upper-case bare name, lower-case suffixes")
        << u("SHOP") << QStringList{"com", "jp"}
        << QStringList{"SHOP.com -> SHOP.com @ com", "SHOP.jp -> SHOP.jp @ jp"};
    // Full-width forms, as an input method in full-width mode types them, and Japanese names.
    QTest::newRow("full-width full name")
        << u("ｔａｋｅｎ－ｚ．ｃｏｍ") << QStringList{"com", "jp"}
        << QStringList{u("ｔａｋｅｎ－ｚ．ｃｏｍ -> taken-z.com @ com")};
    QTest::newRow("full-width bare name")
        << u("ｓｈｏｐ") << QStringList{"com"} << QStringList{u("ｓｈｏｐ.com -> shop.com @ com")};
    // The ideographic full stop separates labels like a dot, so this is a full name and com is not
    // appended; the full-width letters become plain "jp" on sending.
    QTest::newRow("ideographic full stop") << u("例え。ｊｐ") << QStringList{"com"}
                                           << QStringList{u("例え。ｊｐ -> xn--r8jz45g.jp @ jp")};
    QTest::newRow("Japanese full name") << u("日本語.jp") << QStringList{"com", "jp"}
                                        << QStringList{u("日本語.jp -> xn--wgv71a119e.jp @ jp")};
    QTest::newRow("Japanese bare name under co.jp")
        << u("例え") << QStringList{"co.jp"}
        << QStringList{u("例え.co.jp -> xn--r8jz45g.co.jp @ co.jp")};
    // The voiced sound marks are separate characters in half-width text. They are joined with
    // their kana before encoding, so the sent name is that of the usual full-width spelling.
    QTest::newRow("half-width katakana") << u("ﾄﾞﾒｲﾝ.jp") << QStringList{"com"}
                                         << QStringList{u("ﾄﾞﾒｲﾝ.jp -> xn--eckwd4c7c.jp @ jp")};
    // The full-width mark maps to a plain "!", which no host name may hold, hence this reason and
    // not the one for a disallowed character.
    QTest::newRow("full-width exclamation mark")
        << u("例！.jp") << QStringList{"com"}
        << QStringList{u("例！.jp ! name rejected: not a valid host name")};
    QTest::newRow("www.example.jp is no longer sent")
        << u("www.example.jp") << QStringList{"com"}
        << QStringList{
               "www.example.jp ! name rejected: only a name directly under .jp can be "
               "registered"};
}

// Writes each name's plan as one line in the form of the outcomes column, so that a single
// comparison covers the number of names, their order and every field.
void TestDomainName::planned() {
    QFETCH(QString, typed);
    QFETCH(QStringList, suffixes);
    QFETCH(QStringList, outcomes);
    QStringList got;
    for (const QString &name : NamesToCheck(typed, suffixes)) {
        // Uses the built-in registry data with no overrides and only plans the check; nothing is
        // sent.
        const CheckPlan plan =
            PlanCheck(name, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
        // A rejected plan is judged by its reason alone. The sent name is plain ASCII by now, so
        // fromLatin1() loses nothing.
        got.append(plan.isRejected()
                       ? plan.shown + QStringLiteral(" ! ") + plan.reason.text()
                       : plan.shown + QStringLiteral(" -> ") + QString::fromLatin1(plan.sent) +
                             QStringLiteral(" @ ") + plan.publicSuffix);
    }
    QCOMPARE(got, outcomes);
}

// Plain text functions need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestDomainName)
#include "tst_domainname.moc"
