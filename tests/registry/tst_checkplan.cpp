/*
 * Checks the planning of a look-up without any network: PlanCheck() takes a typed name, the
 * registry table, the overrides and a protocol, and gives back either ordered steps or a reason
 * for rejecting the name. The tests are tables of names with expected results, and StepTexts()
 * turns steps into text so that order, servers and flags are compared at once. Later tables cover
 * length limits, IDNA rules, and how --server and --rdap suffixes are parsed and matched. The
 * expected servers are those of the built-in table, so a change to that data has to be followed
 * here.
 */
#include <QTest>

#include "registry/checkplan.h"
#include "registry/registrydata.h"

// Both types are used as data columns, so they must be known to QVariant.
Q_DECLARE_METATYPE(CheckProtocol)
Q_DECLARE_METATYPE(PlanOverrides)

namespace {

// A plan's steps in one line each: "whois HOST:PORT", "rdap URL", "rdap URL confirm".
QStringList StepTexts(const CheckPlan &plan) {
    // Keeps the order of the plan, so comparing two lists also checks which service is asked first
    // and that no step is extra.
    QStringList texts;
    for (const PlanStep &step : plan.steps) {
        if (step.protocol == PlanProtocol::Whois) {
            texts.append(
                QStringLiteral("whois %1:%2").arg(QString::fromLatin1(step.host)).arg(step.port));
        } else {
            // The " confirm" mark makes the flag part of the comparison: a supplemental service
            // that lost it would no longer match its row.
            texts.append(QStringLiteral("rdap ") + step.rdapBase.toString() +
                         (step.notFoundNeedsConfirmation ? QStringLiteral(" confirm") : QString()));
        }
    }
    return texts;
}

// Built from the macros the program is built with, so the rows follow a changed server or port.
// These constants are set before main() and so must not need the registry table.
const QString kComWhois = QStringLiteral("whois %1:%2")
                              .arg(QLatin1String(FELDARIN_WHOIS_SERVER_COM_NET))
                              .arg(FELDARIN_WHOIS_PORT);
const QString kJpWhois = QStringLiteral("whois %1:%2")
                             .arg(QLatin1String(FELDARIN_WHOIS_SERVER_JP))
                             .arg(FELDARIN_WHOIS_PORT);
// Compared with QUrl::toString(), so the macro must be written as QUrl prints it, final slash
// included.
const QString kComRdap = QStringLiteral("rdap ") + QLatin1String(FELDARIN_RDAP_BASE_COM);

// Builds overrides from pairs of literals, in the order given, which matters where two have the
// same suffix. It does none of the checking of OverrideSuffix(), so the rows must pass suffixes
// already in lower-case ACE form.
PlanOverrides Overrides(std::initializer_list<std::pair<const char *, const char *>> servers,
                        std::initializer_list<std::pair<const char *, const char *>> rdap) {
    PlanOverrides overrides;
    for (const auto &[suffix, host] : servers) {
        const QByteArray endpoint(host);
        const qsizetype colon = endpoint.lastIndexOf(':');
        PlanOverrides::Server server;
        server.suffix = QString::fromLatin1(suffix);
        server.host = colon < 0 ? endpoint : endpoint.left(colon);
        server.port = colon < 0 ? quint16(43) : quint16(endpoint.mid(colon + 1).toUShort());
        overrides.servers.append(server);
    }
    for (const auto &[suffix, url] : rdap)
        overrides.rdap.append({QString::fromLatin1(suffix), QUrl(QString::fromLatin1(url))});
    return overrides;
}

}  // namespace

// There is no init slot and no member: a test builds what it needs, so the order of the tests
// doesn't matter.
class TestCheckPlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void nameLimits_data();
    void nameLimits();
    void idna_data();
    void idna();
    void overrides_data();
    void overrides();
    void gtldFromTheTable_data();
    void gtldFromTheTable();
    void overrideMatch_data();
    void overrideMatch();
    void overrideSuffix_data();
    void overrideSuffix();
};

void TestCheckPlan::plan_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<CheckProtocol>("protocol");
    // The name as it is shown to the user: trimmed of outer blanks, but with its own letters, case
    // and script.
    QTest::addColumn<QString>("shown");
    // The ASCII form that goes out. Left empty, it means that plan() makes no check of it, and an
    // empty suffix likewise skips the suffix, registry and TLD.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("reason");

    // The literals hold non-ASCII text, which has to be read as UTF-8.
    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    const CheckProtocol a = CheckProtocol::Auto;

    // The registries the program always knew keep their order and servers.
    QTest::newRow(".com: WHOIS, then the registry's RDAP")
        << u("Example.COM") << a << u("Example.COM") << QByteArray("Example.COM") << u("com")
        << u("com-net") << QStringList{kComWhois, kComRdap} << QString();
    // The suffix has two labels but the registry is .jp's, so the server is found by registry and
    // the limit on depth by suffix.
    QTest::newRow(".co.jp: WHOIS alone")
        << u("example.co.jp") << a << u("example.co.jp") << QByteArray("example.co.jp")
        << u("co.jp") << u("jp") << QStringList{kJpWhois} << QString();
    QTest::newRow(".tokyo.jp, a suffix below .jp")
        << u("example.tokyo.jp") << a << u("example.tokyo.jp") << QByteArray("example.tokyo.jp")
        << u("tokyo.jp") << u("jp") << QStringList{kJpWhois} << QString();
    QTest::newRow("Japanese .jp name in its ACE form")
        << u("例え.jp") << a << u("例え.jp") << QByteArray("xn--r8jz45g.jp") << u("jp") << u("jp")
        << QStringList{kJpWhois} << QString();
    // Mapping changes the form sent to plain ASCII, while the shown form keeps the full-width
    // letters.
    QTest::newRow("full-width name, mapped")
        << u("ｔａｋｅｎ－ｚ．ｃｏｍ") << a << u("ｔａｋｅｎ－ｚ．ｃｏｍ")
        << QByteArray("taken-z.com") << u("com") << u("com-net") << QStringList{kComWhois, kComRdap}
        << QString();
    // Any other TLD: IANA-listed RDAP first, WHOIS after it.
    QTest::newRow(".org: IANA RDAP, then WHOIS")
        << u("example.org") << a << u("example.org") << QByteArray("example.org") << u("org")
        << u("org")
        << QStringList{u("rdap https://rdap.publicinterestregistry.org/rdap/"),
                       u("whois whois.publicinterestregistry.org:43")}
        << QString();
    // A missing WHOIS server shortens the plan and does not reject the name.
    QTest::newRow(".dev: IANA RDAP alone, no WHOIS server")
        << u("example.dev") << a << u("example.dev") << QByteArray("example.dev") << u("dev")
        << u("dev") << QStringList{u("rdap https://pubapi.registry.google/rdap/")} << QString();
    QTest::newRow(".co.uk: the suffix is two labels")
        << u("example.co.uk") << a << u("example.co.uk") << QByteArray("example.co.uk")
        << u("co.uk") << u("uk") << QStringList{u("rdap https://rdap.nominet.uk/uk/")} << QString();
    // A supplemental service: first, but its not-found needs WHOIS to confirm it.
    QTest::newRow(".de: supplemental RDAP, confirmed over WHOIS")
        << u("müller.de") << a << u("müller.de") << QByteArray("xn--mller-kva.de") << u("de")
        << u("de")
        << QStringList{u("rdap https://rdap.denic.de/ confirm"), u("whois whois.denic.de:43")}
        << QString();
    QTest::newRow(".io: supplemental RDAP, confirmed over WHOIS")
        << u("example.io") << a << u("example.io") << QByteArray("example.io") << u("io") << u("io")
        << QStringList{u("rdap https://rdap.identitydigital.services/rdap/ confirm"),
                       u("whois whois.nic.io:43")}
        << QString();
    // The confirm flag comes from the kind of service, not from the steps that follow: it is set
    // although this plan has no WHOIS step.
    QTest::newRow(".bz: supplemental RDAP and no WHOIS to confirm it")
        << u("example.bz") << a << u("example.bz") << QByteArray("example.bz") << u("bz") << u("bz")
        << QStringList{u("rdap https://rdap.identitydigital.services/rdap/ confirm")} << QString();
    // WHOIS alone.
    QTest::newRow(".рф in Cyrillic: WHOIS alone")
        << u("пример.рф") << a << u("пример.рф") << QByteArray("xn--e1afmkfd.xn--p1ai")
        << u("xn--p1ai") << u("xn--p1ai") << QStringList{u("whois whois.tcinet.ru:43")}
        << QString();
    QTest::newRow(".cn: WHOIS alone")
        << u("example.cn") << a << u("example.cn") << QByteArray("example.cn") << u("cn") << u("cn")
        << QStringList{u("whois whois.cnnic.cn:43")} << QString();
    QTest::newRow(".kg: its plain-HTTP RDAP service is dropped")
        << u("example.kg") << a << u("example.kg") << QByteArray("example.kg") << u("kg") << u("kg")
        << QStringList{u("whois whois.kg:43")} << QString();
    // No route.
    QTest::newRow("a TLD whose registry offers nothing")
        << u("example.al") << a << u("example.al") << QByteArray("example.al") << u("al") << u("al")
        << QStringList{} << u("the registry of .al offers no look-up service");
    // The suffix and registry stay empty because the table has no entry to take them from, while
    // the name still has a valid form to send.
    QTest::newRow("an undelegated TLD")
        << u("example.xx") << a << u("example.xx") << QByteArray("example.xx") << QString()
        << QString() << QStringList{} << u("no such top-level domain: .xx");
    // The form sent ends in xn--e1aybc, yet the reason quotes the label as the user wrote it.
    QTest::newRow("an undelegated TLD in Unicode, named as typed")
        << u("пример.тест") << a << u("пример.тест") << QByteArray("xn--e1afmkfd.xn--e1aybc")
        << QString() << QString() << QStringList{} << u("no such top-level domain: .тест");
    // Its ACE form decodes to "zzzz-invalid": the label is named as the user wrote it.
    QTest::newRow("an undelegated TLD whose ACE form reads otherwise")
        << u("example.zzᓷᓸzᓵᓵᓸz") << a << u("example.zzᓷᓸzᓵᓵᓸz")
        << QByteArray("example.xn--zzzz-invalid") << QString() << QString() << QStringList{}
        << u("no such top-level domain: .zzᓷᓸzᓵᓵᓸz");
    QTest::newRow("an undelegated TLD in full-width letters, as typed")
        << u("example．ｘｘ") << a << u("example．ｘｘ") << QByteArray("example.xx") << QString()
        << QString() << QStringList{} << u("no such top-level domain: .ｘｘ");
    // One label below the public suffix, and no deeper.
    QTest::newRow("www below .com, today's reason")
        << u("www.example.com") << a << u("www.example.com") << QByteArray("www.example.com")
        << u("com") << u("com-net") << QStringList{}
        << u("name rejected: only a name directly under .com or .net can be registered");
    // The reason names the suffix found, here .jp; .com and .net share one wording because they
    // share a registry.
    QTest::newRow("www below .jp")
        << u("www.example.jp") << a << u("www.example.jp") << QByteArray("www.example.jp")
        << u("jp") << u("jp") << QStringList{}
        << u("name rejected: only a name directly under .jp can be registered");
    QTest::newRow("www below .co.uk")
        << u("www.example.co.uk") << a << u("www.example.co.uk") << QByteArray("www.example.co.uk")
        << u("co.uk") << u("uk") << QStringList{}
        << u("name rejected: only a name directly under .co.uk can be registered");
    // github.io counts as an ordinary name under .io, so x.github.io is one label too deep.
    QTest::newRow("a name below a private suffix is below .io")
        << u("x.github.io") << a << u("x.github.io") << QByteArray("x.github.io") << u("io")
        << u("io") << QStringList{}
        << u("name rejected: only a name directly under .io can be registered");
    // Here the suffix is known but there is no label in front of it, which has a reason of its
    // own.
    QTest::newRow("a public suffix alone")
        << u("co.uk") << a << u("co.uk") << QByteArray("co.uk") << u("co.uk") << u("uk")
        << QStringList{} << u("name rejected: a public suffix, not a name under one");
    // Around the name.
    QTest::newRow("root dot dropped from what is sent")
        << u("example.com.") << a << u("example.com.") << QByteArray("example.com") << u("com")
        << u("com-net") << QStringList{kComWhois, kComRdap} << QString();
    QTest::newRow("ideographic root dot")
        << u("例え.jp。") << a << u("例え.jp。") << QByteArray("xn--r8jz45g.jp") << u("jp")
        << u("jp") << QStringList{kJpWhois} << QString();
    // One final dot is accepted and dropped. The second leaves an empty label, which no host name
    // may have.
    QTest::newRow("two root dots: an empty label")
        << u("example.com..") << a << u("example.com..") << QByteArray() << QString() << QString()
        << QStringList{} << u("name rejected: not a valid host name");
    // Blanks and line ends are cut at the outer ends. The plan's typed field still holds the text
    // as given, which plan() checks.
    QTest::newRow("pasted with its line end")
        << u(" example.org\r\n") << a << u("example.org") << QByteArray("example.org") << u("org")
        << u("org")
        << QStringList{u("rdap https://rdap.publicinterestregistry.org/rdap/"),
                       u("whois whois.publicinterestregistry.org:43")}
        << QString();
    // Inside the name a line end is not cut but refused, since WHOIS queries end at a line end and
    // the rest would be read as another.
    QTest::newRow("line end inside")
        << u("a.com\nb.com") << a << u("a.com\nb.com") << QByteArray() << QString() << QString()
        << QStringList{} << u("name rejected: control character");
    QTest::newRow("blank inside") << u("exa mple.org") << a << u("exa mple.org") << QByteArray()
                                  << QString() << QString() << QStringList{}
                                  << u("name rejected: blank inside");
    QTest::newRow("underscore") << u("a_b.org") << a << u("a_b.org") << QByteArray() << QString()
                                << QString() << QStringList{}
                                << u("name rejected: not a valid host name");
    QTest::newRow("hyphen-edged label")
        << u("-shop.de") << a << u("-shop.de") << QByteArray() << QString() << QString()
        << QStringList{} << u("name rejected: not a valid host name");
    // The protocol restricts the steps.
    QTest::newRow("whois: .com keeps WHOIS alone")
        << u("example.com") << CheckProtocol::Whois << u("example.com") << QByteArray("example.com")
        << u("com") << u("com-net") << QStringList{kComWhois} << QString();
    QTest::newRow("rdap: .com keeps RDAP alone")
        << u("example.com") << CheckProtocol::Rdap << u("example.com") << QByteArray("example.com")
        << u("com") << u("com-net") << QStringList{kComRdap} << QString();
    // Restricting the protocol can remove the last step; the name is then rejected with a reason
    // about the registry, not about the name.
    QTest::newRow("rdap: .jp has none, today's reason")
        << u("example.jp") << CheckProtocol::Rdap << u("example.jp") << QByteArray("example.jp")
        << u("jp") << u("jp") << QStringList{} << u("the .jp registry has no RDAP service");
    QTest::newRow("whois: .dev has none")
        << u("example.dev") << CheckProtocol::Whois << u("example.dev") << QByteArray("example.dev")
        << u("dev") << u("dev") << QStringList{} << u("the .dev registry has no WHOIS server");
    // The WHOIS step goes, but the flag stays, so a not-found from this service still isn't final.
    QTest::newRow("rdap: .de keeps its supplemental service, still to be confirmed")
        << u("example.de") << CheckProtocol::Rdap << u("example.de") << QByteArray("example.de")
        << u("de") << u("de") << QStringList{u("rdap https://rdap.denic.de/ confirm")} << QString();
}

// Runs one row through PlanCheck() with no overrides. The checks on the sent form and the suffix
// are conditional, because a name refused early may have neither.
void TestCheckPlan::plan() {
    QFETCH(QString, typed);
    QFETCH(CheckProtocol, protocol);
    QFETCH(QString, shown);
    QFETCH(QByteArray, sent);
    QFETCH(QString, suffix);
    QFETCH(QString, registry);
    QFETCH(QStringList, steps);
    QFETCH(QString, reason);

    const CheckPlan plan = PlanCheck(typed, RegistryData::builtIn(), PlanOverrides(), protocol);
    QCOMPARE(plan.typed, typed);
    QCOMPARE(plan.shown, shown);
    QCOMPARE(plan.reason.text(), reason);
    // A plan is rejected exactly when it has a reason; the two must not drift apart.
    QCOMPARE(plan.isRejected(), !reason.isEmpty());
    QCOMPARE(StepTexts(plan), steps);
    if (!sent.isEmpty())
        QCOMPARE(plan.sent, sent);
    if (!suffix.isEmpty()) {
        QCOMPARE(plan.publicSuffix, suffix);
        QCOMPARE(plan.registry, registry);
        // Takes the part after the last dot: in "co.uk" the dot is at index 2, so the TLD is "uk".
        // With no dot, lastIndexOf() gives -1 and the whole suffix is kept, as for "com".
        QCOMPARE(plan.tld, suffix.mid(suffix.lastIndexOf(QLatin1Char('.')) + 1));
    }
}

// Whether a name's TLD is generic comes from the registry table; it decides the drop forecast.
void TestCheckPlan::gtldFromTheTable_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("gtld");

    QTest::newRow(".com") << QStringLiteral("example.com") << true;
    QTest::newRow(".org") << QStringLiteral("example.org") << true;
    QTest::newRow(".dev, RDAP only") << QStringLiteral("example.dev") << true;
    QTest::newRow(".jp, a country's") << QStringLiteral("example.jp") << false;
    QTest::newRow(".co.uk, under a country's") << QStringLiteral("example.co.uk") << false;
    // A TLD missing from the table counts as not generic, so no drop forecast would be made for
    // it.
    QTest::newRow("no such TLD") << QStringLiteral("example.invalid") << false;
}

// Unlike the other tests this looks at the flag alone, so a row may use a name that is rejected.
void TestCheckPlan::gtldFromTheTable() {
    QFETCH(QString, typed);
    QFETCH(bool, gtld);
    const CheckPlan plan =
        PlanCheck(typed, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
    QCOMPARE(plan.gtld, gtld);
}

// A label over 63 bytes or a name over 253 bytes, counted in the form sent, never goes out.
void TestCheckPlan::nameLimits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("reason");
    // The longest label allowed, used as it is and as the base for going one byte over.
    const QString a63(63, QLatin1Char('a'));
    const QString label4 = a63 + QLatin1Char('.');  // 64 bytes with its dot
    QTest::newRow("63-byte label goes") << a63 + QStringLiteral(".com") << QString();
    QTest::newRow("64-byte label does not")
        << a63 + QStringLiteral("a.com")
        << QStringLiteral("name rejected: a label longer than 63 bytes");
    // The name has 304 bytes and breaks both limits; the label's reason is the one given.
    QTest::newRow("300 characters")
        << QString(300, QLatin1Char('a')) + QStringLiteral(".com")
        << QStringLiteral("name rejected: a label longer than 63 bytes");
    // 30 ideographs far apart: 68 bytes once in ACE form, said as for an ASCII label.
    QString ideographs;
    // The characters run from U+4E00 to U+5231 in steps of 37. Punycode encodes the gaps between
    // code points, so wide gaps make the ACE form long while the typed label has just 30
    // characters.
    for (int i = 0; i < 30; ++i)
        ideographs.append(QChar(char16_t(0x4E00 + i * 37)));
    QTest::newRow("a label long only in ACE form")
        << ideographs + QStringLiteral(".jp")
        << QStringLiteral("name rejected: a label longer than 63 bytes");
    // 55 a's and a ü: "xn--" + 55 + "-8yf", 63 bytes; one a more makes 64.
    QTest::newRow("63-byte punycode label goes")
        << QString(55, QLatin1Char('a')) + QStringLiteral("ü.de") << QString();
    // The limit applies to the encoded label: the typed one has 57 characters and would pass if
    // counted as written.
    QTest::newRow("64-byte punycode label does not")
        << QString(56, QLatin1Char('a')) + QStringLiteral("ü.de")
        << QStringLiteral("name rejected: a label longer than 63 bytes");
    // Deep names reach the length limit before anything else would reject them.
    QTest::newRow("253 bytes goes to the suffix rule")
        << label4 + label4 + label4 + QString(57, QLatin1Char('b')) + QStringLiteral(".com")
        << QStringLiteral(
               "name rejected: only a name directly under .com or .net can be registered");
    // Three labels of 64 bytes with their dots make 192, 58 more and ".com" make 254. The row
    // above has 57, so exactly 253, and gets as far as the rule on depth.
    QTest::newRow("254 bytes does not")
        << label4 + label4 + label4 + QString(58, QLatin1Char('b')) + QStringLiteral(".com")
        << QStringLiteral("name rejected: longer than 253 bytes");
}

// A row with no expected reason must also yield steps, so a name at the limit is shown to go out
// and not merely to lack an error.
void TestCheckPlan::nameLimits() {
    QFETCH(QString, typed);
    QFETCH(QString, reason);
    const CheckPlan plan =
        PlanCheck(typed, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
    QCOMPARE(plan.reason.text(), reason);
    QCOMPARE(plan.steps.isEmpty(), !reason.isEmpty());
}

// Names as IDNA2008 has them, through libidn2 itself: what it refuses, with its reason; the
// context rules it skips on a lookup; an ASCII name sent as typed once checked, its xn--
// labels decoded; and the labels that mix scripts, checked with a warning.
void TestCheckPlan::idna_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");  // empty: refused
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("warning");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // The program puts its own prefix before the reason, for libidn2's messages and its own rules
    // alike.
    const auto refused = [](const char *why) {
        return QStringLiteral("name rejected: ") + QString::fromLatin1(why);
    };
    // These four texts are libidn2's own messages, compared word for word. A library version that
    // words them differently would fail the rows without any change in what is refused.
    const QString disallowed = refused("string contains a disallowed character");
    const QString contextJ = refused("string contains a forbidden context-j character");
    const QString badPunycode = refused("string contains invalid punycode data");
    const QString twoHyphens = refused("string contains forbidden two hyphens pattern");
    const QString middleDot = refused("a middle dot (U+00B7) stands only between two l's");

    // libidn2 refuses them.
    QTest::newRow("a symbol: U+2665") << u("♥.com") << QByteArray() << disallowed << QString();
    QTest::newRow("an emoji") << u("😀.com") << QByteArray() << disallowed << QString();
    // U+2010 looks like the ASCII hyphen but isn't mapped to it, so the name is refused and not
    // quietly changed.
    QTest::newRow("the hyphen U+2010") << u("a‐b.com") << QByteArray() << disallowed << QString();
    QTest::newRow("Latin and Hebrew: the bidi rule")
        << u("aא.com") << QByteArray() << refused("string has forbidden bi-directional properties")
        << QString();
    // The literal is split on purpose: a \x escape takes in as many hex digits as follow, and the
    // "a" of "a.com" would be read as part of it. The two bytes are U+0301, a combining acute
    // accent.
    QTest::newRow("a leading combining mark")
        << u("\xcc\x81"
             "a.com")
        << QByteArray() << refused("string contains a forbidden leading combining character")
        << QString();
    QTest::newRow("ZWJ out of context")
        << u("a\u200Db.com") << QByteArray() << contextJ << QString();
    QTest::newRow("ZWNJ out of context")
        << u("a\u200Cb.com") << QByteArray() << contextJ << QString();
    QTest::newRow("two hyphens in a Unicode label")
        << u("ab--ü.de") << QByteArray() << twoHyphens << QString();
    // The Unicode mapping may make a character no host name holds.
    QTest::newRow("a full-width exclamation mark")
        << u("例！.jp") << QByteArray() << refused("not a valid host name") << QString();
    // ASCII names: checked, then sent byte for byte.
    QTest::newRow("bad punycode") << u("xn--zz.com") << QByteArray() << badPunycode << QString();
    // The xn-- prefix is recognised in either case; otherwise this label would be sent without
    // being decoded.
    QTest::newRow("bad punycode in upper case")
        << u("XN--ZZ.COM") << QByteArray() << badPunycode << QString();
    // The label decodes without error, but what it decodes to has to pass the same rules as a name
    // typed in Unicode.
    QTest::newRow("an A-label whose Unicode form is an emoji")
        << u("xn--ls8h.com") << QByteArray() << disallowed << QString();
    // Hyphens in the third and fourth places are reserved for prefixes such as xn--, so
    // "ex--ample" is refused though it is plain ASCII.
    QTest::newRow("two hyphens in positions 3 and 4")
        << u("ex--ample.com") << QByteArray() << twoHyphens << QString();
    // The hyphens stand fourth and fifth here, one place further on, and the label is allowed.
    QTest::newRow("two hyphens later go")
        << u("exa--mple.com") << QByteArray("exa--mple.com") << QString() << QString();
    // The label is decoded to check it, but the result is not encoded again, so the user's upper
    // case survives in what is sent.
    QTest::newRow("an A-label goes as typed, upper case too")
        << u("XN--MLLER-KVA.DE") << QByteArray("XN--MLLER-KVA.DE") << QString() << QString();
    // The context rules libidn2 skips on a lookup.
    QTest::newRow("middle dot after an a")
        << u("a·l.com") << QByteArray() << middleDot << QString();
    // Decodes to the same label as the row above, so the context rule holds for a name given in
    // ACE form too.
    QTest::newRow("middle dot in an A-label")
        << u("xn--al-0ea.com") << QByteArray() << middleDot << QString();
    // The one place where the dot is allowed: with an l on both sides, as Catalan writes it.
    QTest::newRow("middle dot between two l's")
        << u("l·l.com") << QByteArray("xn--ll-0ea.com") << QString() << QString();
    QTest::newRow("keraia before a Latin letter")
        << u("͵a.com") << QByteArray()
        << refused("a Greek keraia (U+0375) stands only before a Greek letter") << QString();
    // The same sign as above with a Greek letter after it, which shows that the rule looks at the
    // neighbour and not at the sign alone.
    QTest::newRow("keraia before a Greek letter")
        << u("͵α.com") << QByteArray("xn--wva4j.com") << QString() << QString();
    QTest::newRow("geresh after nothing")
        << u("׳א.com") << QByteArray()
        << refused(
               "a Hebrew geresh or gershayim (U+05F3, U+05F4) stands only after a Hebrew "
               "letter")
        << QString();
    // The letter before the sign decides. In the row above there is none, as the sign opens the
    // label.
    QTest::newRow("geresh after a Hebrew letter")
        << u("א׳ב.com") << QByteArray("xn--4dbc5h.com") << QString() << QString();
    QTest::newRow("katakana middle dot among Latin letters")
        << u("a・b.com") << QByteArray()
        << refused("a katakana middle dot (U+30FB) needs kana or kanji in its label") << QString();
    // The katakana on either side meet the condition that the label must contain kana or kanji;
    // the dot itself does not count as such.
    QTest::newRow("katakana middle dot among katakana")
        << u("カ・カ.com") << QByteArray("xn--lcka3v.com") << QString() << QString();
    // The digits are U+0660 and U+06F1, from the two Arabic sets. They can look alike, and one
    // label may hold digits from one set alone.
    QTest::newRow("Arabic-Indic digits of both kinds")
        << u("ب٠۱.com") << QByteArray()
        << refused("Arabic-Indic and extended Arabic-Indic digits mixed in one label") << QString();
    // The same joiner that is refused between Latin letters above is allowed here, because a
    // virama comes right before it.
    QTest::newRow("ZWJ after a virama")
        << u("क्\u200Dष.com") << QByteArray("xn--11b2ezcw70k.com") << QString() << QString();
    // Also allowed without a virama, because the letters around it are of the joining kind.
    QTest::newRow("ZWNJ between joining letters")
        << u("می\u200Cخواهم.com") << QByteArray("xn--mgbn2ecje63gr19l.com") << QString()
        << QString();
    // The capital sharp s is ß, as current UTS #46 maps it, not "ss".
    QTest::newRow("capital sharp s")
        << u("straẞe.de") << QByteArray("xn--strae-oqa.de") << QString() << QString();
    // Lower-casing the rest of the name and mapping the capital sharp s give the same ACE form as
    // the row above.
    QTest::newRow("capital sharp s in a capital name")
        << u("STRAẞE.DE") << QByteArray("xn--strae-oqa.de") << QString() << QString();
    // The older transitional mapping would turn ß into "ss" and ask about strasse.de, which is a
    // different name.
    QTest::newRow("small sharp s, non-transitional")
        << u("straße.de") << QByteArray("xn--strae-oqa.de") << QString() << QString();
    // Mixed scripts: checked, with a warning.
    const QString cyrillicA =
        u("the label аpple mixes scripts (Cyrillic, Latin): it may pass "
          "for another name");
    // The name gets a warning but no reason: it is still sent and checked.
    QTest::newRow("a Cyrillic а in a Latin name")
        << u("аpple.com") << QByteArray("xn--pple-43d.com") << QString() << cyrillicA;
    // The warning shows the decoded label, since the mix of scripts can't be seen in the ACE form.
    QTest::newRow("the same as an A-label")
        << u("xn--pple-43d.com") << QByteArray("xn--pple-43d.com") << QString() << cyrillicA;
    // The scripts are named in the same order as above although Cyrillic letters are the majority
    // here.
    QTest::newRow("a Latin a in a Cyrillic name")
        << u("примерa.com") << QByteArray("xn--a-itbiqngd.com") << QString()
        << u("the label примерa mixes scripts (Cyrillic, Latin): it may pass for another name");
    QTest::newRow("Japanese: kanji and kana")
        << u("例えば.jp") << QByteArray("xn--r8j3dr99h.jp") << QString() << QString();
    // Kanji and kana are written with Latin letters in ordinary Japanese, so this combination
    // raises no warning.
    QTest::newRow("Japanese with Latin letters")
        << u("abc例.jp") << QByteArray("xn--abc-xc0e.jp") << QString() << QString();
    QTest::newRow("Korean") << u("한국.com") << QByteArray("xn--3e0b707e.com") << QString()
                            << QString();
    // Digits and hyphens belong to no one script and so don't count as mixing.
    QTest::newRow("Latin with digits and a hyphen")
        << u("müller-2.de") << QByteArray("xn--mller-2-n2a.de") << QString() << QString();
}

void TestCheckPlan::idna() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QFETCH(QString, reason);
    QFETCH(QString, warning);
    const CheckPlan plan =
        PlanCheck(typed, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
    QCOMPARE(plan.reason.text(), reason);
    // Compared even when empty, unlike in plan(): a refused name must leave nothing that could be
    // sent.
    QCOMPARE(plan.sent, sent);
    QCOMPARE(plan.warning, warning);
    QCOMPARE(plan.steps.isEmpty(), !reason.isEmpty());
}

void TestCheckPlan::overrides_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<PlanOverrides>("overrides");
    QTest::addColumn<QStringList>("steps");

    // Naming a server for com-net removes the built-in RDAP step as well, so the plan asks the
    // named server alone.
    QTest::newRow("com-net server: no built-in RDAP behind it")
        << QStringLiteral("example.net") << Overrides({{"com-net", "127.0.0.1:4343"}}, {})
        << QStringList{QStringLiteral("whois 127.0.0.1:4343")};
    // With an RDAP service named as well the second step returns, still after WHOIS, as in the
    // built-in order for .net.
    QTest::newRow("com-net server with a net service named")
        << QStringLiteral("example.net")
        << Overrides({{"com-net", "127.0.0.1:4343"}}, {{"net", "https://localhost:1/rdap/"}})
        << QStringList{QStringLiteral("whois 127.0.0.1:4343"),
                       QStringLiteral("rdap https://localhost:1/rdap/")};
    // An override for a TLD also covers the longer suffixes under it when none of them has its
    // own.
    QTest::newRow("jp server covers .co.jp")
        << QStringLiteral("example.co.jp") << Overrides({{"jp", "127.0.0.1:4344"}}, {})
        << QStringList{QStringLiteral("whois 127.0.0.1:4344")};
    QTest::newRow("the longest suffix wins")
        << QStringLiteral("example.co.uk")
        << Overrides({{"uk", "127.0.0.1:1"}, {"co.uk", "127.0.0.1:2"}}, {})
        << QStringList{QStringLiteral("whois 127.0.0.1:2")};
    // Just the address of the RDAP step changes; the place of the step and the WHOIS server after
    // it stay.
    QTest::newRow("an RDAP override keeps the built-in WHOIS and order")
        << QStringLiteral("example.org") << Overrides({}, {{"org", "https://localhost:9/"}})
        << QStringList{QStringLiteral("rdap https://localhost:9/"),
                       QStringLiteral("whois whois.publicinterestregistry.org:43")};
    // The need to confirm belongs to the TLD's entry and not to the address, so another address
    // does not lift it.
    QTest::newRow("a supplemental service replaced still needs confirming")
        << QStringLiteral("example.de")
        << Overrides({{"de", "127.0.0.1:43"}}, {{"de", "https://localhost:9/"}})
        << QStringList{QStringLiteral("rdap https://localhost:9/ confirm"),
                       QStringLiteral("whois 127.0.0.1:43")};
    // Without the override .al is rejected for having no look-up service, so overrides must be
    // applied before that is decided.
    QTest::newRow("a server for a TLD with no service gives it a route")
        << QStringLiteral("example.al") << Overrides({{"al", "127.0.0.1:43"}}, {})
        << QStringList{QStringLiteral("whois 127.0.0.1:43")};
    QTest::newRow("a server for another suffix changes nothing")
        << QStringLiteral("example.org") << Overrides({{"uk", "127.0.0.1:43"}}, {})
        << QStringList{QStringLiteral("rdap https://rdap.publicinterestregistry.org/rdap/"),
                       QStringLiteral("whois whois.publicinterestregistry.org:43")};
}

void TestCheckPlan::overrides() {
    QFETCH(QString, typed);
    QFETCH(PlanOverrides, overrides);
    QFETCH(QStringList, steps);
    const CheckPlan plan =
        PlanCheck(typed, RegistryData::builtIn(), overrides, CheckProtocol::Auto);
    // Checked first, so that a rejected plan prints its reason and not just a mismatch with an
    // empty list.
    QVERIFY2(!plan.isRejected(), qPrintable(plan.reason.text()));
    QCOMPARE(StepTexts(plan), steps);
}

void TestCheckPlan::overrideMatch_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("suffixes");  // of --server, in the order given
    QTest::addColumn<int>("chosen");            // index into suffixes, -1 for none

    QTest::newRow("exact TLD") << QStringLiteral("a.de") << QStringList{"de"} << 0;
    // "code" ends in the letters "de", but no dot comes before them, so the suffix doesn't match.
    QTest::newRow("at a label boundary only")
        << QStringLiteral("a.code") << QStringList{"de"} << -1;
    QTest::newRow("longest of two") << QStringLiteral("a.co.uk") << QStringList{"co.uk", "uk"} << 0;
    // Together with the row above this shows that length decides and not the order given.
    QTest::newRow("longest, given last")
        << QStringLiteral("a.co.uk") << QStringList{"uk", "co.uk"} << 1;
    QTest::newRow("com-net for .com") << QStringLiteral("a.com") << QStringList{"com-net"} << 0;
    QTest::newRow("com-net for .net") << QStringLiteral("a.net") << QStringList{"com-net"} << 0;
    QTest::newRow("com-net not for .org")
        << QStringLiteral("a.org") << QStringList{"com-net"} << -1;
    // com comes first here, and between equals the last one would win. So the exact suffix must
    // rank above the shared com-net key.
    QTest::newRow("com beats com-net")
        << QStringLiteral("a.com") << QStringList{"com", "com-net"} << 0;
    // Lets a later option on the command line replace an earlier one for the same suffix.
    QTest::newRow("of equals the last wins")
        << QStringLiteral("a.de") << QStringList{"de", "de"} << 1;
    QTest::newRow("none") << QStringLiteral("a.org") << QStringList{} << -1;
}

void TestCheckPlan::overrideMatch() {
    QFETCH(QString, name);
    QFETCH(QStringList, suffixes);
    QFETCH(int, chosen);
    PlanOverrides overrides;
    for (const QString &suffix : suffixes) {
        // The host and port are fillers. The suffix and the position in the list are what the
        // match is judged by.
        overrides.servers.append({suffix, "h", 43});
        // com-net is a key for WHOIS servers alone. Without it the two lists have the same order,
        // so one expected index serves both.
        if (suffix != QLatin1String(kComNetOverrideKey))
            overrides.rdap.append({suffix, QUrl()});
    }
    const PlanOverrides::Server *server = MatchServerOverride(name, overrides);
    // The match is a pointer into the list's own storage, so its distance from the start is the
    // index, and null becomes -1. The list must not change between the match and this line.
    QCOMPARE(server ? int(server - overrides.servers.constData()) : -1, chosen);
    // --rdap matches the same way, com-net aside.
    if (!suffixes.contains(QLatin1String(kComNetOverrideKey))) {
        const PlanOverrides::Rdap *rdap = MatchRdapOverride(name, overrides);
        QCOMPARE(rdap ? int(rdap - overrides.rdap.constData()) : -1, chosen);
    }
}

void TestCheckPlan::overrideSuffix_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("key");  // empty: a usage error

    QTest::newRow("TLD") << QStringLiteral("de") << true << QStringLiteral("de");
    QTest::newRow("two-label suffix")
        << QStringLiteral("co.uk") << false << QStringLiteral("co.uk");
    // The key returned is normalised: ".CO.JP" loses its dot and its capitals and becomes "co.jp",
    // the form that matching uses.
    QTest::newRow("leading dot, upper case")
        << QStringLiteral(".CO.JP") << true << QStringLiteral("co.jp");
    // The key is in ACE form, the same as the suffix that a plan for a .рф name carries.
    QTest::newRow("Unicode TLD") << QStringLiteral("рф") << true << QStringLiteral("xn--p1ai");
    QTest::newRow("com-net for a server")
        << QStringLiteral("com-net") << true << QStringLiteral("com-net");
    // The same text is accepted in the row above: whether com-net is valid depends on the kind of
    // override.
    QTest::newRow("com-net is no RDAP suffix") << QStringLiteral("com-net") << false << QString();
    // Refused because no plan would have github.io as its suffix: names below it are treated as
    // names under .io.
    QTest::newRow("a private suffix") << QStringLiteral("github.io") << true << QString();
    QTest::newRow("a name, not a suffix") << QStringLiteral("example.com") << true << QString();
    QTest::newRow("an undelegated TLD") << QStringLiteral("xx") << true << QString();
    QTest::newRow("empty") << QString() << true << QString();
}

void TestCheckPlan::overrideSuffix() {
    QFETCH(QString, text);
    QFETCH(bool, server);
    QFETCH(QString, key);
    QString error;
    const QString got = OverrideSuffix(text, server ? OverrideKind::Server : OverrideKind::Rdap,
                                       RegistryData::builtIn(), &error);
    QCOMPARE(got, key);
    // An error is set exactly when no key is returned, so a caller may test either of the two.
    QCOMPARE(error.isEmpty(), !key.isEmpty());
}

// Planning needs no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestCheckPlan)
#include "tst_checkplan.moc"
