// Runs the real feldarin-cli executable against the scripted WHOIS server on loopback.

#include <fcntl.h>
#include <unistd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "outcome/errorreason.h"
#include "support/fakewhoisserver.h"

namespace {

using Behaviour = FakeWhoisServer::Behaviour;

// Ceiling for one run of the child. When it is reached the child is killed and the run counts as
// unfinished, so a hang fails one test instead of stalling the whole program.
constexpr int kRunTimeoutMs = 30000;

// The result of one run. The defaults stand for failure: finished stays false when the child could
// not be started or ran out of time, and the streams are then left empty. Tests therefore check
// finished before anything else. An exitCode of -1 cannot be mistaken for a status the program
// returned, since those lie between 0 and 255.
struct CliRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The fake server answers only while this thread's event loop runs, so the wait spins it
// instead of blocking in waitForFinished.
CliRun RunCli(const QStringList &arguments, const QByteArray &input = QByteArray(),
              const std::function<void()> &childSetup = nullptr) {
    QProcess process;
    process.setProgram(QStringLiteral(FELDARIN_CLI_PATH));
    process.setArguments(arguments);
    // The modifier has to be in place before start(). It runs in the child after QProcess has set
    // up the standard streams and before the program is loaded, so a dup2 in it replaces the pipe
    // QProcess made.
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start();
    CliRun run;
    // The untouched defaults are returned, so the caller's check of finished reports a program
    // that could not be launched.
    if (!process.waitForStarted())
        return run;
    // The bytes are queued and the channel closes once they are written. The close gives the child
    // its end of input; without it a child reading names from standard input would go on waiting.
    // With empty input the child sees the end at once.
    process.write(input);
    process.closeWriteChannel();
    // Spinning the loop also lets QProcess move both output streams into its own buffers, so a
    // child that writes more than a pipe holds is not left waiting for a reader.
    run.finished =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kRunTimeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);  // a killed child needs no server any more
        return run;
    }
    // QProcess gives a meaningful exit code after a normal exit alone, so a child ended by a
    // signal is reported as -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A script that sets the answer and leaves the behaviour at its default. The bytes go in as given,
// so a test chooses the line ends and the encoding itself.
FakeWhoisServer::Script Answer(const QByteArray &answer) {
    FakeWhoisServer::Script script;
    script.answer = answer;
    return script;
}

// The counterpart of Answer(): the behaviour is set and the answer left at its default, for
// servers that stay silent or close without data.
FakeWhoisServer::Script Acting(Behaviour behaviour) {
    FakeWhoisServer::Script script;
    script.behaviour = behaviour;
    return script;
}

// Cell 1 and 3 of every TSV line: the number and the name.
QByteArrayList NumberAndName(const QByteArray &tsv) {
    QByteArrayList cells;
    for (const QByteArray &line : tsv.split('\n')) {
        if (line.isEmpty())
            continue;
        // Splitting at raw tabs works because a tab inside an answer is written as a backslash and
        // a t. A good row has five tabs and so six fields, the last one empty when there is no
        // reason.
        const QByteArrayList fields = line.split('\t');
        // A row with another number of fields becomes "bad line" and its text. It then differs
        // from the expected entry, and the failure message shows the row itself. A good row such
        // as 1, TIME, free.com and so on becomes "1 free.com".
        cells.append(fields.size() == 6 ? fields.at(0) + ' ' + fields.at(2) : "bad line " + line);
    }
    return cells;
}

// The column of one cell of every TSV line.
QByteArrayList Column(const QByteArray &tsv, int column) {
    QByteArrayList cells;
    for (const QByteArray &line : tsv.split('\n')) {
        // Columns count from 0, so 2 is the name and 3 the verdict. A row that is too short gives
        // "missing" rather than nothing, which keeps one entry for each row and the later entries
        // in their places.
        if (!line.isEmpty())
            cells.append(line.split('\t').value(column, "missing"));
    }
    return cells;
}

}  // namespace

class TstCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formats_data();
    void formats();
    void answerText_data();
    void answerText();
    void falseVerdictsCorrected();
    void rejectedNames_data();
    void rejectedNames();
    void idnaNames();
    void exitStatus_data();
    void exitStatus();
    void standardInput_data();
    void standardInput();
    void controlCharactersNeverReachTheServer();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();
    void helpAndVersionToFullDevice_data();
    void helpAndVersionToFullDevice();
    void ipv6Server();
    void progressOnlyOnTerminal();

private:
    QStringList ServerArguments() const;

    // Held by pointer so that init() can put a new server, with an empty record of requests, in
    // place of the last one.
    std::unique_ptr<FakeWhoisServer> m_server;
};

void TstCli::init() {
    m_server = std::make_unique<FakeWhoisServer>();
    // A failed check here makes Qt Test pass over the test function, so no test runs against a
    // server that is not listening.
    QVERIFY(m_server->start());
    // The answer for names that get no script of their own: a test sets up the names it wants to
    // differ, and the others read as NO MATCH.
    m_server->setScript(Answer("No match for the name.\r\n"));
}

void TstCli::cleanup() {
    m_server.reset();
}

// Sends both registries to the one fake server: com-net covers .com and .net, and jp also takes
// names such as yamada.co.jp. The list ends with a complete option, so tests can append options
// and names to it. A test that must tell the two registries apart builds its own list.
QStringList TstCli::ServerArguments() const {
    const QString port = QString::number(m_server->port());
    return {QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:") + port,
            QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:") + port};
}

void TstCli::formats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");

    // Rows: taken.com (MATCH, answer with CR, LF, tab, backslash, comma, quotes), free.net
    // (NO MATCH), sjis.com (MATCH, Shift_JIS answer), yamada.co.jp (MATCH, ISO-2022-JP answer,
    // decoded with its lines), 日本.jp (NO MATCH, sent in punycode, shown as typed), bad_.com
    // (never sent: ERROR with its reason after no attempt).
    const QByteArray tsv =
        "1\tTIME\ttaken.com\tMATCH\tDomain Name: TAKEN.COM\\r\\n\\tStatus: a\\\\b, \"c\"\\n\t\n"
        "2\tTIME\tfree.net\tNO MATCH\tNo match for \"FREE.NET\".\\r\\n\t\n"
        "3\tTIME\tsjis.com\tMATCH\tDomain Name: SJIS.COM\\nOwner: 山田\t\n"
        "4\tTIME\tyamada.co.jp\tMATCH\t[ドメイン名] YAMADA.CO.JP\\n[Name] 山田\\n\t\n"
        "5\tTIME\t日本.jp\tNO MATCH\tNo match!!\\n\t\n"
        "6\tTIME\tbad_.com\tERROR\t\tname rejected: not a valid host name\n";
    QTest::newRow("tsv, the default") << QString() << tsv;
    QTest::newRow("tsv") << QStringLiteral("tsv") << tsv;
    QTest::newRow("csv")
        << QStringLiteral("csv")
        << QByteArray(
               "1,TIME,taken.com,MATCH,\"Domain Name: TAKEN.COM\r\n"
               "\tStatus: a\\b, \"\"c\"\"\n\",\r\n"
               "2,TIME,free.net,NO MATCH,\"No match for \"\"FREE.NET\"\".\r\n\",\r\n"
               "3,TIME,sjis.com,MATCH,\"Domain Name: SJIS.COM\nOwner: 山田\",\r\n"
               "4,TIME,yamada.co.jp,MATCH,\"[ドメイン名] YAMADA.CO.JP\n[Name] 山田\n\",\r\n"
               "5,TIME,日本.jp,NO MATCH,\"No match!!\n\",\r\n"
               "6,TIME,bad_.com,ERROR,,name rejected: not a valid host name\r\n");
    QTest::newRow("json")
        << QStringLiteral("json")
        << QByteArray(
               "{\"no\":1,\"time\":\"TIME\",\"domain\":\"taken.com\","
               "\"sent\":\"taken.com\",\"verdict\":\"MATCH\",\"response\":\"Domain Name: TAKEN.COM"
               "\\r\\n\\tStatus: a\\\\b, \\\"c\\\"\\n\",\"attempts\":1,"
               "\"reason\":\"\",\"source\":\"whois\","
               "\"record\":{\"status\":[\"a\\\\b\",\"\\\"c\\\"\"]}}\n"
               "{\"no\":2,\"time\":\"TIME\",\"domain\":\"free.net\","
               "\"sent\":\"free.net\",\"verdict\":\"NO MATCH\",\"response\":\"No match for "
               "\\\"FREE.NET\\\".\\r\\n\",\"attempts\":1,\"reason\":\"\",\"source\":\"whois\"}\n"
               "{\"no\":3,\"time\":\"TIME\",\"domain\":\"sjis.com\","
               "\"sent\":\"sjis.com\",\"verdict\":\"MATCH\",\"response\":\"Domain Name: SJIS.COM\\n"
               "Owner: 山田\",\"attempts\":1,\"reason\":\"\",\"source\":\"whois\"}\n"
               "{\"no\":4,\"time\":\"TIME\",\"domain\":\"yamada.co.jp\","
               "\"sent\":\"yamada.co.jp\",\"verdict\":\"MATCH\",\"response\":\"[ドメイン名] "
               "YAMADA.CO.JP"
               "\\n[Name] 山田\\n\",\"attempts\":1,\"reason\":\"\",\"source\":\"whois\"}\n"
               "{\"no\":5,\"time\":\"TIME\",\"domain\":\"日本.jp\","
               "\"sent\":\"xn--wgv71a.jp\",\"verdict\":\"NO MATCH\",\"response\":\"No match!!\\n\","
               "\"attempts\":1,\"reason\":\"\",\"source\":\"whois\"}\n"
               "{\"no\":6,\"time\":\"TIME\",\"domain\":\"bad_.com\","
               "\"sent\":\"\",\"verdict\":\"ERROR\",\"response\":\"\",\"attempts\":0,"
               "\"reason\":\"name rejected: not a valid host "
               "name\",\"reasonCode\":\"name_invalid\","
               "\"source\":\"whois\"}\n");
}

void TstCli::formats() {
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);

    // Kept in a variable because it is used twice: as the server's answer, and at the end as the
    // text that the parsed JSON has to give back byte for byte.
    const QByteArray takenAnswer = "Domain Name: TAKEN.COM\r\n\tStatus: a\\b, \"c\"\n";
    m_server->setScriptFor("taken.com", Answer(takenAnswer));
    m_server->setScriptFor("free.net", Answer("No match for \"FREE.NET\".\r\n"));
    // 山田 in code page 932, and in ISO-2022-JP beside ドメイン名.
    m_server->setScriptFor("sjis.com", Answer("Domain Name: SJIS.COM\nOwner: \x8e\x52\x93\x63"));
    m_server->setScriptFor("yamada.co.jp", Answer("[\x1b$B%I%a%$%sL>\x1b(B] YAMADA.CO.JP\n"
                                                  "[Name] \x1b$B;3ED\x1b(B\n"));
    // The key is the name in the form the server receives. Under the typed form this script would
    // not be found, the default answer would come instead, and the comparison would fail.
    m_server->setScriptFor("xn--wgv71a.jp", Answer("No match!!\n"));

    QStringList arguments = ServerArguments();
    if (!format.isEmpty())
        arguments << QStringLiteral("--format") << format;
    arguments << QStringLiteral("taken.com") << QStringLiteral("free.net")
              << QStringLiteral("sjis.com") << QStringLiteral("yamada.co.jp")
              << QString::fromUtf8("日本.jp") << QStringLiteral("bad_.com");
    const CliRun run = RunCli(arguments);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);        // bad_.com ended in ERROR
    QCOMPARE(run.err, QByteArray());  // standard error is no terminal: no progress

    QString out = QString::fromUtf8(run.out);
    // The word boundaries keep the pattern from matching inside a longer run of digits.
    static const QRegularExpression time(QStringLiteral("\\b\\d\\d:\\d\\d:\\d\\d\\b"));
    // Counted before the replacement: six rows must hold six times, so a time that is missing, or
    // one that turns up inside an answer, is noticed here.
    QCOMPARE(out.count(time), 6);
    out.replace(time, QStringLiteral("TIME"));
    QCOMPARE(out.toUtf8(), expected);

    if (format == QLatin1String("json")) {
        // Every line must also stand as JSON of its own.
        const QByteArrayList lines = run.out.trimmed().split('\n');
        // trimmed() takes off the last line end, which would otherwise give a seventh, empty
        // piece. Line breaks inside answers are escaped, so a split at LF yields whole rows.
        QCOMPARE(lines.size(), 6);
        QJsonParseError error{};
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The default of -1 keeps a missing or non-numeric "no" from passing for a number.
        QCOMPARE(first.value(QLatin1String("no")).toInt(-1), 1);
        QCOMPARE(first.value(QLatin1String("response")).toString().toUtf8(), takenAnswer);
        const QJsonObject fifth = QJsonDocument::fromJson(lines.at(4), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(fifth.value(QLatin1String("domain")).toString(), QString::fromUtf8("日本.jp"));
    }
}

// The same answers are given with and without --as-listed, so that each pair of rows shows what
// the option changes. The column "response" is the decoded text expected in the JSON row.
void TstCli::answerText_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("asListed");
    QTest::addColumn<QString>("response");

    // Shaped like the registries' records: UTF-8 from the .jp registry today, ISO-2022-JP
    // before 2015, and a .com record with its expiry date on a line of its own.
    const QByteArray utf8 =
        "[ JPRS database provides information on network administration. ]\r\n"
        "Domain Information:\r\n"
        "[Domain Name]                   EXAMPLE.JP\r\n"
        "[Registrant]                    \xf0\xa0\xae\xb7\xe9\x87\x8e\xe5\xb1\x8b "
        "\xf0\x9f\x98\x80\r\n";
    // Both characters lie outside the basic plane: four bytes each in UTF-8 and a surrogate pair
    // in QString. They would come out damaged if the answer were decoded or written in 16-bit
    // pieces.
    QTest::newRow("UTF-8: U+20BB7 and an emoji survive, lines kept")
        << QByteArray("example.jp") << utf8 << false
        << QStringLiteral(
               u"[ JPRS database provides information on network administration. ]\r\n"
               u"Domain Information:\r\n"
               u"[Domain Name]                   EXAMPLE.JP\r\n"
               u"[Registrant]                    \U00020BB7野屋 \U0001F600\r\n");
    // The two characters that code page 932 lacks become question marks. Each CR LF turns into CR
    // and two blanks. The expected blanks fit runs that are dropped in pairs: the 19 after [Domain
    // Name] leave one, and the 20 after [Registrant] leave none.
    QTest::newRow("UTF-8 --as-listed: through code page 932, flattened")
        << QByteArray("example.jp") << utf8 << true
        << QStringLiteral(
               u"[ JPRS database provides information on network administration. ]\r"
               u"  Domain Information:\r  [Domain Name] EXAMPLE.JP\r  "
               u"[Registrant]?野屋 ?\r  ");
    const QByteArray jis =
        "Domain Information: [\x1b$B%I%a%$%s>pJs\x1b(B]\n"
        "[\x1b$B>uBV\x1b(B]          Connected (2026/03/31)\n";
    // Without the option the escape sequences are gone, yet the line ends and the ten blanks after
    // the second label are kept.
    QTest::newRow("ISO-2022-JP: decoded with its lines")
        << QByteArray("example.co.jp") << jis << false
        << QStringLiteral(
               u"Domain Information: [ドメイン情報]\n"
               u"[状態]          Connected (2026/03/31)\n");
    // Each LF becomes two blanks, and the ten blanks before "Connected" vanish. There is no CR in
    // this answer, so none appears in the result.
    QTest::newRow("ISO-2022-JP --as-listed: flattened")
        << QByteArray("example.co.jp") << jis << true
        << QStringLiteral(u"Domain Information: [ドメイン情報]  [状態]Connected (2026/03/31)  ");
    const QByteArray com =
        "   Domain Name: EXAMPLE.COM\r\n"
        "   Registry Expiry Date: 2027-08-13T04:00:00Z\r\n";
    // The record is pure ASCII, so fromLatin1 gives the expected text without a second copy of it.
    QTest::newRow(".com record as received")
        << QByteArray("example.com") << com << false << QString::fromLatin1(com);
    // The three leading blanks and the CR LF line ends survive even with --as-listed: the
    // flattening seen in the .jp rows does not apply to this answer.
    QTest::newRow(".com record --as-listed, the same")
        << QByteArray("example.com") << com << true << QString::fromLatin1(com);
}

// The answer a row carries: as the registry sent it, or with --as-listed as the list holds it.
void TstCli::answerText() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(bool, asListed);
    QFETCH(QString, response);

    // The data names are ASCII and are sent as typed, so the same bytes serve as the server's key.
    m_server->setScriptFor(name, Answer(answer));
    QStringList arguments = ServerArguments() + QStringList{QStringLiteral("--format=json")};
    if (asListed)
        arguments << QStringLiteral("--as-listed");
    const CliRun run = RunCli(arguments + QStringList{QString::fromLatin1(name)});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // The whole output is parsed as one document, which works because one name gives one row. A
    // second row would make the parse fail, and the empty object would then fail the checks below.
    const QJsonObject row = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(row.value(QLatin1String("verdict")).toString(), QStringLiteral("MATCH"));
    QCOMPARE(row.value(QLatin1String("response")).toString(), response);

    // The answer's lines stay whole inside the one TSV row, so grep finds them.
    if (name.endsWith(".com") && !asListed) {
        // A second run of the same name in the default format. Of the data rows only the plain
        // .com one gets here, since it has the expiry line that is looked for.
        const CliRun tsv = RunCli(ServerArguments() + QStringList{QString::fromLatin1(name)});
        QVERIFY(tsv.finished);
        QVERIFY2(tsv.out.contains("Registry Expiry Date: 2027-08-13T04:00:00Z"),
                 tsv.out.constData());
    }
}

// The columns "verdicts" and "attempts" run in parallel, with one entry for each expected row. The
// exit status is 1 as soon as one name ends in ERROR or TIMEOUT, and 0 otherwise.
void TstCli::exitStatus_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("verdicts");
    QTest::addColumn<QList<int>>("attempts");
    QTest::addColumn<int>("exitCode");

    const QString timeout = QStringLiteral("--timeout");
    QTest::newRow("match and no match")
        << QStringList{QStringLiteral("taken.com"), QStringLiteral("free.com")} << QStringList()
        << QStringList{QStringLiteral("MATCH"), QStringLiteral("NO MATCH")} << QList<int>{1, 1}
        << 0;
    // No --attempts is given, so this also fixes the default: a connection closed without data is
    // tried again until the sixth attempt.
    QTest::newRow("error after six attempts")
        << QStringList{QStringLiteral("closed.com")} << QStringList()
        << QStringList{QStringLiteral("ERROR")} << QList<int>{6} << 1;
    // The short timeout keeps six attempts at a silent server well within the time allowed for a
    // run.
    QTest::newRow("timeout after six attempts")
        << QStringList{QStringLiteral("silent.com")} << QStringList{timeout, QStringLiteral("100")}
        << QStringList{QStringLiteral("TIMEOUT")} << QList<int>{6} << 1;
    // The name in the middle needs six attempts while its neighbours need one. Its row still comes
    // second, and the two good verdicts do not bring the exit status back to 0.
    QTest::newRow("one error among answers")
        << QStringList{QStringLiteral("free.com"), QStringLiteral("closed.com"),
                       QStringLiteral("taken.com")}
        << QStringList()
        << QStringList{QStringLiteral("NO MATCH"), QStringLiteral("ERROR"), QStringLiteral("MATCH")}
        << QList<int>{1, 6, 1} << 1;
    // This passes one empty argument, which is not the same as passing no argument. It gives no
    // row and counts as no failure.
    QTest::newRow("no name at all")
        << QStringList{QString()} << QStringList() << QStringList() << QList<int>() << 0;
}

void TstCli::exitStatus() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, verdicts);
    QFETCH(QList<int>, attempts);
    QFETCH(int, exitCode);

    m_server->setScriptFor("taken.com", Answer("Domain Name: TAKEN.COM\n"));
    m_server->setScriptFor("closed.com", Acting(Behaviour::CloseWithoutData));
    m_server->setScriptFor("silent.com", Acting(Behaviour::Silent));

    const CliRun run =
        RunCli(ServerArguments() + extra + QStringList{QStringLiteral("--format=json")} + names);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, QByteArray());

    QStringList gotVerdicts;
    QList<int> gotAttempts;
    for (const QByteArray &line : run.out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        gotVerdicts.append(row.value(QLatin1String("verdict")).toString());
        gotAttempts.append(row.value(QLatin1String("attempts")).toInt(-1));
        // An ERROR or TIMEOUT says why and carries no answer; a verdict carries no reason.
        const QString reason = row.value(QLatin1String("reason")).toString();
        if (gotVerdicts.last() == QLatin1String("ERROR") ||
            gotVerdicts.last() == QLatin1String("TIMEOUT")) {
            QCOMPARE(row.value(QLatin1String("response")).toString(), QString());
            QVERIFY2(!reason.isEmpty(), line.constData());
            // Its stable code beside the English.
            QVERIFY2(ReasonCodeFromName(row.value(QLatin1String("reasonCode")).toString()) !=
                         ReasonCode::None,
                     line.constData());
        } else {
            QCOMPARE(reason, QString());
            QVERIFY(!row.contains(QLatin1String("reasonCode")));
        }
    }
    QCOMPARE(gotVerdicts, verdicts);
    QCOMPARE(gotAttempts, attempts);
}

void TstCli::standardInput_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArrayList>("rows");  // number and name of each row

    // With no name among the arguments, the names are read from standard input without a "-" to
    // ask for it.
    QTest::newRow("LF line ends") << QStringList() << QByteArray("free.com\ntaken.net\n")
                                  << QByteArrayList{"1 free.com", "2 taken.net"};
    // The skipped lines take no number, the one holding just a space and a tab included, so the
    // second name is row 2.
    QTest::newRow("CR LF line ends, blank lines skipped")
        << QStringList() << QByteArray("\r\nfree.com\r\n\r\n \t \r\ntaken.net\r\n")
        << QByteArrayList{"1 free.com", "2 taken.net"};
    QTest::newRow("no final line end") << QStringList() << QByteArray("free.com\r\ntaken.net")
                                       << QByteArrayList{"1 free.com", "2 taken.net"};
    // An option alone still leaves standard input as the source of names. The name is already
    // full, so --net adds nothing to it: the row is free.com, not free.com.net.
    QTest::newRow("blanks around dropped, UTF-8 BOM dropped")
        << QStringList{QStringLiteral("--net")}
        << QByteArray(
               "\xef\xbb\xbf"
               "\tfree.com \n")
        << QByteArrayList{"1 free.com"};
    // The names read from standard input take the place of the dash. Two of them push last.jp from
    // the third place to the fourth.
    QTest::newRow("dash among arguments, numbering runs on")
        << QStringList{QStringLiteral("first.com"), QStringLiteral("-"), QStringLiteral("last.jp")}
        << QByteArray("free.com\r\ntaken.net\r\n")
        << QByteArrayList{"1 first.com", "2 free.com", "3 taken.net", "4 last.jp"};
    // The suffixes come out as .com and then .ne.jp although --ne-jp was given first, so the order
    // does not follow the command line. The full name is left as it is and makes a single row.
    QTest::newRow("bare names with the chosen suffixes")
        << QStringList{QStringLiteral("--ne-jp"), QStringLiteral("--com"), QStringLiteral("-")}
        << QByteArray("bare\r\nfull.jp\r\n")
        << QByteArrayList{"1 bare.com", "2 bare.ne.jp", "3 full.jp"};
    // With no suffix option a bare name is checked under all five, which turns one line of input
    // into five rows.
    QTest::newRow("bare name with every suffix")
        << QStringList() << QByteArray("bare\n")
        << QByteArrayList{"1 bare.com", "2 bare.net", "3 bare.jp", "4 bare.co.jp", "5 bare.ne.jp"};
    // No input is not a usage error: there are no rows and the exit status is 0.
    QTest::newRow("empty input") << QStringList() << QByteArray() << QByteArrayList();
}

void TstCli::standardInput() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QByteArrayList, rows);

    const CliRun run = RunCli(ServerArguments() + arguments, input);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(NumberAndName(run.out), rows);

    // The server saw each name once, in the order of the rows, as a line of its own.
    QByteArrayList expectedRequests;
    // From the row "1 free.com" the text after the first space is taken and a line end added,
    // giving "free.com" and LF. The server is expected to record each request with that line end.
    for (const QByteArray &row : rows)
        expectedRequests.append(row.mid(row.indexOf(' ') + 1) + '\n');
    QCOMPARE(m_server->requests(), expectedRequests);
}

void TstCli::controlCharactersNeverReachTheServer() {
    const QStringList arguments =
        ServerArguments() + QStringList{
                                QStringLiteral("--com"),
                                QStringLiteral("ok.com"),
                                QStringLiteral("evil.com\r\nexample.com"),
                                QStringLiteral("evil.net\nx.net"),
                                QStringLiteral("line\nbreak"),  // a bare name: "line\nbreak.com"
                                QStringLiteral("tab\tname.com"),
                                QStringLiteral("esc\x1b[2Jname.com"),
                                QStringLiteral("-"),
                            };
    // On standard input a lone CR ends a line; a vertical tab is a control character.
    const CliRun run = RunCli(arguments, "mid\vdle.com\r\n");
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);

    QCOMPARE(m_server->requests(), QByteArrayList{"ok.com\n"});
    QCOMPARE(m_server->connectionCount(), 1);
    QCOMPARE(Column(run.out, 2),
             (QByteArrayList{"ok.com", "evil.com\\r\\nexample.com", "evil.net\\nx.net",
                             "line\\nbreak.com", "tab\\tname.com", "esc\\x1b[2Jname.com",
                             "mid\\x0bdle.com"}));
    QCOMPARE(Column(run.out, 3),
             (QByteArrayList{"NO MATCH", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR", "ERROR"}));
}

// The typed names that used to be checked as mangled names, and so read as free: each is now
// asked once, as a full name, of its own registry, and found taken.
void TstCli::falseVerdictsCorrected() {
    // A second server stands for the .jp registry. With one server for both, a name asked of the
    // wrong registry would still get its answer and go unnoticed.
    FakeWhoisServer jp;
    QVERIFY(jp.start());
    const QStringList servers{
        QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port()),
        QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:%1").arg(jp.port())};
    // The default on both servers is a "no match" answer, so a name that arrives in an altered
    // form reads as NO MATCH and fails the check on the verdicts.
    m_server->setScript(Answer("No match for the name.\r\n"));
    jp.setScript(Answer("No match!!\n"));
    // The keys are the names as they are expected to be sent: capitals stay, and the full-width
    // entry below has become plain ASCII.
    for (const char *name : {"taken-x.com", "TAKEN-Y.COM", "taken-z.com"})
        m_server->setScriptFor(name, Answer(QByteArray("   Domain Name: ") + name + "\r\n"));
    for (const char *name : {"Example.Co.Jp", "example.jp"})
        jp.setScriptFor(name, Answer("Domain Information:\n[Domain Name] EXAMPLE\n"));

    // The typed forms vary in a trailing blank, capitals, full-width letters with a full-width
    // hyphen and dot, a leading tab, and a leading ideographic space.
    const QStringList typed{QStringLiteral("taken-x.com "), QStringLiteral("TAKEN-Y.COM"),
                            QStringLiteral("ｔａｋｅｎ－ｚ．ｃｏｍ"),
                            QStringLiteral("\tExample.Co.Jp"),
                            QStringLiteral("\u3000ｅｘａｍｐｌｅ．ｊｐ")};
    const CliRun run = RunCli(servers + typed);
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    // The rows drop the blanks around a name but keep its letter case and its full-width form, so
    // the third row still shows what was typed.
    QCOMPARE(NumberAndName(run.out),
             (QByteArrayList{"1 taken-x.com", "2 TAKEN-Y.COM", "3 ｔａｋｅｎ－ｚ．ｃｏｍ",
                             "4 Example.Co.Jp", "5 ｅｘａｍｐｌｅ．ｊｐ"}));
    QCOMPARE(Column(run.out, 3), QByteArrayList(5, "MATCH"));
    // The requests show the other side: "ｔａｋｅｎ－ｚ．ｃｏｍ" goes out as taken-z.com, while TAKEN-Y.COM
    // keeps its capitals. Comparing the full lists also shows that no name was asked twice.
    QCOMPARE(m_server->requests(),
             (QByteArrayList{"taken-x.com\n", "TAKEN-Y.COM\n", "taken-z.com\n"}));
    QCOMPARE(jp.requests(), (QByteArrayList{"Example.Co.Jp\n", "example.jp\n"}));
}

void TstCli::rejectedNames_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("expected");  // the row, time replaced by TIME

    QTest::newRow("tsv: the reason is the sixth field")
        << QStringLiteral("tsv")
        << QByteArray(
               "1\tTIME\texa mple.com\tERROR\t\tname rejected: blank inside\n"
               "2\tTIME\twww.example.com\tERROR\t\tname rejected: only a name directly under .com "
               "or .net can be registered\n");
    QTest::newRow("csv: the reason is the sixth field")
        << QStringLiteral("csv")
        << QByteArray(
               "1,TIME,exa mple.com,ERROR,,name rejected: blank inside\r\n"
               "2,TIME,www.example.com,ERROR,,name rejected: only a name directly under .com or "
               ".net can be registered\r\n");
    QTest::newRow("json: reason, and attempts 0")
        << QStringLiteral("json")
        << QByteArray(
               "{\"no\":1,\"time\":\"TIME\",\"domain\":\"exa mple.com\",\"sent\":\"\",\"verdict\":"
               "\"ERROR\",\"response\":\"\",\"attempts\":0,"
               "\"reason\":\"name rejected: blank inside\",\"reasonCode\":\"name_blank\","
               "\"source\":\"whois\"}\n"
               "{\"no\":2,\"time\":\"TIME\",\"domain\":\"www.example.com\",\"sent\":\"\","
               "\"verdict\":\"ERROR\",\"response\":\"\",\"attempts\":0,"
               "\"reason\":\"name rejected: only a name directly under .com or .net can be "
               "registered\",\"reasonCode\":\"not_directly_under\",\"source\":\"whois\"}\n");
}

// A name that must not be sent never reaches a server and is not retried.
void TstCli::rejectedNames() {
    QFETCH(QString, format);
    QFETCH(QByteArray, expected);

    const CliRun run = RunCli(ServerArguments() + QStringList{QStringLiteral("--format"), format,
                                                              QStringLiteral(" exa mple.com"),
                                                              QStringLiteral("www.example.com")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    QString out = QString::fromUtf8(run.out);
    // The times are not counted here, but the comparison that follows would still fail if a row
    // lacked one.
    out.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")), QStringLiteral("TIME"));
    QCOMPARE(out.toUtf8(), expected);
    QCOMPARE(m_server->connectionCount(), 0);
}

// Names IDNA2008 forbids never reach the server; a name that mixes scripts is checked and its
// row says so in "warning", with an empty reason; the capital sharp s goes out as ß.
void TstCli::idnaNames() {
    m_server->setScriptFor("xn--pple-43d.com", Answer("Domain Name: XN--PPLE-43D.COM\r\n"));
    const CliRun run =
        RunCli(ServerArguments() +
               QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                           QString::fromUtf8("♥.com"), QString::fromUtf8("a·l.com"),
                           QString::fromUtf8("аpple.com"), QString::fromUtf8("straẞe.com")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 1);
    const QByteArrayList lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QList<QJsonObject> rows;
    for (const QByteArray &line : lines)
        rows.append(QJsonDocument::fromJson(line).object());
    const auto text = [&rows](int row, const char *key) {
        return rows.at(row).value(QLatin1String(key)).toString();
    };
    QCOMPARE(text(0, "verdict"), QStringLiteral("ERROR"));
    QCOMPARE(text(0, "reason"),
             QStringLiteral("name rejected: string contains a disallowed character"));
    QCOMPARE(rows.at(0).value(QLatin1String("attempts")).toInt(-1), 0);
    QCOMPARE(text(1, "reason"),
             QStringLiteral("name rejected: a middle dot (U+00B7) stands only between two l's"));
    QCOMPARE(text(2, "verdict"), QStringLiteral("MATCH"));
    QCOMPARE(text(2, "reason"), QString());
    QCOMPARE(text(2, "warning"),
             QString::fromUtf8("the label аpple mixes scripts (Cyrillic, Latin): it may pass for "
                               "another name"));
    QCOMPARE(text(3, "sent"), QStringLiteral("xn--strae-oqa.com"));
    QVERIFY(!rows.at(3).contains(QLatin1String("warning")));
    QCOMPARE(m_server->requests(), (QByteArrayList{"xn--pple-43d.com\n", "xn--strae-oqa.com\n"}));
}

void TstCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const auto server = [](const char *value) {
        return QStringList{QStringLiteral("--server"), QString::fromLatin1(value)};
    };
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << QStringLiteral("Unknown option 'bogus'");
    QTest::newRow("long option with one dash")
        << QStringList{QStringLiteral("-co-jp")}
        << QStringLiteral("unknown option '-co-jp' (long options take two dashes: --co-jp)");
    QTest::newRow("whois-style -h")
        << QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1")}
        << QStringLiteral(
               "unknown option '-h' (choose a server with "
               "--server com-net=HOST[:PORT]");
    QTest::newRow("whois-style -p") << QStringList{QStringLiteral("-p"), QStringLiteral("4343")}
                                    << QStringLiteral("unknown option '-p'");
    QTest::newRow("missing value") << QStringList{QStringLiteral("--format")}
                                   << QStringLiteral("Missing value after '--format'");
    QTest::newRow("value for a flag") << QStringList{QStringLiteral("--com=yes")}
                                      << QStringLiteral("Unexpected value after '--com'");
    QTest::newRow("unknown format")
        << QStringList{QStringLiteral("--format"), QStringLiteral("xml")}
        << QStringLiteral("--format: unknown format 'xml' (use tsv, csv or json)");
    QTest::newRow("server without registry")
        << server("127.0.0.1") << QStringLiteral("--server: '127.0.0.1' is not SUFFIX=HOST[:PORT]");
    QTest::newRow("not a public suffix")
        << server("example=127.0.0.1") << QStringLiteral("--server: not a public suffix: example");
    QTest::newRow("a private suffix is no registry's")
        << server("github.io=127.0.0.1")
        << QStringLiteral("--server: not a public suffix: github.io");
    QTest::newRow("a name below a suffix")
        << server("example.co.uk=127.0.0.1")
        << QStringLiteral("--server: not a public suffix: example.co.uk");
    QTest::newRow("empty host") << server("jp=")
                                << QStringLiteral("--server jp: the host is empty");
    QTest::newRow("empty host with port")
        << server("com-net=:43") << QStringLiteral("--server com-net: the host is empty");
    QTest::newRow("empty port") << server("com-net=127.0.0.1:")
                                << QStringLiteral("the port after ':' is empty");
    QTest::newRow("zero port") << server("com-net=127.0.0.1:0")
                               << QStringLiteral("bad port '0' (use 1 to 65535)");
    QTest::newRow("port out of range")
        << server("jp=127.0.0.1:65536") << QStringLiteral("bad port '65536'");
    QTest::newRow("port with sign")
        << server("jp=127.0.0.1:+43") << QStringLiteral("bad port '+43'");
    QTest::newRow("port not a number")
        << server("jp=127.0.0.1:4x") << QStringLiteral("bad port '4x'");
    QTest::newRow("IPv6 without brackets")
        << server("jp=::1") << QStringLiteral("write an IPv6 address in brackets");
    QTest::newRow("IPv6 bracket left open")
        << server("jp=[::1:43") << QStringLiteral("missing ']'");
    QTest::newRow("text after the bracket")
        << server("jp=[::1]43") << QStringLiteral("unexpected '43' after ']'");
    QTest::newRow("IPv4 in brackets")
        << server("jp=[127.0.0.1]:43") << QStringLiteral("'127.0.0.1' is not an IPv6 address");
    QTest::newRow("host with a space")
        << server("jp=local host") << QStringLiteral("the host holds a space");
    QTest::newRow("host Qt cannot look up")
        << server("jp=a..b") << QStringLiteral("'a..b' is not a valid host name");
    QTest::newRow("zero timeout") << QStringList{QStringLiteral("--timeout"), QStringLiteral("0")}
                                  << QStringLiteral("--timeout: '0' is not a number");
    QTest::newRow("timeout in words")
        << QStringList{QStringLiteral("--timeout"), QStringLiteral("fast")}
        << QStringLiteral("--timeout: 'fast' is not a number");
    const auto number = [](const char *option, const char *value) {
        return QStringList{QString::fromLatin1(option), QString::fromLatin1(value)};
    };
    QTest::newRow("no jobs") << number("--jobs", "0")
                             << QStringLiteral("--jobs: '0' is not a number from 1 to 16");
    QTest::newRow("too many jobs")
        << number("--jobs", "17") << QStringLiteral("--jobs: '17' is not a number from 1 to 16");
    QTest::newRow("jobs in words")
        << number("--jobs", "many") << QStringLiteral("--jobs: 'many' is not a number");
    QTest::newRow("no attempt") << number("--attempts", "0")
                                << QStringLiteral("--attempts: '0' is not a number from 1 to 6");
    QTest::newRow("too many attempts")
        << number("--attempts", "7")
        << QStringLiteral("--attempts: '7' is not a number from 1 to 6");
    QTest::newRow("negative interval")
        << number("--interval", "-1")
        << QStringLiteral("--interval: '-1' is not a number of milliseconds from 0 to 600000");
    QTest::newRow("interval too long")
        << number("--interval", "600001") << QStringLiteral("--interval: '600001' is not a number");
    QTest::newRow("interval with a unit")
        << number("--interval", "1s") << QStringLiteral("--interval: '1s' is not a number");
    QTest::newRow("pause bound too long")
        << number("--max-pause", "86401")
        << QStringLiteral("--max-pause: '86401' is not a number of seconds from 0 to 86400");
    QTest::newRow("pause bound with a unit")
        << number("--max-pause", "2m") << QStringLiteral("--max-pause: '2m' is not a number");
    QTest::newRow("zero connect timeout")
        << number("--connect-timeout", "0")
        << QStringLiteral(
               "--connect-timeout: '0' is not a number of milliseconds from 1 to 600000");
    QTest::newRow("connect timeout too long")
        << number("--connect-timeout", "600001")
        << QStringLiteral("--connect-timeout: '600001' is not a number");
    QTest::newRow("a bad value among good ones")
        << number("--jobs", "2") + number("--jobs", "0") + number("--jobs", "3")
        << QStringLiteral("--jobs: '0' is not a number");
    QTest::newRow("unknown protocol")
        << number("--protocol", "http")
        << QStringLiteral("--protocol: unknown protocol 'http' (use whois, rdap or auto)");
    QTest::newRow("RDAP service without a suffix")
        << number("--rdap", "https://rdap.example/")
        << QStringLiteral("--rdap: 'https://rdap.example/' is not SUFFIX=URL");
    QTest::newRow("RDAP service for a private suffix")
        << number("--rdap", "blogspot.com=https://rdap.example/")
        << QStringLiteral("--rdap: not a public suffix: blogspot.com");
    QTest::newRow("a TLD that is no public suffix")
        << number("--tld", "io,example") << QStringLiteral("--tld: not a public suffix: example");
    QTest::newRow("an empty TLD in the list")
        << number("--tld", "io,,dev") << QStringLiteral("--tld: item 2 of 'io,,dev' is empty");
    QTest::newRow("an empty TLD at the end of the list")
        << number("--tld", "io,") << QStringLiteral("--tld: item 2 of 'io,' is empty");
    QTest::newRow("a bootstrap file that is not there")
        << number("--bootstrap", "/nonexistent/dns.json") << QStringLiteral("--bootstrap: ");
    QTest::newRow("RDAP service that is no URL")
        << number("--rdap", "com=rdap example")
        << QStringLiteral("--rdap com: 'rdap example' is not a URL of an RDAP service");
    QTest::newRow("RDAP service with a query")
        << number("--rdap", "net=https://rdap.example/v1/?key=1")
        << QStringLiteral("is not a URL of an RDAP service");
    QTest::newRow("RDAP service in plain HTTP off loopback")
        << number("--rdap", "com=http://rdap.example/v1/")
        << QStringLiteral(
               "--rdap com: 'http://rdap.example/v1/' is neither HTTPS nor plain HTTP to a "
               "loopback address");
    QTest::newRow("RDAP service with a user and password")
        << number("--rdap", "com=https://me:s3cret@rdap.example/v1/")
        << QStringLiteral("--rdap com: a URL with a user name or password is refused");
    QTest::newRow("RDAP service with an empty user info")
        << number("--rdap", "com=https://@127.0.0.1/v1/")
        << QStringLiteral("--rdap com: a URL with a user name or password is refused");
    QTest::newRow("RDAP service over FTP")
        << number("--rdap", "com=ftp://127.0.0.1/")
        << QStringLiteral("is neither HTTPS nor plain HTTP to a loopback address");
    QTest::newRow("unknown record field")
        << number("--fields", "expires,expiry")
        << QStringLiteral("--fields: unknown field 'expiry' (use created,expires,");
    QTest::newRow("record field in another letter case")
        << number("--fields", "Expires") << QStringLiteral("--fields: unknown field 'Expires'");
    QTest::newRow("empty record field")
        << number("--fields", "expires,,status") << QStringLiteral("--fields: unknown field ''");
    QTest::newRow("header with JSON Lines")
        << QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                       QStringLiteral("--header")}
        << QStringLiteral("--header is for tsv and csv");
    QTest::newRow("header with a plan")
        << QStringList{QStringLiteral("--plan"), QStringLiteral("--header")}
        << QStringLiteral("--header is for the rows of a check, not for --plan");
    QTest::newRow("record fields with JSON Lines")
        << QStringList{QStringLiteral("--fields"), QStringLiteral("drop"),
                       QStringLiteral("--format"), QStringLiteral("json")}
        << QStringLiteral("--fields is for tsv and csv");
    QTest::newRow("standard input twice")
        << QStringList{QStringLiteral("-"), QStringLiteral("-")}
        << QStringLiteral("standard input ('-') can be read only once");
}

void TstCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    // A name and a good server table come first, so that a run which went ahead regardless
    // would be seen at the server.
    const CliRun run =
        RunCli(ServerArguments() + QStringList{QStringLiteral("x.com")} + arguments, "y.com\n");
    QVERIFY(run.finished);
    // Status 2 is kept for a bad command line. It sets such a run apart from status 1, which is
    // used when a name ends in ERROR.
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.out, QByteArray());
    QVERIFY2(run.err.startsWith("feldarin-cli: "), run.err.constData());
    // The text ends in a line end and holds no other, so the message is exactly one line.
    QVERIFY2(run.err.endsWith('\n') && run.err.count('\n') == 1, run.err.constData());
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // The command line is checked as a whole before the first name goes out: x.com stood in front
    // of the bad argument and was still not asked.
    QCOMPARE(m_server->connectionCount(), 0);
}

void TstCli::helpAndVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArrayList>("mustHold");
    QTest::addColumn<bool>("whole");  // mustHold's one entry is the whole output

    const QByteArrayList helpTexts{"Usage: feldarin-cli [options] [NAME...]",
                                   "--com",
                                   "--net",
                                   "--jp",
                                   "--co-jp",
                                   "--ne-jp",
                                   "--format <FORMAT>",
                                   "--server <SUFFIX=HOST[:PORT]>",
                                   "--timeout <MS>",
                                   "--connect-timeout <MS>",
                                   "--attempts <N>",
                                   "--jobs <N>",
                                   "--interval <MS>",
                                   "--max-pause <SECONDS>",
                                   "--protocol <PROTOCOL>",
                                   "--rdap <SUFFIX=URL>",
                                   "--tld <LIST>",
                                   "--plan",
                                   "--bootstrap <FILE>",
                                   "RDAP",
                                   "terms of use",
                                   "--as-listed",
                                   "--fields <LIST>",
                                   "--header",
                                   "registrarIanaId",
                                   "--version",
                                   "JSON Lines",
                                   "RFC 4180",
                                   "Exit status:"};
    QTest::newRow("--help") << QStringLiteral("--help") << helpTexts << false;
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QByteArrayList{"feldarin-cli " FELDARIN_VERSION "\n"} << true;
}

void TstCli::helpAndVersion() {
    QFETCH(QString, option);
    QFETCH(QByteArrayList, mustHold);
    QFETCH(bool, whole);

    // A name is passed along with the option. For --version the exact comparison below also shows
    // that the name gives no row.
    const CliRun run = RunCli({option, QStringLiteral("x.com")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // This comparison catches surplus text, which the search in the loop would let through.
    if (whole)
        QCOMPARE(run.out, mustHold.first());
    for (const QByteArray &text : mustHold)
        QVERIFY2(run.out.contains(text), text.constData());
    QCOMPARE(m_server->connectionCount(), 0);
}

void TstCli::helpAndVersionToFullDevice_data() {
    QTest::addColumn<QString>("option");
    // The help is longer than a stdio buffer, the version shorter: each fails in its own way.
    QTest::newRow("--help") << QStringLiteral("--help");
    QTest::newRow("--version") << QStringLiteral("--version");
}

// A text that could not be written is a failure, whatever its length.
void TstCli::helpAndVersionToFullDevice() {
    QFETCH(QString, option);
    // Writes to this Linux device fail with "no space left". Close-on-exec leaves the child with
    // just the copy that dup2 puts on its standard output.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // A system without the device cannot stage the failure, so the row is skipped there rather
    // than failed.
    if (full < 0)
        QSKIP("no /dev/full here");
    const CliRun run = RunCli({option}, QByteArray(), [full] { ::dup2(full, STDOUT_FILENO); });
    ::close(full);
    QVERIFY(run.finished);
    // Status 1 and not 2: the command line was good, but the work could not be done.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(m_server->connectionCount(), 0);
}

// Uses a small server of its own on the IPv6 loopback address. Its handlers run while RunCli()
// spins the event loop, so they need no thread.
void TstCli::ipv6Server() {
    QTcpServer server;
    // listen() is given no port, so the system picks a free one, which is read back for the
    // arguments below.
    if (!server.listen(QHostAddress::LocalHostIPv6))
        QSKIP("no IPv6 loopback here");
    QByteArray request;
    connect(&server, &QTcpServer::newConnection, this, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        // The socket is the context object, so the connection goes away with it. "request" can be
        // captured by reference because it outlives the run.
        connect(socket, &QTcpSocket::readyRead, socket, [&request, socket] {
            request += socket->readAll();
            // TCP may deliver the line in pieces. The pieces are gathered, and the answer waits
            // until the line end has come.
            if (request.endsWith('\n')) {
                socket->write("No match for \"V6.COM\".\r\n");
                // The queued answer is still sent before the connection closes, and the close
                // marks the end of a WHOIS answer.
                socket->disconnectFromHost();
            }
        });
    });

    // The brackets set the address apart from the port, giving for example com-net=[::1]:4343.
    const CliRun run = RunCli({QStringLiteral("--server"),
                               QStringLiteral("com-net=[::1]:%1").arg(server.serverPort()),
                               QStringLiteral("v6.com")});
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(request, QByteArray("v6.com\n"));
    QCOMPARE(Column(run.out, 3), QByteArrayList{"NO MATCH"});
}

// Gives the child a pseudo-terminal as standard error and reads the other side. The opposite case,
// no progress without a terminal, is covered where other tests expect standard error to be empty.
void TstCli::progressOnlyOnTerminal() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The slave side can be opened only after these two calls have succeeded.
    QVERIFY(grantpt(master) == 0 && unlockpt(master) == 0);
    // The test keeps its own slave descriptor open until it has read everything, so the terminal
    // does not hang up when the child exits.
    const int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(slave >= 0);

    m_server->setScriptFor("taken.com", Answer("Domain Name: TAKEN.COM\n"));
    // The three names lead to three different verdicts, and the last carries an escape sequence
    // that would turn the text red if it reached the terminal as typed.
    const CliRun run = RunCli(
        ServerArguments() + QStringList{QStringLiteral("free.com"), QStringLiteral("taken.com"),
                                        QStringLiteral("red\x1b[31m.com")},
        QByteArray(), [slave] { ::dup2(slave, STDERR_FILENO); });

    QByteArray progress;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    // The master no longer blocks at this point, so the read fails once the terminal is drained
    // and the loop ends. A blocking read would wait for ever, since the slave is still open.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        progress.append(buffer, n);
    ::close(slave);
    ::close(master);

    // The checks come after both descriptors are closed, because a failed one returns from the
    // function at once.
    QVERIFY(run.finished);
    // The third name is refused, and that alone makes the status 1.
    QCOMPARE(run.exitCode, 1);
    // The count takes in all the names given, the refused one too, so the total is 3 from the
    // first name on.
    QVERIFY2(progress.contains("free.com 1 of 3"), progress.constData());
    QVERIFY2(progress.contains("taken.com 2 of 3"), progress.constData());
    // The name's escape sequence is shown defused, never passed to the terminal.
    QVERIFY2(progress.contains("red?[31m.com 3 of 3"), progress.constData());
    // The only escape sequence that reaches the terminal is the line's own erase.
    QVERIFY2(!QByteArray(progress).replace("\r\x1b[K", "").contains('\x1b'), progress.constData());
    // The rows on standard output carry nothing of the progress line.
    QCOMPARE(Column(run.out, 3), (QByteArrayList{"NO MATCH", "MATCH", "ERROR"}));
    QVERIFY(!run.out.contains(" of 3"));
}

// Runs the tests on a QCoreApplication, which supplies the event loop that the fake server and the
// waits need and does without a display.
QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
