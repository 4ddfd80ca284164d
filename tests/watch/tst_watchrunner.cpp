// The watch runner that both front ends check their claimed names through: in-process against
// the scripted WHOIS server, and the window's scheduler holding its names from the companion's
// `watch run`, a process of its own started meanwhile.

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "check/domaincheck.h"
#include "check/serverlanes.h"
#include "cli/cliprocess.h"
#include "support/fakewhoisserver.h"
#include "ui/watchscheduler.h"
#include "watch/watchrunner.h"
#include "watch/watchstore.h"

Q_DECLARE_METATYPE(WatchRunner::Settled)

namespace {

using Script = FakeWhoisServer::Script;
using Behaviour = FakeWhoisServer::Behaviour;

const QByteArray kFree = "No match for domain \"X.COM\".\r\n";

QByteArray Taken(const QByteArray &name) {
    return "   Domain Name: " + name.toUpper() +
           "\r\n   Registrar: Example Registrar\r\n"
           "   Registry Expiry Date: 2029-08-13T04:00:00Z\r\n"
           "   Domain Status: clientTransferProhibited https://icann.org/epp\r\n";
}

WatchAddition Name(const QByteArray &request) {
    return WatchAddition{QString::fromLatin1(request), request, std::nullopt, std::nullopt};
}

// A stand-in for the desktop's notification service.
class KeptNotifier : public WatchNotifier {
public:
    using WatchNotifier::WatchNotifier;
    void send(const WatchNotification &notification) override { sent.append(notification); }
    int pendingCount() const override { return 0; }
    QString errorString() const override { return {}; }
    QList<WatchNotification> sent;
};

}  // namespace

class TestWatchRunner : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checksEveryClaimInTurn();
    void renewsWhatItHolds();
    void outcomes_data();
    void outcomes();
    void givesBack();
    void windowHoldsNamesFromWatchRun();

private:
    WatchRunner *MakeRunner(QObject *parent);

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<FakeWhoisServer> m_server;
    std::unique_ptr<DomainChecker> m_checker;
    std::unique_ptr<WatchStore> m_store;
    std::unique_ptr<ServerLanes> m_lanes;
};

void TestWatchRunner::initTestCase() {
    qRegisterMetaType<WatchRunner::Settled>();
}

void TestWatchRunner::init() {
    QVERIFY(m_dir.isValid());
    static int files = 0;
    m_path = m_dir.filePath(QStringLiteral("runner-%1.sqlite").arg(++files));
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
    m_server->setScript(Script{Behaviour::AnswerAndClose, kFree});
    PlanOverrides servers;
    servers.servers.append({QString::fromLatin1(kComNetOverrideKey), m_server->endpoint().host,
                            m_server->endpoint().port});
    WhoisConfig config;
    config.answerTimeoutMs = 20000;
    config.connectTimeoutMs = 3000;
    m_checker = std::make_unique<DomainChecker>(servers, config);
    m_store = std::make_unique<WatchStore>();
    QVERIFY(m_store->open(m_path));
    // One connection at a time to each server, as the window's lanes.
    m_lanes = std::make_unique<ServerLanes>(1, 0);
}

void TestWatchRunner::cleanup() {
    m_lanes.reset();
    m_store.reset();
    m_checker.reset();
    m_server.reset();
}

WatchRunner *TestWatchRunner::MakeRunner(QObject *parent) {
    return new WatchRunner(
        *m_store, *m_lanes, [this](const QString &typed) { return m_checker->Plan(typed); },
        m_checker->settings(), parent);
}

// Claims beyond the running bound wait their turn in the order given; every check is written
// with its events, and each event goes to the notifier with the text given for it.
void TestWatchRunner::checksEveryClaimInTurn() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->add({Name("aaa.com"), Name("bbb.com"), Name("ccc.com")}, now));
    m_server->setScriptFor("bbb.com", Script{Behaviour::AnswerAndClose, Taken("bbb.com")});
    QObject owner;
    WatchRunner *runner = MakeRunner(&owner);
    runner->setRunningMax(2);
    KeptNotifier notifier;
    runner->setNotifier(&notifier, [](const QString &typed, const WatchEvent &event) {
        return WatchNotification{typed, WatchEventKindName(event.kind)};
    });
    QSignalSpy settled(runner, &WatchRunner::settled);
    const QList<WatchClaim> claims = m_store->claim(now, 10);
    QCOMPARE(claims.size(), 3);
    runner->add(claims);
    // Nothing reports from inside the call.
    QCOMPARE(settled.size(), 0);
    QCOMPARE(runner->runningCount(), 2);
    QCOMPARE(runner->queuedCount(), 1);
    QTRY_COMPARE(settled.size(), 3);
    QVERIFY(runner->isIdle());
    QStringList names;
    for (const QList<QVariant> &arguments : std::as_const(settled)) {
        const auto s = arguments.at(0).value<WatchRunner::Settled>();
        QCOMPARE(int(s.outcome), int(WatchRunner::Outcome::Written));
        QCOMPARE(s.events.size(), 1);
        QCOMPARE(s.events.constFirst().kind, WatchEventKind::First);
        names.append(s.claim.typed);
    }
    QCOMPARE(names, (QStringList{"aaa.com", "bbb.com", "ccc.com"}));
    QCOMPARE(m_server->maxOpenConnectionCount(), 1);
    QCOMPARE(m_store->find("bbb.com")->nLastResult, int(RESULT_MATCH));
    QCOMPARE(m_store->find("ccc.com")->nLastResult, int(RESULT_NO_MATCH));
    QCOMPARE(notifier.sent.size(), 3);
    QCOMPARE(notifier.sent.at(1).summary, QStringLiteral("bbb.com"));
    QCOMPARE(notifier.sent.at(1).body, QStringLiteral("first"));
}

// A claim the runner holds, under way or waiting its turn, outlives its lease; one taken with
// the same lease and left alone is free again once the lease ends.
void TestWatchRunner::renewsWhatItHolds() {
    constexpr qint64 kLease = 1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->add({Name("slow.com"), Name("next.com"), Name("left.com")}, now));
    m_server->setScriptFor("slow.com", Script{Behaviour::DelayThenAnswer, kFree, 2500});
    QObject owner;
    WatchRunner *runner = MakeRunner(&owner);
    runner->setLeaseSeconds(kLease);
    runner->setRunningMax(1);
    QSignalSpy settled(runner, &WatchRunner::settled);
    QList<WatchClaim> claims = m_store->claim(now, 10, WatchStore::Claiming::All, kLease);
    QCOMPARE(claims.size(), 3);
    const auto left = std::find_if(claims.begin(), claims.end(),
                                   [](const WatchClaim &c) { return c.typed == "left.com"; });
    QVERIFY(left != claims.end());
    claims.erase(left);
    std::sort(claims.begin(), claims.end(), [](const WatchClaim &a, const WatchClaim &b) {
        return b.typed < a.typed;  // slow.com first, next.com waits behind it
    });
    runner->add(claims);
    QTRY_COMPARE(m_server->connectionCount(), 1);
    QTest::qWait(int(kLease * 1000) + 700);
    QCOMPARE(settled.size(), 0);

    WatchStore other;
    QVERIFY(other.open(m_path));
    WatchHeld held;
    const QList<WatchClaim> taken =
        other.claim(QDateTime::currentDateTimeUtc(), 10, WatchStore::Claiming::All, 600, &held);
    QCOMPARE(taken.size(), 1);
    QCOMPARE(taken.constFirst().typed, QStringLiteral("left.com"));
    QCOMPARE(held.count, 2);
    QVERIFY(held.until > QDateTime::currentDateTimeUtc());

    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 2, 10000);
    for (const QList<QVariant> &arguments : std::as_const(settled))
        QCOMPARE(int(arguments.at(0).value<WatchRunner::Settled>().outcome),
                 int(WatchRunner::Outcome::Written));
    QCOMPARE(m_store->history("slow.com").size(), 1);
    QCOMPARE(m_store->history("next.com").size(), 1);
}

// What the runner reports when its claim on the name ends otherwise than by its check.
void TestWatchRunner::outcomes_data() {
    QTest::addColumn<int>("meanwhile");  // 0: removed, 1: taken over, 2: the list closed
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("dropped");
    QTest::newRow("removed: dropped")
        << 0 << int(WatchRunner::Outcome::Dropped) << int(WatchStore::Dropped::Removed);
    QTest::newRow("given back and claimed by another: dropped")
        << 1 << int(WatchRunner::Outcome::Dropped) << int(WatchStore::Dropped::NotHeld);
    QTest::newRow("the list closed: failed")
        << 2 << int(WatchRunner::Outcome::Failed) << int(WatchStore::Dropped::No);
}

void TestWatchRunner::outcomes() {
    QFETCH(int, meanwhile);
    QFETCH(int, outcome);
    QFETCH(int, dropped);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->add({Name("shop.com")}, now));
    m_server->setScriptFor("shop.com", Script{Behaviour::DelayThenAnswer, kFree, 300});
    QObject owner;
    WatchRunner *runner = MakeRunner(&owner);
    QSignalSpy settled(runner, &WatchRunner::settled);
    const QList<WatchClaim> claims = m_store->claim(now, 10);
    QCOMPARE(claims.size(), 1);
    runner->add(claims);
    QTRY_COMPARE(m_server->connectionCount(), 1);
    WatchStore other;
    QVERIFY(other.open(m_path));
    if (meanwhile == 0) {
        QCOMPARE(other.remove({"shop.com"}), 1);
    } else if (meanwhile == 1) {
        QVERIFY(other.release(claims.constFirst()));
        QCOMPARE(other.claim(QDateTime::currentDateTimeUtc(), 10).size(), 1);
    } else {
        m_store->close();
    }
    QTRY_COMPARE(settled.size(), 1);
    const auto s = settled.at(0).at(0).value<WatchRunner::Settled>();
    QCOMPARE(int(s.outcome), outcome);
    QCOMPARE(int(s.dropped), dropped);
    QCOMPARE(s.claim.typed, QStringLiteral("shop.com"));
    QCOMPARE(s.result.nResult, int(RESULT_NO_MATCH));
    QVERIFY(s.events.isEmpty());
    QCOMPARE(s.error.isEmpty(), outcome != int(WatchRunner::Outcome::Failed));
    QVERIFY(other.history("shop.com").isEmpty());
}

// Given back, the checks under way end at once, report nothing, and their names are due for
// anyone as they were.
void TestWatchRunner::givesBack() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(m_store->add({Name("aaa.com"), Name("bbb.com")}, now));
    m_server->setScript(Script{Behaviour::Silent, {}});
    QObject owner;
    WatchRunner *runner = MakeRunner(&owner);
    runner->setRunningMax(1);
    QSignalSpy settled(runner, &WatchRunner::settled);
    runner->add(m_store->claim(now, 10));
    QTRY_COMPARE(m_server->openConnectionCount(), 1);
    runner->giveBack();
    QVERIFY(runner->isIdle());
    QTRY_COMPARE(m_server->openConnectionCount(), 0);
    QTest::qWait(100);
    QCOMPARE(settled.size(), 0);
    WatchStore other;
    QVERIFY(other.open(m_path));
    QCOMPARE(other.claim(QDateTime::currentDateTimeUtc(), 10).size(), 2);
    QVERIFY(other.history("aaa.com").isEmpty());
}

// A window left open on a name whose check outlasts the lease keeps it: `watch run`, started
// meanwhile, finds it held, checks nothing and says until when; the window's check is written.
void TestWatchRunner::windowHoldsNamesFromWatchRun() {
    constexpr qint64 kLease = 2;
    QVERIFY(m_store->add({Name("shop.com")}, QDateTime::currentDateTimeUtc()));
    m_server->setScriptFor("shop.com", Script{Behaviour::DelayThenAnswer, Taken("shop.com"), 5000});
    WatchScheduler scheduler(
        *m_store, [this](const QString &typed) { return m_checker->Plan(typed); },
        m_checker->settings());
    scheduler.setLeaseSeconds(kLease);
    QSignalSpy checked(&scheduler, &WatchScheduler::nameChecked);
    scheduler.start();
    QTRY_COMPARE(m_server->connectionCount(), 1);
    const QDateTime claimed = QDateTime::currentDateTimeUtc();
    // Past the lease the window claimed the name with.
    QTest::qWait(int(kLease * 1000) + 500);

    CliProcess run({QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--watch-db"),
                    m_path, QStringLiteral("--no-refresh"), QStringLiteral("--server"),
                    QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port())},
                   QStringLiteral(FELDARIN_CLI_PATH));
    QVERIFY(run.started());
    run.closeInput();
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 1);
    QCOMPARE(run.out(), QByteArray());
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("^feldarin-cli: 1 due name is held by another run "
                                          "until (\\S+)\\n$"))
            .match(QString::fromUtf8(run.err()));
    QVERIFY2(told.hasMatch(), run.err().constData());
    // Renewed: its claim now runs out later than the one it was taken with.
    const QDateTime until = QDateTime::fromString(told.captured(1), Qt::ISODate);
    QVERIFY(until > claimed.addSecs(kLease));
    QCOMPARE(m_server->connectionCount(), 1);

    QCOMPARE(checked.size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 10000);
    QCOMPARE(m_store->history("shop.com").size(), 1);
    QCOMPARE(m_store->find("shop.com")->nLastResult, int(RESULT_MATCH));
    QCOMPARE(m_server->connectionCount(), 1);
}

QTEST_GUILESS_MAIN(TestWatchRunner)
#include "tst_watchrunner.moc"
