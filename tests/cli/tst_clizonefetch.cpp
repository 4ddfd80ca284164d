// `feldarin-cli zone fetch`, the real executable, against a real NSD on loopback: the zone
// file it writes, a failure that leaves an existing file as it was, and a TSIG secret that
// never shows in its output.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "cli/zonefetch.h"
#include "cliprocess.h"
#include "support/nsdserver.h"

namespace {

// The secret NSD is configured with. The tests search the program's output for this exact text, so
// key files must contain it unchanged.
constexpr char kSecret[] = "cHAfV1Gqpd22RGM1TRYrD3TajT8mw5NesHspCYikzlGjPTE=";
// Differs from the secret NSD holds, so that a request signed with it is refused.
constexpr char kOtherSecret[] = "d3Kcusioz0UiujG9WAVoja39sKFflm1wBR81twIqs7Lkrt==";
// Appears in the SOA record of each zone and again in the summary line that fetches() expects.
constexpr quint32 kSerial = 2027010399;

// Builds a small zone of 28 records: the SOA, one NS, one A and 25 delegations shared among three
// name servers. The origin is passed without its final dot, which is added here; the other names
// stay relative to it.
QByteArray ZoneText(const QByteArray &origin) {
    QByteArray text = "$TTL 3600\n$ORIGIN " + origin + ".\n@ IN SOA ns1 hostmaster " +
                      QByteArray::number(kSerial) + " 7200 900 1209600 300\n@ IN NS ns1\n" +
                      "ns1 IN A 192.0.2.53\n";
    for (int i = 0; i < 25; ++i)
        text += "shop" + QByteArray::number(i) + " IN NS ns.provider" + QByteArray::number(i % 3) +
                ".example.net.\n";
    return text;
}

// The owners and types of a master file's records, sorted.
QByteArrayList Records(const QByteArray &text) {
    // Relies on lines of the form owner, TTL, class, type, so the TTL must be written out.
    // "shop0.open.test. 3600 IN NS ..." becomes "shop0.open.test. NS". Record data is not
    // compared.
    QByteArrayList records;
    for (const QByteArray &line : text.split('\n')) {
        // simplified() turns tabs and runs of blanks into single spaces, so tab-separated output
        // and the space-separated text built by the test split alike.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 4 && !line.startsWith(';') && !line.startsWith('$'))
            records.append(fields.at(0).toLower() + ' ' + fields.at(3));
    }
    // Sorting makes the comparison independent of the order of the records. Duplicates are kept,
    // so a record written twice makes the lists differ.
    std::sort(records.begin(), records.end());
    return records;
}

// Replaces the file and then sets its mode explicitly, so the result does not depend on the umask.
// The calls are chained with &&, and the first one that fails makes the result false.
bool WriteFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions mode) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.setPermissions(mode);
}

// An unreadable file and an empty one both give an empty array. Callers therefore compare with
// text that is not empty where the file must exist.
QByteArray ReadFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The -1 marks a run that did not start or did not finish; the tests expect 0, 1 or 2.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the executable to its end with these arguments. A run that fails to start or to finish
// comes back with the defaults of Run.
Run RunCli(const QStringList &arguments) {
    CliProcess process(arguments);
    Run run;
    if (!process.started() || !process.waitForExit())
        return run;
    run.exitCode = process.exitCode();
    run.out = process.out();
    run.err = process.err();
    return run;
}

// Read and write for the owner alone, 0600 in octal: the mode for a key file that should cause no
// warning.
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

// One NSD, started once, serves all rows of fetches(). The other tests need no name server: they
// check the command line or call the address parser directly.
class TestCliZoneFetch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fetches_data();
    void fetches();
    void usageErrors_data();
    void usageErrors();
    void zoneAfterDashesIsAName();
    void parsesServers_data();
    void parsesServers();

private:
    // Lives as long as the test object, so the port handed to each row stays the same.
    NsdServer m_nsd;
    QTemporaryDir m_dir;
    // The expected records of each zone, from NSD's own master files.
    QByteArrayList m_open;
    QByteArrayList m_keyed;
};

void TestCliZoneFetch::initTestCase() {
    QVERIFY(m_dir.isValid());
    // Returning here leaves this step passed, so the tests without a name server still run on a
    // machine that has no NSD.
    if (NsdServer::nsdPath().isEmpty())
        return;  // each test that needs it skips or fails with NSD_OR_SKIP
    // The key and the zones are set before the start. The key name has its final dot here, while
    // the key files below write it without one; both must come to the same name.
    m_nsd.setTsigKey({"fetch-key.", "hmac-sha512", kSecret});
    // One zone for each transfer policy: open to anyone, only with the key, and not at all. The
    // text is the same apart from the origin, so a difference in outcome comes from the policy.
    m_nsd.addZone("open.test", ZoneText("open.test"), NsdServer::Transfer::Open);
    m_nsd.addZone("keyed.test", ZoneText("keyed.test"), NsdServer::Transfer::Tsig);
    m_nsd.addZone("closed.test", ZoneText("closed.test"), NsdServer::Transfer::None);
    NSD_START(m_nsd);
}

void TestCliZoneFetch::fetches_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("keyFile");  // empty: no --tsig-file
    QTest::addColumn<bool>("openKeyFile");    // the key file readable by others
    QTest::addColumn<bool>("toFile");         // --output; else standard output
    QTest::addColumn<QString>("error");       // empty: the transfer succeeds

    // A key file in BIND's syntax with a comment line on top, so the reader must skip comments and
    // take the three values out of the braces.
    const QByteArray bind = QByteArray(
                                "# published for the zone\nkey \"fetch-key\" {\n"
                                "  algorithm hmac-sha512;\n  secret \"") +
                            kSecret + "\";\n};\n";
    // The one-line form, algorithm:name:secret. Algorithm and name match those of NSD, so the
    // secret alone can cause the refusal.
    const QByteArray wrong = QByteArray("hmac-sha512:fetch-key:") + kOtherSecret + '\n';
    QTest::newRow("open zone to a file")
        << QByteArray("open.test") << QByteArray() << false << true << QString();
    QTest::newRow("open zone to standard output")
        << QByteArray("open.test") << QByteArray() << false << false << QString();
    QTest::newRow("keyed zone, BIND key file")
        << QByteArray("keyed.test") << bind << false << true << QString();
    // Loose permissions bring a warning but do not stop the transfer: the error column is empty.
    QTest::newRow("keyed zone, key file open to others")
        << QByteArray("keyed.test") << bind << true << false << QString();
    QTest::newRow("keyed zone, wrong key") << QByteArray("keyed.test") << wrong << false << true
                                           << QStringLiteral("refused the transfer");
    QTest::newRow("keyed zone, no key") << QByteArray("keyed.test") << QByteArray() << false << true
                                        << QStringLiteral("refused the transfer");
    // Refused towards standard output, where not a byte may appear. The next row repeats it with
    // an output file, which has to keep its old content.
    QTest::newRow("zone without transfers, standard output")
        << QByteArray("closed.test") << QByteArray() << false << false
        << QStringLiteral("refused the transfer");
    QTest::newRow("zone without transfers") << QByteArray("closed.test") << QByteArray() << false
                                            << true << QStringLiteral("refused the transfer");
}

// Runs one transfer and checks it from all sides: output, messages, exit status and the files left
// in the folder. Rows with an error stop half-way, after the checks that hold for success and
// failure alike.
void TestCliZoneFetch::fetches() {
    NSD_OR_SKIP();
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, keyFile);
    QFETCH(bool, openKeyFile);
    QFETCH(bool, toFile);
    QFETCH(QString, error);
    // A fresh folder for each row, so the exact file listing below cannot be upset by an earlier
    // row.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList arguments{QStringLiteral("zone"), QStringLiteral("fetch"),
                          QString::fromLatin1(zone), QStringLiteral("--from"),
                          QStringLiteral("127.0.0.1:%1").arg(m_nsd.port())};
    if (!keyFile.isEmpty()) {
        const QString keyPath = dir.filePath(QStringLiteral("zone.key"));
        // The loose variant adds read access for group and others, which makes it 0644.
        QVERIFY(WriteFile(keyPath, keyFile,
                          openKeyFile ? kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther
                                      : kOwnerOnly));
        arguments << QStringLiteral("--tsig-file") << keyPath;
    }
    // An earlier zone file, which only a whole transfer may replace.
    const QString output = dir.filePath(QStringLiteral("zone.txt"));
    const QByteArray earlier = "; an earlier copy of the zone\n";
    if (toFile) {
        QVERIFY(WriteFile(output, earlier, kOwnerOnly));
        arguments << QStringLiteral("--output=%1").arg(output);
    }

    const Run run = RunCli(arguments);
    // Checked before anything else and for each row, including the refused ones, since error
    // messages are a likely place for a secret to slip out.
    QVERIFY2(!run.out.contains(kSecret) && !run.err.contains(kSecret), run.err.constData());
    QVERIFY(!run.err.contains(kOtherSecret));
    // Compared in both directions: the warning must come for the loose key file and must not come
    // for any other row.
    QCOMPARE(run.err.contains("may be read by other users"), openKeyFile);
    const QByteArray written = toFile ? ReadFile(output) : run.out;
    // Nothing but the zone file (and the key) in the folder: no temporary file left behind.
    QStringList expectedFiles{QStringLiteral("zone.key"), QStringLiteral("zone.txt")};
    // The names stand in sorted order, as entryList() returns them. With no key file the first
    // goes, with no output file the last; with neither, the list is empty.
    if (keyFile.isEmpty())
        expectedFiles.removeFirst();
    if (!toFile)
        expectedFiles.removeLast();
    // Hidden files are included because a temporary file could have a name that starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);
    if (!error.isEmpty()) {
        // A refused transfer gives status 1, unlike a wrong command line, for which usageErrors()
        // expects 2.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(error.toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains(toFile ? "left as it was" : "nothing written"),
                 run.err.constData());
        // The earlier text must be there byte for byte; a file that had been removed would read as
        // empty and fail here.
        QCOMPARE(written, toFile ? earlier : QByteArray());
        return;
    }
    QVERIFY2(run.exitCode == 0, run.err.constData());
    // The master file NSD was given, its relative names made absolute as a transfer writes them.
    QByteArray absolute;
    for (const QByteArray &line : ZoneText(zone).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Skips the $TTL and $ORIGIN lines and the empty piece that split() yields after the last
        // line end.
        if (fields.size() < 3 || line.startsWith('$'))
            continue;
        // "@" stands for the origin itself: in open.test it becomes "open.test.", and "shop0"
        // becomes "shop0.open.test.".
        const QByteArray owner = fields.at(0) == "@" ? zone + '.' : fields.at(0) + '.' + zone + '.';
        // Writes the TTL out, which puts the type in the fourth field, where Records() looks for
        // it. The value is the zone's $TTL.
        absolute += owner + " 3600 " + fields.at(1) + ' ' + fields.at(2) + '\n';
    }
    const QByteArrayList expected = Records(absolute);
    QCOMPARE(Records(written), expected);
    // The counts are taken from the data, 28 records and the size of what was really written, so
    // the summary must agree with the file. It goes to standard error and leaves standard output
    // to the zone itself.
    const QByteArray summary = "zone " + zone + ": serial " + QByteArray::number(kSerial) + ", " +
                               QByteArray::number(expected.size()) + " records, " +
                               QByteArray::number(written.size()) + " bytes written";
    QVERIFY2(run.err.contains(summary), run.err.constData());
    // Records() sorts and drops the layout, so the order needs a check of its own: the SOA comes
    // first, with an absolute owner and tabs between the fields.
    QVERIFY(written.startsWith(zone + ".\t3600\tIN\tSOA\t"));
}

// Each row has one mistake and a part of the message that must name it. None of them needs NSD, so
// they run without it.
void TestCliZoneFetch::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("keyFile");  // written to key.conf when given
    QTest::addColumn<QString>("message");
    const QString key = QStringLiteral("KEY");  // stands for the key file's path
    QTest::newRow("no subcommand") << QStringList{QStringLiteral("zone")} << QByteArray()
                                   << QStringLiteral("missing subcommand");
    QTest::newRow("unknown subcommand")
        << QStringList{QStringLiteral("zone"), QStringLiteral("get"), QStringLiteral("x.test")}
        << QByteArray() << QStringLiteral("unknown subcommand 'get'");
    QTest::newRow("no zone") << QStringList{QStringLiteral("zone"), QStringLiteral("fetch"),
                                            QStringLiteral("--from"), QStringLiteral("127.0.0.1")}
                             << QByteArray() << QStringLiteral("name the zone");
    QTest::newRow("no server") << QStringList{QStringLiteral("zone"), QStringLiteral("fetch"),
                                              QStringLiteral("x.test")}
                               << QByteArray() << QStringLiteral("--from HOST[:PORT]");
    // 99999 is above 65535, the highest port number.
    QTest::newRow("bad port") << QStringList{QStringLiteral("zone"), QStringLiteral("fetch"),
                                             QStringLiteral("x.test"), QStringLiteral("--from"),
                                             QStringLiteral("127.0.0.1:99999")}
                              << QByteArray() << QStringLiteral("not HOST[:PORT]");
    // A secret cannot be given as an argument; the key is read from a file named with --tsig-file.
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("zone"),      QStringLiteral("fetch"),
                       QStringLiteral("x.test"),    QStringLiteral("--from"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("--tsig-secret"),
                       QStringLiteral("abc")}
        << QByteArray() << QStringLiteral("unknown option --tsig-secret");
    // The two dots in a row enclose an empty label, which a domain name may not have.
    QTest::newRow("bad zone name")
        << QStringList{QStringLiteral("zone"), QStringLiteral("fetch"), QStringLiteral("a..b"),
                       QStringLiteral("--from"), QStringLiteral("127.0.0.1")}
        << QByteArray() << QStringLiteral("not a zone name");
    QTest::newRow("missing key file")
        << QStringList{QStringLiteral("zone"),
                       QStringLiteral("fetch"),
                       QStringLiteral("x.test"),
                       QStringLiteral("--from"),
                       QStringLiteral("127.0.0.1"),
                       QStringLiteral("--tsig-file"),
                       QStringLiteral("/nonexistent/key.conf")}
        << QByteArray() << QStringLiteral("TSIG key file /nonexistent/key.conf");
    // Name and secret are well formed, so the algorithm is the only thing to object to. As the
    // line holds the secret, the row also checks that the message does not quote it.
    QTest::newRow("key file with a bad algorithm")
        << QStringList{QStringLiteral("zone"),
                       QStringLiteral("fetch"),
                       QStringLiteral("x.test"),
                       QStringLiteral("--from"),
                       QStringLiteral("127.0.0.1"),
                       QStringLiteral("--tsig-file"),
                       key}
        << QByteArray("hmac-md5:k:") + kSecret << QStringLiteral("hmac-md5 is not accepted");
}

void TestCliZoneFetch::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, keyFile);
    QFETCH(QString, message);
    const QString keyPath = m_dir.filePath(QStringLiteral("key.conf"));
    if (!keyFile.isEmpty())
        QVERIFY(WriteFile(keyPath, keyFile, kOwnerOnly));
    // Puts the real path in place of the marker. The match is case-sensitive, so
    // "/nonexistent/key.conf" is left alone; a new row must not use "KEY" in capitals for anything
    // else.
    arguments.replaceInStrings(QStringLiteral("KEY"), keyPath);
    const Run run = RunCli(arguments);
    // Status 2 sets a usage error apart from a transfer that failed, which ends with 1.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    QVERIFY(!run.err.contains(kSecret));
    // All messages go to standard error, so a redirected zone file receives nothing.
    QVERIFY(run.out.isEmpty());
}

// "zone" is the command only as the first argument; after "--" it is a name like any other.
void TestCliZoneFetch::zoneAfterDashesIsAName() {
    // With --com the bare name becomes zone.com, and --plan only prints the route, so no server is
    // asked.
    const Run run = RunCli({QStringLiteral("--plan"), QStringLiteral("--com"), QStringLiteral("--"),
                            QStringLiteral("zone")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.startsWith("zone.com\t"), run.out.constData());
    QVERIFY(!run.err.contains("subcommand"));
}

void TestCliZoneFetch::parsesServers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");
    QTest::newRow("name") << QStringLiteral("zonedata.example.net") << true
                          << QStringLiteral("zonedata.example.net") << 53;
    QTest::newRow("name and port")
        << QStringLiteral("ns.example:5353") << true << QStringLiteral("ns.example") << 5353;
    QTest::newRow("IPv4") << QStringLiteral("192.0.2.7") << true << QStringLiteral("192.0.2.7")
                          << 53;
    // With more than one colon and no brackets, the whole text is the address and the port falls
    // back to 53.
    QTest::newRow("bare IPv6") << QStringLiteral("2001:db8::53") << true
                               << QStringLiteral("2001:db8::53") << 53;
    // Brackets are what lets an IPv6 address carry a port; the host comes back without them.
    QTest::newRow("bracketed IPv6 and port")
        << QStringLiteral("[2001:db8::53]:8053") << true << QStringLiteral("2001:db8::53") << 8053;
    QTest::newRow("bracketed IPv6")
        << QStringLiteral("[::1]") << true << QStringLiteral("::1") << 53;
    QTest::newRow("port 0") << QStringLiteral("ns.example:0") << false << QString() << 0;
    // One more than the highest port. It would wrap round to 0 in a quint16, so the range has to
    // be checked before the value is narrowed.
    QTest::newRow("port too large")
        << QStringLiteral("ns.example:65536") << false << QString() << 0;
    QTest::newRow("port not a number")
        << QStringLiteral("ns.example:dns") << false << QString() << 0;
    QTest::newRow("empty port") << QStringLiteral("ns.example:") << false << QString() << 0;
    QTest::newRow("unclosed bracket") << QStringLiteral("[::1:53") << false << QString() << 0;
    // Brackets are for IPv6 addresses only, even when the name and the port would be valid without
    // them.
    QTest::newRow("brackets round a name")
        << QStringLiteral("[ns.example]:53") << false << QString() << 0;
    QTest::newRow("not IPv6") << QStringLiteral("1:2:3:zz") << false << QString() << 0;
    QTest::newRow("blank in the name") << QStringLiteral("ns example") << false << QString() << 0;
    QTest::newRow("empty") << QString() << false << QString() << 0;
}

void TestCliZoneFetch::parsesServers() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QString host;
    quint16 port = 0;
    // Calls the parser directly, without starting the executable. It reports success by its result
    // and hands back the host and port through the two references.
    QCOMPARE(ParseZoneServer(text, host, port), valid);
    // What host and port hold after a refusal is not checked, so callers should not rely on it.
    if (!valid)
        return;
    QFETCH(QString, expectedHost);
    QFETCH(int, expectedPort);
    QCOMPARE(host, expectedHost);
    // QCOMPARE needs the same type on both sides, hence the conversion from quint16.
    QCOMPARE(int(port), expectedPort);
}

QTEST_GUILESS_MAIN(TestCliZoneFetch)
#include "tst_clizonefetch.moc"
