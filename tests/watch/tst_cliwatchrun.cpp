// `feldarin-cli watch run`: the real executable against the scripted WHOIS server on loopback,
// on a list and at times of the test's own (FELDARIN_WATCH_NOW), run after run.

#include <QScopeGuard>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <memory>

#include "cli/cliprocess.h"
#include "cli/watchcommand.h"
#include "gen/lookalikes.h"
#include "registry/bootstrapcache.h"
#include "support/bootstrapcopies.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"
#include "support/testcertificates.h"
#include "watch/watchnotifier.h"
#include "watch/watchstore.h"
#include "watchsteps.h"

namespace {

// Builds the WHOIS text of a registered name from the fields the events are told by: a changed
// expiry gives `renewed`, a changed registrar `registrar`, a changed status `status`. The status
// code is written twice, as the word and as the link's fragment, while the expected rows show it
// once. There is no creation date, so rows made from this record leave `created` empty.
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

// Neighbouring answers differ in one field only, so that a step between them can raise one event:
// NewRegistrar keeps Renewed's 2028 expiry and changes the registrar, PendingDelete keeps Taken's
// expiry and registrar and changes the status. The text names shop.com even when a test serves it
// for other names.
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
    // Reached only for a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new enumerator is left out.
    return {};
}

// Wraps an answer in a script whose other settings keep their defaults; tests that need a delay
// set `behaviour` and `delayMs` on the returned copy.
FakeWhoisServer::Script Script(const QByteArray &answer) {
    FakeWhoisServer::Script script;
    script.answer = answer;
    return script;
}

struct RunStep {
    int day = 0;  // the run's time, in days after WatchT0
    Says says = Says::Taken;
    // An empty list is an expectation too: the run must print nothing, which is how a repeated
    // event is caught.
    QByteArrayList rows;  // what the run writes, each row's time left out
};
using RunSteps = QList<RunStep>;

// What one finished child process left. The exit code stays -1 when the child did not start or did
// not end in time, so it matches none of the codes the tests compare with (0, 1 and 2).
struct Finished {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The same text is put into FELDARIN_WATCH_NOW and expected in the rows' time column, so both
// sides of a comparison come from one conversion.
QString Day(int day) {
    return WatchT0().addDays(day).toString(Qt::ISODate);
}

}  // namespace

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, which must know these
// types. The macro specialises a global template, hence its place outside the unnamed namespace
// and after RunStep is complete.
Q_DECLARE_METATYPE(RunSteps)
Q_DECLARE_METATYPE(WatchEvent)

class TestCliWatchRun : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init before each test function, and before each data row of one, and cleanup
    // after it, so no row sees another's list or server.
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
    void removedAndAddedDuringRun();
    void lapsedLeaseChecksOnce();
    void heldNamesTold();
    void planRecordsNothing();
    void bootstrapRefreshed();
    void lookalikeRegistered();

private:
    // Options shared by the `watch` commands here. They hold the current database path and port,
    // so they have to be asked for after init has started the server.
    QStringList Base() const;
    QStringList RunArguments() const {
        return QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base();
    }
    Finished RunCli(const QStringList &arguments, int day);
    bool Add(const QStringList &names, int day);

    // One directory for the whole test object, deleted with it; the databases in it are told apart
    // by their number.
    QTemporaryDir m_dir;
    // Only a path at first: the file appears when a command or a WatchStore creates it, and some
    // tests check that it does not.
    QString m_db;
    std::unique_ptr<FakeWhoisServer> m_server;
};

void TestCliWatchRun::init() {
    QVERIFY(m_dir.isValid());
    // Static, so the count goes on over all tests and rows: run-1.sqlite, run-2.sqlite and so on.
    // A reused name would bring in the names and history of an earlier row.
    static int files = 0;
    m_db = m_dir.filePath(QStringLiteral("run-%1.sqlite").arg(++files));
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
    // The default for names without a script of their own: they come out as NO MATCH, as blog.net
    // does in dueOnlyAndAll.
    m_server->setScript(Script("No match for \"X\".\r\n"));
}

void TestCliWatchRun::cleanup() {
    m_server.reset();
    // The variable belongs to this process and is inherited by its children. It is cleared here
    // and not at the end of the tests because a failed QVERIFY or QCOMPARE returns early.
    qunsetenv("FELDARIN_WATCH_NOW");
}

// The `com-net` key covers both TLDs, so shop.com and blog.net are both asked of the loopback
// server. The port is whatever the server got at its start, hence read on each call.
QStringList TestCliWatchRun::Base() const {
    return {QStringLiteral("--watch-db"), m_db, QStringLiteral("--server"),
            QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port())};
}

// Runs the executable to its end with its clock set to the given day. The variable has to be set
// before the process is created, as a child gets its environment at its start. It stays set
// afterwards, until the next call or cleanup.
Finished TestCliWatchRun::RunCli(const QStringList &arguments, int day) {
    qputenv("FELDARIN_WATCH_NOW", Day(day).toUtf8());
    CliProcess process(arguments);
    Finished done;
    if (!process.started())
        return done;
    // Ends the child's standard input, so that a read there meets the end of the file and cannot
    // wait for more.
    process.closeInput();
    if (!process.waitForExit())
        return done;
    done.exitCode = process.exitCode();
    done.out = process.out();
    done.err = process.err();
    return done;
}

// Adds names through the executable itself, at the given day, which is also when they first fall
// due: a name added at day 3 is not due at day 0. No server is asked by this.
bool TestCliWatchRun::Add(const QStringList &names, int day) {
    return RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("add")} + names + Base(), day)
               .exitCode == 0;
}

void TestCliWatchRun::eventsOnceAcrossRuns_data() {
    QTest::addColumn<RunSteps>("steps");
    // The columns after the time are domain, kind, old, new, verdict, group, lookalike, registrar
    // and created. A first check has no old value, and the last four columns are empty for a name
    // outside a group: hence the double tab after `first` and the four tabs at the end.
    const QByteArray first = "shop.com\tfirst\t\tMATCH\tMATCH\t\t\t\t";
    // Five checks, two rows: day 0 gives the baseline, day 2 the change, and days 3 and 4 see the
    // same answer as day 2 and must stay silent.
    QTest::newRow("freed between two runs: once")
        << RunSteps{{0, Says::Taken, {first}},
                    {1, Says::Taken, {}},
                    {2, Says::Free, {"shop.com\tfreed\tMATCH\tNO MATCH\tNO MATCH\t\t\t\t"}},
                    {3, Says::Free, {}},
                    {4, Says::Free, {}}};
    // Starts from a free name, so its baseline is NO MATCH. The `taken` row fills the registrar
    // column from the record, which the other kinds here leave empty.
    QTest::newRow("registered by someone else") << RunSteps{
        {0, Says::Free, {"shop.com\tfirst\t\tNO MATCH\tNO MATCH\t\t\t\t"}},
        {1, Says::Taken, {"shop.com\ttaken\tNO MATCH\tMATCH\tMATCH\t\t\tAlpha Names\t"}},
        {2, Says::Taken, {}}};
    // Day 1 moves only the expiry and day 3 only the registrar, so each gives one row with its own
    // old and new values; the verdict stays MATCH throughout.
    QTest::newRow("renewed, then a new registrar") << RunSteps{
        {0, Says::Taken, {first}},
        {1,
         Says::Renewed,
         {"shop.com\trenewed\t2027-06-01T00:00:00Z\t2028-06-01T00:00:00Z\tMATCH\t\t\t\t"}},
        {2, Says::Renewed, {}},
        {3, Says::NewRegistrar, {"shop.com\tregistrar\tAlpha Names\tBeta Names\tMATCH\t\t\t\t"}},
        {4, Says::NewRegistrar, {}}};
    // The name is still registered, so the verdict does not move; the status alone makes the
    // event, and a second sight of pendingDelete makes none.
    QTest::newRow("status into pendingDelete") << RunSteps{
        {0, Says::Taken, {first}},
        {1, Says::PendingDelete, {"shop.com\tstatus\tok\tpendingDelete\tMATCH\t\t\t\t"}},
        {2, Says::PendingDelete, {}}};
}

// Plays a row's steps against one database. Each run is a new process, so whatever keeps an event
// from being told twice must have come from the file.
void TestCliWatchRun::eventsOnceAcrossRuns() {
    QFETCH(RunSteps, steps);
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    int connections = 0;
    for (const RunStep &step : steps) {
        // Set before the run starts, since the child asks as soon as it finds the name due.
        m_server->setScriptFor("shop.com", Script(Answer(step.says)));
        const Finished run =
            RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base(), step.day);
        // An event is no failure: the exit code is 0 whether or not rows were printed.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(m_server->connectionCount(), ++connections);  // due each day: checked once
        QByteArrayList rows;
        for (const QByteArray &line : OutputLines(run.out)) {
            // Every event is stamped with the run's time.
            QVERIFY2(line.startsWith(Day(step.day).toUtf8() + '\t'), line.constData());
            // Cuts the time column, already checked above, so that the expected rows need not
            // repeat each day.
            rows.append(line.mid(line.indexOf('\t') + 1));
        }
        QCOMPARE(rows, step.rows);
    }
    // Opened after the last child has ended, to read what the runs recorded.
    WatchStore store;
    QVERIFY(store.open(m_db));
    // Every check is kept, with or without an event: the first data row has five history entries
    // for its two printed rows.
    QCOMPARE(store.history("shop.com").size(), steps.size());
}

void TestCliWatchRun::rowFormats_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("row");
    // All three formats are given the same event, so they differ only in separators, quoting and
    // line ends: LF for tsv and json, CRLF for csv.
    const QByteArray t = Day(0).toUtf8();
    QTest::newRow("tsv") << QStringLiteral("tsv")
                         << t + "\tshop.com\tfirst\t\tMATCH\tMATCH\t\t\t\t\n";
    QTest::newRow("csv") << QStringLiteral("csv") << t + ",shop.com,first,,MATCH,MATCH,,,,\r\n";
    QTest::newRow("json")
        << QStringLiteral("json")
        << "{\"time\":\"" + t +
               "\",\"domain\":\"shop.com\",\"kind\":\"first\",\"old\":\"\","
               "\"new\":\"MATCH\",\"verdict\":\"MATCH\",\"group\":\"\",\"lookalike\":\"\","
               "\"registrar\":\"\",\"created\":\"\"}\n";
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
    // Compares the raw output and not its split lines, so the line ends are tested as well.
    QCOMPARE(run.out, row);
}

void TestCliWatchRun::dueOnlyAndAll() {
    m_server->setScriptFor("shop.com", Script(Answer(Says::Taken)));
    QVERIFY(Add({QStringLiteral("shop.com"), QStringLiteral("blog.net")}, 0));
    const QStringList run = QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base();
    // --all takes in names that are not yet due. The clock stays at day 0 throughout this test, so
    // after the first run only --all can cause a check.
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
    // Two connections from the first run and two from this one; the run in between made none.
    QCOMPARE(m_server->connectionCount(), 4);

    // The name freed since, found by --all before it was due.
    m_server->setScriptFor("shop.com", Script(Answer(Says::Free)));
    done = RunCli(all, 0);
    QCOMPARE(done.exitCode, 0);
    QCOMPARE(
        OutputLines(done.out),
        QByteArrayList{Day(0).toUtf8() + "\tshop.com\tfreed\tMATCH\tNO MATCH\tNO MATCH\t\t\t\t"});

    WatchStore store;
    QVERIFY(store.open(m_db));
    // The first run and the two with --all make three checks of each name; the run that found
    // nothing due recorded nothing.
    QCOMPARE(store.history("shop.com").size(), 3);
    QCOMPARE(store.history("blog.net").size(), 3);
    // The next due time is one day after the last check, which was made on day 0.
    QCOMPARE(store.find("shop.com")->nextDue, WatchT0().addDays(1));
}

// Five daily runs against a refused port. Failures are counted over processes, so the count has to
// live in the database; days 0 and 1 are too early for the event, and days 3 and 4 must not repeat
// it.
void TestCliWatchRun::unreachableServer() {
    // Listening without a port number makes the system choose a free one. It is read before close,
    // since a closed QTcpServer reports port 0.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nobody listens there now: every connection is refused
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    // Written out in place of Base(), which would name the live server. One attempt per run keeps
    // a refused connection from being tried again within the run.
    const QStringList run{
        QStringLiteral("watch"),      QStringLiteral("run"),
        QStringLiteral("--watch-db"), m_db,
        QStringLiteral("--attempts"), QStringLiteral("1"),
        QStringLiteral("--server"),   QStringLiteral("com-net=127.0.0.1:%1").arg(port)};
    for (int day = 0; day < 5; ++day) {
        const Finished done = RunCli(run, day);
        // The exit code fails on every one of the five days, also on those that print no row.
        QCOMPARE(done.exitCode, 1);  // a check that did not settle
        // The third failure in a row is reported, once.
        const QByteArrayList expected =
            day == 2
                ? QByteArrayList{Day(day).toUtf8() +
                                 "\tshop.com\tunreachable\t\tconnection refused\tERROR\t\t\t\t"}
                : QByteArrayList{};
        QCOMPARE(OutputLines(done.out), expected);
    }
    WatchStore store;
    QVERIFY(store.open(m_db));
    // Failed checks go into the history as well, one for each day.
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
    // The silent script is the default and aaa.com has its own, so only aaa.com gets an answer.
    m_server->setScript(silent);
    QVERIFY(
        Add({QStringLiteral("aaa.com"), QStringLiteral("bbb.com"), QStringLiteral("ccc.com")}, 0));

    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    CliProcess process(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base());
    QVERIFY(process.started());
    process.closeInput();
    // aaa.com's row has been printed once this returns. A signal sent earlier could cut that check
    // short too.
    QVERIFY(process.waitForLines(1));
    // The second connection is bbb.com's. The count holding at 2 also shows that ccc.com is not
    // asked while bbb.com is open.
    QTRY_COMPARE(m_server->connectionCount(), 2);  // bbb.com's check is under way
    process.signal(signalNumber);
    QVERIFY(process.waitForExit());
    // The shell convention for an end by signal: 128 + 15 = 143 for SIGTERM, 128 + 2 = 130 for
    // SIGINT.
    QCOMPARE(process.exitCode(), 128 + signalNumber);
    QCOMPARE(OutputLines(process.out()),
             QByteArrayList{Day(0).toUtf8() + "\taaa.com\tfirst\t\tMATCH\tMATCH\t\t\t\t"});

    // The finished check is kept; the one cut short and the one never begun left no trace,
    // and all three are free for the next run at once, not after a lease.
    WatchStore store;
    QVERIFY(store.open(m_db));
    QCOMPARE(store.history("aaa.com").size(), 1);
    QCOMPARE(store.history("bbb.com").size(), 0);
    QCOMPARE(store.history("ccc.com").size(), 0);
    QVERIFY(!store.find("bbb.com")->lastChecked.isValid());
    // The due time is still the one given when it was added, so the interrupted check did not push
    // it to the next day.
    QCOMPARE(store.find("bbb.com")->nextDue, WatchT0());
    // Claims as a run would. Claiming::All is needed because aaa.com was checked and is not due
    // until day 1; a claim left by the stopped run would make the count less than 3.
    const QList<WatchClaim> free = store.claim(WatchT0(), 10, WatchStore::Claiming::All);
    QCOMPARE(free.size(), 3);
    // These claims are now the test's own. If they were kept, the run below would find the names
    // held and check none of them.
    for (const WatchClaim &claim : free)
        QVERIFY(store.release(claim));

    // The next run checks what the stopped one left, and reports aaa.com's event no more.
    m_server->setScript(Script(Answer(Says::Free)));
    const Finished again =
        RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + Base(), 0);
    QCOMPARE(again.exitCode, 0);
    // The outer parentheses are needed: the preprocessor would otherwise take the comma between
    // the two list entries as one between macro arguments.
    QCOMPARE(OutputLines(again.out),
             (QByteArrayList{Day(0).toUtf8() + "\tbbb.com\tfirst\t\tNO MATCH\tNO MATCH\t\t\t\t",
                             Day(0).toUtf8() + "\tccc.com\tfirst\t\tNO MATCH\tNO MATCH\t\t\t\t"}));
}

// Events are built by hand here, in the order kind, old value, new value, result, forecast, and
// then an empty last member.
void TestCliWatchRun::notificationTexts_data() {
    QTest::addColumn<WatchEvent>("event");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    WatchEvent freed{WatchEventKind::Freed,
                     QStringLiteral("MATCH"),
                     QStringLiteral("NO MATCH"),
                     RESULT_NO_MATCH,
                     std::nullopt,
                     {}};
    QTest::newRow("freed") << freed << QStringLiteral("shop.com: is free")
                           << QStringLiteral("MATCH \u2192 NO MATCH\nverdict: NO MATCH");
    // The forecast's two dates are added as a range after the new value, on the same line of the
    // body.
    WatchEvent status{
        WatchEventKind::Status,
        QStringLiteral("ok"),
        QStringLiteral("pendingDelete"),
        RESULT_MATCH,
        DropForecast{QDate(2026, 4, 1), QDate(2026, 4, 5), DropForecast::Source::Registry},
        {}};
    QTest::newRow("status with its forecast")
        << status << QStringLiteral("shop.com: status changed")
        << QStringLiteral("ok \u2192 pendingDelete (drop 2026-04-01..2026-04-05)\nverdict: MATCH");
    // An expiry event uses its values differently: the old value is the number of days left, here
    // 7, and goes into the summary; the new value is the date, which stands alone in the body
    // without an arrow.
    WatchEvent expiry{
        WatchEventKind::Expiry, QStringLiteral("7"), QStringLiteral("2026-03-08T00:00:00Z"),
        RESULT_MATCH,           std::nullopt,        {}};
    QTest::newRow("expiry: the days in the summary")
        << expiry << QStringLiteral("shop.com: expires in 7 days")
        << QStringLiteral("2026-03-08T00:00:00Z\nverdict: MATCH");
    // With an empty old value the body starts with the reason alone, and no arrow is written.
    WatchEvent unreachable{WatchEventKind::Unreachable,
                           QString(),
                           QStringLiteral("connection refused"),
                           RESULT_ERROR,
                           std::nullopt,
                           {}};
    QTest::newRow("unreachable") << unreachable << QStringLiteral("shop.com: cannot be checked")
                                 << QStringLiteral("connection refused\nverdict: ERROR");
    // A lookalike of a group: whose, how, and who registered it when.
    WatchEvent lookalike;
    // Set member by member, as this event also fills the group fields. The group and its kind go
    // into the summary, the registrar and the creation date into lines of their own in the body.
    lookalike.kind = WatchEventKind::Taken;
    lookalike.oldValue = QStringLiteral("NO MATCH");
    lookalike.newValue = QStringLiteral("MATCH");
    lookalike.nResult = RESULT_MATCH;
    lookalike.group = QStringLiteral("shoq.com");
    lookalike.groupKind = QStringLiteral("replacement");
    lookalike.registrar = QStringLiteral("Alpha Names");
    lookalike.created = QStringLiteral("2026-03-01T17:30:00Z");
    QTest::newRow("taken lookalike")
        << lookalike
        << QStringLiteral("shop.com: was registered (replacement lookalike of shoq.com)")
        << QStringLiteral(
               "NO MATCH \u2192 MATCH\nregistrar: Alpha Names\n"
               "created: 2026-03-01T17:30:00Z\nverdict: MATCH");
}

// Calls WatchNotificationFor directly; no child process is run, and nothing is shown on a desktop.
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
    // Without `watch` the arguments are read as a batch, which knows neither option. `watch-db` is
    // in the message because usageErrors appends that option to every row.
    QTest::newRow("--all on a batch")
        << QStringList{QStringLiteral("--all"), QStringLiteral("shop.com")}
        << QByteArray("feldarin-cli: Unknown options: all, watch-db (try --help)\n");
}

void TestCliWatchRun::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    // Only the database option is added, not the server, so that the expected messages name
    // nothing more than the row's own mistake.
    const Finished done = RunCli(arguments + QStringList{QStringLiteral("--watch-db"), m_db}, 0);
    // 2 stands for a wrong command line, apart from the 1 that a run gives when a check did not
    // settle.
    QCOMPARE(done.exitCode, 2);
    QCOMPARE(done.err, message);
    QCOMPARE(m_server->connectionCount(), 0);
    QVERIFY(!QFile::exists(m_db));  // refused before the list is opened
}

// A name removed while its check runs, and another added that gets its id (the highest id is
// given again): the check lands on no name, and the new name's first check is its own.
void TestCliWatchRun::removedAndAddedDuringRun() {
    m_server->setScriptFor(
        "aaa.com", Script(ComRecord("aaa.com", "2027-06-01T00:00:00Z", "Alpha Names", "ok")));
    FakeWhoisServer::Script slow =
        Script(ComRecord("zzz.com", "2027-06-01T00:00:00Z", "Alpha Names", "ok"));
    // The answer is held for 1.5 seconds, which is the time the test has to exchange the names
    // while the check is open.
    slow.behaviour = FakeWhoisServer::Behaviour::DelayThenAnswer;
    slow.delayMs = 1500;
    m_server->setScriptFor("zzz.com", slow);
    QVERIFY(Add({QStringLiteral("aaa.com"), QStringLiteral("zzz.com")}, 0));
    // Kept to show below that the new name really took over this id.
    qint64 removedId = 0;
    {
        WatchStore store;
        QVERIFY(store.open(m_db));
        removedId = store.find("zzz.com")->id;
    }

    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    CliProcess process(RunArguments());
    QVERIFY(process.started());
    process.closeInput();
    // aaa.com was asked first, so the second connection is zzz.com's and its claim is held by now.
    // Removing the name earlier could leave the run with nothing to drop.
    QTRY_COMPARE(m_server->connectionCount(), 2);  // zzz.com's answer is held
    {
        WatchStore store;
        QVERIFY(store.open(m_db));
        QCOMPARE(store.remove({"zzz.com"}), 1);
        QVERIFY(
            store.add({WatchAddition{QStringLiteral("new.com"), "new.com", {}, {}}}, WatchT0()));
        // The scenario depends on this: with a different id, the late answer could not be mistaken
        // for new.com's and the rest would prove little.
        QCOMPARE(store.find("new.com")->id, removedId);
    }
    QVERIFY(process.waitForExit());
    QCOMPARE(process.exitCode(), 0);  // a name removed is no failure of the run
    QCOMPARE(OutputLines(process.out()),
             QByteArrayList{Day(0).toUtf8() + "\taaa.com\tfirst\t\tMATCH\tMATCH\t\t\t\t"});
    QCOMPARE(process.err(),
             QByteArray("feldarin-cli: zzz.com: check dropped: no longer watched\n"));

    WatchStore store;
    QVERIFY(store.open(m_db));
    QVERIFY(store.history("new.com").isEmpty());
    QVERIFY(!store.find("new.com")->lastChecked.isValid());
    QCOMPARE(store.find("new.com")->nextDue, WatchT0());
    // The only event in the store is aaa.com's first; the dropped check added none under either
    // name.
    QVERIFY(store.events(WatchT0()).size() == 1);
    // Closed before the next process works on the same file.
    store.close();
    // Its first check is its own: free, never "freed" after another name's record.
    const Finished next = RunCli(RunArguments(), 0);
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(OutputLines(next.out),
             QByteArrayList{Day(0).toUtf8() + "\tnew.com\tfirst\t\tNO MATCH\tNO MATCH\t\t\t\t"});
}

// Run A is stopped past its lease; run B takes the name and checks it; A resumes with its
// answer. Only B's check is written, and A says it dropped its own.
void TestCliWatchRun::lapsedLeaseChecksOnce() {
    // Both runs get the delayed answer. The second simply waits for it; for the first, the delay
    // leaves time to stop it before it can read.
    FakeWhoisServer::Script slow = Script(Answer(Says::Taken));
    slow.behaviour = FakeWhoisServer::Behaviour::DelayThenAnswer;
    slow.delayMs = 1000;
    m_server->setScriptFor("shop.com", slow);
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));

    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    CliProcess first(RunArguments());
    QVERIFY(first.started());
    first.closeInput();
    QTRY_COMPARE(m_server->connectionCount(), 1);
    // SIGSTOP cannot be caught, so the run freezes with its claim in place and no chance to extend
    // or release it.
    first.signal(SIGSTOP);

    // Past the lease on B's clock; the server has answered A meanwhile, unread.
    qputenv("FELDARIN_WATCH_NOW",
            WatchT0().addSecs(kWatchDefaultLeaseSeconds + 60).toString(Qt::ISODate).toUtf8());
    // Only this process sees the later time, 60 seconds past the lease's end. The first run got
    // its environment at its own start and still has day 0 as its clock.
    CliProcess second(RunArguments());
    QVERIFY(second.started());
    second.closeInput();
    QVERIFY(second.waitForExit());
    // Sent before the comparisons, since a failing one returns from the test at once and the line
    // would not be reached.
    first.signal(SIGCONT);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(OutputLines(second.out()).size(), 1);  // its first
    // One connection for each run: the first does not ask again after it resumes.
    QCOMPARE(m_server->connectionCount(), 2);

    QVERIFY(first.waitForExit());
    // Losing a claim to another run counts as a failure, unlike a removed name, which leaves the
    // exit code at 0 in removedAndAddedDuringRun.
    QCOMPARE(first.exitCode(), 1);  // it lost its claim
    QCOMPARE(first.out(), QByteArray());
    QCOMPARE(first.err(),
             QByteArray("feldarin-cli: shop.com: check dropped: another run holds it now\n"));
    WatchStore store;
    QVERIFY(store.open(m_db));
    // One check and one event, although two answers came back for the name.
    QCOMPARE(store.history("shop.com").size(), 1);
    QCOMPARE(store.events(WatchT0()).size(), 1);
}

// A run killed while it checks leaves its names claimed until its lease ends: the next run
// says how many and until when, and fails, since it could check none of them.
void TestCliWatchRun::heldNamesTold() {
    FakeWhoisServer::Script silent;
    silent.behaviour = FakeWhoisServer::Behaviour::Silent;
    m_server->setScript(silent);
    QVERIFY(Add({QStringLiteral("aaa.com"), QStringLiteral("bbb.com")}, 0));
    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    {
        CliProcess killed(RunArguments());
        QVERIFY(killed.started());
        killed.closeInput();
        // One name is being asked, yet the message below counts two as held: the run claims names
        // ahead of checking them.
        QTRY_COMPARE(m_server->connectionCount(), 1);
        // SIGKILL cannot be handled, so nothing is released, in contrast to the SIGTERM and SIGINT
        // of stoppedRunLeavesStoreConsistent.
        killed.signal(SIGKILL);
        QVERIFY(killed.waitForExit());
    }
    // The claims were made at day 0 on the child's clock, so they end one default lease after
    // WatchT0.
    const QByteArray until =
        WatchT0().addSecs(kWatchDefaultLeaseSeconds).toString(Qt::ISODate).toUtf8();
    const Finished held = RunCli(RunArguments(), 0);
    QCOMPARE(held.exitCode, 1);
    QCOMPARE(held.out, QByteArray());
    QCOMPARE(held.err, "feldarin-cli: 2 due names are held by another run until " + until + '\n');
    // Still the killed run's single connection: held names are not asked.
    QCOMPARE(m_server->connectionCount(), 1);

    // Once the lease has run out, they are checked.
    m_server->setScript(Script(Answer(Says::Free)));
    // The clock stands exactly at the lease's end, so this also fixes the boundary: at that moment
    // the names can be claimed again. RunCli takes whole days only, hence the process started by
    // hand.
    qputenv("FELDARIN_WATCH_NOW", until);
    CliProcess after(RunArguments());
    QVERIFY(after.started());
    after.closeInput();
    QVERIFY(after.waitForExit());
    QCOMPARE(after.exitCode(), 0);
    QCOMPARE(after.err(), QByteArray());
    QCOMPARE(OutputLines(after.out()).size(), 2);
}

// --plan writes each due name's plan (--all: every name's), and claims, checks and records
// nothing; on a list that does not exist it makes none.
void TestCliWatchRun::planRecordsNothing() {
    // The negated exit code is true for 0 alone; the -1 of a process that did not run fails the
    // check as well.
    QVERIFY(!RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run"),
                                QStringLiteral("--plan")} +
                        Base(),
                    0)
                 .exitCode);
    QVERIFY(!QFile::exists(m_db));
    QVERIFY(Add({QStringLiteral("shop.com")}, 0));
    // Added on day 3, so it first falls due then. That makes the two passes of the loop differ:
    // only --all lists it at day 0.
    QVERIFY(Add({QStringLiteral("blog.net")}, 3));  // not due at day 0
    const QByteArray server = "whois 127.0.0.1:" + QByteArray::number(m_server->port());
    for (const bool all : {false, true}) {
        QStringList arguments = RunArguments() + QStringList{QStringLiteral("--plan")};
        if (all)
            arguments.append(QStringLiteral("--all"));
        const Finished plan = RunCli(arguments, 0);
        QCOMPARE(plan.exitCode, 0);
        QByteArrayList expected{"shop.com\tshop.com\tcom\tcom-net\t" + server + "\t"};
        // blog.net is expected ahead of shop.com, although it was added after it.
        if (all)
            expected.prepend("blog.net\tblog.net\tnet\tcom-net\t" + server + "\t");
        QCOMPARE(OutputLines(plan.out), expected);
    }
    // The whole test, both adds included, made no connection.
    QCOMPARE(m_server->connectionCount(), 0);
    WatchStore store;
    QVERIFY(store.open(m_db));
    QVERIFY(store.history("shop.com").isEmpty());
    // Claims due names only, so blog.net is left out. The count would be 0 if a plan had claimed
    // shop.com or moved its due time.
    QCOMPARE(store.claim(WatchT0(), 10).size(), 1);  // nothing held, still due
}

// `watch run` keeps IANA's bootstrap fresh as a batch does: a stale cached copy is refreshed
// beside the checks, once, and the run waits for it within the grace.
void TestCliWatchRun::bootstrapRefreshed() {
    // Both servers below speak TLS, so without a backend the test fails here with a clear message
    // and not later on a connection.
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    TestCertificates certs;
    QVERIFY2(certs.generate(), qPrintable(certs.error()));
    FakeRdapServer bootstrap;
    FakeRdapServer rdap;
    QVERIFY(bootstrap.startTls(certs.loopback()));
    QVERIFY(rdap.startTls(certs.loopback()));
    // In RDAP, 404 means that the name is not found, so both .org names settle as free and the run
    // can end with 0.
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    rdap.setDefaultReply(notFound);
    const QString caFile = m_dir.filePath(QStringLiteral("ca.pem"));
    QFile ca(caFile);
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.write(certs.authority().toPem());
    // Closing flushes the file, which the child opens by its path.
    ca.close();
    const QString cache = m_dir.filePath(QStringLiteral("cache"));
    // IANA's bootstrap as the snapshot has it, but for .org, from the tests' stand-in for
    // IANA's server: only such a copy may move a TLD's service.
    BootstrapCopy iana = SnapshotBootstrapCopy();
    // Sends .org to the local RDAP server, so the checks of the two names stay on loopback.
    iana.bases.insert(QStringLiteral("org"), rdap.url("/old/"));
    const QByteArray copy = iana.json();
    BootstrapCacheState stale;
    // Two days old by the real clock, not by WatchT0. This is what makes the cached copy stale.
    stale.fetched = QDateTime::currentDateTimeUtc().addDays(-2);
    stale.origin = bootstrap.url("/rdap/dns.json");
    // The subdirectory is the one the executable uses under XDG_CACHE_HOME, which is set to
    // `cache` below.
    QVERIFY(WriteBootstrapCache(cache + QStringLiteral("/feldarin-cli"), copy, stale));
    FakeRdapServer::Reply fresh;
    // The refresh brings the same bytes as the stale copy, so .org leads to the same server before
    // and after it.
    fresh.body = copy;
    bootstrap.setReply("/rdap/dns.json", fresh);

    qputenv("XDG_CACHE_HOME", cache.toLocal8Bit());
    qputenv("FELDARIN_TEST_BOOTSTRAP_URL", bootstrap.url("/rdap/dns.json").toEncoded());
    qputenv("FELDARIN_TEST_CA_FILE", caFile.toLocal8Bit());
    // cleanup clears only the clock variable. The guard runs on every way out, a failed check
    // included, so later tests do not inherit this cache and these addresses.
    const auto unset = qScopeGuard([] {
        qunsetenv("XDG_CACHE_HOME");
        qunsetenv("FELDARIN_TEST_BOOTSTRAP_URL");
        qunsetenv("FELDARIN_TEST_CA_FILE");
    });
    // Base() is not used, as its WHOIS server is for com and net, while these names are looked up
    // by RDAP.
    const QStringList add{QStringLiteral("watch"),       QStringLiteral("add"),
                          QStringLiteral("--watch-db"),  m_db,
                          QStringLiteral("example.org"), QStringLiteral("other.org")};
    QCOMPARE(RunCli(add, 0).exitCode, 0);
    const QStringList run{QStringLiteral("watch"),      QStringLiteral("run"),
                          QStringLiteral("--watch-db"), m_db,
                          QStringLiteral("--protocol"), QStringLiteral("rdap")};
    qputenv("FELDARIN_WATCH_NOW", Day(0).toUtf8());
    CliProcess first(run);
    QVERIFY(first.started());
    first.closeInput();
    QVERIFY(first.waitForExit());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(OutputLines(first.out()).size(), 2);
    QCOMPARE(bootstrap.requests().size(), 1);  // once for both names
    // --no-refresh fetches nothing.
    const Finished quiet =
        RunCli(run + QStringList{QStringLiteral("--all"), QStringLiteral("--no-refresh")}, 0);
    QCOMPARE(quiet.exitCode, 0);
    QCOMPARE(bootstrap.requests().size(), 1);
}

// Supplies main with a QCoreApplication, so no display is needed. The test defined after it still
// belongs to this program, since its place in the file does not matter to the linker.
QTEST_GUILESS_MAIN(TestCliWatchRun)
// The lookalikes of a name, watched as its group: the one registered when added is its first
// check's baseline; the one registered between two runs is the one `taken` event, which names
// the group, the kind, the registrar and the creation date, in text and in JSON.
void TestCliWatchRun::lookalikeRegistered() {
    LookalikeOptions options;
    options.kinds = {LookalikeKind::Omission, LookalikeKind::Plural};
    QStringList omissions;
    QString plural;
    // Asks the generator for the names that `watch add` should produce, so the expectations follow
    // its rules and no spelling is written into the test.
    for (const Lookalike &lookalike : MakeLookalikes(QStringLiteral("shop.com"), options)) {
        if (lookalike.kind == LookalikeKind::Omission)
            omissions.append(lookalike.name);
        else if (lookalike.kind == LookalikeKind::Plural)
            plural = lookalike.name;
    }
    // One omission is served as registered; at least one more stays free, so the second run also
    // has an unchanged free name to keep silent about.
    QVERIFY(omissions.size() >= 2);
    QVERIFY(!plural.isEmpty());
    const QByteArray takenAlready = omissions.first().toLatin1();
    const QByteArray registeredLater = plural.toLatin1();
    // Written out because ComRecord has no creation date, which the `taken` event has to show.
    const QByteArray record = "   Domain Name: " + registeredLater.toUpper() +
                              "\r\n   Registrar: Alpha Names\r\n"
                              "   Creation Date: 2026-03-01T17:30:00Z\r\n"
                              "   Registry Expiry Date: 2027-03-01T17:30:00Z\r\n"
                              "   Domain Status: ok https://icann.org/epp#ok\r\n";
    m_server->setScriptFor(
        takenAlready, Script(ComRecord(takenAlready, "2027-06-01T00:00:00Z", "Beta Names", "ok")));

    // The name is given in mixed case, while the messages and the group column have it in lower
    // case.
    const QStringList addArguments =
        QStringList{QStringLiteral("watch"),        QStringLiteral("add"),
                    QStringLiteral("--lookalikes"), QStringLiteral("Shop.com"),
                    QStringLiteral("--kinds"),      QStringLiteral("plural,omission")} +
        Base();
    const Finished add = RunCli(addArguments, 0);
    QCOMPARE(add.exitCode, 0);
    // All the omissions and the one plural.
    const qsizetype count = omissions.size() + 1;
    QCOMPARE(add.err, "feldarin-cli: shop.com: " + QByteArray::number(count) +
                          " lookalikes added to its group\n");
    // Again: every one is watched already, and stays as it is.
    const Finished again = RunCli(addArguments, 0);
    QCOMPARE(again.exitCode, 0);
    QCOMPARE(again.err, "feldarin-cli: shop.com: 0 lookalikes added to its group; " +
                            QByteArray::number(count) + " watched already, kept as they were\n");

    // The first run: each name's baseline, the one taken already among them.
    Finished run = RunCli(RunArguments(), 0);
    QCOMPARE(run.exitCode, 0);
    QByteArrayList rows;
    for (const QByteArray &line : OutputLines(run.out))
        rows.append(line.mid(line.indexOf('\t') + 1));
    QCOMPARE(rows.size(), count);
    // The group and the kind are filled for a `first` row, but the registrar is not, although the
    // record names Beta Names.
    QVERIFY(rows.contains(takenAlready + "\tfirst\t\tMATCH\tMATCH\tshop.com\tomission\t\t"));
    QVERIFY(rows.contains(registeredLater + "\tfirst\t\tNO MATCH\tNO MATCH\tshop.com\tplural\t\t"));
    // One check per name, and none made by the two adds. The cast is there because QCOMPARE wants
    // both sides of the same type, and `count` is a qsizetype.
    QCOMPARE(m_server->connectionCount(), int(count));

    // Registered since: the second run, a day later, finds it, and only it.
    m_server->setScriptFor(registeredLater, Script(record));
    run =
        RunCli(QStringList{QStringLiteral("--format"), QStringLiteral("json")} + RunArguments(), 1);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(
        OutputLines(run.out),
        QByteArrayList{"{\"time\":\"" + Day(1).toUtf8() + "\",\"domain\":\"" + registeredLater +
                       "\",\"kind\":\"taken\",\"old\":\"NO MATCH\",\"new\":\"MATCH\","
                       "\"verdict\":\"MATCH\",\"group\":\"shop.com\",\"lookalike\":"
                       "\"plural\",\"registrar\":\"Alpha Names\",\"created\":"
                       "\"2026-03-01T17:30:00Z\"}"});
    // All the names were due and checked again, though only one of them gave a row.
    QCOMPARE(m_server->connectionCount(), int(2 * count));

    // The group, listed and removed by its name.
    const Finished list =
        RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("list"),
                           QStringLiteral("--group"), QStringLiteral("SHOP.com")} +
                   Base(),
               1);
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(OutputLines(list.out).size(), count);
    const Finished removed =
        RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("remove"),
                           QStringLiteral("--group"), QStringLiteral("shop.com")} +
                   Base(),
               1);
    QCOMPARE(removed.exitCode, 0);
    // The count is reported on standard error, as it is for add, even when the command succeeds.
    QCOMPARE(removed.err, "feldarin-cli: shop.com: " + QByteArray::number(count) +
                              " names of the group removed, with their checks\n");
    WatchStore store;
    QVERIFY(store.open(m_db));
    // Removing the group takes every lookalike with it, and shop.com itself was never on the list:
    // the count covers lookalikes only.
    QCOMPARE(store.list().size(), 0);
}

#include "tst_cliwatchrun.moc"
