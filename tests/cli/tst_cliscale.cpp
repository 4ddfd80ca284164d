// The companion at scale, run as the real executable against two scripted WHOIS servers on
// loopback: names read as they arrive, both registries asked side by side within each
// server's limits, rows in the order of the names, bounded waits, signals and closed pipes.

#include <fcntl.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <memory>

#include "cliprocess.h"
#include "support/blackhole.h"
#include "support/fakewhoisserver.h"

namespace {

using Behaviour = FakeWhoisServer::Behaviour;

// The companion reads this text as NO MATCH, so a run in which each name gets it ends with status
// 0.
const QByteArray kFree = "No match for the name.\r\n";

// The delay keeps the connection open for a known time, which is what lets a test count
// connections that overlap or see a later name overtake an earlier one.
FakeWhoisServer::Script Delayed(int delayMs) {
    FakeWhoisServer::Script script;
    script.behaviour = Behaviour::DelayThenAnswer;
    script.answer = kFree;
    script.delayMs = delayMs;
    return script;
}

// The free answer is filled in whatever the behaviour, so a caller chooses only how the server
// acts; a test that needs other text builds its own script.
FakeWhoisServer::Script Acting(Behaviour behaviour) {
    FakeWhoisServer::Script script;
    script.behaviour = behaviour;
    script.answer = kFree;
    return script;
}

// One line of the JSON output, reduced to the fields the tests compare. Zero attempts is a real
// value, seen for a name rejected before any connection, so -1 stands for a missing count.
struct Row {
    int number = 0;
    QString domain;
    QString verdict;
    int attempts = -1;
    QString reason;
};

// A line that is not a JSON object still yields a row, with -1 for the numbers and empty strings.
// Broken output therefore shows up as a wrong row instead of vanishing from the count.
QList<Row> JsonRows(const QByteArray &out) {
    QList<Row> rows;
    for (const QByteArray &line : OutputLines(out)) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Row row;
        row.number = object.value(QLatin1String("no")).toInt(-1);
        row.domain = object.value(QLatin1String("domain")).toString();
        row.verdict = object.value(QLatin1String("verdict")).toString();
        row.attempts = object.value(QLatin1String("attempts")).toInt(-1);
        row.reason = object.value(QLatin1String("reason")).toString();
        rows.append(row);
    }
    return rows;
}

// Order and duplicates are kept, so comparing the result with a list of names checks the order of
// the rows as well as their content.
QStringList Domains(const QList<Row> &rows) {
    QStringList domains;
    for (const Row &row : rows)
        domains.append(row.domain);
    return domains;
}

QStringList Verdicts(const QList<Row> &rows) {
    QStringList verdicts;
    for (const Row &row : rows)
        verdicts.append(row.verdict);
    return verdicts;
}

// The last name gets its newline too, so no name depends on the end of input to be complete.
QByteArray Lines(const QStringList &names) {
    QByteArray input;
    for (const QString &name : names)
        input += name.toUtf8() + '\n';
    return input;
}

// Counts from 1: "n%1.com" with 3 gives n1.com, n2.com and n3.com, and a count of 0 gives an empty
// list.
QStringList Numbered(const char *pattern, int count) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(QString::fromLatin1(pattern).arg(i));
    return names;
}

// An answer of about `size` bytes: a record (the name taken) or a "No match" (free), both
// padded with lines of their registry's kind so that a few rows fill a pipe.
QByteArray PaddedAnswer(const QString &name, bool taken, qsizetype size) {
    // The suffix picks the registry's wording, by the same test that ServerOf uses to pick the
    // server. The "No match" text is the same for both.
    const bool jp = name.endsWith(QLatin1String(".jp"));
    QByteArray answer = taken ? (jp ? "Domain Information:\n[Domain Name]  " : "Domain Name: ") +
                                    name.toUpper().toUtf8() + '\n'
                              : QByteArray("No match for \"") + name.toUtf8() + "\".\n";
    const QByteArray filler = jp ? "[Notice]  registry notice text, padded to fill a pipe.\n"
                                 : "NOTICE: registry notice text, padded to fill a pipe.\n";
    // Only whole filler lines are added, so the result may pass the size by less than one line.
    // The same arguments give the same bytes, which lets a test rebuild the expected answer
    // instead of storing it.
    while (answer.size() < size)
        answer += filler;
    return answer;
}

}  // namespace

// Each test scripts the two servers, starts the companion with their ports, feeds it names, and
// then compares its rows and exit status with what the servers recorded. Scripts are set before
// the companion starts, since it may connect at once. A slot ending in _data supplies the rows for
// the slot of the same name.
class TstCliScale : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, not just around each test function, so
    // connection counts and recorded requests start from nothing every time.
    void init();
    void cleanup();

    void rowsInInputOrder_data();
    void rowsInInputOrder();
    void registriesAskedSideBySide();
    void connectionsPerServer_data();
    void connectionsPerServer();
    void intervalBetweenConnections();
    void rowBeforeInputEnds();
    void overlongLine_data();
    void overlongLine();
    void optionBoundsAccepted_data();
    void optionBoundsAccepted();
    void boundedWaits_data();
    void boundedWaits();
    void stopSignals_data();
    void stopSignals();
    void closedOutputPipe();
    void stalledReaderStallsNoCheck();
    void slowReaderHoldsBoundedRows();
    void failedWrite();

private:
    // Valid only once init has started both servers, because it reads their ports.
    QStringList Servers() const;
    FakeWhoisServer &ServerOf(const QString &name);

    std::unique_ptr<FakeWhoisServer> m_comNet;
    std::unique_ptr<FakeWhoisServer> m_jp;
};

// Both servers answer at once by default. A test changes that for a whole server with setScript,
// or for one name with setScriptFor, leaving the other names as they are here.
void TstCliScale::init() {
    m_comNet = std::make_unique<FakeWhoisServer>();
    m_jp = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_comNet->start());
    QVERIFY(m_jp->start());
    m_comNet->setScript(Acting(Behaviour::AnswerAndClose));
    m_jp->setScript(Acting(Behaviour::AnswerAndClose));
}

// The CliProcess objects are locals of the tests, so they are already gone when the servers are
// destroyed here.
void TstCliScale::cleanup() {
    m_comNet.reset();
    m_jp.reset();
}

// The order matters: boundedWaits replaces the element at index 1, the com-net address, to point
// the companion elsewhere. JsonRows depends on the format option at the end.
QStringList TstCliScale::Servers() const {
    return {QStringLiteral("--server"),
            QStringLiteral("com-net=127.0.0.1:%1").arg(m_comNet->port()),
            QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:%1").arg(m_jp->port()),
            QStringLiteral("--format=json")};
}

FakeWhoisServer &TstCliScale::ServerOf(const QString &name) {
    return name.endsWith(QLatin1String(".jp")) ? *m_jp : *m_comNet;
}

// The "rows" column is the expected output, and for the case that reads standard input it is also
// the input.
void TstCliScale::rowsInInputOrder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("slowNames");  // with their delays, slowest first
    QTest::addColumn<QList<int>>("delaysMs");
    QTest::addColumn<QStringList>("rows");

    // All three connections are open together: fast.com is done first, mid.com after 600 ms and
    // slow.com after 1200 ms. The rows must come out the other way round.
    QTest::newRow("one server, three at once, the last done first")
        << QStringList{QStringLiteral("--jobs"), QStringLiteral("3"), QStringLiteral("slow.com"),
                       QStringLiteral("mid.com"), QStringLiteral("fast.com")}
        << QStringList{QStringLiteral("slow.com"), QStringLiteral("mid.com")}
        << QList<int>{1200, 600}
        << QStringList{QStringLiteral("slow.com"), QStringLiteral("mid.com"),
                       QStringLiteral("fast.com")};
    // With one connection at a time to each server, the .com and .net names take about 600 + 300 =
    // 900 ms, while the three .jp answers come without delay and must be held back.
    QTest::newRow("bare name, the .jp server done before the .com/.net one")
        << QStringList{QStringLiteral("both")}
        << QStringList{QStringLiteral("both.com"), QStringLiteral("both.net")}
        << QList<int>{600, 300}
        << QStringList{QStringLiteral("both.com"), QStringLiteral("both.net"),
                       QStringLiteral("both.jp"), QStringLiteral("both.co.jp"),
                       QStringLiteral("both.ne.jp")};
    // While n2.com is held for 900 ms, the other three of the four places serve n3.com to n6.com,
    // whose rows must wait behind it.
    QTest::newRow("names on standard input, a slow one between fast ones")
        << QStringList{QStringLiteral("--jobs"), QStringLiteral("4"), QStringLiteral("-")}
        << QStringList{QStringLiteral("n2.com")} << QList<int>{900} << Numbered("n%1.com", 6);
}

void TstCliScale::rowsInInputOrder() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, slowNames);
    QFETCH(QList<int>, delaysMs);
    QFETCH(QStringList, rows);

    for (qsizetype i = 0; i < slowNames.size(); ++i)
        ServerOf(slowNames.at(i)).setScriptFor(slowNames.at(i).toUtf8(), Delayed(delaysMs.at(i)));

    CliProcess cli(Servers() + arguments);
    QVERIFY(cli.started());
    // In the other cases the names are already among the arguments, and input is closed without a
    // byte written.
    if (arguments.contains(QStringLiteral("-")))
        cli.write(Lines(rows));
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.err(), QByteArray());
    const QList<Row> got = JsonRows(cli.out());
    QCOMPARE(Domains(got), rows);
    // Row numbers start at 1 and follow the order of the names, not the order in which the checks
    // finished.
    for (qsizetype i = 0; i < got.size(); ++i) {
        QCOMPARE(got.at(i).number, int(i + 1));
        QCOMPARE(got.at(i).verdict, QStringLiteral("NO MATCH"));
    }
    // The later names were indeed done while the slow one still ran.
    const int overlap = m_comNet->maxOpenConnectionCount() + m_jp->maxOpenConnectionCount();
    // The peaks of the two servers are added, because the cases overlap in different ways: several
    // connections on one server, or one on each, which gives 1 + 1.
    QVERIFY2(overlap >= 2, qPrintable(QString::number(overlap)));
}

void TstCliScale::registriesAskedSideBySide() {
    // The .com name is held for long: were the servers asked one after the other, the .jp
    // server would hear nothing before the .com connection closed.
    m_comNet->setScriptFor("side.com", Delayed(1500));
    CliProcess cli(Servers() + QStringList{QStringLiteral("--com"), QStringLiteral("--jp"),
                                           QStringLiteral("side")});
    QVERIFY(cli.started());
    cli.closeInput();
    QVERIFY(QTest::qWaitFor([&] { return m_jp->connectionCount() >= 1; }, 20000));
    // These two checks must run within the 1500 ms hold. One connection accepted and still open
    // means the .jp server was reached before the .com answer was given.
    QCOMPARE(m_comNet->connectionCount(), 1);
    QCOMPARE(m_comNet->openConnectionCount(), 1);
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(Domains(JsonRows(cli.out())),
             (QStringList{QStringLiteral("side.com"), QStringLiteral("side.jp")}));
}

// Each case has more names than its limit allows at once (4 for 1, 8 for 3, 20 for 16), so a
// companion that ignored the limit would exceed it visibly.
void TstCliScale::connectionsPerServer_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("bareNames");  // each tried with .com and .jp
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("limit");

    QTest::newRow("default: one at a time to each") << QStringList() << 4 << 150 << 1;
    QTest::newRow("--jobs 3") << QStringList{QStringLiteral("--jobs"), QStringLiteral("3")} << 8
                              << 400 << 3;
    // The delay has to outlast the opening of all the connections: the sixteenth must arrive
    // before the first closes after 1000 ms, or the peak would stay below 16.
    QTest::newRow("--jobs 16") << QStringList{QStringLiteral("--jobs=16")} << 20 << 1000 << 16;
}

void TstCliScale::connectionsPerServer() {
    QFETCH(QStringList, options);
    QFETCH(int, bareNames);
    QFETCH(int, delayMs);
    QFETCH(int, limit);

    m_comNet->setScript(Delayed(delayMs));
    m_jp->setScript(Delayed(delayMs));
    CliProcess cli(
        Servers() + options +
        QStringList{QStringLiteral("--com"), QStringLiteral("--jp"), QStringLiteral("-")});
    QVERIFY(cli.started());
    cli.write(Lines(Numbered("name%1", bareNames)));
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    const QList<Row> rows = JsonRows(cli.out());
    // Each bare name gives one .com row and one .jp row, so 8 names make 16 rows.
    QCOMPARE(rows.size(), bareNames * 2);
    QVERIFY(!Verdicts(rows).contains(QStringLiteral("ERROR")));

    // The limit holds for each server and is reached: the servers were asked side by side.
    QCOMPARE(m_comNet->connectionCount(), bareNames);
    // Exactly one connection per name also rules out retries, which would otherwise add to the
    // load being measured.
    QCOMPARE(m_jp->connectionCount(), bareNames);
    // Equality checks both sides: a higher peak breaks the limit, and a lower one means the
    // allowed connections were not used.
    QCOMPARE(m_comNet->maxOpenConnectionCount(), limit);
    QCOMPARE(m_jp->maxOpenConnectionCount(), limit);
}

// The 100 ms answer limit is shorter than the interval, so the retry is due before the next turn.
// Turns fall at about 0, 400, 800 and 1200 ms: first.com, silent.com, its retry after timing out
// near 500 ms, then last.com. With four jobs allowed, only the interval keeps them apart.
void TstCliScale::intervalBetweenConnections() {
    constexpr int kIntervalMs = 400;
    // The clocks of the two processes are read through the server's event loop, which may
    // take a little time to see each connection.
    constexpr int kSlackMs = 100;
    m_comNet->setScriptFor("silent.com", Acting(Behaviour::Silent));
    CliProcess cli(Servers() +
                   QStringList{QStringLiteral("--interval"), QString::number(kIntervalMs),
                               QStringLiteral("--timeout=100"), QStringLiteral("--attempts=2"),
                               QStringLiteral("--jobs=4"), QStringLiteral("first.com"),
                               QStringLiteral("silent.com"), QStringLiteral("last.com"),
                               QStringLiteral("other.jp")});
    QVERIFY(cli.started());
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    // One name without an answer is enough for status 1, even though the other three succeeded.
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(Verdicts(JsonRows(cli.out())),
             (QStringList{QStringLiteral("NO MATCH"), QStringLiteral("TIMEOUT"),
                          QStringLiteral("NO MATCH"), QStringLiteral("NO MATCH")}));

    // The retry waited its turn like a first attempt, and came before the later name.
    QCOMPARE(m_comNet->requests(),
             (QByteArrayList{"first.com\n", "silent.com\n", "silent.com\n", "last.com\n"}));
    const QList<qint64> times = m_comNet->acceptTimesMs();
    QCOMPARE(times.size(), 4);
    for (qsizetype i = 1; i < times.size(); ++i) {
        // With the slack taken off, a gap of 300 ms is the least accepted. There is no upper
        // bound, so a slow machine does not fail the test.
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= kIntervalMs - kSlackMs,
                 qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gap)));
    }
    QCOMPARE(m_jp->connectionCount(), 1);
}

// Input stays open between the steps, so a companion that waited for the end of input before
// checking or printing would never produce the first row.
void TstCliScale::rowBeforeInputEnds() {
    CliProcess cli(Servers());
    QVERIFY(cli.started());
    cli.write("first.com\n");
    QVERIFY(cli.waitForLines(1));
    QVERIFY(cli.running());
    QCOMPARE(Domains(JsonRows(cli.out())), QStringList{QStringLiteral("first.com")});

    // The name is written in two pieces. Only the newline completes it, so "second" must not be
    // looked up as a bare name.
    cli.write("second");
    cli.write(".jp\n");
    QVERIFY(cli.waitForLines(2));
    QVERIFY(cli.running());

    cli.closeInput();
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(Domains(JsonRows(cli.out())),
             (QStringList{QStringLiteral("first.com"), QStringLiteral("second.jp")}));
}

// The limit is 64 KiB, or 65,536 bytes. A longer line is shown by at most its first 1,022 bytes
// and an ellipsis, and keeps a single row.
void TstCliScale::overlongLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    const QString ellipsis(QChar(0x2026));
    const QString tooLong = QStringLiteral("name too long");
    const QByteArray a1022(1022, 'a');
    QTest::newRow("bare name over 64 KiB: one row, the first 1,022 bytes")
        << a1022 + QByteArray(70000, 'b') << QString::fromLatin1(a1022) + ellipsis << tooLong;
    QTest::newRow("a megabyte line")
        << QByteArray(1 << 20, 'c') << QString(1022, QLatin1Char('c')) + ellipsis << tooLong;
    // The first Japanese character takes three bytes, 1,021 to 1,023, so a cut after 1,022 bytes
    // would split it. The shown text stops at 1,020 instead of ending in broken UTF-8.
    const QByteArray a1020(1020, 'a');
    QTest::newRow("a character across the cut is left out")
        << a1020 + QString::fromUtf8("日本").toUtf8() + QByteArray(70000, 'b') + ".com"
        << QString::fromLatin1(a1020) + ellipsis << tooLong;
    // Not too long for the line reader, too long for a request: rejected like any long name.
    const QByteArray exact = QByteArray(65532, 'd') + ".com";
    // 65,532 letters and the four bytes of ".com" make exactly 65,536, so the line is read whole.
    // It then fails on its label, hence the full text and the different reason.
    QTest::newRow("64 KiB exactly is a name, shown whole")
        << exact << QString::fromLatin1(exact)
        << QStringLiteral("name rejected: a label longer than 63 bytes");
}

void TstCliScale::overlongLine() {
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    QFETCH(QString, reason);

    CliProcess cli(Servers());
    QVERIFY(cli.started());
    // Lines end in CR LF here, and the CR is not part of the name: the 65,536-byte case would
    // otherwise be over the limit. The short names on both sides show that reading resumes at the
    // right place.
    cli.write("before.com\r\n" + line + "\r\nafter.jp\r\n");
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 1);
    const QList<Row> rows = JsonRows(cli.out());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).domain, QStringLiteral("before.com"));
    QCOMPARE(rows.at(1).domain, shown);
    QCOMPARE(rows.at(1).verdict, QStringLiteral("ERROR"));
    // Zero attempts means the name was refused before any connection.
    QCOMPARE(rows.at(1).attempts, 0);
    QCOMPARE(rows.at(1).reason, reason);
    QCOMPARE(rows.at(2).domain, QStringLiteral("after.jp"));
    // Number 3 for the last name shows that the rest of the long line was discarded, not taken as
    // further names.
    QCOMPARE(rows.at(2).number, 3);
    // The request lists are compared whole, so even a shortened form of the long name reaching a
    // server would fail the test.
    QCOMPARE(m_comNet->requests(), QByteArrayList{"before.com\n"});
    QCOMPARE(m_jp->requests(), QByteArrayList{"after.jp\n"});
}

void TstCliScale::optionBoundsAccepted_data() {
    QTest::addColumn<QStringList>("options");

    const auto option = [](const char *name, int value) {
        return QStringList{QString::fromLatin1(name), QString::number(value)};
    };
    QTest::newRow("--jobs 1") << option("--jobs", 1);
    QTest::newRow("--jobs 16") << option("--jobs", 16);
    QTest::newRow("--attempts 1") << option("--attempts", 1);
    QTest::newRow("--attempts 6") << option("--attempts", 6);
    QTest::newRow("--interval 0") << option("--interval", 0);
    // The interval is ten minutes, yet the run ends promptly because the first connection to a
    // server has nothing to wait for.
    QTest::newRow("--interval 600000, one connection only") << option("--interval", 600000);
    QTest::newRow("--connect-timeout 600000") << option("--connect-timeout", 600000);
}

void TstCliScale::optionBoundsAccepted() {
    QFETCH(QStringList, options);

    CliProcess cli(Servers() + options + QStringList{QStringLiteral("ok.com")});
    QVERIFY(cli.started());
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    // A refused option would put a message here, so an empty error stream is part of being
    // accepted.
    QCOMPARE(cli.err(), QByteArray());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(Verdicts(JsonRows(cli.out())), QStringList{QStringLiteral("NO MATCH")});
}

void TstCliScale::boundedWaits_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("blackhole");  // a server that never takes the connection
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("withinMs");

    // Two waits of 200 ms come to 400 ms, leaving 600 ms of the allowed second for start-up and
    // anything between the attempts.
    QTest::newRow("silent server, --attempts 2 --timeout 200")
        << QStringList{QStringLiteral("--attempts"), QStringLiteral("2"),
                       QStringLiteral("--timeout"), QStringLiteral("200")}
        << false << QStringLiteral("TIMEOUT") << 2 << 1000;
    // A connection that is never made gives ERROR, whereas a connected server that stays silent
    // gives TIMEOUT.
    QTest::newRow("dropped connection attempts, --attempts 1 --connect-timeout 300")
        << QStringList{QStringLiteral("--attempts=1"), QStringLiteral("--connect-timeout=300")}
        << true << QStringLiteral("ERROR") << 1 << 5000;
}

void TstCliScale::boundedWaits() {
    QFETCH(QStringList, options);
    QFETCH(bool, blackhole);
    QFETCH(QString, verdict);
    QFETCH(int, attempts);
    QFETCH(int, withinMs);

    // Constructed in both cases but started only when needed, and declared before the companion so
    // that it outlives it.
    Blackhole hole;
    QStringList servers = Servers();
    if (blackhole) {
        QVERIFY(hole.start());
        // Index 1 is the value of the first --server option in the list from Servers().
        servers[1] = QStringLiteral("com-net=127.0.0.1:%1").arg(hole.port());
    }
    m_comNet->setScript(Acting(Behaviour::Silent));

    QElapsedTimer clock;
    // The clock starts before the process does, so the bound covers start-up and exit as well as
    // the waits.
    clock.start();
    CliProcess cli(servers + options + QStringList{QStringLiteral("held.com")});
    QVERIFY(cli.started());
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(cli.exitCode(), 1);
    const QList<Row> rows = JsonRows(cli.out());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().verdict, verdict);
    QCOMPARE(rows.first().attempts, attempts);
    QVERIFY2(elapsed < withinMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    // In the other case the companion was never given this server's port, so its count says
    // nothing about the attempts.
    if (!blackhole)
        QCOMPARE(m_comNet->connectionCount(), attempts);
}

void TstCliScale::stopSignals_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");

    // The statuses follow the shell's convention of 128 plus the signal number: SIGINT is 2,
    // giving 130, and SIGTERM is 15, giving 143.
    QTest::newRow("SIGINT") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143;
}

void TstCliScale::stopSignals() {
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);

    // Only held.com is silent here, so first.com still yields its row. The default of one
    // connection at a time then keeps later.com waiting behind it.
    m_comNet->setScriptFor("held.com", Acting(Behaviour::Silent));
    m_jp->setScript(Acting(Behaviour::Silent));
    // Each name would be retried, so a run that went on after the signal would be seen.
    CliProcess cli(Servers() + QStringList{QStringLiteral("--timeout=60000"),
                                           QStringLiteral("--interval=0"), QStringLiteral("-")});
    QVERIFY(cli.started());
    cli.write("first.com\nheld.com\nlater.com\nheld.jp\n");
    QVERIFY(cli.waitForLines(1));
    // The signal must arrive in a known state: one row out, and one request unanswered on each
    // server. The second .com request is held.com, after first.com.
    QVERIFY(QTest::qWaitFor([&] { return m_comNet->requests().size() == 2; }, 20000));
    QVERIFY(QTest::qWaitFor([&] { return m_jp->requests().size() == 1; }, 20000));
    QVERIFY(cli.running());

    cli.signal(signalNumber);
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), exitCode);
    QCOMPARE(cli.err(), QByteArray());
    // Only the whole row of the name that was done.
    QCOMPARE(OutputLines(cli.out()).size(), 1);
    // The closing brace and newline show that the signal did not cut the row short.
    QVERIFY(cli.out().endsWith("}\n"));
    QCOMPARE(Domains(JsonRows(cli.out())), QStringList{QStringLiteral("first.com")});
    QVERIFY(m_comNet->waitForAllClosed());
    QVERIFY(m_jp->waitForAllClosed());
    // Unchanged counts mean that later.com was never asked and that neither held name was retried.
    QCOMPARE(m_comNet->connectionCount(), 2);
    QCOMPARE(m_jp->connectionCount(), 1);
}

void TstCliScale::closedOutputPipe() {
    const QString bash = QStandardPaths::findExecutable(QStringLiteral("bash"));
    if (bash.isEmpty())
        QSKIP("no bash here");
    // The second name is held for a minute: only noticing the closed pipe at once ends the
    // run in time, since no further row is due to be written.
    m_comNet->setScriptFor("held.com", Acting(Behaviour::Silent));
    // After -c and the script, bash takes the next argument as $0, here the companion's path, and
    // the rest as "$@". The pipeline's own status would be that of head, so PIPESTATUS[0] is
    // printed, on standard error to stay apart from the rows.
    const QStringList arguments =
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("\"$0\" \"$@\" | head -1; echo \"status ${PIPESTATUS[0]}\" >&2"),
                    QStringLiteral(FELDARIN_CLI_PATH), QStringLiteral("--timeout=60000")} +
        Servers();
    QElapsedTimer clock;
    clock.start();
    CliProcess pipeline(arguments, bash);
    QVERIFY(pipeline.started());
    pipeline.write("first.com\nheld.com\nlater.com\n");
    pipeline.closeInput();
    QVERIFY(pipeline.waitForExit());
    // Half of the 60,000 ms answer limit, so a run that ended only when held.com timed out would
    // fail here.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    // This is the status of the final echo in bash; the companion's own is checked through the
    // text on standard error.
    QCOMPARE(pipeline.exitCode(), 0);
    QCOMPARE(Domains(JsonRows(pipeline.out())), QStringList{QStringLiteral("first.com")});
    // Nothing from the companion: only the shell's report of SIGPIPE (128 + 13).
    QCOMPARE(pipeline.err(), QByteArray("status 141\n"));
    QVERIFY(m_comNet->waitForAllClosed());
    QCOMPARE(m_comNet->connectionCount(), 2);
}

// A reader that takes nothing for far longer than the answer limit: the checks go on all the
// same, so every row keeps the verdict its server gave, and all come out once it reads.
void TstCliScale::stalledReaderStallsNoCheck() {
    constexpr int kNamesPerServer = 24;
    constexpr qsizetype kAnswerBytes = 64 * 1024;
    constexpr int kTimeoutMs = 1000;
    QStringList names;
    QStringList verdicts;
    for (int i = 1; i <= kNamesPerServer; ++i) {
        for (const char *pattern : {"stall%1.com", "stall%1.jp"}) {
            const QString name = QString::fromLatin1(pattern).arg(i);
            // The size before appending is the index of this name, so indexes 1, 4, 7 and so on
            // are free. Index 1 is stall1.jp and index 4 is stall3.com, so both servers give both
            // kinds of answer.
            const bool taken = (names.size() % 3) != 1;
            FakeWhoisServer::Script script;
            script.answer = PaddedAnswer(name, taken, kAnswerBytes);
            ServerOf(name).setScriptFor(name.toUtf8(), script);
            names.append(name);
            verdicts.append(taken ? QStringLiteral("MATCH") : QStringLiteral("NO MATCH"));
        }
    }

    OutputPipe pipe;
    QVERIFY(pipe.valid());
    // One attempt only: an answer the companion failed to take in time would show as such.
    CliProcess cli(Servers() + QStringList{QStringLiteral("--timeout=%1").arg(kTimeoutMs),
                                           QStringLiteral("--connect-timeout=%1").arg(kTimeoutMs),
                                           QStringLiteral("--attempts=1"),
                                           QStringLiteral("--jobs=4"), QStringLiteral("-")},
                   QString(), pipe.asStandardOutput());
    QVERIFY(cli.started());
    // This must follow the start, when the companion has its own copy. While the test still held a
    // write end, the reader would never see the end of the output.
    pipe.closeWriteEnd();
    cli.write(Lines(names));
    cli.closeInput();

    // The pipe holds about one row, yet every name is asked and answered while nobody reads.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return m_comNet->connectionCount() == kNamesPerServer &&
                   m_jp->connectionCount() == kNamesPerServer;
        },
        CliProcess::kRunTimeoutMs));
    // Asked is not yet answered: waiting for the connections to close shows that the checks ended
    // while the pipe was still unread.
    QVERIFY(m_comNet->waitForAllClosed(CliProcess::kRunTimeoutMs));
    QVERIFY(m_jp->waitForAllClosed(CliProcess::kRunTimeoutMs));
    // Well past the answer limit, while the rows still wait for the reader.
    QTest::qWait(3 * kTimeoutMs);
    // Still running because it has rows left to write, not because a check is open.
    QVERIFY(cli.running());

    QByteArray out;
    QVERIFY(pipe.readToEnd(out, CliProcess::kRunTimeoutMs));
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.err(), QByteArray());
    const QList<Row> rows = JsonRows(out);
    QCOMPARE(Domains(rows), names);
    QCOMPARE(Verdicts(rows), verdicts);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).number, int(i + 1));
        // One attempt and no reason show that the blocked output was not mistaken for a slow
        // server.
        QCOMPARE(rows.at(i).attempts, 1);
        QCOMPARE(rows.at(i).reason, QString());
    }
    // Each row whole: its answer as the server sent it.
    const QByteArrayList lines = OutputLines(out);
    QCOMPARE(lines.size(), names.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject row = QJsonDocument::fromJson(lines.at(i)).object();
        // The expected answer is rebuilt from the name and verdict, so a byte lost or mixed in
        // from another row while the output was blocked would be noticed.
        QCOMPARE(row.value(QLatin1String("response")).toString().toUtf8(),
                 PaddedAnswer(names.at(i), verdicts.at(i) == QLatin1String("MATCH"), kAnswerBytes));
    }
}

// While nobody reads, the rows waiting for the output count among the rows held: the
// companion stops taking names once they are full, and goes on when the reader drains them.
void TstCliScale::slowReaderHoldsBoundedRows() {
    // Nearly twice the rows that may be held, so the companion has to stop part of the way through
    // the names.
    constexpr int kNames = 2000;
    constexpr int kHeldRows = 1024;
    constexpr qsizetype kAnswerBytes = 8 * 1024;
    QStringList names;
    for (int i = 1; i <= kNames; ++i) {
        // Odd numbers go to .com and even ones to .jp, giving each server 1000 names.
        const QString name = QString::fromLatin1(i % 2 ? "held%1.com" : "held%1.jp").arg(i);
        names.append(name);
        FakeWhoisServer::Script script;
        script.answer = PaddedAnswer(name, false, kAnswerBytes);
        ServerOf(name).setScriptFor(name.toUtf8(), script);
    }

    OutputPipe pipe;
    QVERIFY(pipe.valid());
    CliProcess cli(Servers() + QStringList{QStringLiteral("--jobs=16"), QStringLiteral("-")},
                   QString(), pipe.asStandardOutput());
    QVERIFY(cli.started());
    pipe.closeWriteEnd();
    cli.write(Lines(names));
    cli.closeInput();

    const auto asked = [&] { return m_comNet->connectionCount() + m_jp->connectionCount(); };
    // Far more rows than the pipe holds are checked while nobody reads...
    QVERIFY(QTest::qWaitFor([&] { return asked() >= kHeldRows - 24; }, CliProcess::kRunTimeoutMs));
    // ...but no more than the rows held and those the pipe took, however long it waits.
    QTest::qWait(2000);
    // A pipe of 65,536 bytes gives 65,536 / 8,192 + 1 = 9 rows, the last for one partly written,
    // so at most 1,024 + 9 = 1,033 names may have been asked.
    const long pipeRows = pipe.capacity() / kAnswerBytes + 1;
    QVERIFY2(asked() <= kHeldRows + pipeRows,
             qPrintable(QStringLiteral("%1 names asked").arg(asked())));
    QVERIFY(cli.running());

    QByteArray out;
    // Reading gets three times the usual limit because the names not yet asked are still to be
    // checked while the output drains.
    QVERIFY(pipe.readToEnd(out, 3 * CliProcess::kRunTimeoutMs));
    QVERIFY(cli.waitForExit());
    QCOMPARE(cli.exitCode(), 0);
    const QList<Row> rows = JsonRows(out);
    QCOMPARE(Domains(rows), names);
    QCOMPARE(Verdicts(rows), QStringList(kNames, QStringLiteral("NO MATCH")));
    // Each name was asked exactly once: stopping and going on again neither skipped nor repeated
    // any.
    QCOMPARE(asked(), kNames);
}

// A write that fails for another reason than a closed pipe: a message and status 1.
void TstCliScale::failedWrite() {
    // On Linux, writes to this device fail as if the disk were full, while opening it succeeds.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0)
        QSKIP("no /dev/full here");
    // The descriptor is duplicated onto standard output, and the duplicate does not inherit the
    // close-on-exec flag, so it survives into the companion while the original does not.
    CliProcess cli(Servers() + QStringList{QStringLiteral("first.com"), QStringLiteral("next.jp")},
                   QString(), [full] { ::dup2(full, STDOUT_FILENO); });
    ::close(full);
    QVERIFY(cli.started());
    cli.closeInput();
    QVERIFY(cli.waitForExit());
    // The servers answer both names, so the status comes from the failed write and not from a
    // verdict.
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(cli.err(), QByteArray("feldarin-cli: cannot write the output\n"));
    QVERIFY(m_comNet->waitForAllClosed());
    QVERIFY(m_jp->waitForAllClosed());
}

// Gives the tests an event loop without a display. The include after it is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstCliScale)
#include "tst_cliscale.moc"
