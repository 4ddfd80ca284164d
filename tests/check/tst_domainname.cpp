/*
 * Checks the way from typed text to a request without opening a connection: making the names,
 * preparing or refusing each one, and finding its registry or plan. namesToCheck() covers the
 * first step alone, while namesSent() and planned() pass its output on to PrepareTypedName and
 * PlanCheck and compare one readable line per name. The other tests fix single rules: the length
 * limit, the .jp family and the order of suffixes. PrepareTypedName and PlanCheck judge some names
 * differently, so an expectation for one does not carry over to the other.
 */
#include <QTest>

#include "check/domainname.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"
#include "whois/whoisserver.h"

// The flags travel through test columns as QVariant values, which needs the type to be known to
// the meta-type system.
Q_DECLARE_METATYPE(SuffixFlags)

namespace {

// The braces fill the fields by position, so the parameters must keep the field order of
// SuffixFlags. Two swapped bools would still compile and tick the wrong box.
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

    // All boxes are ticked, so this guards against names made of nothing but a suffix, such as
    // ".com".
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
    // No box is ticked, so a name can come out only if the text itself counts as a full name. The
    // suffixes alone, such as ".jp", do count, although nothing stands before the dot.
    for (const char *full : {"example.com", "example.net", "example.jp", "example.co.jp",
                             "example.ne.jp", ".jp", ".com", ".net"}) {
        QTest::newRow(qPrintable(QStringLiteral("full name %1 with no box ticked").arg(full)))
            << QString::fromLatin1(full) << none << QStringList{QString::fromLatin1(full)};
    }
    // The .jp box is ticked as well but adds nothing: boxes apply to bare names only.
    QTest::newRow("upper-case suffix is a full name")
        << QStringLiteral("EXAMPLE.COM") << Flags(true, false, true, false, false)
        << QStringList{"EXAMPLE.COM"};
    QTest::newRow("trailing space dropped")
        << QStringLiteral("example.com ") << Flags(true, false, false, false, false)
        << QStringList{"example.com"};
    // Trimming has to come before the suffix is added, or the trailing blank would end up inside
    // the name, as in "example .net".
    QTest::newRow("blanks around a bare name dropped before the suffix")
        << QString::fromUtf8("\t\u3000example ") << Flags(false, true, false, false, false)
        << QStringList{"example.net"};
    QTest::newRow("blanks only are no name")
        << QString::fromUtf8(" \t\u3000 ") << Flags(false, true, false, false, false)
        << QStringList();
    // NamesToCheck takes blanks off the ends only. Refusing a blank inside is left to
    // PrepareTypedName, as namesSent_data() shows for "exa mple.com".
    QTest::newRow("blank inside is kept, to be rejected")
        << QStringLiteral("exa mple") << Flags(true, false, false, false, false)
        << QStringList{"exa mple.com"};
    QTest::newRow("any name of two labels is a full name")
        << QStringLiteral("example.org") << Flags(true, false, false, false, false)
        << QStringList{"example.org"};
    QTest::newRow("a name under a two-label suffix is a full name")
        << QStringLiteral("example.co.uk") << all << QStringList{"example.co.uk"};
    QTest::newRow("a full name keeps its root dot, to be shown")
        << QStringLiteral("trailing.jp.") << all << QStringList{"trailing.jp."};
    // Without dropping the dot the result would be "trailing..com", with an empty label in the
    // middle. A full name can keep its dot because nothing is appended to it.
    QTest::newRow("a bare name's root dot goes before the suffix")
        << QStringLiteral("trailing.") << Flags(true, false, true, false, false)
        << QStringList{"trailing.com", "trailing.jp"};
    // Once the blanks and the dot are gone nothing is left, so the ticked boxes have no name to
    // extend.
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
    // Nothing is encoded at this step, so a character outside code page 932 passes through and
    // only the dot decides that the name is full.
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
    // Each item is decoded as UTF-8, just as u() does for the typed text, so non-ASCII names
    // compare as the same characters on both sides.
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
    // The suffix is added before the name is judged, so the rejected name is shown with its .com.
    QTest::newRow("ideographic space inside a bare name")
        << u("例\u3000え") << com << list({"例\u3000え.com ! name rejected: blank inside"});
    QTest::newRow("tab inside") << u("a\tb.jp") << com
                                << list({"a\tb.jp ! name rejected: blank inside"});
    // Letter case.
    QTest::newRow("upper-case suffix, sent as typed")
        << u("TAKEN-Y.COM") << comJp << list({"TAKEN-Y.COM -> TAKEN-Y.COM @ com-net"});
    QTest::newRow("mixed-case .Co.Jp")
        << u("Example.Co.Jp") << comJp << list({"Example.Co.Jp -> Example.Co.Jp @ jp"});
    // The registry is found whatever the case of the suffix: .Ne.JP belongs to jp, although only
    // the .com box is ticked.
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
    // An ASCII name goes out in the case it was typed, like TAKEN-Y.COM above. Full-width letters
    // pass through the IDNA mapping, which also lowers them, hence example.net.
    QTest::newRow("full-width upper-case .ＮＥＴ")
        << u("ＥＸＡＭＰＬＥ．ＮＥＴ") << comJp
        << list({"ＥＸＡＭＰＬＥ．ＮＥＴ -> example.net @ com-net"});
    // The appended suffix is plain ASCII whatever the width of the typed letters, so the shown
    // name mixes both forms and the request does not.
    QTest::newRow("full-width bare name")
        << u("ｓｈｏｐ") << com << list({"ｓｈｏｐ.com -> shop.com @ com-net"});
    // The ideographic full stop has to count as a dot already when the names are made. Otherwise
    // this would be a bare name and get the ticked .com.
    QTest::newRow("ideographic full stop")
        << u("例え。ｊｐ") << com << list({"例え。ｊｐ -> xn--r8jz45g.jp @ jp"});
    // Japanese names.
    QTest::newRow("Japanese .jp name")
        << u("日本語.jp") << comJp << list({"日本語.jp -> xn--wgv71a119e.jp @ jp"});
    QTest::newRow("Japanese bare name") << u("例え") << Flags(false, false, false, true, false)
                                        << list({"例え.co.jp -> xn--r8jz45g.co.jp @ jp"});
    QTest::newRow("Japanese name, upper-case .COM")
        << u("例え.COM") << comJp << list({"例え.COM -> xn--r8jz45g.com @ com-net"});
    // The half-width voiced mark is a character of its own. The mapping joins it to its letter
    // before encoding, so the request equals that of the full-width spelling.
    QTest::newRow("half-width katakana")
        << u("ﾄﾞﾒｲﾝ.jp") << com << list({"ﾄﾞﾒｲﾝ.jp -> xn--eckwd4c7c.jp @ jp"});
    // Names that never leave the program.
    QTest::newRow("control characters")
        << u("evil.com\r\nexample.com") << comJp
        << list({"evil.com\r\nexample.com ! name rejected: control character"});
    QTest::newRow("emoji") << u("\U0001F600.com") << comJp
                           << list({"\U0001F600.com ! name rejected: not in code page 932"});
    // PrepareTypedName limits names to code page 932 and PlanCheck does not: the same text is
    // refused here and becomes xn--3e0b707e.com in planned_data().
    QTest::newRow("Hangul") << u("한국") << com
                            << list({"한국.com ! name rejected: not in code page 932"});
    // The name breaks two rules at once, and the expected reason fixes their order: blanks are
    // looked for before the code page.
    QTest::newRow("a blank is named before a missing character")
        << u("\U0001F600 x.com") << com << list({"\U0001F600 x.com ! name rejected: blank inside"});
    QTest::newRow("underscore") << u("a_b.com") << com
                                << list({"a_b.com ! name rejected: not a valid host name"});
    // This mark exists in code page 932 and passes that check. The mapping then turns it into a
    // plain "!", which a host name cannot contain.
    QTest::newRow("full-width exclamation mark")
        << u("例！.jp") << com << list({"例！.jp ! name rejected: not a valid host name"});
    QTest::newRow("root dot dropped from the request")
        << u("example.com.") << com << list({"example.com. -> example.com @ com-net"});
    // Only one root dot is taken off. A second one makes the name invalid instead of being dropped
    // as well.
    QTest::newRow("two root dots: an empty label")
        << u("example.com..") << com
        << list({"example.com.. ! name rejected: not a valid host name"});
    // A prepared request does not imply a server: the name is accepted as usual, and only
    // RegistryFor() finds neither com-net nor jp for it.
    QTest::newRow("another tld is a full name, which this transport has no server for")
        << u("example.org") << com << list({"example.org -> example.org @ none"});
}

void TestDomainName::namesSent() {
    QFETCH(QString, typed);
    QFETCH(SuffixFlags, flags);
    QFETCH(QStringList, outcomes);

    QStringList got;
    // One typed text can give several names, so the lines are collected and compared as a list; a
    // missing or an extra name fails the row too.
    for (const QString &name : NamesToCheck(typed, flags)) {
        const PreparedName prepared = PrepareTypedName(name);
        QCOMPARE(prepared.shown, name);
        // An empty request marks a rejected name, whose reason goes into the line. The check after
        // this branch holds the other half of the rule: a name with a request carries no reason.
        if (prepared.request.isEmpty()) {
            got.append(prepared.shown + QStringLiteral(" ! ") + prepared.reason);
            continue;
        }
        QVERIFY(prepared.reason.isEmpty());
        const WhoisRegistry registry = RegistryFor(prepared.domain);
        // Any registry value other than the two tested here prints as "none".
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
    // ".com" adds four bytes to the label: 1018 + 4 = 1022 is the limit and passes, 1019 + 4 =
    // 1023 is one over. The 63-byte label limit that CheckTypedDomain applies is not applied by
    // PrepareTypedName.
    QTest::newRow("1022 bytes go") << 1018 << QString();
    QTest::newRow("1023 bytes do not")
        << 1019 << QStringLiteral("name rejected: longer than 1022 bytes");
}

void TestDomainName::longestName() {
    QFETCH(int, labelBytes);
    QFETCH(QString, reason);
    const QString name = QString(labelBytes, QLatin1Char('a')) + QStringLiteral(".com");
    // The added blank must not count. In the first row the typed text has 1023 characters and
    // still passes, so trimming comes before measuring.
    const PreparedName prepared = PrepareTypedName(QStringLiteral(" ") + name);
    QCOMPARE(prepared.reason, reason);
    // A rejected name must leave the request empty, not cut to the limit.
    QCOMPARE(prepared.request, reason.isEmpty() ? name.toLatin1() : QByteArray());
}

void TestDomainName::jpFamily_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("jp");
    QTest::newRow(".jp") << QByteArray("example.jp") << true;
    QTest::newRow(".co.jp") << QByteArray("example.co.jp") << true;
    QTest::newRow(".ne.jp") << QByteArray("example.ne.jp") << true;
    // The family is told by the ending ".jp" with its dot, so the suffix alone belongs to it. The
    // last row, "jp", has no dot and is shorter than the ending, which must give false.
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

void TestDomainName::suffixesToTry_data() {
    QTest::addColumn<SuffixFlags>("flags");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("suffixes");
    QTest::newRow("the five boxes") << Flags(true, true, true, true, true) << QStringList{}
                                    << QStringList{"com", "net", "jp", "co.jp", "ne.jp"};
    // The boxes come first in their fixed order and the extra suffixes follow as listed, unsorted.
    QTest::newRow("boxes, then the list in its order")
        << Flags(true, false, false, false, false) << QStringList{"io", "dev", "co.uk"}
        << QStringList{"com", "io", "dev", "co.uk"};
    // Extra suffixes lose a leading dot and are compared without regard to case. ".COM" and "jp"
    // repeat ticked boxes, "IO" repeats "io" and the empty entry is skipped, which leaves com, jp
    // and io.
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
    QCOMPARE(SuffixesToTry(flags, extra), suffixes);
}

// Typed text through both steps of both front ends: the names, then each name's plan.
void TestDomainName::planned_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("suffixes");
    // Per name: "shown -> sent @ public suffix", or "shown ! reason".
    QTest::addColumn<QStringList>("outcomes");
    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };

    // The reported suffix is the whole public suffix, so shop.co.uk ends in "@ co.uk" and not in
    // "@ uk".
    QTest::newRow("bare name with a list of suffixes")
        << u("shop") << QStringList{"com", "io", "co.uk"}
        << QStringList{"shop.com -> shop.com @ com", "shop.io -> shop.io @ io",
                       "shop.co.uk -> shop.co.uk @ co.uk"};
    // The dot makes this a full name, so neither com nor net is added. namesSent() finds no
    // registry for it, while the plan accepts it under org.
    QTest::newRow("example.org is checked as typed")
        << u("example.org") << QStringList{"com", "net"}
        << QStringList{"example.org -> example.org @ org"};
    QTest::newRow("a name outside code page 932 is checked")
        << u("müller.com") << QStringList{"com"}
        << QStringList{u("müller.com -> xn--mller-kva.com @ com")};
    QTest::newRow("Korean bare name") << u("한국") << QStringList{"com", "jp"}
                                      << QStringList{u("한국.com -> xn--3e0b707e.com @ com"),
                                                     u("한국.jp -> xn--3e0b707e.jp @ jp")};
    // The line end is dropped when the name is made, the root dot only from what is sent. That is
    // why the shown name still ends in a dot.
    QTest::newRow("trailing root dot, as pasted")
        << u("trailing.jp.\r\n") << QStringList{"com"}
        << QStringList{"trailing.jp. -> trailing.jp @ jp"};
    // A listed suffix is not checked when the name is put together; PlanCheck is the step that
    // finds .xx does not exist.
    QTest::newRow("a bare name under an undelegated suffix")
        << u("shop") << QStringList{"xx"} << QStringList{"shop.xx ! no such top-level domain: .xx"};
    // As a full name it is not extended with .com. It lies two levels below .jp, and the plan
    // accepts only names directly under a public suffix there.
    QTest::newRow("www.example.jp is no longer sent")
        << u("www.example.jp") << QStringList{"com"}
        << QStringList{
               "www.example.jp ! name rejected: only a name directly under .jp can be "
               "registered"};
}

void TestDomainName::planned() {
    QFETCH(QString, typed);
    QFETCH(QStringList, suffixes);
    QFETCH(QStringList, outcomes);
    QStringList got;
    // This call passes the suffixes as a list, where namesToCheck() and namesSent() pass
    // SuffixFlags.
    for (const QString &name : NamesToCheck(typed, suffixes)) {
        // The plan is made from the built-in registry data with default overrides, so the expected
        // suffixes and the rejections for .xx and .jp depend on that data and may need updating
        // along with it.
        const CheckPlan plan =
            PlanCheck(name, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
        // A rejected plan contributes its reason in place of the sent name and suffix, so one
        // string per name covers both outcomes.
        got.append(plan.isRejected()
                       ? plan.shown + QStringLiteral(" ! ") + plan.reason
                       : plan.shown + QStringLiteral(" -> ") + QString::fromLatin1(plan.sent) +
                             QStringLiteral(" @ ") + plan.publicSuffix);
    }
    QCOMPARE(got, outcomes);
}

// The tests call the functions directly and show no window, so an application object without a GUI
// is enough.
QTEST_GUILESS_MAIN(TestDomainName)
#include "tst_domainname.moc"
