/*
 * Runs WhoisTransaction over real loopback sockets and checks what its finished signal carries.
 * init() gives each data row a new fake server; a Script decides how that server answers, and
 * Config() points the transaction at it or at a place where connecting fails. The tests share one
 * path: set a script, build the transaction, listen to finished, call start(), then let the event
 * loop run until the report is in or until a report would have come. After the row, cleanup()
 * requires that the server sees no open connection, so abort, destruction and replacement are
 * checked from the server's side too.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "support/blackhole.h"
#include "support/fakewhoisserver.h"
#include "whois/whoistransaction.h"

using Behaviour = FakeWhoisServer::Behaviour;
using Script = FakeWhoisServer::Script;

// Lets a Script travel in a QVariant, which QTest columns and QFETCH need. The macro specialises a
// Qt template, so it has to stand at global scope.
Q_DECLARE_METATYPE(FakeWhoisServer::Script)

namespace {

// Compared with outcome.received byte for byte, so the CRLF line ends are part of the expectation
// and an edit here changes both what is sent and what is expected.
const QByteArray kFree =
    "No match for \"EXAMPLE-FREE.COM\".\r\n"
    ">>> Last update of whois database: 2025-03-14T09:26:53Z <<<\r\n";
// The three leading blanks matter: received must keep them, while a reason that quotes the first
// line has to drop them.
const QByteArray kTaken =
    "   Domain Name: EXAMPLE.COM\r\n"
    "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
    "   Registrar: Example Registrar, Inc.\r\n";

// The record line is the last one and a notice comes first, so a reason that quotes the first line
// shows the notice and not the domain.
const QByteArray kJpTaken =
    "[ JPRS database provides information on network administration. Its use is    ]\n"
    "Domain Information: [Domain Information]\n"
    "[Domain Name]                   EXAMPLE.JP\n";

// Generous against a loaded machine: a finished transaction reports within one pass of the
// loop, so waiting long costs nothing when all is well.
constexpr int kReportWithinMs = 10000;

// Sets the fields most rows differ in. Others, such as floodBytes and holdOpen, keep their
// defaults until the caller changes them on the returned copy.
Script Says(Behaviour behaviour, const QByteArray &answer = {}, int delayMs = 0) {
    Script script;
    script.behaviour = behaviour;
    script.answer = answer;
    script.delayMs = delayMs;
    return script;
}

// Where a row's server is: the fake server, or a place where connecting fails.
enum class Place { Fake, Refused, Unresolvable, Blackhole };

}  // namespace

// Has to come after the unnamed namespace, because Place must be declared first and the macro
// cannot stand inside it.
Q_DECLARE_METATYPE(Place)

// The asynchronous transaction against real loopback sockets.
class TestWhoisTransaction : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds init() and cleanup() by name and runs them around each data row, so requests
    // and scripts of one row cannot reach the next.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name, which then runs once
    // per row. Renaming one without the other leaves the test without its rows.
    void outcomes_data();
    void outcomes();
    void bytesKeptAtTheCapAndAfterTimeout_data();
    void bytesKeptAtTheCapAndAfterTimeout();
    void abortReportsNothing_data();
    void abortReportsNothing();
    void destroyedWhileRunning();
    void startAgain();
    void rateLimitNoticeIsFlagged_data();
    void rateLimitNoticeIsFlagged();

private:
    // The 5 s defaults are for tests that expect an answer. Tests that have to run into a limit
    // pass a short one.
    WhoisConfig Config(Place place = Place::Fake, int answerTimeoutMs = 5000,
                       int connectTimeoutMs = 5000);

    // Config() reads its endpoint, so it may be called only between init() and cleanup().
    std::unique_ptr<FakeWhoisServer> m_server;
    // Started by the first row that needs it and kept from then on, unlike m_server.
    Blackhole m_blackhole;
    // 0 means no port has been looked up yet; a port once found is used again.
    quint16 m_closedPort = 0;
};

// If the server cannot listen, the row fails here and Qt Test does not run the test function.
void TestWhoisTransaction::init() {
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
}

// Whatever a case did, no connection may be left open.
void TestWhoisTransaction::cleanup() {
    // The transaction is a local of the test function and is gone by now, so a connection still
    // open has outlived its owner. When this fails, QVERIFY returns before reset(), and the next
    // init() replaces the server instead.
    QVERIFY(m_server->waitForAllClosed());
    m_server.reset();
}

// Both registries start out at the fake server, and a failing place then replaces only the
// .com/.net endpoint. Such a row therefore needs a .com or .net name: example.jp with
// Place::Refused would still reach the fake server.
WhoisConfig TestWhoisTransaction::Config(Place place, int answerTimeoutMs, int connectTimeoutMs) {
    WhoisConfig config;
    config.servers.comNet = m_server->endpoint();
    config.servers.jp = m_server->endpoint();
    config.answerTimeoutMs = answerTimeoutMs;
    config.connectTimeoutMs = connectTimeoutMs;
    switch (place) {
        case Place::Fake:
            break;
        case Place::Refused:
            if (!m_closedPort)
                m_closedPort = ClosedPort();
            config.servers.comNet = {"127.0.0.1", m_closedPort};
            break;
        case Place::Unresolvable:
            // Not a valid host name at all, so it fails without any DNS traffic.
            config.servers.comNet = {"a..b", 43};
            break;
        case Place::Blackhole:
            // qFatal ends the whole run, because QVERIFY returns without a value and cannot be
            // used in a function that returns a WhoisConfig.
            if (!m_blackhole.port() && !m_blackhole.start())
                qFatal("no blackhole listener");
            config.servers.comNet = {"127.0.0.1", m_blackhole.port()};
            break;
    }
    return config;
}

// The first three columns are the input, the rest is the expected outcome. The connections column
// counts what the fake server accepted, so it is 0 for the blackhole row even though something was
// dialled there.
void TestWhoisTransaction::outcomes_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("connections");

    // A null string; QString treats null and empty as equal, so it matches an empty reason of
    // either kind.
    const QString none;
    QTest::newRow("free: NO MATCH with the answer and no reason")
        << Place::Fake << QByteArray("example-free.com") << Says(Behaviour::AnswerAndClose, kFree)
        << int(RESULT_NO_MATCH) << none << kFree << true << 1;
    // A verdict taken from the first piece would miss the record, so this row needs the pieces to
    // be gathered until the server closes.
    QTest::newRow("taken, in one-byte pieces: MATCH")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::OneBytePieces, kTaken)
        << int(RESULT_MATCH) << none << kTaken << true << 1;
    // Expects exactly kFree back: the zero bytes must be gone from the received field as well, not
    // just be passed over by the verdict.
    QTest::newRow("zero bytes are dropped from what was received")
        << Place::Fake << QByteArray("example-free.com") << Says(Behaviour::ZeroBytes, kFree)
        << int(RESULT_NO_MATCH) << none << kFree << true << 1;
    // Both registries' servers are the same loopback address here: the name's registry, not
    // the host, decides which record counts.
    QTest::newRow("jp name, .jp record: MATCH")
        << Place::Fake << QByteArray("example.jp") << Says(Behaviour::AnswerAndClose, kJpTaken)
        << int(RESULT_MATCH) << none << kJpTaken << true << 1;
    // The quoted line has lost its three leading blanks and its line end, while the received bytes
    // keep both.
    QTest::newRow("jp name, .com/.net record: not a record of its registry")
        << Place::Fake << QByteArray("example.jp") << Says(Behaviour::AnswerAndClose, kTaken)
        << int(RESULT_ERROR) << QStringLiteral("not a record: Domain Name: EXAMPLE.COM") << kTaken
        << true << 1;
    // The reason quotes the first line of the answer, with the run of blanks before its closing
    // bracket kept, although the line that looks like a record comes later.
    QTest::newRow("com name, .jp record: not a record of its registry")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::AnswerAndClose, kJpTaken)
        << int(RESULT_ERROR)
        << QStringLiteral(
               "not a record: [ JPRS database provides information on network "
               "administration. Its use is    ]")
        << kJpTaken << true << 1;
    // bConnected is true although nothing arrived: it tells whether the connection was made, not
    // whether an answer came.
    QTest::newRow("close without data")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::CloseWithoutData)
        << int(RESULT_ERROR) << QStringLiteral("server closed without an answer") << QByteArray()
        << true << 1;
    // Sixteen bytes arrive, none is left once the zeros are dropped, and the row expects the same
    // outcome as a close without data.
    QTest::newRow("nothing but zero bytes is no answer either")
        << Place::Fake << QByteArray("example.com")
        << Says(Behaviour::AnswerAndClose, QByteArray(16, '\0')) << int(RESULT_ERROR)
        << QStringLiteral("server closed without an answer") << QByteArray() << true << 1;
    // The 300 ms in the text is the answer limit outcomes() passes to Config(); the two have to
    // change together.
    QTest::newRow("silence until the deadline")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::Silent)
        << int(RESULT_TIMEOUT) << QStringLiteral("no complete answer within 300 ms") << QByteArray()
        << true << 1;
    // Script() only fills the column here, since the fake server is not dialled.
    QTest::newRow("refused") << Place::Refused << QByteArray("example.com") << Script()
                             << int(RESULT_ERROR) << QStringLiteral("connection refused")
                             << QByteArray() << false << 0;
    QTest::newRow("host not found")
        << Place::Unresolvable << QByteArray("example.com") << Script() << int(RESULT_ERROR)
        << QStringLiteral("host not found: a..b") << QByteArray() << false << 0;
    // A connect that runs out of time is RESULT_ERROR, while silence on an open connection is
    // RESULT_TIMEOUT. The 300 ms here is the connect limit from outcomes().
    QTest::newRow("connect timed out")
        << Place::Blackhole << QByteArray("example.com") << Script() << int(RESULT_ERROR)
        << QStringLiteral("connect timed out after 300 ms") << QByteArray() << false << 0;
    // Config() sets servers for .com/.net and .jp only, so nothing may be dialled for .org, even
    // though the fake server has an answer ready.
    QTest::newRow("no server for the suffix")
        << Place::Fake << QByteArray("example.org") << Says(Behaviour::AnswerAndClose, kTaken)
        << int(RESULT_ERROR) << QStringLiteral("no WHOIS server for this name") << QByteArray()
        << false << 0;
    // A request is the name and a line feed, so a line feed inside the name would send b.com as a
    // second request. The name has to be turned down before connecting, hence 0 connections.
    QTest::newRow("rejected name: a second request line")
        << Place::Fake << QByteArray("a.com\nb.com") << Says(Behaviour::AnswerAndClose, kTaken)
        << int(RESULT_ERROR) << QStringLiteral("name rejected: control character") << QByteArray()
        << false << 0;
    // 1019 letters and the 4 bytes of ".com" make 1023, one more than the longest name allowed.
    QTest::newRow("rejected name: too long")
        << Place::Fake << QByteArray(1019, 'a') + ".com" << Says(Behaviour::AnswerAndClose, kTaken)
        << int(RESULT_ERROR) << QStringLiteral("name rejected: longer than 1022 bytes")
        << QByteArray() << false << 0;
}

// Runs one row with both limits at 300 ms, which keeps the timeout rows short and is the figure
// their reasons quote.
void TestWhoisTransaction::outcomes() {
    QFETCH(Place, place);
    QFETCH(QByteArray, name);
    QFETCH(Script, script);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(QByteArray, received);
    QFETCH(bool, connected);
    QFETCH(int, connections);

    m_server->setScript(script);
    WhoisTransaction transaction(Config(place, 300, 300));
    // Attached before start(), so a report sent from inside start() would be counted and fail the
    // check that follows it.
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    transaction.start(name);
    // Even a failure known at once is reported from the event loop, not from inside start().
    QCOMPARE(spy.count(), 0);
    // Holds for a rejected name too: the transaction counts as running until its report is out.
    QVERIFY(transaction.isRunning());

    // Runs the event loop while it waits; without that neither the socket nor the timers of the
    // transaction would get anywhere.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    QVERIFY(!transaction.isRunning());
    QVERIFY(!transaction.socket());
    const auto outcome = spy.at(0).at(0).value<WhoisOutcome>();
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.strReason, reason);
    QCOMPARE(outcome.received, received);
    QCOMPARE(outcome.bConnected, connected);
    QCOMPARE(m_server->connectionCount(), connections);

    // Once: nothing the socket or a timer does later reports again.
    QTest::qWait(400);
    // The 400 ms wait is longer than either 300 ms limit, so a timer left running would have fired
    // by now.
    QCOMPARE(spy.count(), 1);
}

void TestWhoisTransaction::bytesKeptAtTheCapAndAfterTimeout_data() {
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<int>("result");
    // Qt Test checks each value against the type of its column, so kMiB and the fetched variable
    // have to be qsizetype as well.
    QTest::addColumn<qsizetype>("kept");

    constexpr qsizetype kMiB = 1024 * 1024;
    // The close completes the answer, but filler is no record, hence ERROR; with the connection
    // held open the same bytes end in TIMEOUT.
    QTest::newRow("3 MiB of filler then close: ERROR keeps the first MiB")
        << false << int(RESULT_ERROR) << kMiB;
    QTest::newRow("3 MiB held open: TIMEOUT keeps the first MiB")
        << true << int(RESULT_TIMEOUT) << kMiB;
}

void TestWhoisTransaction::bytesKeptAtTheCapAndAfterTimeout() {
    QFETCH(bool, holdOpen);
    QFETCH(int, result);
    QFETCH(qsizetype, kept);

    Script flood = Says(Behaviour::Flood);
    flood.floodBytes = 3 * 1024 * 1024;
    flood.holdOpen = holdOpen;
    m_server->setScript(flood);
    // Longer than the 300 ms used elsewhere, so that 3 MiB can cross the loopback before the
    // deadline, which the held-open row waits out in full.
    WhoisConfig config = Config(Place::Fake, 1500);
    // The cap is the expected size itself: of 3145728 bytes sent, 1048576 are kept and the rest
    // has to be dropped without ending the exchange early.
    config.maxResponseBytes = kept;
    WhoisTransaction transaction(config);
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    transaction.start("example.com");
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    const auto outcome = spy.at(0).at(0).value<WhoisOutcome>();
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.received.size(), kept);
    // Ties the kept bytes to the filler, which the size alone would not do.
    QVERIFY(outcome.received.startsWith("flood flood"));
}

// abort() closes the socket at once, in whatever phase, and nothing is reported afterwards:
// neither the outcome already decided nor anything the socket or the timers would bring.
void TestWhoisTransaction::abortReportsNothing_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("readsBeforeAbort");  // -1: abort right after start()

    // The carriage return gets the name rejected without a connection, so all there is to cancel
    // is the report waiting in the event loop.
    QTest::newRow("rejected name, report already due")
        << Place::Fake << QByteArray("a.com\r") << Script() << -1;
    // With -1 the event loop has not run between start() and abort(), and a blackhole would not
    // complete the connection anyway.
    QTest::newRow("while connecting")
        << Place::Blackhole << QByteArray("example.com") << Script() << -1;
    // With 0 reads, abort() comes once the server has the request and before it has sent anything.
    QTest::newRow("while waiting for the answer")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::Silent) << 0;
    // Two reads put abort() in the middle of the answer, with some bytes in and the rest still to
    // come.
    QTest::newRow("while the answer arrives") << Place::Fake << QByteArray("example.com")
                                              << Says(Behaviour::OneBytePieces, kTaken, 20) << 2;
}

void TestWhoisTransaction::abortReportsNothing() {
    QFETCH(Place, place);
    QFETCH(QByteArray, name);
    QFETCH(Script, script);
    QFETCH(int, readsBeforeAbort);

    m_server->setScript(script);
    WhoisTransaction transaction(Config(place, 300, 300));
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    transaction.start(name);
    // First the server must have the request, then the transaction must have read often enough.
    // Rows with -1 skip both waits, since no request of theirs reaches the fake server.
    if (readsBeforeAbort >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
        QTRY_VERIFY_WITH_TIMEOUT(transaction.readCount() >= readsBeforeAbort, kReportWithinMs);
    }
    transaction.abort();
    // No pass of the event loop lies between abort() and these checks, so abort() has to do its
    // work within the call.
    QVERIFY(!transaction.isRunning());
    QVERIFY(!transaction.socket());
    if (readsBeforeAbort >= 0)
        QVERIFY(m_server->waitForAllClosed());

    // Past both limits: a report would have come by now.
    QTest::qWait(600);
    QCOMPARE(spy.count(), 0);
}

void TestWhoisTransaction::destroyedWhileRunning() {
    m_server->setScript(Says(Behaviour::Silent));
    // Declared before the transaction so that it outlives it; the lambda holds a reference to it.
    bool reported = false;
    auto transaction = std::make_unique<WhoisTransaction>(Config(Place::Fake, 300));
    // The context object is the test, which lives on, so only the end of the transaction itself
    // cuts this connection.
    connect(transaction.get(), &WhoisTransaction::finished, this, [&reported] { reported = true; });

    transaction->start("example.com");
    // Makes sure the transaction is destroyed in mid-exchange, with an open connection for the
    // server to see closed.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
    transaction.reset();
    QVERIFY(m_server->waitForAllClosed());
    // 100 ms more than the answer limit, so a timer that survived would have shown itself.
    QTest::qWait(400);
    QVERIFY(!reported);
}

// A receiver may start the next exchange from its slot (as retries do), and a start() on a
// running transaction replaces it: each start reports once, the replaced one never.
void TestWhoisTransaction::startAgain() {
    // The 2000 ms delay keeps slow.com unanswered while it is replaced, and the default limit of
    // 5000 ms is longer still, so a timeout cannot end it first.
    m_server->setScriptFor("slow.com", Says(Behaviour::DelayThenAnswer, kTaken, 2000));
    m_server->setScriptFor("example-free.com", Says(Behaviour::AnswerAndClose, kFree));
    m_server->setScriptFor("example.com", Says(Behaviour::AnswerAndClose, kTaken));
    WhoisTransaction transaction(Config());
    QList<WhoisOutcome> outcomes;
    // The slot runs inside the signal, so start() is called while the transaction is still
    // reporting. The outcome is copied into the list before that, and only the first report starts
    // another exchange, which ends the chain after two.
    connect(&transaction, &WhoisTransaction::finished, this,
            [&transaction, &outcomes](const WhoisOutcome &outcome) {
                outcomes.append(outcome);
                if (outcomes.size() == 1)
                    transaction.start("example.com");
            });

    transaction.start("slow.com");
    // Without this wait slow.com might be replaced before its request was sent, and the list of
    // requests below would lack it.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
    transaction.start("example-free.com");

    // Three starts give two reports: none for slow.com, one for example-free.com and one for the
    // start made in the slot.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, kReportWithinMs);
    QCOMPARE(outcomes.at(0).nResult, int(RESULT_NO_MATCH));
    QCOMPARE(outcomes.at(0).received, kFree);
    QCOMPARE(outcomes.at(1).nResult, int(RESULT_MATCH));
    QCOMPARE(outcomes.at(1).received, kTaken);
    QVERIFY(!transaction.isRunning());
    QCOMPARE(m_server->requests(),
             (QList<QByteArray>{"slow.com\n", "example-free.com\n", "example.com\n"}));
    // The replaced exchange's socket was closed, and its late answer reports nothing.
    QVERIFY(m_server->waitForAllClosed());
    QTest::qWait(300);
    QCOMPARE(outcomes.size(), 2);
}

// A live transaction tells the server's rate-limit notice apart from other non-records, by the
// rules of the name's registry, for the lanes that slow down.
void TestWhoisTransaction::rateLimitNoticeIsFlagged_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("rateLimited");

    // The reason is the prefix and the notice without its line end.
    QTest::newRow(".com notice") << QStringLiteral("com") << QByteArray("example.com")
                                 << QByteArray("Too many requests, slow down.\r\n")
                                 << int(RESULT_ERROR)
                                 << QStringLiteral("rate limited: Too many requests, slow down.")
                                 << true;
    QTest::newRow(".de notice") << QStringLiteral("de") << QByteArray("example.de")
                                << QByteArray("% Error: 55000000002 Query limit exceeded\n")
                                << int(RESULT_ERROR)
                                << QStringLiteral(
                                       "rate limited: % Error: 55000000002 Query limit exceeded")
                                << true;
    // The result is the same as for a notice; only the reason and the flag tell the two apart.
    QTest::newRow(".com outage: not a record, no limit")
        << QStringLiteral("com") << QByteArray("example.com")
        << QByteArray("Service unavailable.\r\n") << int(RESULT_ERROR)
        << QStringLiteral("not a record: Service unavailable.") << false;
    QTest::newRow(".com record") << QStringLiteral("com") << QByteArray("example.com") << kTaken
                                 << int(RESULT_MATCH) << QString() << false;
}

void TestWhoisTransaction::rateLimitNoticeIsFlagged() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(bool, rateLimited);

    m_server->setScript(Says(Behaviour::AnswerAndClose, answer));
    WhoisTransaction transaction(Config());
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);
    // This start() takes the endpoint and the TLD directly. It lets a .de name go to the fake
    // server although Config() sets no server for .de, and the TLD picks the rules.
    transaction.start(m_server->endpoint(), name, tld);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    const auto outcome = spy.at(0).at(0).value<WhoisOutcome>();
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.strReason, reason);
    QCOMPARE(outcome.bRateLimited, rateLimited);
    // Stays at -1 even in the rows that are rate limited, as their notices name no number of
    // seconds to wait.
    QCOMPARE(outcome.nRetryAfterSeconds, -1);
    // The received bytes keep the line end that the quoted reason drops.
    QCOMPARE(outcome.received, answer);
}

// Supplies main() with a QCoreApplication, which sockets and timers need, and no GUI. The include
// below is needed because a class with Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(TestWhoisTransaction)
#include "tst_whoistransaction.moc"
