// The companion's delegation lane (--dns) and zone files (--zone): the real executable against
// a real NSD started by the test and a fake WHOIS server, both on loopback. A delegation of the
// name itself is MATCH without asking the registry; every other name is asked of it and gets
// its verdict; nothing from DNS or a zone is ever NO MATCH.
#include <zlib.h>

#include <sys/stat.h>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "cli/clioptions.h"
#include "cliprocess.h"
#include "support/fakewhoisserver.h"
#include "support/nsdserver.h"

namespace {

// What is left of a child process once it has ended. The exit code starts at -2, a value the tests
// never expect, so a child that did not start or did not finish cannot pass for a run that ended
// with 0.
struct Run {
    int exitCode = -2;
    QByteArray out;
    QByteArray err;
};

// Runs the executable to its end with the names given as arguments. Standard input is closed at
// once, so a child that reads it sees the end instead of waiting. When the child fails to start or
// to exit, both outputs stay empty too, so an empty err proves nothing by itself: compare the exit
// code or the rows as well.
Run RunCli(const QStringList &arguments) {
    CliProcess cli(arguments, QStringLiteral(FELDARIN_CLI_PATH));
    cli.closeInput();
    Run run;
    if (!cli.started() || !cli.waitForExit())
        return run;
    run.exitCode = cli.exitCode();
    run.out = cli.out();
    run.err = cli.err();
    return run;
}

// A script with this answer and its other settings left at their defaults.
FakeWhoisServer::Script Answer(const QByteArray &answer) {
    FakeWhoisServer::Script script;
    script.answer = answer;
    return script;
}

// A .com record as the registry writes it.
QByteArray ComRecord(const QByteArray &upperName) {
    // The name server here, NS9.REGISTRY.TEST, appears in none of the zones, so a test can tell
    // from a row's name servers whether the registry or a delegation filled it.
    return "   Domain Name: " + upperName +
           "\r\n"
           "   Registry Expiry Date: 2031-05-06T04:00:00Z\r\n"
           "   Registrar: Example Registrar, Inc.\r\n"
           "   Domain Status: clientHold https://icann.org/epp#clientHold\r\n"
           "   Name Server: NS9.REGISTRY.TEST\r\n";
}

// The .com zone the server answers for: two delegations; held.com and free.com are absent.
const QByteArray kComZone =
    "$ORIGIN com.\n"
    "$TTL 3600\n"
    "@\tIN\tSOA\ta.gtld.test. hostmaster.gtld.test. 2030010100 1800 900 604800 86400\n"
    "@\tIN\tNS\ta.gtld.test.\n"
    "taken1\tIN\tNS\tns2.host.test.\n"
    "taken1\tIN\tNS\tns1.host.test.\n"
    "taken2\tIN\tNS\tns1.host.test.\n";

// A TLD whose zone answers every name with an address: the lane must not trust it.
const QByteArray kWildcardNetZone =
    "$ORIGIN net.\n"
    "$TTL 3600\n"
    "@\tIN\tSOA\ta.gtld.test. hostmaster.gtld.test. 2030010100 1800 900 604800 86400\n"
    "@\tIN\tNS\ta.gtld.test.\n"
    "*\tIN\tA\t192.0.2.1\n"
    "taken1\tIN\tNS\tns1.host.test.\n";

// A .com zone file as a zone data service gives it, its serial the date given.
QByteArray ComZoneFile(const QDate &serialDate) {
    // The serial is the date followed by a two-digit counter: 2 January 2030 gives 2030010200.
    // This is how the tests set a zone's age, so the format must stay in step with what
    // --zone-max-age reads.
    const QByteArray serial = serialDate.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "00";
    // The text mixes forms a zone file may use: absolute and relative owner names, an SOA in
    // parentheses, a comment line, and one owner written in two cases. The two ztaken lines are
    // one delegation with two servers, and zoneFile() expects them merged.
    return "$ORIGIN com.\n"
           "$TTL 86400\n"
           "com.\t86400\tIN\tSOA\ta.gtld.test. nstld.test. ( " +
           serial +
           " 1800 900 604800 86400 )\n"
           "com.\t172800\tIN\tNS\ta.gtld.test.\n"
           "ztaken\t172800\tIN\tNS\tns1.zone.test.\n"
           "ZTAKEN\t172800\tIN\tNS\tns2.zone.test.\n"
           "; held.com is registered but on hold: not in the zone\n"
           "other\t172800\tIN\tNS\tns1.zone.test.\n";
}

// Writes the zone as plain text or gzip, replacing a file of that name, and returns true only if
// the whole text was taken.
bool WriteZone(const QString &path, const QByteArray &text, bool gzip) {
    if (!gzip) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }
    // zlib takes the path as bytes, so it is encoded the way Qt encodes file names for the system.
    gzFile file = gzopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    // gzwrite() returns the count of uncompressed bytes, so it is compared with the size of the
    // text and not with that of the file.
    const bool written = gzwrite(file, text.constData(), unsigned(text.size())) == text.size();
    // gzclose() stands first so that it runs even after a failed write; otherwise the handle would
    // leak. It also flushes the last compressed data, so its own result counts.
    return gzclose(file) == Z_OK && written;
}

// Reads one JSON object from each output line. A line that is no JSON object becomes an empty one,
// which keeps the row count right and then fails the comparison of its verdict.
QList<QJsonObject> JsonRows(const QByteArray &out) {
    QList<QJsonObject> rows;
    for (const QByteArray &line : OutputLines(out))
        rows.append(QJsonDocument::fromJson(line).object());
    return rows;
}

// name: verdict source, one per row, in order.
QStringList Verdicts(const QList<QJsonObject> &rows) {
    QStringList list;
    // The domain is taken as the row prints it, case included: a name typed as Taken2.COM gives
    // "Taken2.COM: MATCH dns".
    for (const QJsonObject &row : rows)
        list.append(row.value(u"domain").toString() + QStringLiteral(": ") +
                    row.value(u"verdict").toString() + u' ' + row.value(u"source").toString());
    return list;
}

// Sorts its own copy. The tests fix which names reached the registry but not in which order;
// repeats are kept, so a name asked twice still fails the comparison.
QByteArrayList Sorted(QByteArrayList list) {
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace

// Tests share one NSD and one temporary folder for the whole class, while the WHOIS server is made
// anew for each test function and each data row. Its counts of connections and requests therefore
// start at zero every time, and a test can compare them as they are.
class TstCliDns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // QtTest fills the table of a test from the slot of the same name with _data added, so the two
    // must be renamed together.
    void refusedOptions_data();
    void refusedOptions();
    void acceptedOptions();
    void plan_data();
    void plan();

    void delegationsDecideAndTheRestAskTheRegistry();
    void recordFieldsAskTheRegistry_data();
    void recordFieldsAskTheRegistry();
    void wildcardTurnsTheLaneOff();
    void candidatesPipedIntoTheLane();

    void zoneFile_data();
    void zoneFile();
    void zoneOnlyForItsOwnNames();
    void staleZoneIsRefused_data();
    void staleZoneIsRefused();
    void signalWhileZoneIsRead();

private:
    QStringList WhoisArguments() const;
    QStringList DnsArguments() const;

    NsdServer m_nsd;
    // False both when NSD is not installed and when it failed to start; in the second case
    // m_nsdError holds the reason.
    bool m_nsdStarted = false;
    QString m_nsdError;
    QTemporaryDir m_dir;
    // Held by pointer so that init() can put a new server in its place.
    std::unique_ptr<FakeWhoisServer> m_whois;
};

void TstCliDns::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Without NSD the option, plan and zone file tests still have all they need.
    if (NsdServer::nsdPath().isEmpty())
        return;  // the tests that need it skip
    m_nsd.addZone("com", kComZone);
    m_nsd.addZone("net", kWildcardNetZone);
    // The result is kept, not asserted: a failure in initTestCase() would stop QtTest from running
    // any test, also those that need no DNS. Tests that use the lane check the flag themselves.
    m_nsdStarted = m_nsd.start(&m_nsdError);
}

void TstCliDns::init() {
    // A new server may listen on another port, so WhoisArguments() reads the port at each call and
    // its result must not be kept from one test to the next.
    m_whois = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_whois->start());
    // The answer for any name without a script of its own. It says FREE.COM whatever was asked,
    // and free.net and other.net are expected to be NO MATCH from it as well.
    m_whois->setScript(Answer("No match for \"FREE.COM\".\r\n"));
    // The registered names. Those that are also delegated have a record here too, so if the lane
    // or the zone were passed over the verdict would still be MATCH; it is the source in the row,
    // and the list of requests, that show the difference.
    for (const QByteArray name : {"held.com", "taken1.com", "taken1.net", "ztaken.com"})
        m_whois->setScriptFor(name, Answer(ComRecord(name.toUpper())));
}

void TstCliDns::cleanup() {
    m_whois.reset();
}

QStringList TstCliDns::WhoisArguments() const {
    // One registry, com-net, serves both suffixes, so this one option sends .com and .net names
    // alike to the fake server.
    return {QStringLiteral("--server"),
            QStringLiteral("com-net=127.0.0.1:%1").arg(m_whois->port())};
}

// Unlike --server, --dns-server takes a single zone, so .com and .net are named apart although one
// NSD answers for both. Call it only once m_nsdStarted is known to be true, since the port is that
// of the running server.
QStringList TstCliDns::DnsArguments() const {
    const QString server = QStringLiteral("127.0.0.1:%1").arg(m_nsd.port());
    return {QStringLiteral("--dns"), QStringLiteral("--dns-server"),
            QStringLiteral("com=") + server, QStringLiteral("--dns-server"),
            QStringLiteral("net=") + server};
}

// A bad value is a usage error (exit 2) with its reason, before any row or query.
void TstCliDns::refusedOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    // Compared as the start of the message, so a row may stop early and leave the rest of the
    // wording open.
    QTest::addColumn<QString>("message");

    // The rate is checked even though --dns itself is not given.
    QTest::newRow("no pacing towards a server not on loopback")
        << QStringList{QStringLiteral("--dns-rate"), QStringLiteral("0"),
                       QStringLiteral("--dns-server"), QStringLiteral("com=192.0.2.1")}
        << QStringLiteral(
               "--dns-rate: 0 (no pacing) is allowed only when every --dns-server is "
               "a loopback address");
    // With no --dns-server the queries would go to the public servers of the TLD, so a rate of 0
    // is refused here too.
    QTest::newRow("no pacing towards the TLD's own servers")
        << QStringList{QStringLiteral("--dns"), QStringLiteral("--dns-rate"), QStringLiteral("0")}
        << QStringLiteral("--dns-rate: 0 (no pacing)");
    // One address outside loopback is enough to refuse the rate, even next to one that is allowed.
    // The row also covers the --option=value form.
    QTest::newRow("no pacing when one server of several is not on loopback")
        << QStringList{QStringLiteral("--dns-rate=0"), QStringLiteral("--dns-server"),
                       QStringLiteral("com=127.0.0.1:5300"), QStringLiteral("--dns-server"),
                       QStringLiteral("com=[2001:db8::1]")}
        << QStringLiteral("--dns-rate: 0 (no pacing)");
    QTest::newRow("a rate that is no number")
        << QStringList{QStringLiteral("--dns-rate"), QStringLiteral("fast")}
        << QStringLiteral("--dns-rate: 'fast' is not a number from 0 to");
    QTest::newRow("a server without its suffix")
        << QStringList{QStringLiteral("--dns-server"), QStringLiteral("127.0.0.1")}
        << QStringLiteral("--dns-server: '127.0.0.1' is not SUFFIX=HOST[:PORT]");
    QTest::newRow("a private suffix")
        << QStringList{QStringLiteral("--dns-server"), QStringLiteral("github.io=127.0.0.1")}
        << QStringLiteral("--dns-server: ");
    // The id of a registry, good for --server, is refused here because it stands for no single
    // zone.
    QTest::newRow("com-net is two zones")
        << QStringList{QStringLiteral("--dns-server"), QStringLiteral("com-net=127.0.0.1")}
        << QStringLiteral("--dns-server: ");
    // One above 65535, the highest port there is.
    QTest::newRow("a bad port") << QStringList{QStringLiteral("--dns-server"),
                                               QStringLiteral("com=127.0.0.1:65536")}
                                << QStringLiteral("--dns-server com: bad port '65536'");
    // Without brackets this could be the address ::1 with port 53 or the whole address ::1:53.
    QTest::newRow("an IPv6 address without brackets")
        << QStringList{QStringLiteral("--dns-server"), QStringLiteral("com=::1:53")}
        << QStringLiteral("--dns-server com: write an IPv6 address in brackets");
    // The top-level domain .invalid is reserved and never exists, so the look-up fails on any
    // network.
    QTest::newRow("a host that does not resolve")
        << QStringList{QStringLiteral("--dns-server"), QStringLiteral("com=no-such-host.invalid")}
        << QStringLiteral("--dns-server com: cannot resolve 'no-such-host.invalid'");
    QTest::newRow("a zone file that is not there")
        << QStringList{QStringLiteral("--zone"), QStringLiteral("/nonexistent/com.zone")}
        << QStringLiteral("--zone: cannot read '/nonexistent/com.zone': no such file");
    // The path exists but is a folder, so this takes another way to failure than a missing file;
    // the reason after the path is left open.
    QTest::newRow("a folder for a zone file")
        << QStringList{QStringLiteral("--zone"), QStringLiteral("/")}
        << QStringLiteral("--zone: cannot read '/'");
    QTest::newRow("the lane for the watch list")
        << QStringList{QStringLiteral("--dns"), QStringLiteral("watch"), QStringLiteral("run")}
        << QStringLiteral("watch run: --dns and --zone are for a batch");
    // In turn: nothing at all, an unknown unit, a fraction, a negative, zero with and without a
    // unit, a unit without a number, one day over the longest age acceptedOptions() takes (3650d),
    // a space before the unit, and a number far too large.
    for (const char *age :
         {"", "2w", "1.5d", "-1d", "0", "0d", "d", "3651d", "2 d", "99999999999999"}) {
        QTest::newRow(qPrintable(QStringLiteral("a zone age of '%1'").arg(QLatin1String(age))))
            << QStringList{QStringLiteral("--zone-max-age"), QLatin1String(age)}
            << QStringLiteral("--zone-max-age: '%1' is not a duration").arg(QLatin1String(age));
    }
}

void TstCliDns::refusedOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // The name is one that could be asked, and the fake server is set as its registry. An option
    // accepted by mistake would then show up as a connection below, and no query would leave for
    // the real registry.
    const Run run = RunCli(WhoisArguments() + arguments + QStringList{QStringLiteral("a.com")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("feldarin-cli: " + message.toUtf8()), run.err.constData());
    // Exactly one line: the reason alone, with no usage text after it.
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(m_whois->connectionCount(), 0);
}

// What the parser keeps of accepted values.
void TstCliDns::acceptedOptions() {
    // Calls the parser directly, without a child process, and adds a name so that the arguments
    // form a complete batch. The parser's message is printed as a warning, since the caller's
    // QVERIFY would only report false.
    const auto parse = [](const QStringList &arguments, CliOptions &options) {
        QString error;
        const ParseOutcome outcome = ParseCliArguments(
            QStringList{QStringLiteral("feldarin-cli")} + arguments + QStringList{"a.com"}, options,
            error);
        if (outcome != ParseOutcome::Run)
            qWarning("%s", qPrintable(error));
        return outcome == ParseOutcome::Run;
    };

    CliOptions defaults;
    QVERIFY(parse({}, defaults));
    QCOMPARE(defaults.dns, false);
    QCOMPARE(defaults.dnsRate, 20);
    QCOMPARE(defaults.zoneMaxAgeSeconds, qint64(2 * 86400));

    // A number without a unit is in seconds; 36h becomes 129600. 3650d is the upper edge:
    // refusedOptions() has 3651d refused.
    const QList<std::pair<QString, qint64>> ages{
        {QStringLiteral("36h"), 36 * 3600}, {QStringLiteral("2d"), 2 * 86400},
        {QStringLiteral("90m"), 90 * 60},   {QStringLiteral("7200"), 7200},
        {QStringLiteral("45s"), 45},        {QStringLiteral("3650d"), 3650LL * 86400},
    };
    for (const auto &[text, seconds] : ages) {
        CliOptions options;
        QVERIFY2(parse({QStringLiteral("--zone-max-age"), text}, options), qPrintable(text));
        QCOMPARE(options.zoneMaxAgeSeconds, seconds);
    }

    // Servers of one suffix make a set; the port is 53 unless given; loopback allows rate 0.
    CliOptions servers;
    // COM and com must fall under one key, and co.uk keeps its own.
    QVERIFY(parse({QStringLiteral("--dns"), QStringLiteral("--dns-rate"), QStringLiteral("0"),
                   QStringLiteral("--dns-server"), QStringLiteral("COM=127.0.0.1"),
                   QStringLiteral("--dns-server"), QStringLiteral("com=[::1]:5300"),
                   QStringLiteral("--dns-server"), QStringLiteral("co.uk=127.0.0.2:5301")},
                  servers));
    QCOMPARE(servers.dns, true);
    QCOMPARE(servers.dnsRate, 0);
    // Counts suffixes, not servers: three servers were given for two suffixes.
    QCOMPARE(servers.dnsServers.size(), 2);
    // The servers of a suffix keep the order in which they were given, since the lists are
    // compared element by element.
    QCOMPARE(servers.dnsServers.value(QStringLiteral("com")),
             (QList<DnsServerAddress>{{QHostAddress(QStringLiteral("127.0.0.1")), 53},
                                      {QHostAddress(QStringLiteral("::1")), 5300}}));
    QCOMPARE(servers.dnsServers.value(QStringLiteral("co.uk")),
             (QList<DnsServerAddress>{{QHostAddress(QStringLiteral("127.0.0.2")), 5301}}));

    // A host name is resolved once, to its addresses.
    CliOptions named;
    QVERIFY(parse({QStringLiteral("--dns-server"), QStringLiteral("com=localhost:5302")}, named));
    const QList<DnsServerAddress> local = named.dnsServers.value(QStringLiteral("com"));
    // Needed before the loop, which would pass without checking anything if the list were empty.
    QVERIFY(!local.isEmpty());
    for (const DnsServerAddress &server : local) {
        QVERIFY(server.address.isLoopback());
        QCOMPARE(server.port, quint16(5302));
    }
}

// --plan puts the lane's step first, with the servers named for the name's suffix; nothing
// connects (the servers are closed ports), and a name that would not be sent has no step.
void TstCliDns::plan_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    // The whole row, compared exactly. The tab at its end belongs to the last cell, the reason,
    // which is empty for a name that would be sent.
    QTest::addColumn<QByteArray>("row");

    const QStringList servers{QStringLiteral("--dns-server"), QStringLiteral("com=127.0.0.1:9"),
                              QStringLiteral("--dns-server"), QStringLiteral("com=[::1]:9"),
                              QStringLiteral("--dns-server"), QStringLiteral("uk=127.0.0.1:9")};
    // Both .com servers appear in the order given, joined by a comma, and the one for .uk does
    // not.
    QTest::newRow("the servers named for .com")
        << QStringList{QStringLiteral("--dns")} + servers << QStringLiteral("example.com")
        << QByteArray(
               "example.com\texample.com\tcom\tcom-net\tdns 127.0.0.1:9,[::1]:9 then "
               "whois 127.0.0.1:9999\t");
    // The suffix of shop.co.uk is co.uk, for which no server is named; the one named for uk, the
    // zone above it, is used.
    QTest::newRow("a suffix below the one named")
        << QStringList{QStringLiteral("--dns")} + servers << QStringLiteral("shop.co.uk")
        << QByteArray(
               "shop.co.uk\tshop.co.uk\tco.uk\tuk\tdns 127.0.0.1:9 then "
               "rdap https://rdap.nominet.uk/uk/\t");
    // Without named servers the plan shows a phrase in place of addresses, because finding them
    // would take a query.
    QTest::newRow("servers found through the resolver")
        << QStringList{QStringLiteral("--dns")} << QStringLiteral("example.com")
        << QByteArray(
               "example.com\texample.com\tcom\tcom-net\tdns (the suffix's servers) "
               "then whois 127.0.0.1:9999\t");
    QTest::newRow("without --dns, servers named change nothing")
        << servers << QStringLiteral("example.com")
        << QByteArray("example.com\texample.com\tcom\tcom-net\twhois 127.0.0.1:9999\t");
    // Two tabs in a row: the cell for the steps is empty and the reason follows it.
    QTest::newRow("a name that would not be sent")
        << QStringList{QStringLiteral("--dns")} << QStringLiteral("www.example.com")
        << QByteArray(
               "www.example.com\twww.example.com\tcom\tcom-net\t\tname rejected: only a "
               "name directly under .com or .net can be registered");
}

void TstCliDns::plan() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(QByteArray, row);

    // A fixed port, not that of the fake server, so that the expected rows can be written out as
    // constants.
    const Run run = RunCli(QStringList{QStringLiteral("--plan"), QStringLiteral("--server"),
                                       QStringLiteral("com-net=127.0.0.1:9999")} +
                           arguments + QStringList{name});
    QCOMPARE(run.err, QByteArray());
    // The exit code is not compared here; a child that failed to run shows itself by the missing
    // row.
    QCOMPARE(OutputLines(run.out), QByteArrayList{row});
    QCOMPARE(m_whois->connectionCount(), 0);
}

// Delegated names are MATCH from DNS and never reach the registry; the others are asked of it
// and get its verdict, a registered name that is not delegated (held) its MATCH, a free one NO
// MATCH.
void TstCliDns::delegationsDecideAndTheRestAskTheRegistry() {
    // A machine without NSD skips the test, while an NSD that is there but did not start fails it
    // with the reason on the next line.
    NSD_OR_SKIP();
    QVERIFY2(m_nsdStarted, qPrintable(m_nsdError));

    const Run run = RunCli(WhoisArguments() + DnsArguments() +
                           QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("taken1.com"), QStringLiteral("held.com"),
                                       QStringLiteral("Taken2.COM"), QStringLiteral("free.com")});
    // Compared before the exit code, so that a failed run reports its message and not just a
    // number.
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> rows = JsonRows(run.out);
    // Rows keep the order of the arguments, although some names are settled by DNS and others go
    // on to the registry.
    QCOMPARE(Verdicts(rows), (QStringList{QStringLiteral("taken1.com: MATCH dns"),
                                          QStringLiteral("held.com: MATCH whois"),
                                          QStringLiteral("Taken2.COM: MATCH dns"),
                                          QStringLiteral("free.com: NO MATCH whois")}));
    // Neither delegated name is here, although the server has a record ready for taken1.com.
    QCOMPARE(Sorted(m_whois->requests()), (QByteArrayList{"free.com\n", "held.com\n"}));

    // A DNS row's record holds the delegation's name servers and nothing else; its answer is
    // the delegation as zone lines; attempts counts its queries.
    const QJsonObject taken1 = rows.at(0);
    const QJsonObject record = taken1.value(u"record").toObject();
    QCOMPARE(record.keys(), QStringList{QStringLiteral("nameservers")});
    // kComZone lists ns2 before ns1; the record gives them sorted and without the final dot.
    QCOMPARE(record.value(u"nameservers").toVariant().toStringList(),
             (QStringList{QStringLiteral("ns1.host.test"), QStringLiteral("ns2.host.test")}));
    const QString answer = taken1.value(u"response").toString();
    // The TTL of 3600 comes from the $TTL line of kComZone. The spacing between columns is left
    // open, and the multiline option lets ^ and $ match at each line, as the answer holds one line
    // per server.
    QVERIFY2(answer.contains(QRegularExpression(
                 QStringLiteral("^taken1\\.com\\.\\s+3600\\s+IN\\s+NS\\s+ns1\\.host\\.test\\.$"),
                 QRegularExpression::MultilineOption)),
             qPrintable(answer));
    // Not an exact number, because a query that has to be repeated counts as well.
    QVERIFY(taken1.value(u"attempts").toInt() >= 1);
    QCOMPARE(
        rows.at(2).value(u"record").toObject().value(u"nameservers").toVariant().toStringList(),
        QStringList{QStringLiteral("ns1.host.test")});
    // The registry's rows are as without --dns.
    QCOMPARE(rows.at(1).value(u"record").toObject().value(u"expires").toString(),
             QStringLiteral("2031-05-06T04:00:00Z"));
    // A name that is not registered has no record key at all, not an empty record.
    QVERIFY(!rows.at(3).contains(u"record"));
}

// A column only a record holds sends delegated names to the registry too; the name servers
// alone come from the delegation.
// Candidate names from gen, piped into a batch with --dns: the delegated ones come from DNS,
// only the others reach the registry.
void TstCliDns::candidatesPipedIntoTheLane() {
    NSD_OR_SKIP();
    QVERIFY2(m_nsdStarted, qPrintable(m_nsdError));

    // The brackets stand for one character of the set, so taken[12] gives taken1 and taken2 in
    // that order, and --com adds the suffix to each label.
    const Run gen =
        RunCli({QStringLiteral("gen"), QStringLiteral("--com"), QStringLiteral("taken[12]"),
                QStringLiteral("held"), QStringLiteral("free")});
    QCOMPARE(gen.exitCode, 0);
    QCOMPARE(OutputLines(gen.out),
             (QByteArrayList{"taken1.com", "taken2.com", "held.com", "free.com"}));

    // Started by hand, as RunCli() closes standard input before anything could be written to it.
    CliProcess batch(WhoisArguments() + DnsArguments() +
                         QStringList{QStringLiteral("--format"), QStringLiteral("json")},
                     QStringLiteral(FELDARIN_CLI_PATH));
    QVERIFY(batch.started());
    batch.write(gen.out);
    // The end of input tells the batch that no more names follow; without it the run would keep
    // waiting for the next line.
    batch.closeInput();
    QVERIFY(batch.waitForExit());
    QCOMPARE(batch.err(), QByteArray());
    QCOMPARE(batch.exitCode(), 0);
    // The same names as arguments give the same verdicts and sources, so the way they arrive makes
    // no difference to the lane.
    QCOMPARE(
        Verdicts(JsonRows(batch.out())),
        (QStringList{
            QStringLiteral("taken1.com: MATCH dns"), QStringLiteral("taken2.com: MATCH dns"),
            QStringLiteral("held.com: MATCH whois"), QStringLiteral("free.com: NO MATCH whois")}));
    QCOMPARE(Sorted(m_whois->requests()), (QByteArrayList{"free.com\n", "held.com\n"}));
}

void TstCliDns::recordFieldsAskTheRegistry_data() {
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QByteArrayList>("requests");
    QTest::addColumn<QByteArray>("takenCells");  // taken1.com's cells after the six

    // A delegation has no expiry date, so taken1.com is asked of the registry although DNS knows
    // it.
    QTest::newRow("expires") << QStringLiteral("expires")
                             << QByteArrayList{"free.com\n", "taken1.com\n"}
                             << QByteArray("2031-05-06T04:00:00Z");
    // Once the registry is asked for the status, the name servers come from its record too:
    // ns9.registry.test and not the ns1 and ns2 of the delegation.
    QTest::newRow("nameservers and status")
        << QStringLiteral("nameservers,status") << QByteArrayList{"free.com\n", "taken1.com\n"}
        << QByteArray("ns9.registry.test\tclientHold");
    // The delegation is enough here, so free.com is the only name to reach the registry. Several
    // servers share one cell, joined by commas.
    QTest::newRow("nameservers alone")
        << QStringLiteral("nameservers") << QByteArrayList{"free.com\n"}
        << QByteArray("ns1.host.test,ns2.host.test");
}

// The fields asked for decide whether a delegation can settle a name. The verdict of taken1.com is
// MATCH in each row of the table; what changes is where its cells come from and whether the
// registry sees the name.
void TstCliDns::recordFieldsAskTheRegistry() {
    NSD_OR_SKIP();
    QVERIFY2(m_nsdStarted, qPrintable(m_nsdError));
    QFETCH(QString, fields);
    QFETCH(QByteArrayList, requests);
    QFETCH(QByteArray, takenCells);

    const Run run = RunCli(WhoisArguments() + DnsArguments() +
                           QStringList{QStringLiteral("--fields"), fields,
                                       QStringLiteral("taken1.com"), QStringLiteral("free.com")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList lines = OutputLines(run.out);
    QCOMPARE(lines.size(), 2);
    const QByteArrayList cells = lines.at(0).split('\t');
    QCOMPARE(cells.value(3), QByteArray("MATCH"));
    // A row starts with six fixed cells, the verdict being the fourth; the fields asked for follow
    // from the seventh on.
    QCOMPARE(cells.mid(6).join('\t'), takenCells);
    QCOMPARE(lines.at(1).split('\t').value(3), QByteArray("NO MATCH"));
    QCOMPARE(Sorted(m_whois->requests()), requests);
}

// A TLD that answers a random name is left out of the lane, said once, and every one of its
// names is asked of the registry, the delegated one too.
void TstCliDns::wildcardTurnsTheLaneOff() {
    NSD_OR_SKIP();
    QVERIFY2(m_nsdStarted, qPrintable(m_nsdError));

    // Names of both suffixes go into one run to show that the wildcard in .net does not take .com
    // out of the lane.
    const Run run = RunCli(WhoisArguments() + DnsArguments() +
                           QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("taken1.net"), QStringLiteral("free.net"),
                                       QStringLiteral("taken1.com"), QStringLiteral("other.net")});
    QCOMPARE(run.exitCode, 0);
    const QByteArrayList notices = OutputLines(run.err);
    // One notice for three .net names, and the run still ends with 0: leaving out a suffix is no
    // failure.
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices.at(0).startsWith("feldarin-cli: --dns: the servers of .net answer for names "
                                      "that do not exist (a wildcard)"),
             notices.at(0).constData());
    // taken1.net has a real NS record in kWildcardNetZone, yet its source is whois. Its MATCH
    // comes from the registry's record, not from the zone.
    QCOMPARE(
        Verdicts(JsonRows(run.out)),
        (QStringList{
            QStringLiteral("taken1.net: MATCH whois"), QStringLiteral("free.net: NO MATCH whois"),
            QStringLiteral("taken1.com: MATCH dns"), QStringLiteral("other.net: NO MATCH whois")}));
    QCOMPARE(Sorted(m_whois->requests()),
             (QByteArrayList{"free.net\n", "other.net\n", "taken1.net\n"}));
}

void TstCliDns::zoneFile_data() {
    QTest::addColumn<bool>("gzip");
    QTest::newRow("plain") << false;
    QTest::newRow("gzip") << true;
}

// Names the zone delegates are MATCH from the zone, with its serial and date; the others go on
// to the registry (or the lane).
void TstCliDns::zoneFile() {
    QFETCH(bool, gzip);
    const QString path =
        m_dir.filePath(gzip ? QStringLiteral("com.zone.gz") : QStringLiteral("com.zone"));
    // The date is taken in UTC, for the serial as well as for the check further down, so the zone
    // is from today and well within the default age of two days.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    QVERIFY(WriteZone(path, ComZoneFile(today), gzip));

    QStringList arguments =
        WhoisArguments() + QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("--zone"), path};
    QStringList expected{QStringLiteral("ztaken.com: MATCH zone"),
                         QStringLiteral("held.com: MATCH whois"),
                         QStringLiteral("free.com: NO MATCH whois")};
    // The same with and without the lane: taken2.com, added below, is settled by DNS and must not
    // appear here.
    QByteArrayList requests{"free.com\n", "held.com\n"};
    // With the lane as well, where NSD runs: the zone first, then DNS, then the registry.
    const bool withLane = m_nsdStarted;
    // A missing NSD only shortens this test and does not skip it, since the zone file needs no
    // server.
    if (withLane) {
        arguments += DnsArguments();
        // In the zone NSD serves but not in the zone file, so the name has to pass from the file
        // to the lane to be found.
        expected.append(QStringLiteral("taken2.com: MATCH dns"));
    }
    const Run run = RunCli(arguments +
                           QStringList{QStringLiteral("ztaken.com"), QStringLiteral("held.com"),
                                       QStringLiteral("free.com")} +
                           (withLane ? QStringList{QStringLiteral("taken2.com")} : QStringList()));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(run.exitCode, 0);
    const QList<QJsonObject> rows = JsonRows(run.out);
    QCOMPARE(Verdicts(rows), expected);
    QCOMPARE(Sorted(m_whois->requests()), requests);

    const QJsonObject zoneRow = rows.at(0);
    // Nothing was sent for a name found in the file, whereas a DNS row counts at least one query.
    QCOMPARE(zoneRow.value(u"attempts").toInt(), 0);
    QCOMPARE(zoneRow.value(u"record").toObject().keys(),
             QStringList{QStringLiteral("nameservers")});
    // From the lines of ztaken and ZTAKEN together: owner names are compared without regard to
    // case.
    QCOMPARE(zoneRow.value(u"record").toObject().value(u"nameservers").toVariant().toStringList(),
             (QStringList{QStringLiteral("ns1.zone.test"), QStringLiteral("ns2.zone.test")}));
    const QString answer = zoneRow.value(u"response").toString();
    const QString serial = today.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("00");
    QVERIFY2(answer.startsWith(QStringLiteral("; delegated in the zone com, SOA serial ") + serial),
             qPrintable(answer));
    QVERIFY2(answer.contains(path), qPrintable(answer));
    // The relative owner ztaken is written out in full with the origin. The line comes from the
    // delegation and carries no TTL, unlike the one in the file.
    QVERIFY2(answer.contains(QStringLiteral("ztaken.com.\tIN\tNS\tns1.zone.test.\n")),
             qPrintable(answer));
}

// A zone speaks only for names of its origin: an NS record of a .com name in the .net zone
// (out of zone, as a careless file may hold) is no delegation of it.
void TstCliDns::zoneOnlyForItsOwnNames() {
    const QString path = m_dir.filePath(QStringLiteral("net.zone"));
    // The date alone; the two digits of the counter open the string that follows it in the text
    // below.
    const QByteArray serial =
        QDateTime::currentDateTimeUtc().date().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    // The final dots matter: ztaken.com. is absolute, whereas ztaken.com would be read as
    // ztaken.com.net and no longer test a name outside the zone.
    QVERIFY(WriteZone(path,
                      "$ORIGIN net.\n"
                      "@\t86400\tIN\tSOA\ta.gtld.test. nstld.test. " +
                          serial +
                          "00 1800 900 604800 86400\n"
                          "@\t86400\tIN\tNS\ta.gtld.test.\n"
                          "ztaken\t86400\tIN\tNS\tns1.zone.test.\n"
                          "ztaken.com.\t86400\tIN\tNS\tns1.zone.test.\n"
                          "free.com.\t86400\tIN\tNS\tns1.zone.test.\n",
                      false));
    // ztaken.net shows that the file is in use. free.com would turn into a MATCH if the stray NS
    // records were believed, and ztaken.com would have zone as its source.
    const Run run = RunCli(WhoisArguments() +
                           QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                                       QStringLiteral("--zone"), path, QStringLiteral("ztaken.net"),
                                       QStringLiteral("ztaken.com"), QStringLiteral("free.com")});
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(Verdicts(JsonRows(run.out)),
             (QStringList{QStringLiteral("ztaken.net: MATCH zone"),
                          QStringLiteral("ztaken.com: MATCH whois"),
                          QStringLiteral("free.com: NO MATCH whois")}));
    QCOMPARE(Sorted(m_whois->requests()), (QByteArrayList{"free.com\n", "ztaken.com\n"}));
}

// A zone older than --zone-max-age ends the run before any row, with the reason; within it, the
// zone is used.
void TstCliDns::staleZoneIsRefused_data() {
    QTest::addColumn<int>("serialDaysAgo");
    QTest::addColumn<QStringList>("maxAge");
    QTest::addColumn<bool>("refused");

    // Over two days, whatever the time of day at which the test runs.
    QTest::newRow("five days old, the default of two") << 5 << QStringList() << true;
    QTest::newRow("five days old, within a week")
        << 5 << QStringList{QStringLiteral("--zone-max-age"), QStringLiteral("7d")} << false;
    // A serial gives only a date. Counted from the start of that day in UTC, yesterday's zone is
    // between 24 and 48 hours old, so 49 hours is enough at any time of day.
    QTest::newRow("a day old, within 49 hours")
        << 1 << QStringList{QStringLiteral("--zone-max-age"), QStringLiteral("49h")} << false;
    // The limit is given without a unit, so it is 3600 seconds.
    QTest::newRow("two days old, an hour at most")
        << 2 << QStringList{QStringLiteral("--zone-max-age"), QStringLiteral("3600")} << true;
}

void TstCliDns::staleZoneIsRefused() {
    QFETCH(int, serialDaysAgo);
    QFETCH(QStringList, maxAge);
    QFETCH(bool, refused);

    // Each row of the table writes this file again with its own serial.
    const QString path = m_dir.filePath(QStringLiteral("old.zone"));
    QVERIFY(WriteZone(
        path, ComZoneFile(QDateTime::currentDateTimeUtc().date().addDays(-serialDaysAgo)), false));
    // The header is asked for so that a refused run can be shown to print not even that.
    const Run run = RunCli(WhoisArguments() + maxAge +
                           QStringList{QStringLiteral("--header"), QStringLiteral("--zone"), path,
                                       QStringLiteral("ztaken.com"), QStringLiteral("free.com")});
    if (!refused) {
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // The header and the two rows.
        QCOMPARE(OutputLines(run.out).size(), 3);
        // The zone was used: ztaken.com never reached the registry.
        QCOMPARE(m_whois->requests(), QByteArrayList{"free.com\n"});
        return;
    }
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());  // not even the header
    // The message names the file, so a run with several zones tells which one is too old.
    QVERIFY2(run.err.startsWith("feldarin-cli: --zone " + QFile::encodeName(path) + ": "),
             run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(m_whois->connectionCount(), 0);
}

// A zone still being read (a pipe that never ends) does not hold up SIGINT: the run ends,
// with no row.
void TstCliDns::signalWhileZoneIsRead() {
    const QString path = m_dir.filePath(QStringLiteral("endless.zone"));
    // No process opens the pipe for writing, so an ordinary open for reading would block at once,
    // before the first byte. The name must not exist yet, or mkfifo() fails.
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    // RunCli() would wait for the run to end, and this one has to be signalled while it is going
    // on.
    CliProcess cli(WhoisArguments() +
                       QStringList{QStringLiteral("--zone"), path, QStringLiteral("ztaken.com")},
                   QStringLiteral(FELDARIN_CLI_PATH));
    QVERIFY(cli.started());
    cli.closeInput();
    QTest::qWait(300);  // the names are read, the zone is being opened
    // A child that had already ended, for instance by refusing the pipe as a zone, would make the
    // rest of the test meaningless.
    QVERIFY(cli.running());
    // A run blocked in the read would never see the signal: the zone never ends.
    cli.signal(SIGINT);
    QVERIFY(cli.waitForExit());
    // 128 plus 2, the number of SIGINT, as shells report a command ended by that signal.
    QCOMPARE(cli.exitCode(), 130);
    QCOMPARE(cli.out(), QByteArray());
    QCOMPARE(m_whois->connectionCount(), 0);
}

// The main function without a GUI: the test needs an event loop for its processes and servers, but
// no display.
QTEST_GUILESS_MAIN(TstCliDns)
#include "tst_clidns.moc"
