// The companion under TLDs beyond .com, .net and the .jp family: each name planned for its
// registry (--plan), RDAP first with WHOIS as the fallback, a 404 of a service IANA does not
// list confirmed over WHOIS, bare names with --tld, and the RDAP services of --bootstrap. The
// real executable against fake servers on loopback; every suffix a check reaches is pointed at
// them with --server and --rdap.
#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "cliprocess.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"

namespace {

using Reply = FakeRdapServer::Reply;

// The default exit code of -2 stands for a run that never started or did not end in time. No test
// expects it, so such a run fails the first comparison of its status.
struct Run {
    int exitCode = -2;
    QByteArray out;
    QByteArray err;
};

// Runs the executable to its end and collects its status and both streams. Standard input is
// closed before the wait, so a program that reads it meets the end of input at once and cannot
// hang on it.
Run RunCli(const QStringList &arguments) {
    CliProcess cli(arguments);
    cli.closeInput();
    Run run;
    // An early return leaves out and err empty as well as the code at -2, so an empty err on its
    // own does not prove that the program ran.
    if (!cli.started() || !cli.waitForExit())
        return run;
    run.exitCode = cli.exitCode();
    run.out = cli.out();
    run.err = cli.err();
    return run;
}

// An RDAP bootstrap file for DNS in IANA's shape, with services of its own.
QString WriteBootstrap(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("dns.json"));
    QFile file(path);
    // An empty path reports the failure; initTestCase() turns it into a failed check.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // One HTTPS service shared by three suffixes and one plain-HTTP service for kg, which the .kg
    // row of plan_data() expects to be left out. Only planning tests read this file, so nothing
    // ever connects to these hosts.
    file.write(
        "{\"version\": \"1.0\", \"publication\": \"2030-01-01T00:00:00Z\", \"services\": [\n"
        "  [[\"org\", \"dev\", \"uk\"], [\"https://rdap.test/a/\"]],\n"
        "  [[\"kg\"], [\"http://rdap.test/plain/\"]]\n"
        "]}\n");
    // The file is not closed by hand: the destructor of QFile flushes and closes it on return,
    // before the caller can pass the path to a process.
    return path;
}

}  // namespace

class TstCliRoutes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void plan_data();
    void plan();
    void planInJson();
    void bareNamesWithTld_data();
    void bareNamesWithTld();
    void watchTakesTheSameSuffixes();
    void checks_data();
    void checks();

private:
    // Holds the bootstrap file and the watch database, and removes them when the test object goes.
    // The tests share it, so file names in it must not clash.
    QTemporaryDir m_dir;
    QString m_bootstrap;
};

// Runs once before the other slots. If a check fails here, Qt Test runs none of the test
// functions, so they can rely on m_bootstrap being a real path.
void TstCliRoutes::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_bootstrap = WriteBootstrap(m_dir);
    QVERIFY(!m_bootstrap.isEmpty());
}

void TstCliRoutes::plan_data() {
    QTest::addColumn<QString>("typed");
    // Six columns: the name as typed, the name as sent, the public suffix, the registry, the steps
    // and the reason for a refusal. A name that can be sent has an empty reason, so its row ends
    // in a tab; plan() derives the expected exit status from that.
    QTest::addColumn<QByteArray>("row");  // TSV, line end dropped

    QTest::newRow(".org from the bootstrap file, its WHOIS server from the snapshot")
        << QStringLiteral("example.org")
        << QByteArray(
               "example.org\texample.org\torg\torg\t"
               "rdap https://rdap.test/a/ then whois whois.publicinterestregistry.org:43\t");
    QTest::newRow(".dev: RDAP only")
        << QStringLiteral("example.dev")
        << QByteArray("example.dev\texample.dev\tdev\tdev\trdap https://rdap.test/a/\t");
    QTest::newRow("a plain-HTTP service of the file is dropped: WHOIS only")
        << QStringLiteral("example.kg")
        << QByteArray("example.kg\texample.kg\tkg\tkg\twhois whois.kg:43\t");
    // The bootstrap file has no service for .de, and plan() names only a WHOIS server for it, so a
    // single step is left. The sent column holds the Punycode form, while the first column repeats
    // what was typed.
    QTest::newRow("the server named for .de, and no RDAP service that was not named")
        << QStringLiteral("müller.de")
        << QByteArray("müller.de\txn--mller-kva.de\tde\tde\twhois 127.0.0.1:4343\t");
    QTest::newRow("a supplemental service from the snapshot, its 404 confirmed by WHOIS")
        << QStringLiteral("example.io")
        << QByteArray(
               "example.io\texample.io\tio\tio\t"
               "rdap https://rdap.identitydigital.services/rdap/ (404 confirmed by WHOIS) then "
               "whois whois.nic.io:43\t");
    // The file lists an HTTPS service for uk, yet the one named for co.uk with --rdap is planned
    // instead. It may be plain HTTP, unlike a service from the file. The suffix column says co.uk
    // but the registry column uk, and the capitals typed are kept in both name columns.
    QTest::newRow("an override of a second-level suffix")
        << QStringLiteral("Example.Co.UK")
        << QByteArray("Example.Co.UK\tExample.Co.UK\tco.uk\tuk\trdap http://127.0.0.1:8080/uk/\t");
    QTest::newRow(".com keeps WHOIS first")
        << QStringLiteral("example.com")
        << QByteArray(
               "example.com\texample.com\tcom\tcom-net\twhois whois.verisign-grs.com:43 then "
               "rdap https://rdap.verisign.com/com/v1/\t");
    QTest::newRow("Cyrillic under .рф")
        << QStringLiteral("пример.рф")
        << QByteArray(
               "пример.рф\txn--e1afmkfd.xn--p1ai\txn--p1ai\txn--p1ai\t"
               "whois whois.tcinet.ru:43\t");
    // A rejected name still fills the suffix and registry columns. Its steps column is empty,
    // hence the two tabs in a row before the reason.
    QTest::newRow("below the public suffix: rejected")
        << QStringLiteral("www.example.co.uk")
        << QByteArray(
               "www.example.co.uk\twww.example.co.uk\tco.uk\tuk\t\t"
               "name rejected: only a name directly under .co.uk can be registered");
    // The name is measured against .io and not against github.io, so it counts as one label too
    // deep.
    QTest::newRow("below a private suffix: a name under .io")
        << QStringLiteral("x.github.io")
        << QByteArray(
               "x.github.io\tx.github.io\tio\tio\t\t"
               "name rejected: only a name directly under .io can be registered");
    // Without a known TLD, the suffix, registry and steps are all empty, which gives four tabs
    // between the sent name and the reason.
    QTest::newRow("an undelegated TLD")
        << QStringLiteral("example.invalid")
        << QByteArray("example.invalid\texample.invalid\t\t\t\tno such top-level domain: .invalid");
    // Unlike the undelegated TLD above, this one is known, so suffix and registry are filled in
    // and only the steps are missing.
    QTest::newRow("a TLD whose registry offers no look-up")
        << QStringLiteral("example.aq")
        << QByteArray(
               "example.aq\texample.aq\taq\taq\t\t"
               "the registry of .aq offers no look-up service");
}

// One row per name, in order, and nothing connects: the servers named are closed ports.
void TstCliRoutes::plan() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, row);

    // Every row runs with the same overrides for de and co.uk. The rows of other suffixes thereby
    // also show that an override does not spill over to them.
    const Run run = RunCli({QStringLiteral("--plan"), QStringLiteral("--bootstrap"), m_bootstrap,
                            QStringLiteral("--server"), QStringLiteral("de=127.0.0.1:4343"),
                            QStringLiteral("--rdap"),
                            QStringLiteral("co.uk=http://127.0.0.1:8080/uk/"), typed});
    // Standard error stays empty for refused names too: the reason belongs in the row.
    QCOMPARE(run.err, QByteArray());
    const QByteArrayList lines = OutputLines(run.out);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), row);
    // A name that would not be sent makes the run's status 1, as its check would.
    QCOMPARE(run.exitCode, row.endsWith('\t') ? 0 : 1);
}

// The same plan as JSON, one object per line, with both steps of .org overridden. The second name
// is refused, to show which keys carry the reason.
void TstCliRoutes::planInJson() {
    // The "--" is needed because "-shop.org" starts with a hyphen and would otherwise be read as
    // an option.
    const Run run =
        RunCli({QStringLiteral("--plan"), QStringLiteral("--format"), QStringLiteral("json"),
                QStringLiteral("--bootstrap"), m_bootstrap, QStringLiteral("--server"),
                QStringLiteral("org=[::1]:43"), QStringLiteral("--rdap"),
                QStringLiteral("org=https://r.test/org/"), QStringLiteral("--"),
                QStringLiteral("example.org"), QStringLiteral("-shop.org")});
    // One refused name is enough for status 1, even though the other one was planned.
    QCOMPARE(run.exitCode, 1);
    const QByteArrayList lines = OutputLines(run.out);
    QCOMPARE(lines.size(), 2);
    const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(first.value(QLatin1String("domain")).toString(), QStringLiteral("example.org"));
    QCOMPARE(first.value(QLatin1String("sent")).toString(), QStringLiteral("example.org"));
    QCOMPARE(first.value(QLatin1String("suffix")).toString(), QStringLiteral("org"));
    // The order of the steps is the order in which they would be tried. An RDAP step carries a url
    // and a WHOIS step a server, whose IPv6 address keeps its brackets before the port.
    const QJsonArray steps = first.value(QLatin1String("steps")).toArray();
    QCOMPARE(steps.size(), 2);
    QCOMPARE(steps.at(0).toObject().value(QLatin1String("protocol")).toString(),
             QStringLiteral("rdap"));
    QCOMPARE(steps.at(0).toObject().value(QLatin1String("url")).toString(),
             QStringLiteral("https://r.test/org/"));
    QCOMPARE(steps.at(1).toObject().value(QLatin1String("server")).toString(),
             QStringLiteral("[::1]:43"));
    const QJsonObject second = QJsonDocument::fromJson(lines.at(1)).object();
    QVERIFY(second.value(QLatin1String("steps")).toArray().isEmpty());
    QCOMPARE(second.value(QLatin1String("reason")).toString(),
             QStringLiteral("name rejected: not a valid host name"));
    QCOMPARE(second.value(QLatin1String("reasonCode")).toString(), QStringLiteral("name_invalid"));
    // For a name that can be sent the key is absent, not empty, so a reader can test for its
    // presence.
    QVERIFY(!first.contains(QLatin1String("reasonCode")));
}

// The suffixes of --tld come after those of the boxes, in the order given, each once; --tld is
// a suffix option, so with it alone the five defaults are not tried.
void TstCliRoutes::bareNamesWithTld_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("names");

    // Traced: --com gives shop.com; "dev,.IO,com" adds dev, then io with its dot dropped and its
    // case lowered, while com is already there and is skipped; the second --tld adds co.uk. Four
    // names remain.
    QTest::newRow("after the boxes, each once")
        << QStringList{QStringLiteral("--com"), QStringLiteral("--tld"),
                       QStringLiteral("dev,.IO,com"), QStringLiteral("--tld"),
                       QStringLiteral("co.uk")}
        << QByteArrayList{"shop.com", "shop.dev", "shop.io", "shop.co.uk"};
    QTest::newRow("--tld alone: only its suffixes")
        << QStringList{QStringLiteral("--tld"), QStringLiteral("io,shop")}
        << QByteArrayList{"shop.io", "shop.shop"};
    QTest::newRow("no suffix option: the five")
        << QStringList{}
        << QByteArrayList{"shop.com", "shop.net", "shop.jp", "shop.co.jp", "shop.ne.jp"};
}

void TstCliRoutes::bareNamesWithTld() {
    QFETCH(QStringList, options);
    QFETCH(QByteArrayList, names);
    const Run run =
        RunCli(QStringList{QStringLiteral("--plan"), QStringLiteral("--bootstrap"), m_bootstrap} +
               options + QStringList{QStringLiteral("shop")});
    QCOMPARE(run.exitCode, 0);
    QByteArrayList planned;
    // Keeps the first TSV column, which holds the full name formed from the bare name and a
    // suffix.
    for (const QByteArray &line : OutputLines(run.out))
        planned.append(line.left(line.indexOf('\t')));
    // The lists are compared unsorted, so the order of the suffixes is checked along with their
    // number.
    QCOMPARE(planned, names);
}

// watch add and watch remove take the suffixes as a batch does: --tld alone, only its own.
void TstCliRoutes::watchTakesTheSameSuffixes() {
    // The list lives in a file, and each RunCli() is a process of its own, so a later run sees
    // only what an earlier one stored there.
    const QString db = m_dir.filePath(QStringLiteral("watch.sqlite"));
    const QStringList tld{QStringLiteral("--watch-db"), db, QStringLiteral("--tld"),
                          QStringLiteral("io,dev")};
    const auto listed = [&db] {
        const Run list = RunCli(
            {QStringLiteral("--watch-db"), db, QStringLiteral("watch"), QStringLiteral("list")});
        QByteArrayList names;
        for (const QByteArray &line : OutputLines(list.out))
            names.append(line.left(line.indexOf('\t')));
        // Sorted because the order in which the list is printed is not what this test is about.
        std::sort(names.begin(), names.end());
        return names;
    };
    QCOMPARE(RunCli(tld + QStringList{QStringLiteral("watch"), QStringLiteral("add"),
                                      QStringLiteral("shop")})
                 .exitCode,
             0);
    QCOMPARE(listed(), (QByteArrayList{"shop.dev", "shop.io"}));
    // Removing with io alone must take shop.io and leave shop.dev, although both came from the
    // same bare name.
    QCOMPARE(
        RunCli({QStringLiteral("--watch-db"), db, QStringLiteral("--tld"), QStringLiteral("io"),
                QStringLiteral("watch"), QStringLiteral("remove"), QStringLiteral("shop")})
            .exitCode,
        0);
    QCOMPARE(listed(), (QByteArrayList{"shop.dev"}));
}

void TstCliRoutes::checks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("rdapStatus");  // 0: the service is unreachable
    QTest::addColumn<QByteArray>("whoisAnswer");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("source");
    // Counts the look-ups over both protocols: 1 when RDAP settles it, 2 when WHOIS is asked after
    // it.
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("whoisAsked");

    // EXAMPLE.X is a placeholder that checks() replaces with the name under test, in capitals.
    const QByteArray record = "Domain Name: EXAMPLE.X\r\nRegistrar: Example\r\n";
    const QByteArray notFound = "NOT FOUND\r\n";
    // In this row and the next, WHOIS is scripted to say the opposite of RDAP. If the wrong source
    // decided, the verdict would change and the test would fail.
    QTest::newRow("RDAP first: its record decides, WHOIS unasked")
        << QStringLiteral("example.dev") << 200 << notFound << QStringLiteral("MATCH")
        << QStringLiteral("rdap") << 1 << false;
    QTest::newRow("RDAP first: a listed service's 404 is NO MATCH")
        << QStringLiteral("example.org") << 404 << record << QStringLiteral("NO MATCH")
        << QStringLiteral("rdap") << 1 << false;
    QTest::newRow("RDAP unreachable: WHOIS falls back and decides")
        << QStringLiteral("example.org") << 0 << record << QStringLiteral("MATCH")
        << QStringLiteral("whois") << 2 << true;
    // The same 404 that is final for .org above is only a first hint here: the verdict and its
    // source come from WHOIS.
    QTest::newRow("supplemental 404 confirmed free over WHOIS")
        << QStringLiteral("example.io") << 404 << notFound << QStringLiteral("NO MATCH")
        << QStringLiteral("whois") << 2 << true;
    QTest::newRow("supplemental 404 overruled by the WHOIS record")
        << QStringLiteral("example.io") << 404 << record << QStringLiteral("MATCH")
        << QStringLiteral("whois") << 2 << true;
}

void TstCliRoutes::checks() {
    QFETCH(QString, name);
    QFETCH(int, rdapStatus);
    QFETCH(QByteArray, whoisAnswer);
    QFETCH(QString, verdict);
    QFETCH(QString, source);
    QFETCH(int, attempts);
    QFETCH(bool, whoisAsked);

    // The last label, so "example.dev" gives "dev"; it serves as the key for --server and --rdap
    // and as the path of the fake service.
    const QString tld = name.section(QLatin1Char('.'), -1);
    const QByteArray sent = name.toLatin1();
    FakeWhoisServer whois;
    QVERIFY(whois.start());
    FakeWhoisServer::Script script;
    // replace() changes the array in place, so it works on a copy. The "NOT FOUND" answer has no
    // placeholder and passes through unchanged.
    script.answer = QByteArray(whoisAnswer).replace("EXAMPLE.X", sent.toUpper());
    whois.setScript(script);
    FakeRdapServer rdap;
    QVERIFY(rdap.startPlain());
    Reply reply;
    reply.status = rdapStatus;
    reply.body = rdapStatus == 200 ? "{\"objectClassName\":\"domain\",\"ldhName\":\"" + sent + "\"}"
                                   : QByteArray(R"({"errorCode":404})");
    rdap.setDefaultReply(reply);
    // For status 0 the program is sent to a port where nobody listens. The fake service still
    // runs, so its empty request list below shows that it was not reached.
    const QString base = rdapStatus == 0 ? QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())
                                         : rdap.url("/" + tld.toLatin1() + "/").toString();

    const Run run = RunCli(
        {QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--server"),
         QStringLiteral("%1=127.0.0.1:%2").arg(tld).arg(whois.port()), QStringLiteral("--rdap"),
         tld + QLatin1Char('=') + base, QStringLiteral("--timeout"), QStringLiteral("1000"), name});
    // Both verdicts, MATCH and NO MATCH, end with status 0.
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList lines = OutputLines(run.out);
    QCOMPARE(lines.size(), 1);
    const QJsonObject row = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(row.value(QLatin1String("verdict")).toString(), verdict);
    QCOMPARE(row.value(QLatin1String("source")).toString(), source);
    QCOMPARE(row.value(QLatin1String("attempts")).toInt(), attempts);
    QCOMPARE(row.value(QLatin1String("sent")).toString(), name);
    // An exact list, so a repeated request would fail too. The program appends "domain/" and the
    // name to the base URL: "/dev/" becomes "/dev/domain/example.dev".
    QCOMPARE(rdap.requestPaths(),
             rdapStatus == 0 ? QList<QByteArray>()
                             : QList<QByteArray>{"/" + tld.toLatin1() + "/domain/" + sent});
    // WHOIS must have had one query or none at all, which proves the attempts count from the
    // server's side.
    QCOMPARE(whois.requests(), whoisAsked ? QByteArrayList{sent + '\n'} : QByteArrayList());
}

// Gives main() a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstCliRoutes)
#include "tst_cliroutes.moc"
