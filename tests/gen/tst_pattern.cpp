// Patterns of candidate names: the words they make, in order, with affixes and TLDs; their
// counts, told without making the words; and the patterns that are refused.

#include <QSet>
#include <QTest>
#include <limits>

#include "gen/candidatenames.h"
#include "gen/pattern.h"
#include "gen/sendablenames.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"

namespace {

// Tests how patterns of candidate names are read, walked and counted. Most tests are a pair: a
// data slot lists rows, and the slot of the same name without "_data" fetches one row per run.
// Patterns parses the texts of a row, CandidateNames joins the parsed words with affixes and TLDs,
// and All drains it so that the whole order can be compared. Large counts are checked against
// Power or plain arithmetic instead of a walk. The last test has no rows and compares
// SendableNames with PlanCheck name by name.
quint64 Power(quint64 base, int exponent) {
    quint64 out = 1;
    while (exponent-- > 0)
        out *= base;
    return out;
}

// For rows whose patterns must parse. A bad one stops the whole run with the parser's message,
// since a helper that returns a value can't use QVERIFY; refusals are tested by calling parse
// directly.
QList<NamePattern> Patterns(const QStringList &texts) {
    QList<NamePattern> out;
    for (const QString &text : texts) {
        QString error;
        const std::optional<NamePattern> pattern = NamePattern::parse(text, &error);
        if (!pattern)
            qFatal("%s", qPrintable(error));
        out.append(*pattern);
    }
    return out;
}

// Takes the names by value because next() moves the position on: the walk uses up this copy, and
// the caller's object can stay const.
QStringList All(CandidateNames names) {
    QStringList out;
    QString name;
    while (names.next(&name))
        out.append(name);
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, apart from the "_data" ones, which it calls first to
// fill the table for the slot they are named after. Renaming one of a pair without the other
// leaves the test without its rows.
class TstPattern : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void walkIsIndexOrder_data();
    void walkIsIndexOrder();
    void countsWithoutExpanding_data();
    void countsWithoutExpanding();
    void refused_data();
    void refused();
    void affixFaults_data();
    void affixFaults();
    void sendableIsPlanCheck();
};

void TstPattern::names_data() {
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<QStringList>("prefixes");
    QTest::addColumn<QStringList>("suffixes");
    QTest::addColumn<QStringList>("tlds");
    QTest::addColumn<QStringList>("names");

    const QStringList com{QStringLiteral("com")};
    QTest::newRow("literal text") << QStringList{"shop"} << QStringList() << QStringList() << com
                                  << QStringList{"shop.com"};
    QTest::newRow("a digit, in order")
        << QStringList{"a\\d"} << QStringList() << QStringList() << com
        << QStringList{"a0.com", "a1.com", "a2.com", "a3.com", "a4.com",
                       "a5.com", "a6.com", "a7.com", "a8.com", "a9.com"};
    // The first hyphen stands between two characters and makes the range a to b; the last has
    // nothing after it and is itself a member. The set keeps its written order x, a, b, -, so 4 *
    // 2 = 8 names come out unsorted.
    QTest::newRow("a set with a range and a hyphen last, the last position fastest")
        << QStringList{"[xa-b-][12]"} << QStringList() << QStringList() << com
        << QStringList{"x1.com", "x2.com", "a1.com", "a2.com",
                       "b1.com", "b2.com", "-1.com", "-2.com"};
    // Three characters are written but two are members, so the count must be 2, the same as the
    // walk makes.
    QTest::newRow("a repeated character counts once")
        << QStringList{"[aba]"} << QStringList() << QStringList() << com
        << QStringList{"a.com", "b.com"};
    // Without the C++ escapes the pattern is [\-\]\\]: an escaped hyphen makes no range, an
    // escaped ] does not close the set, and a doubled backslash is one member.
    QTest::newRow("escapes in a set")
        << QStringList{"[\\-\\]\\\\]"} << QStringList() << QStringList() << com
        << QStringList{"-.com", "].com", "\\.com"};
    QTest::newRow("escaped literals") << QStringList{"a\\?\\[\\]\\\\"} << QStringList()
                                      << QStringList() << com << QStringList{"a?[]\\.com"};
    QTest::newRow("TLDs turn fastest, in their order")
        << QStringList{"[ab]"} << QStringList() << QStringList() << QStringList{"net", "co.jp"}
        << QStringList{"a.net", "a.co.jp", "b.net", "b.co.jp"};
    // The TLD turns fastest and the word slowest: 2 words * 2 prefixes * 2 suffixes * 2 TLDs = 16
    // names. The empty suffix is a real entry that adds nothing, so getx1.com comes before
    // getx1hq.com.
    QTest::newRow("word, then prefix, then suffix, then TLD")
        << QStringList{"x[12]"} << QStringList{"get", "try"} << QStringList{"", "hq"}
        << QStringList{"com", "io"}
        << QStringList{"getx1.com", "getx1.io", "getx1hq.com", "getx1hq.io",
                       "tryx1.com", "tryx1.io", "tryx1hq.com", "tryx1hq.io",
                       "getx2.com", "getx2.io", "getx2hq.com", "getx2hq.io",
                       "tryx2.com", "tryx2.io", "tryx2hq.com", "tryx2hq.io"};
    QTest::newRow("patterns in the order given")
        << QStringList{"b", "a\\d"} << QStringList() << QStringList() << com
        << QStringList{"b.com",  "a0.com", "a1.com", "a2.com", "a3.com", "a4.com",
                       "a5.com", "a6.com", "a7.com", "a8.com", "a9.com"};
    // The dot inside the pattern makes it a full name, so "com" is neither appended nor counted: 2
    // names, not shop1.io.com.
    QTest::newRow("a full name takes no TLD; its affixes go round its first label")
        << QStringList{"shop[12].io"} << QStringList{"my"} << QStringList{"hq"} << com
        << QStringList{"myshop1hq.io", "myshop2hq.io"};
    // A dot at the very end does not make a full name: the pattern still takes the TLD, and the
    // result has one dot, not two.
    QTest::newRow("one root dot of a bare pattern is dropped")
        << QStringList{"go\\d."} << QStringList() << QStringList() << QStringList{"dev"}
        << QStringList{"go0.dev", "go1.dev", "go2.dev", "go3.dev", "go4.dev",
                       "go5.dev", "go6.dev", "go7.dev", "go8.dev", "go9.dev"};
    // An empty TLD list is unlike an empty affix list: it leaves a count of 0, while no affixes
    // still give the bare words.
    QTest::newRow("a bare pattern without TLDs makes nothing")
        << QStringList{"a\\d"} << QStringList() << QStringList() << QStringList() << QStringList();
    // The first character of the second set takes two UTF-16 units in a QString. Read unit by
    // unit, the set would have three members and make broken names; it must have two.
    QTest::newRow("Unicode literals and sets, astral characters too")
        << QStringList{QString::fromUtf8("café[éè]"), QString::fromUtf8("例[𠀋あ]")}
        << QStringList() << QStringList() << QStringList{"jp"}
        << QStringList{QString::fromUtf8("caféé.jp"), QString::fromUtf8("caféè.jp"),
                       QString::fromUtf8("例𠀋.jp"), QString::fromUtf8("例あ.jp")};
    QTest::newRow("a Cyrillic range")
        << QStringList{QString::fromUtf8("[а-в]")} << QStringList() << QStringList()
        << QStringList{"com"}
        << QStringList{QString::fromUtf8("а.com"), QString::fromUtf8("б.com"),
                       QString::fromUtf8("в.com")};
}

void TstPattern::names() {
    QFETCH(QStringList, patterns);
    QFETCH(QStringList, prefixes);
    QFETCH(QStringList, suffixes);
    QFETCH(QStringList, tlds);
    QFETCH(QStringList, names);

    const CandidateNames candidates(CandidateParts{Patterns(patterns), prefixes, suffixes, tlds});
    // The count is asked before anything is walked, so it can't come from the names made.
    QCOMPARE(candidates.count(), quint64(names.size()));
    QCOMPARE(All(candidates), names);
}

void TstPattern::walkIsIndexOrder_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<quint64>("count");
    QTest::newRow("? twice") << QStringLiteral("?-?") << Power(36, 2);
    // 3 letters of the range * 26 for \w * 11 for the ten digits and the underscore = 858; the
    // literals x and y multiply by one.
    QTest::newRow("sets and classes") << QStringLiteral("[a-c]x\\w[\\d_]y") << quint64(3 * 26 * 11);
}

// Every word once, in the order of its index, as many as the count says.
void TstPattern::walkIsIndexOrder() {
    QFETCH(QString, pattern);
    QFETCH(quint64, count);
    const NamePattern parsed = Patterns({pattern}).constFirst();
    QCOMPARE(parsed.count(), count);
    NamePattern::Walk walk(parsed);
    QSet<QString> seen;
    QString word;
    quint64 index = 0;
    while (walk.next(&word)) {
        // Ties the two ways to a word together: the walk, which steps from one to the next, and
        // word(), which goes straight to an index.
        QCOMPARE(word, parsed.word(index));
        QVERIFY2(!seen.contains(word), qPrintable(word));
        seen.insert(word);
        ++index;
    }
    QCOMPARE(index, count);
    // The loop ended on one false; asking again must not start over or make another word.
    QVERIFY(!walk.next(&word));
}

void TstPattern::countsWithoutExpanding_data() {
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<int>("prefixes");
    QTest::addColumn<int>("tlds");
    QTest::addColumn<quint64>("count");

    // The largest quint64 stands for this many or more: a count that wrapped round would look
    // small and pass for a real one.
    const quint64 saturated = std::numeric_limits<quint64>::max();
    // The cast matters: QFETCH needs the exact type of the column, and a plain 10 would be stored
    // as an int.
    QTest::newRow("a digit") << QStringList{"\\d"} << 1 << 1 << quint64(10);
    // 36^12 is about 4.7 * 10^18, which still fits below 2^64, about 1.8 * 10^19, so the exact
    // number is expected.
    QTest::newRow("? twelve times")
        << QStringList{QStringLiteral("?").repeated(12)} << 1 << 1 << Power(36, 12);
    QTest::newRow("letters, three prefixes, five TLDs")
        << QStringList{QStringLiteral("\\w").repeated(5)} << 3 << 5 << Power(26, 5) * 15;
    // The counts of patterns are added before the affixes and TLDs multiply them: (100 + 6) * 2 *
    // 3 = 636.
    QTest::newRow("patterns add up")
        << QStringList{"\\d\\d", "[a-f]"} << 2 << 3 << quint64((100 + 6) * 2 * 3);
    QTest::newRow("26^14 saturates")
        << QStringList{QStringLiteral("\\w").repeated(14)} << 1 << 1 << saturated;
    QTest::newRow("a product past 2^64 saturates")
        << QStringList{QStringLiteral("?").repeated(12)} << 5 << 1000 << saturated;
    // 26^13 is about 2.5 * 10^18. With 4 TLDs each pattern makes about 9.9 * 10^18 names, which
    // fits, but the two together pass 2^64.
    QTest::newRow("a sum past 2^64 saturates")
        << QStringList{QStringLiteral("\\w").repeated(13), QStringLiteral("\\w").repeated(13)} << 1
        << 4 << saturated;
}

void TstPattern::countsWithoutExpanding() {
    QFETCH(QStringList, patterns);
    QFETCH(int, prefixes);
    QFETCH(int, tlds);
    QFETCH(quint64, count);
    // Prefixes are "0", "1" and so on, and TLDs "t0", "t1" and so on, so the first name of a row
    // can be told below from its first pattern alone.
    QStringList prefixList;
    for (int i = 0; i < prefixes; ++i)
        prefixList.append(QString::number(i));
    QStringList tldList;
    for (int i = 0; i < tlds; ++i)
        tldList.append(QStringLiteral("t%1").arg(i));
    CandidateNames candidates(CandidateParts{Patterns(patterns), prefixList, {}, tldList});
    QCOMPARE(candidates.count(), count);
    // The first name is there at once, however many follow.
    QString first;
    QVERIFY(candidates.next(&first));
    QCOMPARE(first,
             QStringLiteral("0") + Patterns(patterns).constFirst().word(0) + QStringLiteral(".t0"));
}

// The message column holds a fragment of the expected error, enough to tell which rule refused the
// pattern without fixing its whole wording.
void TstPattern::refused_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QString() << QStringLiteral("empty");
    QTest::newRow("unclosed set") << QStringLiteral("ab[cd") << QStringLiteral("has no ']'");
    QTest::newRow("empty set") << QStringLiteral("a[]") << QStringLiteral("is empty");
    QTest::newRow("backwards range") << QStringLiteral("[z-a]") << QStringLiteral("backwards");
    QTest::newRow("dot in a set") << QStringLiteral("[a.]") << QStringLiteral("holds a dot");
    QTest::newRow("ideographic full stop in a set")
        << QString::fromUtf8("[a。]") << QStringLiteral("holds a dot");
    // The range runs from + (U+002B) to 0 (U+0030) and so takes in the dot (U+002E), though no dot
    // is written.
    QTest::newRow("range over a dot") << QStringLiteral("[+-0]") << QStringLiteral("a dot");
    QTest::newRow("blank") << QStringLiteral("my shop") << QStringLiteral("blank");
    QTest::newRow("ideographic space")
        << QString::fromUtf8("my\u3000shop") << QStringLiteral("blank");
    QTest::newRow("tab in a set") << QStringLiteral("[a\t]") << QStringLiteral("blank");
    QTest::newRow("unknown escape") << QStringLiteral("a\\x") << QStringLiteral("unknown escape");
    QTest::newRow("backslash at the end") << QStringLiteral("a\\") << QStringLiteral("at the end");
    QTest::newRow("stray ]") << QStringLiteral("a]") << QStringLiteral("closes no set");
    QTest::newRow("[ in a set") << QStringLiteral("[a[]") << QStringLiteral("inside the set");
    // Not empty as text, but nothing is left once the root dot is dropped, hence a message other
    // than that of the empty pattern.
    QTest::newRow("a root dot alone") << QStringLiteral(".") << QStringLiteral("no name");
}

void TstPattern::refused() {
    QFETCH(QString, pattern);
    QFETCH(QString, message);
    QString error;
    QVERIFY(!NamePattern::parse(pattern, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // The error must open with the pattern as it was typed, so that a user who gave several can
    // tell which one was refused.
    QVERIFY2(error.startsWith(QStringLiteral("pattern '%1'").arg(pattern)), qPrintable(error));
}

void TstPattern::affixFaults_data() {
    QTest::addColumn<QString>("affix");
    QTest::addColumn<bool>("taken");
    QTest::newRow("word") << QStringLiteral("get") << true;
    QTest::newRow("empty: the bare word") << QString() << true;
    QTest::newRow("hyphen and Unicode") << QString::fromUtf8("mein-") << true;
    QTest::newRow("a dot") << QStringLiteral(".io") << false;
    // U+FF0E, which IDNA treats as a label separator like the ASCII dot, so it would split the
    // name just the same.
    QTest::newRow("a full-width dot") << QString::fromUtf8("a．b") << false;
    QTest::newRow("a blank") << QStringLiteral("my ") << false;
}

void TstPattern::affixFaults() {
    QFETCH(QString, affix);
    QFETCH(bool, taken);
    // AffixFault answers with the fault as text; an empty answer means the affix can be used.
    QCOMPARE(AffixFault(affix).isEmpty(), taken);
}

// Gen leaves out the names a check would not send: its quick verdict is PlanCheck's, reason
// and all, for names it decides quickly and for those it hands on, in any order.
void TstPattern::sendableIsPlanCheck() {
    // 63 characters is the longest label DNS allows. The list uses it at the limit, one past it,
    // and four times over, where each label fits but the name of 4 * 63 + 4 + 3 = 259 characters
    // is too long.
    const QString label63 = QStringLiteral("a").repeated(63);
    const QStringList names{
        "shop.com",
        "shop.com",
        "-shop.com",
        "shop-.com",
        "ab--c.com",
        "a-b--c.com",
        "xn--abc.com",
        "xn--caf-dma.com",
        "co.jp",
        "co.co.jp",
        "shop.jp",
        "a.ck",
        "www.ck",
        "x.kawasaki.jp",
        "city.kawasaki.jp",
        "Upper.com",
        "café.com",
        "123.com",
        "shop.github.io",
        "shop.nosuchtld",
        "a.al",
        "shop.uk",
        "co.uk",
        "123.xn--mgbaam7a8h",
        "shop.xn--p1ai",
        "x.y.com",
        "shop.co.uk",
        label63 + ".com",
        label63 + "a.com",
        QStringLiteral("%1.%1.%1.%1.com").arg(label63),
        QStringLiteral("%1.com").arg(QStringLiteral("b").repeated(249)),
    };
    // One object answers for the whole list, shop.com twice included, so an answer swayed by the
    // names asked before it would differ from PlanCheck's.
    SendableNames sendable(RegistryData::builtIn());
    int quick = 0;
    for (const QString &name : names) {
        const CheckPlan plan = PlanCheck(name, RegistryData::builtIn(), {}, CheckProtocol::Auto);
        const QString refusal = sendable.refusal(name);
        // The texts are compared, not just yes or no: a name refused by both for different reasons
        // fails too.
        QCOMPARE(refusal, plan.isRejected() ? plan.reason.text() : QString());
        // Adds 1 for each name that is not refused.
        quick += refusal.isEmpty();
    }
    // Names of both outcomes were asked.
    QVERIFY(quick > 5);
    // With 31 names listed, 6 to 25 must be accepted. This keeps the comparison from passing on a
    // list that is nearly all of one outcome; mind both bounds when changing the list.
    QVERIFY(quick < names.size() - 5);
}

QTEST_GUILESS_MAIN(TstPattern)
#include "tst_pattern.moc"
