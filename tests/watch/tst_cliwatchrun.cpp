// `feldarin-cli watch run`: the real executable against the scripted WHOIS server on loopback,
// on a list and at times of the test's own (FELDARIN_WATCH_NOW), run after run.

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "cli/cliprocess.h"
#include "cli/watchcommand.h"
#include "support/fakewhoisserver.h"
#include "watch/watchnotifier.h"
#include "watch/watchstore.h"
#include "watchsteps.h"

namespace {

QByteArray ComRecord(const QByteArray &name, const QByteArray &expires, const QByteArray &registrar,
                     const QByteArray &status) {
    return "   Domain Name: " + name.toUpper() +
           "\r\n"
           "   Registry Expiry Date: " +
           expires +
           "\r\n"
           "   Registrar: " +
           registrar +
           "\r\n"
           "   Domain Status: " +
           status + " https://icann.org/epp#" + status + "\r\n";
}

// What the server says of shop.com at one run.
enum class Says { Taken, Renewed, NewRegistrar, PendingDelete, Free };

QByteArray Answer(Says says) {
    switch (says) {
        case Says::Taken:
            return ComRecord("shop.com", "2027-06-01T00:00:00Z", "Alpha Names", "ok");
        case Says::Renewed:
            return ComRecord("shop.com", "2028-06-01T00:00:00Z", "Alpha Names", "ok");
        case Says::NewRegistrar:
            return ComRecord("shop.com", "2028-06-01T00:00:00Z", "Beta Names", "ok");
        case Says::PendingDelete:
            return ComRecord("shop.com", "2027-06-01T00:00:00Z", "Alpha Names", "pendingDelete");
        case Says::Free:
            return "No match for \"SHOP.COM\".\r\n";
    }
    return {};
}

FakeWhoisServer::Script Script(const QByteArray &answer) {
    FakeWhoisServer::Script script;
    script.answer = answer;
    return script;
}

struct RunStep {
    int day = 0;  // the run's time, in days after WatchT0
    Says says = Says::Taken;
    QByteArrayList rows;  // what the run writes, each row's time left out
};
using RunSteps = QList<RunStep>;

struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString Day(int day) {
    return WatchT0().addDays(day).toString(Qt::ISODate);
}

}  // namespace

Q_DECLARE_METATYPE(RunSteps)
Q_DECLARE_METATYPE(WatchEvent)

class TestCliWatchRun : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eventsOnceAcrossRuns_data();
    void eventsOnceAcrossRuns();
    void rowFormats_data();
    void rowFormats();
    void dueOnlyAndAll();
    void unreachableServer();
    void stoppedRunLeavesStoreConsistent_data();
    void stoppedRunLeavesStoreConsistent();
    void notificationTexts_data();
    void notificationTexts();
    void usageErrors_data();
    void usageErrors();

private:
    QStringList Base() const;
    Finished RunCli(const QStringList &arguments, int day);
    bool Add(const QStringList &names, int day);

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<FakeWhoisServer> m_server;
};

void TestCliWatchRun::init() {
    QVERIFY(m_dir.isValid());
    static int files = 0;
    m_db = m_dir.filePath(QStringLiteral("run-%1.sqlite").arg(++files));
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
    m_server->setScript(Script("No match for \"X\".\r\n"));
}

void TestCliWatchRun::cleanup() {
    m_server.reset();
    qunsetenv("FELDARIN_WATCH_NOW");
}

QStringList TestCliWatchRun::Base() const {
    return {QStringLiteral("--watch-db"), m_db, QStringLiteral("--server"),
            QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port())};
}

Finished TestCliWatchRun::RunCli(const QStringList &arguments, int day) {
    qputenv("FELDARIN_WATCH_NOW", Day(day).toUtf8());
    CliProcess process(arguments);
    Finished done;
    if (!process.started())
        return done;
    process.closeInput();
    if (!process.waitForExit())
        return done;
    done.exitCode = process.exitCode();
    done.out = process.out();
    done.err = process.err();
    return done;
}

bool TestCliWatchRun::Add(const QStringList &names, int day) {
    return RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("add")} + names + Base(), day)
               .exitCode == 0;
}

void TestCliWatchRun::eventsOnceAcrossRuns_data() {
    QTest::addColumn<RunSteps>("steps");
    const QByteArray first = "shop.com\tfirst\t\tMATCH\tMATCH";
    QTest::newRow("freed between two runs: once")
        << RunSteps{{0, Says::Taken, {first}},
                    {1, Says::Taken, {}},
                    {2, Says::Free, {"shop.com\tfreed\tMATCH\tNO MATCH\tNO MATCH"}},
                    {3, Says::Free, {}},
                    {4, Says::Free, {}}};
    QTest::newRow("registered by someone else")
        << RunSteps{{0, Says::Free, {"shop.com\tfirst\t\tNO MATCH\tNO MATCH"}},
                    {1, Says::Taken, {"shop.com\ttaken\tNO MATCH\tMATCH\tMATCH"}},
                    {2, Says::Taken, {}}};
    QTest::newRow("renewed, then a new registrar") << RunSteps{
        {0, Says::Taken, {first}},
        {1,
         Says::Renewed,
         {"shop.com\trenewed\t2027-06-01T00:00:00Z\t2028-06-01T00:00:00Z\tMATCH"}},
        {2, Says::Renewed, {}},
        {3, Says::NewRegistrar, {"shop.com\tregistrar\tAlpha Names\tBeta Names\tMATCH"}},
        {4, Says::NewRegistrar, {}}};
    QTest::newRow("status into pendingDelete")
        << RunSteps{{0, Says::Taken, {first}},
                    {1, Says::PendingDelete, {"shop.com\tstatus\tok\tpendingDelete\tMATCH"}},
                    {2, Says::PendingDelete, {}}};
}

void TestCliWatchRun::eventsOnceAcrossRuns() {
    QFETCH(RunSteps, steps);
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    int connections = 0;
    for (const RunStep &step : steps) {
        m_server->setScriptFor("shop.com", Script(Answer(step.says)));
        const Finished run =
            RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base(), step.day);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(m_server->connectionCount(), ++connections);  // due each day: checked once
        QByteArrayList rows;
        for (const QByteArray &line : OutputLines(run.out)) {
            // Every event is stamped with the run's time.
            QVERIFY2(line.startsWith(Day(step.day).toUtf8() + '\t'), line.constData());
            rows.append(line.mid(line.indexOf('\t') + 1));
        }
        QCOMPARE(rows, step.rows);
    }
    WatchStore store;
    QVERIFY(store.open(m_db));
    QCOMPARE(store.history("shop.com").size(), steps.size());
}

void TestCliWatchRun::rowFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("row");
    const QByteArray t = Day(0).toUtf8();
    QTest::newRow("tsv") << QStringLiteral("tsv") << t + "\tshop.com\tfirst\t\tMATCH\tMATCH\n";
    QTest::newRow("csv") << QStringLiteral("csv") << t + ",shop.com,first,,MATCH,MATCH\r\n";
    QTest::newRow("json") << QStringLiteral("json")
                          << "{\"time\":\"" + t +
                                 "\",\"domain\":\"shop.com\",\"kind\":\"first\",\"old\":\"\","
                                 "\"new\":\"MATCH\",\"verdict\":\"MATCH\"}\n";
}

void TestCliWatchRun::rowFormats() {
    QFETCH(QString, format);
    QFETCH(QByteArray, row);
    m_server->setScriptFor("shop.com", Script(Answer(Says::Taken)));
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    // The batch's options stand before the subcommand as well as after it.
    const Finished run = RunCli(QStringList{QStringLiteral("--format"), format,
                                            QStringLiteral("watch"), QStringLiteral("run")} +
                                    Base(),
                                0);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, row);
}

void TestCliWatchRun::dueOnlyAndAll() {
    m_server->setScriptFor("shop.com", Script(Answer(Says::Taken)));
    QVERIFY(Add({QStringLiteral("shop.com"), QStringLiteral("blog.net")}, 0));
    const QStringList run = QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base();
    const QStringList all = run + QStringList{QStringLiteral("--all")};

    Finished done = RunCli(run, 0);
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(OutputLines(done.out).size(), 2);  // each name's first check
    QCOMPARE(m_server->connectionCount(), 2);

    // Again at once: nothing is due, no connection, no row.
    done = RunCli(run, 0);
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(done.out, QByteArray());
    QCOMPARE(m_server->connectionCount(), 2);

    // --all checks them all the same; unchanged, they print nothing.
    done = RunCli(all, 0);
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(done.out, QByteArray());
    QCOMPARE(m_server->connectionCount(), 4);

    // The name freed since, found by --all before it was due.
    m_server->setScriptFor("shop.com", Script(Answer(Says::Free)));
    done = RunCli(all, 0);
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(OutputLines(done.out),
             QByteArrayList{Day(0).toUtf8() + "\tshop.com\tfreed\tMATCH\tNO MATCH\tNO MATCH"});

    WatchStore store;
    QVERIFY(store.open(m_db));
    QCOMPARE(store.history("shop.com").size(), 3);
    QCOMPARE(store.history("blog.net").size(), 3);
    QCOMPARE(store.find("shop.com")->nextDue, WatchT0().addDays(1));
}

void TestCliWatchRun::unreachableServer() {
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nobody listens there now: every connection is refused
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    const QStringList run{
        QStringLiteral("watch"),      QStringLiteral("run"),
        QStringLiteral("--watch-db"), m_db,
        QStringLiteral("--attempts"), QStringLiteral("1"),
        QStringLiteral("--server"),   QStringLiteral("com-net=127.0.0.1:%1").arg(port)};
    for (int day = 0; day < 5; ++day) {
        const Finished done = RunCli(run, day);
        QCOMPARE(done.exitCode, 1);  // a check that did not settle
        // The third failure in a row is reported, once.
        const QByteArrayList expected =
            day == 2 ? QByteArrayList{Day(day).toUtf8() +
                                      "\tshop.com\tunreachable\t\tconnection refused\tERROR"}
                     : QByteArrayList{};
        QCOMPARE(OutputLines(done.out), expected);
    }
    WatchStore store;
    QVERIFY(store.open(m_db));
    QCOMPARE(store.history("shop.com").size(), 5);
    QCOMPARE(store.find("shop.com")->lastReason, QStringLiteral("connection refused"));
}

void TestCliWatchRun::stoppedRunLeavesStoreConsistent_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestCliWatchRun::stoppedRunLeavesStoreConsistent() {
    QFETCH(int, signalNumber);
    // The first name answers; the server holds the second one's connection open, unanswered.
    m_server->setScriptFor(
        "aaa.com", Script(ComRecord("aaa.com", "2027-06-01T00:00:00Z", "Alpha Names", "ok")));
    FakeWhoisServer::Script silent;
    silent.behaviour = FakeWhoisServer::Behaviour::Silent;
    m_server->setScript(silent);
    QVERIFY(
        Add({QStringLiteral("aaa.com"), QStringLiteral("bbb.com"), QStringLiteral("ccc.com")}, 0));

    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    CliProcess process(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base());
    QVERIFY(process.started());
    process.closeInput();
    QVERIFY(process.waitForLines(1));
    QTRY_COMPARE(m_server->connectionCount(), 2);  // bbb.com's check is under way
    process.signal(signalNumber);
    QVERIFY(process.waitForExit());
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QCOMPARE(OutputLines(process.out()),
             QByteArrayList{Day(0).toUtf8() + "\taaa.com\tfirst\t\tMATCH\tMATCH"});

    // The finished check is kept; the one cut short and the one never begun left no trace,
    // and all three are free for the next run at once, not after a lease.
    WatchStore store;
    QVERIFY(store.open(m_db));
    QCOMPARE(store.history("aaa.com").size(), 1);
    QCOMPARE(store.history("bbb.com").size(), 0);
    QCOMPARE(store.history("ccc.com").size(), 0);
    QVERIFY(!store.find("bbb.com")->lastChecked.isValid());
    QCOMPARE(store.find("bbb.com")->nextDue, WatchT0());
    const QList<WatchClaim> free = store.claim(WatchT0(), 10, WatchStore::Claiming::All);
    QCOMPARE(free.size(), 3);
    for (const WatchClaim &claim : free)
        QVERIFY(store.release(claim));

    // The next run checks what the stopped one left, and reports aaa.com's event no more.
    m_server->setScript(Script(Answer(Says::Free)));
    const Finished again =
        RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base(), 0);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(OutputLines(again.out),
             (QByteArrayList{Day(0).toUtf8() + "\tbbb.com\tfirst\t\tNO MATCH\tNO MATCH",
                             Day(0).toUtf8() + "\tccc.com\tfirst\t\tNO MATCH\tNO MATCH"}));
}

void TestCliWatchRun::notificationTexts_data() {
    QTest::addColumn<WatchEvent>("event");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    WatchEvent freed{WatchEventKind::Freed, QStringLiteral("MATCH"), QStringLiteral("NO MATCH"),
                     RESULT_NO_MATCH, std::nullopt};
    QTest::newRow("freed") << freed << QStringLiteral("shop.com: is free")
                           << QStringLiteral("MATCH \u2192 NO MATCH\nverdict: NO MATCH");
    WatchEvent status{
        WatchEventKind::Status, QStringLiteral("ok"), QStringLiteral("pendingDelete"), RESULT_MATCH,
        DropForecast{QDate(2026, 4, 1), QDate(2026, 4, 5), DropForecast::Source::Registry}};
    QTest::newRow("status with its forecast")
        << status << QStringLiteral("shop.com: status changed")
        << QStringLiteral("ok \u2192 pendingDelete (drop 2026-04-01..2026-04-05)\nverdict: MATCH");
    WatchEvent expiry{WatchEventKind::Expiry, QStringLiteral("7"),
                      QStringLiteral("2026-03-08T00:00:00Z"), RESULT_MATCH, std::nullopt};
    QTest::newRow("expiry: the days in the summary")
        << expiry << QStringLiteral("shop.com: expires in 7 days")
        << QStringLiteral("2026-03-08T00:00:00Z\nverdict: MATCH");
    WatchEvent unreachable{WatchEventKind::Unreachable, QString(),
                           QStringLiteral("connection refused"), RESULT_ERROR, std::nullopt};
    QTest::newRow("unreachable") << unreachable << QStringLiteral("shop.com: cannot be checked")
                                 << QStringLiteral("connection refused\nverdict: ERROR");
}

void TestCliWatchRun::notificationTexts() {
    QFETCH(WatchEvent, event);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    const WatchNotification n = WatchNotificationFor(QStringLiteral("shop.com"), event);
    QCOMPARE(n.summary, summary);
    QCOMPARE(n.body, body);
}

void TestCliWatchRun::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("a name") << QStringList{QStringLiteral("watch"), QStringLiteral("run"),
                                           QStringLiteral("shop.com")}
                            << QByteArray("feldarin-cli: watch run: takes no name\n");
    QTest::newRow("--all elsewhere")
        << QStringList{QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--all")}
        << QByteArray("feldarin-cli: watch list: --all and --notify belong to watch run\n");
    QTest::newRow("--note on run")
        << QStringList{QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--note"),
                       QStringLiteral("x")}
        << QByteArray("feldarin-cli: watch run: --every and --note belong to watch add\n");
    QTest::newRow("--all on a batch")
        << QStringList{QStringLiteral("--all"), QStringLiteral("shop.com")}
        << QByteArray("feldarin-cli: Unknown options: all, watch-db (try --help)\n");
}

void TestCliWatchRun::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const Finished done = RunCli(arguments + QStringList{QStringLiteral("--watch-db"), m_db}, 0);
    QCOMPARE(done.exitCode, 2);
    QCOMPARE(done.err, message);
    QCOMPARE(m_server->connectionCount(), 0);
    QVERIFY(!QFile::exists(m_db));  // refused before the list is opened
}

QTEST_GUILESS_MAIN(TestCliWatchRun)
#include "tst_cliwatchrun.moc"
