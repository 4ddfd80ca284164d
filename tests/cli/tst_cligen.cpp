// `feldarin-cli gen`: the real executable writing the names of patterns and lookalikes.

#include <QProcess>
#include <QtTest>

#include "gen/lookalikes.h"
#include "gen/presets.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"

namespace {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run Gen(const QStringList &arguments,
        QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) {
    QProcess process;
    process.setProcessChannelMode(mode);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No cached bootstrap of the user's: the built-in snapshot alone.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/nonexistent"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FELDARIN_CLI_PATH),
                  QStringList{QStringLiteral("gen")} + arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList Lines(const QByteArray &out) {
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString Grouped(quint64 number) {
    return QLocale(QLocale::English).toString(number);
}

bool Planned(const QString &name) {
    return !PlanCheck(name, RegistryData::builtIn(), {}, CheckProtocol::Auto).isRejected();
}

}  // namespace

class TstCliGen : public QObject {
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void usageErrors_data();
    void usageErrors();
    void countBeforeTheNames_data();
    void countBeforeTheNames();
    void lookalikes_data();
    void lookalikes();
};

void TstCliGen::names_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("said");  // on standard error, after the names; empty: nothing

    QTest::newRow("a set, two suffix options")
        << QStringList{"x[ab]", "--com", "--net"}
        << QStringList{"xa.com", "xa.net", "xb.com", "xb.net"} << QString();
    QTest::newRow("--limit") << QStringList{"shop\\d", "--com", "--limit", "3"}
                             << QStringList{"shop0.com", "shop1.com", "shop2.com"} << QString();
    QTest::newRow("affixes: the word, then prefix, suffix and TLD")
        << QStringList{"go[12]", "--prefix", "get,try", "--suffix", ",hq", "--tld", "io"}
        << QStringList{"getgo1.io", "getgo1hq.io", "trygo1.io", "trygo1hq.io",
                       "getgo2.io", "getgo2hq.io", "trygo2.io", "trygo2hq.io"}
        << QString();
    QTest::newRow("the five suffixes by default")
        << QStringList{"shop"}
        << QStringList{"shop.com", "shop.net", "shop.jp", "shop.co.jp", "shop.ne.jp"} << QString();
    QTest::newRow("a preset is a suffix option")
        << QStringList{"shop", "--preset", "country-codes", "--limit", "3"}
        << QStringList{"shop." + FindTldPreset(u"country-codes")->tlds.at(0),
                       "shop." + FindTldPreset(u"country-codes")->tlds.at(1),
                       "shop." + FindTldPreset(u"country-codes")->tlds.at(2)}
        << QString();
    QTest::newRow("names a check would not send are left out and counted")
        << QStringList{"--com", "--", "[-a]b-", "[-a]b", "co"} << QStringList{"ab.com", "co.com"}
        << QStringLiteral(
               "3 names left out, as a check would not send them (the first, "
               "-b-.com: ");
    QTest::newRow("a public suffix left out")
        << QStringList{"co", "ab", "--jp"} << QStringList{"ab.jp"}
        << QStringLiteral("1 name left out, as a check would not send it (the first, co.jp: ");
    QTest::newRow("Unicode, written in its Unicode form")
        << QStringList{QString::fromUtf8("bücher[ab]"), "--tld", "de"}
        << QStringList{QString::fromUtf8("büchera.de"), QString::fromUtf8("bücherb.de")}
        << QString();
    QTest::newRow("--format tsv: one column, json: the name's key")
        << QStringList{"x[ab]", "--com", "--format", "tsv", "--format", "json"}
        << QStringList{"{\"name\":\"xa.com\"}", "{\"name\":\"xb.com\"}"} << QString();
    QTest::newRow("a repeated affix counts once")
        << QStringList{"x", "--com", "--prefix", "a,a", "--prefix", "a"} << QStringList{"ax.com"}
        << QString();
    QTest::newRow("a full name takes no suffix")
        << QStringList{"shop\\d.io", "--com", "--limit", "2"} << QStringList{"shop0.io", "shop1.io"}
        << QString();
}

void TstCliGen::names() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, names);
    QFETCH(QString, said);
    const Run run = Gen(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Lines(run.out), names);
    for (QString name : Lines(run.out)) {
        if (name.startsWith(u'{'))
            name = name.section(u'"', 3, 3);
        QVERIFY2(Planned(name), qPrintable(name));
    }
    if (said.isEmpty())
        QCOMPARE(run.err, QByteArray());
    else
        QVERIFY2(
            QString::fromUtf8(run.err).startsWith(QStringLiteral("feldarin-cli: gen: ") + said),
            run.err.constData());
}

void TstCliGen::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no pattern") << QStringList()
                                << QStringLiteral("a PATTERN or --lookalikes NAME is needed");
    QTest::newRow("bad set") << QStringList{"a[b"} << QStringLiteral("pattern 'a[b': ");
    QTest::newRow("unknown preset") << QStringList{"a", "--preset", "nope"}
                                    << QStringLiteral("--preset: unknown preset 'nope'");
    QTest::newRow("undelegated --tld")
        << QStringList{"a", "--tld", "nosuchtld"} << QStringLiteral("--tld: ");
    QTest::newRow("a dot in an affix")
        << QStringList{"a", "--suffix", ".io"} << QStringLiteral("--suffix: '.io' holds a dot");
    QTest::newRow("--limit 0") << QStringList{"a", "--limit", "0"} << QStringLiteral("--limit: ");
    QTest::newRow("--kinds without --lookalikes")
        << QStringList{"a", "--kinds", "plural"} << QStringLiteral("--kinds is for --lookalikes");
    QTest::newRow("--lookalikes and a pattern")
        << QStringList{"a", "--lookalikes", "example.com"}
        << QStringLiteral("--lookalikes goes with no a pattern");
    QTest::newRow("--lookalikes of a bare name")
        << QStringList{"--lookalikes", "example"} << QStringLiteral("--lookalikes: 'example'");
    QTest::newRow("unknown kind") << QStringList{"--lookalikes", "example.com", "--kinds", "nope"}
                                  << QStringLiteral("--kinds: unknown kind 'nope'");
}

void TstCliGen::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = Gen(arguments);
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(QString::fromUtf8(run.err).startsWith(QStringLiteral("feldarin-cli: gen: ") + message),
             run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
}

void TstCliGen::countBeforeTheNames_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<quint64>("count");  // 0: no count is said
    const quint64 letters4 = 26ULL * 26 * 26 * 26;
    QTest::newRow("26^4 names") << QStringList{"\\w\\w\\w\\w", "--com"} << letters4;
    QTest::newRow("past the bound by affixes and TLDs")
        << QStringList{"\\w\\w\\w", "--prefix", "a,b,c", "--com", "--net"}
        << quint64(26 * 26 * 26 * 3 * 2);
    QTest::newRow("at the bound: nothing said")
        << QStringList{"\\d\\d\\d\\d\\d", "--com"} << quint64(0);
}

// The count goes to standard error before the first name; --limit bounds what follows it.
void TstCliGen::countBeforeTheNames() {
    QFETCH(QStringList, arguments);
    QFETCH(quint64, count);
    const Run run = Gen(arguments + QStringList{"--limit", "2"}, QProcess::MergedChannels);
    QCOMPARE(run.exitCode, 0);
    QStringList lines = Lines(run.out);
    if (count == 0) {
        QCOMPARE(lines.size(), 2);
        return;
    }
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("feldarin-cli: gen: the patterns make %1 names; --limit "
                                         "writes at most 2")
                              .arg(Grouped(count)));
    QVERIFY(Planned(lines.at(1)));
}

void TstCliGen::lookalikes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<LookalikeKind>>("kinds");
    QTest::addColumn<QStringList>("swapTlds");
    const QStringList popular = FindTldPreset(u"popular")->tlds;
    QTest::newRow("every kind, TLD swap over popular")
        << QStringList{"--lookalikes", "example.com", "--format", "tsv"}
        << QStringLiteral("example.com") << QList<LookalikeKind>() << popular;
    QTest::newRow("two kinds, the swap over a preset")
        << QStringList{"--lookalikes", "shop.co.uk", "--kinds",  "tld-swap,omission",
                       "--preset",     "startup",    "--format", "tsv"}
        << QStringLiteral("shop.co.uk")
        << QList<LookalikeKind>{LookalikeKind::TldSwap, LookalikeKind::Omission}
        << FindTldPreset(u"startup")->tlds;
}

// Name TAB kind, for each lookalike the maker gives that a check would send, in its order.
void TstCliGen::lookalikes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QList<LookalikeKind>, kinds);
    QFETCH(QStringList, swapTlds);
    LookalikeOptions options;
    options.kinds = kinds;
    options.swapTlds = swapTlds;
    QStringList expected;
    QSet<QString> kindsSeen;
    for (const Lookalike &lookalike : MakeLookalikes(name, options)) {
        if (Planned(lookalike.name)) {
            expected.append(lookalike.name + u'\t' + LookalikeKindName(lookalike.kind));
            kindsSeen.insert(LookalikeKindName(lookalike.kind));
        }
    }
    QVERIFY(kindsSeen.size() >= qMax(2, int(kinds.size())));
    const Run run = Gen(arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(Lines(run.out), expected);
    // Without --format, the names alone.
    const Run plain = Gen(arguments.mid(0, arguments.size() - 2));
    QCOMPARE(plain.exitCode, 0);
    QStringList names;
    for (const QString &row : expected)
        names.append(row.section(u'\t', 0, 0));
    QCOMPARE(Lines(plain.out), names);
}

QTEST_GUILESS_MAIN(TstCliGen)
#include "tst_cligen.moc"
