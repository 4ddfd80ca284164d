#include <unicode/uspoof.h>

#include <QSet>
#include <QTest>
#include <algorithm>
#include <memory>

#include "gen/lookalikes.h"
#include "registry/checkplan.h"
#include "registry/idna.h"
#include "registry/registrydata.h"

Q_DECLARE_METATYPE(LookalikeKind)

namespace {

QStringList Names(const QList<Lookalike> &lookalikes) {
    QStringList names;
    for (const Lookalike &lookalike : lookalikes)
        names.append(lookalike.name);
    return names;
}

QList<Lookalike> OfKind(const QString &name, LookalikeKind kind, const QStringList &tlds = {}) {
    LookalikeOptions options;
    options.kinds = {kind};
    options.swapTlds = tlds;
    return MakeLookalikes(name, options);
}

bool IsAscii(const QString &text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

QByteArray AsciiForm(const QString &name) {
    return IdnaLookupName(name).ascii;
}

QStringList Under(const char *suffix, std::initializer_list<const char *> labels) {
    QStringList names;
    for (const char *label : labels)
        names.append(QString::fromUtf8(label) + QLatin1Char('.') + QString::fromUtf8(suffix));
    return names;
}

// The test's own spoof checker, so that a confusable is judged apart from the code that made it.
struct SpoofCloser {
    void operator()(USpoofChecker *checker) const { uspoof_close(checker); }
};

bool IcuFindsConfusable(const QString &a, const QString &b) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<USpoofChecker, SpoofCloser> checker(uspoof_open(&status));
    const int32_t result = uspoof_areConfusable(
        checker.get(), reinterpret_cast<const UChar *>(a.utf16()), int32_t(a.size()),
        reinterpret_cast<const UChar *>(b.utf16()), int32_t(b.size()), &status);
    return U_SUCCESS(status) && result != 0;
}

QString FirstLabel(const QString &name) {
    return name.section(QLatin1Char('.'), 0, 0);
}

}  // namespace

// The lookalikes of a name, kind by kind: each kind's rule written out for short names, the
// counts of a longer one worked out by hand, ICU's confusables, and the names' validity.
class TestLookalikes : public QObject {
    Q_OBJECT
private slots:
    void kinds_data();
    void kinds();
    void asciiHomoglyphs_data();
    void asciiHomoglyphs();
    void countsPerKind_data();
    void countsPerKind();
    void firstKindWins_data();
    void firstKindWins();
    void idnHomoglyphs_data();
    void idnHomoglyphs();
    void idnHomoglyphsJudgedByIcu_data();
    void idnHomoglyphsJudgedByIcu();
    void everyNamePlans_data();
    void everyNamePlans();
    void deterministicAndSorted();
    void notRegistrable_data();
    void notRegistrable();
    void kindNames();
};

void TestLookalikes::kinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<LookalikeKind>("kind");
    QTest::addColumn<QStringList>("tlds");
    QTest::addColumn<QStringList>("expected");

    using K = LookalikeKind;
    const QString abc = QStringLiteral("abc.com");
    const auto com = [](std::initializer_list<const char *> labels) {
        return Under("com", labels);
    };
    QTest::newRow("omission") << abc << K::Omission << QStringList() << com({"ab", "ac", "bc"});
    // A hyphen left at an edge or in the third and fourth places is no name.
    QTest::newRow("omission beside hyphens")
        << QStringLiteral("ab-c-d.com") << K::Omission << QStringList()
        << com({"a-c-d", "ab-cd", "abc-d", "b-c-d"});
    QTest::newRow("omission of a one-letter label")
        << QStringLiteral("x.com") << K::Omission << QStringList() << QStringList();
    QTest::newRow("repetition") << abc << K::Repetition << QStringList()
                                << com({"aabc", "abbc", "abcc"});
    QTest::newRow("repetition, not of a hyphen")
        << QStringLiteral("a-1.com") << K::Repetition << QStringList() << com({"a-11", "aa-1"});
    QTest::newRow("transposition")
        << abc << K::Transposition << QStringList() << com({"acb", "bac"});
    QTest::newRow("transposition, not of equal letters")
        << QStringLiteral("aab.com") << K::Transposition << QStringList() << com({"aba"});
    // Keys that touch: a: q w s z; b: v n g h; c: x v d f.
    QTest::newRow("replacement") << abc << K::Replacement << QStringList()
                                 << com({"abd", "abf", "abv", "abx", "agc", "ahc", "anc", "avc",
                                         "qbc", "sbc", "wbc", "zbc"});
    // Digits are keys too: 1 touches 2 and q; p touches o, 0 and l.
    QTest::newRow("replacement of a digit") << QStringLiteral("p1.com") << K::Replacement
                                            << QStringList() << com({"01", "l1", "o1", "p2", "pq"});
    // Before or after each letter; "abvc" (v beside b and beside c) once.
    QTest::newRow("insertion") << abc << K::Insertion << QStringList()
                               << com({"abcd", "abcf", "abcv", "abcx", "abdc", "abfc",
                                       "abgc", "abhc", "abnc", "abvc", "abxc", "agbc",
                                       "ahbc", "anbc", "aqbc", "asbc", "avbc", "awbc",
                                       "azbc", "qabc", "sabc", "wabc", "zabc"});
    // a 0x61: c e i q (0x60, 0x41 and 0x21 are not in a label); b 0x62: c f j r; c 0x63: b a
    // g k s.
    QTest::newRow("bitsquatting") << abc << K::Bitsquatting << QStringList()
                                  << com({"aba", "abb", "abg", "abk", "abs", "acc", "afc", "ajc",
                                          "arc", "cbc", "ebc", "ibc", "qbc"});
    // m 0x6D flips to the hyphen 0x2D; p 0x70 to the digit 0 (0x30): a hyphen at the edge is
    // no label.
    QTest::newRow("bitsquatting to a hyphen and a digit")
        << QStringLiteral("mp.com") << K::Bitsquatting << QStringList()
        << com({"ep", "ip", "lp", "m0", "mq", "mr", "mt", "mx", "op"});
    QTest::newRow("hyphenation") << abc << K::Hyphenation << QStringList() << com({"a-bc", "ab-c"});
    QTest::newRow("hyphenation, not beside a hyphen")
        << QStringLiteral("a-1.com") << K::Hyphenation << QStringList() << QStringList();
    QTest::newRow("vowel swap") << abc << K::VowelSwap << QStringList()
                                << com({"ebc", "ibc", "obc", "ubc"});
    QTest::newRow("vowel swap, y is no vowel") << QStringLiteral("yo.com") << K::VowelSwap
                                               << QStringList() << com({"ya", "ye", "yi", "yu"});
    QTest::newRow("plural") << abc << K::Plural << QStringList() << com({"abcs"});
    QTest::newRow("plural after x")
        << QStringLiteral("box.com") << K::Plural << QStringList() << com({"boxes"});
    QTest::newRow("plural after s")
        << QStringLiteral("bus.com") << K::Plural << QStringList() << com({"buses"});
    QTest::newRow("plural after z")
        << QStringLiteral("fizz.com") << K::Plural << QStringList() << com({"fizzes"});
    QTest::newRow("plural after ch")
        << QStringLiteral("match.com") << K::Plural << QStringList() << com({"matches"});
    QTest::newRow("plural after sh")
        << QStringLiteral("wish.com") << K::Plural << QStringList() << com({"wishes"});
    QTest::newRow("plural after h")
        << QStringLiteral("path.com") << K::Plural << QStringList() << com({"paths"});
    QTest::newRow("no plural after a digit")
        << QStringLiteral("web2.com") << K::Plural << QStringList() << QStringList();
    // Its own TLD left out, the others in their ASCII form's order, given as a user may; no
    // name under a TLD the public suffix list does not know (xx), nor one that is a public
    // suffix itself (abc.ck, by the rule *.ck).
    QTest::newRow("tld swap") << abc << K::TldSwap
                              << QStringList{QStringLiteral("org"), QStringLiteral("com"),
                                             QStringLiteral(".DE"), QStringLiteral("co.uk"),
                                             QStringLiteral("xx"),  QStringLiteral("ck"),
                                             QStringLiteral("net"), QStringLiteral("org")}
                              << QStringList{QStringLiteral("abc.co.uk"), QStringLiteral("abc.de"),
                                             QStringLiteral("abc.net"), QStringLiteral("abc.org")};
    QTest::newRow("tld swap of a name under a second-level suffix")
        << QStringLiteral("abc.co.uk") << K::TldSwap
        << QStringList{QStringLiteral("co.uk"), QStringLiteral("com"), QStringLiteral("xn--p1ai")}
        << QStringList{QStringLiteral("abc.com"), QStringLiteral("abc.рф")};
    // www.ck is a name (the rule !www.ck), but ww.ck, wwww.ck and the like are public
    // suffixes (the rule *.ck).
    QTest::newRow("no public suffix for a name")
        << QStringLiteral("www.ck") << K::Omission << QStringList() << QStringList();
    QTest::newRow("no public suffix for a name, repeated")
        << QStringLiteral("www.ck") << K::Repetition << QStringList() << QStringList();
    // The label varies and the suffix stays as it is, in its Unicode form.
    QTest::newRow("omission under an IDN TLD") << QStringLiteral("дом.рф") << K::Omission
                                               << QStringList() << Under("рф", {"дм", "до", "ом"});
}

void TestLookalikes::kinds() {
    QFETCH(QString, name);
    QFETCH(LookalikeKind, kind);
    QFETCH(QStringList, tlds);
    QFETCH(QStringList, expected);
    const QList<Lookalike> made = OfKind(name, kind, tlds);
    QStringList names;
    for (const Lookalike &lookalike : made) {
        QCOMPARE(lookalike.kind, kind);
        names.append(lookalike.name);
    }
    // In the order of their ASCII forms: the order the ASCII rows are written in.
    QStringList sorted = expected;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return AsciiForm(a) < AsciiForm(b); });
    QCOMPARE(names, sorted);
}

void TestLookalikes::asciiHomoglyphs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");

    // Each look-alike once at a time, either way: rn/m, vv/w, cl/d, 0/o, 1/l, 1/i, l/i, 5/s.
    QTest::newRow("m, o and d") << QStringLiteral("modern.com")
                                << Under("com", {"m0dern", "moclern", "modem", "rnodern"});
    QTest::newRow("w, i and l") << QStringLiteral("wild.com")
                                << Under("com", {"vvild", "w1ld", "wi1d", "wiid", "wilcl", "wlld"});
    QTest::newRow("digits back to letters")
        << QStringLiteral("rn0.com") << Under("com", {"m0", "rno"});
    QTest::newRow("s and 5, each occurrence")
        << QStringLiteral("sass.com") << Under("com", {"5ass", "sa5s", "sas5"});
}

void TestLookalikes::asciiHomoglyphs() {
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    // The IDN homoglyphs are ICU's, checked below; these are the ASCII ones.
    QStringList ascii;
    for (const QString &made : Names(OfKind(name, LookalikeKind::Homoglyph))) {
        if (IsAscii(made))
            ascii.append(made);
    }
    QCOMPARE(ascii, expected);
}

void TestLookalikes::countsPerKind_data() {
    QTest::addColumn<LookalikeKind>("kind");
    QTest::addColumn<int>("count");

    // example.com, every kind at once, so that a name goes to the first kind that makes it.
    // e x a m p l e; keys that touch: e w r 3 4 s d (6), x z c s d (4), a q w s z (4),
    // m n j k (3), p o 0 l (3), l k o p (3).
    using K = LookalikeKind;
    QTest::newRow("omission: one per letter") << K::Omission << 7;
    QTest::newRow("repetition: one per letter") << K::Repetition << 7;
    QTest::newRow("transposition: one per pair") << K::Transposition << 6;
    QTest::newRow("replacement: 6+4+4+3+3+3+6") << K::Replacement << 29;
    // Per gap between letters, the keys touching either: 6, 8, 6, 7, 6, 5, 9, 6 = 53, less
    // exampple and examplle (p and l between p and l), repetitions.
    QTest::newRow("insertion: 53 less 2 repetitions") << K::Insertion << 51;
    // e d g a m u (5), x y z p h 8 (5), a c e i q (4), m l o i e - (5), p q r t x 0 (5),
    // l m n h d (4), e (5): 33, less the keys: e's d twice, x's z, a's q, p's 0.
    QTest::newRow("bitsquatting: 33 less 5 replacements") << K::Bitsquatting << 28;
    QTest::newRow("hyphenation: one per gap") << K::Hyphenation << 6;
    // e a, e a, a e, a i: bit flips already.
    QTest::newRow("vowel swap: 12 less 6 bit flips") << K::VowelSwap << 6;
    QTest::newRow("plural: examples is an insertion of s") << K::Plural << 0;
    // exarnple, examp1e, exampie (ICU's IDN ones are counted apart).
    QTest::newRow("homoglyph in ASCII") << K::Homoglyph << 3;
    QTest::newRow("tld swap: net and org, not com") << K::TldSwap << 2;
}

void TestLookalikes::countsPerKind() {
    QFETCH(LookalikeKind, kind);
    QFETCH(int, count);
    LookalikeOptions options;
    options.swapTlds = {QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org")};
    int found = 0;
    for (const Lookalike &lookalike : MakeLookalikes(QStringLiteral("example.com"), options)) {
        if (lookalike.kind == kind && IsAscii(lookalike.name))
            ++found;
    }
    QCOMPARE(found, count);
}

void TestLookalikes::firstKindWins_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lookalike");
    QTest::addColumn<LookalikeKind>("alone");  // the kind that makes it, asked alone
    QTest::addColumn<LookalikeKind>("first");  // its kind among all

    using K = LookalikeKind;
    QTest::newRow("a key and a bit flip") << QStringLiteral("abc.com") << QStringLiteral("qbc.com")
                                          << K::Bitsquatting << K::Replacement;
    QTest::newRow("a bit flip and a vowel")
        << QStringLiteral("abc.com") << QStringLiteral("ebc.com") << K::VowelSwap
        << K::Bitsquatting;
    QTest::newRow("an inserted key and the plural")
        << QStringLiteral("example.com") << QStringLiteral("examples.com") << K::Plural
        << K::Insertion;
    QTest::newRow("an inserted key and a repetition")
        << QStringLiteral("example.com") << QStringLiteral("exampple.com") << K::Insertion
        << K::Repetition;
    QTest::newRow("a key and a homoglyph")
        << QStringLiteral("modern.com") << QStringLiteral("m0dern.com") << K::Homoglyph
        << K::Replacement;
}

void TestLookalikes::firstKindWins() {
    QFETCH(QString, name);
    QFETCH(QString, lookalike);
    QFETCH(LookalikeKind, alone);
    QFETCH(LookalikeKind, first);
    QVERIFY(Names(OfKind(name, alone)).contains(lookalike));
    const QList<Lookalike> all = MakeLookalikes(name);
    QCOMPARE(Names(all).count(lookalike), 1);
    for (const Lookalike &made : all) {
        if (made.name == lookalike)
            QCOMPARE(made.kind, first);
    }
}

void TestLookalikes::idnHomoglyphs_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mixedScripts");
    QTest::addColumn<QString>("lookalike");
    QTest::addColumn<bool>("made");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    // "аре": Cyrillic a, er and ie, one script throughout: no script rule forbids it.
    QTest::newRow("whole-script Cyrillic") << u("ape.com") << false << u("аре.com") << true;
    QTest::newRow("whole-script Cyrillic, mixing allowed")
        << u("ape.com") << true << u("аре.com") << true;
    // A Cyrillic a among Latin letters mixes scripts.
    QTest::newRow("one Cyrillic a, mixing allowed") << u("ape.com") << true << u("аpe.com") << true;
    QTest::newRow("one Cyrillic a") << u("ape.com") << false << u("аpe.com") << false;
    QTest::newRow("one Cyrillic a in a longer name, mixing allowed")
        << u("example.com") << true << u("exаmple.com") << true;
    QTest::newRow("one Greek omicron, mixing allowed")
        << u("google.com") << true << u("gοogle.com") << true;
    // A Latin p in a Cyrillic name, the other way round.
    QTest::newRow("one Latin p in Cyrillic, mixing allowed")
        << u("пример.рф") << true << u("пpимер.рф") << true;
    QTest::newRow("one Latin p in Cyrillic") << u("пример.рф") << false << u("пpимер.рф") << false;
    // A Latin letter of another shape (alpha, U+0251) stays within Latin.
    QTest::newRow("a Latin alpha") << u("example.com") << false << u("exɑmple.com") << true;
    // ICU takes Cyrillic palochka (U+04CF) for an i, not an l: no "аррӏе".
    QTest::newRow("no lookalike ICU does not confirm")
        << u("apple.com") << true << u("аррӏе.com") << false;
}

void TestLookalikes::idnHomoglyphs() {
    QFETCH(QString, name);
    QFETCH(bool, mixedScripts);
    QFETCH(QString, lookalike);
    QFETCH(bool, made);
    if (!LookalikeConfusablesAvailable())
        QSKIP("ICU's spoof checker could not be opened");
    LookalikeOptions options;
    options.kinds = {LookalikeKind::Homoglyph};
    options.mixedScripts = mixedScripts;
    const QStringList names = Names(MakeLookalikes(name, options));
    QCOMPARE(names.contains(lookalike), made);
    if (made) {
        QVERIFY(IcuFindsConfusable(FirstLabel(name), FirstLabel(lookalike)));
        QVERIFY(IdnaLookupName(lookalike).ascii.startsWith("xn--"));
    }
}

void TestLookalikes::idnHomoglyphsJudgedByIcu_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mixedScripts");
    QTest::addColumn<int>("atLeast");  // IDN homoglyphs expected, at the least

    QTest::newRow("example.com") << QStringLiteral("example.com") << false << 1;
    QTest::newRow("example.com, mixing allowed") << QStringLiteral("example.com") << true << 7;
    QTest::newRow("müller.de, mixing allowed") << QString::fromUtf8("müller.de") << true << 1;
    QTest::newRow("пример.рф, mixing allowed") << QString::fromUtf8("пример.рф") << true << 1;
}

// Every IDN homoglyph made is confusable with the name for ICU, and mixes scripts only when
// that is allowed; the number of them stays small for a long name.
void TestLookalikes::idnHomoglyphsJudgedByIcu() {
    QFETCH(QString, name);
    QFETCH(bool, mixedScripts);
    QFETCH(int, atLeast);
    if (!LookalikeConfusablesAvailable())
        QSKIP("ICU's spoof checker could not be opened");
    LookalikeOptions options;
    options.kinds = {LookalikeKind::Homoglyph};
    options.mixedScripts = mixedScripts;
    const QString label = FirstLabel(name);
    int idn = 0;
    for (const Lookalike &lookalike : MakeLookalikes(name, options)) {
        const QString variant = FirstLabel(lookalike.name);
        const bool fromIcu = std::any_of(variant.cbegin(), variant.cend(), [&label](QChar c) {
            return c.unicode() >= 0x80 && !label.contains(c);
        });
        if (!fromIcu)
            continue;  // the ASCII table's: rn for m and the like
        ++idn;
        QVERIFY2(IcuFindsConfusable(label, variant), qPrintable(lookalike.name));
        if (!mixedScripts)
            QVERIFY2(MixedScripts(variant).isEmpty(), qPrintable(lookalike.name));
    }
    QVERIFY2(idn >= atLeast, qPrintable(QString::number(idn)));
    QVERIFY2(idn <= 30 * label.size(), qPrintable(QString::number(idn)));
}

void TestLookalikes::everyNamePlans_data() {
    QTest::addColumn<QString>("name");

    QTest::newRow(".com") << QStringLiteral("example.com");
    QTest::newRow(".co.uk") << QStringLiteral("example.co.uk");
    QTest::newRow("IDN .de") << QString::fromUtf8("müller.de");
    QTest::newRow("a digit and a hyphen") << QStringLiteral("web-2go.net");
    QTest::newRow("Cyrillic .рф") << QString::fromUtf8("пример.рф");
    QTest::newRow("typed in capitals, with the root dot") << QStringLiteral("Mail-Box.ORG.");
}

// Every lookalike is a name the program would check (the companion reads them as its batch),
// never the name itself, each once, its suffix kept but by a TLD swap.
void TestLookalikes::everyNamePlans() {
    QFETCH(QString, name);
    LookalikeOptions options;
    options.mixedScripts = true;
    options.swapTlds = {QStringLiteral("com"),   QStringLiteral("net"), QStringLiteral("de"),
                        QStringLiteral("co.uk"), QStringLiteral("jp"),  QStringLiteral("рф")};
    const QList<Lookalike> made = MakeLookalikes(name, options);
    QVERIFY(made.size() > 20);
    const CheckPlan own =
        PlanCheck(name, RegistryData::builtIn(), PlanOverrides(), CheckProtocol::Auto);
    QVERIFY(!own.isRejected());
    QSet<QByteArray> seen;
    for (const Lookalike &lookalike : made) {
        const CheckPlan plan = PlanCheck(lookalike.name, RegistryData::builtIn(), PlanOverrides(),
                                         CheckProtocol::Auto);
        QVERIFY2(!plan.isRejected(),
                 qPrintable(lookalike.name + QLatin1String(": ") + plan.reason.text()));
        QVERIFY2(plan.sent.toLower() != own.sent.toLower(), qPrintable(lookalike.name));
        QVERIFY2(!seen.contains(plan.sent.toLower()), qPrintable(lookalike.name));
        seen.insert(plan.sent.toLower());
        if (lookalike.kind != LookalikeKind::TldSwap)
            QCOMPARE(plan.publicSuffix, own.publicSuffix);
    }
}

void TestLookalikes::deterministicAndSorted() {
    LookalikeOptions options;
    options.mixedScripts = true;
    options.swapTlds = {QStringLiteral("org"), QStringLiteral("net"), QStringLiteral("xn--p1ai")};
    for (const QString &name : {QStringLiteral("example.com"), QString::fromUtf8("müller.de"),
                                QString::fromUtf8("пример.рф")}) {
        const QList<Lookalike> first = MakeLookalikes(name, options);
        const QList<Lookalike> second = MakeLookalikes(name, options);
        QCOMPARE(Names(second), Names(first));
        // By kind in its order, then by the bytes of the ASCII form.
        for (qsizetype i = 1; i < first.size(); ++i) {
            const Lookalike &a = first.at(i - 1);
            const Lookalike &b = first.at(i);
            const bool ordered = int(a.kind) < int(b.kind) ||
                                 (a.kind == b.kind && AsciiForm(a.name) < AsciiForm(b.name));
            QVERIFY2(ordered, qPrintable(a.name + QLatin1String(" before ") + b.name));
        }
    }
    // Typed another way, the same name has the same lookalikes.
    QCOMPARE(Names(MakeLookalikes(QStringLiteral(" EXAMPLE.Com. "), options)),
             Names(MakeLookalikes(QStringLiteral("example.com"), options)));
}

void TestLookalikes::notRegistrable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("error");  // a part of the reason

    QTest::newRow("nothing") << QString() << QStringLiteral("no name given");
    QTest::newRow("blanks") << QStringLiteral("  ") << QStringLiteral("no name given");
    QTest::newRow("a TLD") << QStringLiteral("com") << QStringLiteral("com is a public suffix");
    QTest::newRow("a second-level suffix")
        << QStringLiteral("co.uk") << QStringLiteral("co.uk is a public suffix");
    QTest::newRow("a name below a registrable one")
        << QStringLiteral("www.example.com")
        << QStringLiteral(
               "www.example.com is not a registrable name: the name below com is "
               "example.com");
    QTest::newRow("an unknown TLD")
        << QStringLiteral("example.xx") << QStringLiteral("no such top-level domain: .xx");
    QTest::newRow("an underscore")
        << QStringLiteral("ex_ample.com") << QStringLiteral("not a valid host name");
    QTest::newRow("hyphens in the third and fourth places")
        << QStringLiteral("ex--ample.com") << QStringLiteral("two hyphens");
    QTest::newRow("a disallowed character")
        << QString::fromUtf8("i♥.com") << QStringLiteral("name rejected");
    QTest::newRow("an empty label")
        << QStringLiteral("example..com") << QStringLiteral("not a valid host name");
}

void TestLookalikes::notRegistrable() {
    QFETCH(QString, name);
    QFETCH(QString, error);
    QVERIFY(MakeLookalikes(name).isEmpty());
    QVERIFY2(LookalikeInputError(name).contains(error), qPrintable(LookalikeInputError(name)));
    QCOMPARE(LookalikeInputError(QStringLiteral("example.co.uk")), QString());
}

void TestLookalikes::kindNames() {
    QStringList names;
    for (const LookalikeKind kind : AllLookalikeKinds()) {
        const QString name = LookalikeKindName(kind);
        const std::optional<LookalikeKind> parsed = LookalikeKindFromName(name);
        QVERIFY(parsed && *parsed == kind);
        names.append(name + QLatin1String(".x"));
    }
    QCOMPARE(names, Under("x", {"omission", "repetition", "transposition", "replacement",
                                "insertion", "bitsquatting", "hyphenation", "vowel-swap", "plural",
                                "homoglyph", "tld-swap"}));
    QVERIFY(!LookalikeKindFromName(QStringLiteral("Omission")));
    QVERIFY(!LookalikeKindFromName(QStringLiteral("typo")));
}

QTEST_GUILESS_MAIN(TestLookalikes)
#include "tst_lookalikes.moc"
