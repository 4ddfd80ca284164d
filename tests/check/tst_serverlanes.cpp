#include <QElapsedTimer>
#include <QTest>
#include <vector>

#include "check/serverlanes.h"
#include "rdap/rdapprotocol.h"
#include "whois/whoistransaction.h"

Q_DECLARE_METATYPE(LaneAnswer)

namespace {

const QByteArray kServer = "127.0.0.1:43";

// Pauses short enough for a test, in the proportions of the real ones.
LanePauseRules FastRules() {
    LanePauseRules rules;
    rules.firstMs = 60;
    rules.maxMs = 240;
    rules.maxRetryAfterMs = 150;
    return rules;
}

LookupOutcome Outcome(int result, const QByteArray &received, bool rateLimited) {
    LookupOutcome outcome;
    outcome.nResult = LookupVerdictOfResult(result);
    outcome.received = received;
    outcome.bConnected = !received.isEmpty();
    outcome.bRateLimited = rateLimited;
    return outcome;
}

}  // namespace

// The lanes slowing down after their servers' limit notices, and back again.
class TestServerLanes : public QObject {
    Q_OBJECT
private slots:
    void nextPause_data();
    void nextPause();
    void answerOfOutcome_data();
    void answerOfOutcome();
    void laneSlowsDownAndRecovers();
    void retryAfterIsHonouredUpToItsCap();
    void waitingRequestsKeepTheirOrder();
    void otherServersKeepTheirPace();
    void lanesThatNeverWait();
    void stopDuringAPause();
    void pauseOfAName_data();
    void pauseOfAName();
    void nameBoundRefusesWaiters();
};

void TestServerLanes::nextPause_data() {
    QTest::addColumn<int>("previousMs");
    QTest::addColumn<LaneAnswer>("answer");
    QTest::addColumn<int>("retryAfterSeconds");
    QTest::addColumn<int>("nextMs");

    const LaneAnswer limit = LaneAnswer::LimitNotice;
    QTest::newRow("first notice: 2 s") << 0 << limit << -1 << 2000;
    QTest::newRow("second: doubled") << 2000 << limit << -1 << 4000;
    QTest::newRow("32 s doubles to the 60 s cap") << 32000 << limit << -1 << 60000;
    QTest::newRow("at the cap it stays") << 60000 << limit << -1 << 60000;
    QTest::newRow("Retry-After: 1") << 0 << limit << 1 << 1000;
    QTest::newRow("Retry-After overrides the doubling") << 16000 << limit << 5 << 5000;
    QTest::newRow("Retry-After above 60 s is honoured") << 0 << limit << 300 << 300000;
    QTest::newRow("Retry-After capped at 10 minutes") << 0 << limit << 3600 << 600000;
    QTest::newRow("a huge Retry-After does not overflow") << 0 << limit << 2147483 << 600000;
    QTest::newRow("Retry-After: 0 asks for no pause") << 8000 << limit << 0 << 0;
    QTest::newRow("after a Retry-After pause, doubling from it") << 1000 << limit << -1 << 2000;
    QTest::newRow("an answer: back to normal") << 60000 << LaneAnswer::Answer << -1 << 0;
    QTest::newRow("an answer naming a time is still an answer")
        << 4000 << LaneAnswer::Answer << 30 << 0;
    QTest::newRow("no answer: the pace stays") << 4000 << LaneAnswer::None << -1 << 4000;
    QTest::newRow("no answer at the normal pace") << 0 << LaneAnswer::None << -1 << 0;
}

void TestServerLanes::nextPause() {
    QFETCH(int, previousMs);
    QFETCH(LaneAnswer, answer);
    QFETCH(int, retryAfterSeconds);
    QFETCH(int, nextMs);

    QCOMPARE(NextLanePauseMs(previousMs, answer, retryAfterSeconds, LanePauseRules()), nextMs);
    // Lanes that never wait never do, whatever the server says.
    QCOMPARE(NextLanePauseMs(previousMs, answer, retryAfterSeconds, LanePauseRules::Never()),
             answer == LaneAnswer::None ? previousMs : 0);
}

void TestServerLanes::answerOfOutcome_data() {
    QTest::addColumn<LookupOutcome>("outcome");
    QTest::addColumn<LaneAnswer>("answer");

    QTest::newRow("WHOIS limit notice")
        << Outcome(RESULT_ERROR, "Too many requests\n", true) << LaneAnswer::LimitNotice;
    QTest::newRow("RDAP 429 with an empty body")
        << Outcome(RESULT_ERROR, {}, true) << LaneAnswer::LimitNotice;
    QTest::newRow("a record") << Outcome(RESULT_MATCH, "Domain Name: X.COM\n", false)
                              << LaneAnswer::Answer;
    QTest::newRow("free, nothing kept")
        << Outcome(RESULT_NO_MATCH, {}, false) << LaneAnswer::Answer;
    QTest::newRow("an outage notice is an answer")
        << Outcome(RESULT_ERROR, "Service unavailable\n", false) << LaneAnswer::Answer;
    QTest::newRow("a cut answer is an answer")
        << Outcome(RESULT_TIMEOUT, "Domain Na", false) << LaneAnswer::Answer;
    QTest::newRow("refused: nothing") << Outcome(RESULT_ERROR, {}, false) << LaneAnswer::None;
    QTest::newRow("silence: nothing") << Outcome(RESULT_TIMEOUT, {}, false) << LaneAnswer::None;
}

void TestServerLanes::answerOfOutcome() {
    QFETCH(LookupOutcome, outcome);
    QFETCH(LaneAnswer, answer);
    QCOMPARE(LaneAnswerOf(outcome), answer);
}

// One connection at a time: each limit notice doubles the wait before the next start, and an
// answer brings the lane back to starting at once.
void TestServerLanes::laneSlowsDownAndRecovers() {
    ServerLanes lanes(1, 0);
    lanes.setPauseRules(FastRules());
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts;
    const auto request = [&](quint64 order) {
        lanes.request(kServer, order, [&] { starts.push_back(clock.elapsed()); });
    };

    request(1);
    QCOMPARE(starts.size(), std::size_t(1));
    const std::vector<int> notices{60, 120, 240, 240};  // doubling to the cap
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const qint64 noticeAt = clock.elapsed();
        lanes.release(kServer, LaneAnswer::LimitNotice);
        QCOMPARE(lanes.pauseMs(kServer), notices.at(i));
        request(i + 2);
        QCOMPARE(starts.size(), i + 1);  // not at once
        QTRY_COMPARE_WITH_TIMEOUT(starts.size(), i + 2, 5000);
        QVERIFY2(starts.back() - noticeAt >= notices.at(i),
                 qPrintable(QStringLiteral("started %1 ms after a notice asking %2 ms")
                                .arg(starts.back() - noticeAt)
                                .arg(notices.at(i))));
    }
    // A refused connection says nothing of the limits: the lane's pace stays as it was.
    lanes.release(kServer, LaneAnswer::None);
    QCOMPARE(lanes.pauseMs(kServer), 240);
    request(10);
    lanes.release(kServer, LaneAnswer::Answer);
    QCOMPARE(lanes.pauseMs(kServer), 0);
    const std::size_t before = starts.size();
    request(11);
    QCOMPARE(starts.size(), before + 1);  // inside request(): the normal pace again
    lanes.release(kServer, LaneAnswer::LimitNotice);
    QCOMPARE(lanes.pauseMs(kServer), 60);  // and the next notice starts from the first pause
}

void TestServerLanes::retryAfterIsHonouredUpToItsCap() {
    ServerLanes lanes(1, 0);
    LanePauseRules rules = FastRules();
    rules.maxRetryAfterMs = 400;
    lanes.setPauseRules(rules);
    QElapsedTimer clock;
    clock.start();
    qint64 started = -1;
    lanes.request(kServer, 1, [] {});
    const qint64 noticeAt = clock.elapsed();
    lanes.release(kServer, LaneAnswer::LimitNotice, 3600);  // an hour: capped
    QCOMPARE(lanes.pauseMs(kServer), 400);
    lanes.request(kServer, 2, [&] { started = clock.elapsed(); });
    QTest::qWait(200);
    QCOMPARE(started, qint64(-1));  // longer than the doubling's cap of 240 ms
    QTRY_VERIFY_WITH_TIMEOUT(started >= 0, 5000);
    QVERIFY(started - noticeAt >= 400);
}

// Requests that come in during a pause start after it, in the order of their rows, whatever
// the order they came in; a pause is not cut short by an answer that was already on its way.
void TestServerLanes::waitingRequestsKeepTheirOrder() {
    ServerLanes lanes(2, 0);
    lanes.setPauseRules(FastRules());
    std::vector<quint64> started;
    const auto request = [&](quint64 order) {
        lanes.request(kServer, order, [&started, order] { started.push_back(order); });
    };
    request(1);
    request(2);
    lanes.release(kServer, LaneAnswer::LimitNotice);
    for (const quint64 order : {5, 3, 4})
        request(order);
    lanes.release(kServer, LaneAnswer::Answer);  // the second's answer, sent before the notice
    QCOMPARE(started, (std::vector<quint64>{1, 2}));
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), std::size_t(4), 5000);
    QCOMPARE(started, (std::vector<quint64>{1, 2, 3, 4}));  // two at once, in row order
    lanes.release(kServer, LaneAnswer::Answer);
    QCOMPARE(started, (std::vector<quint64>{1, 2, 3, 4, 5}));
    QCOMPARE(lanes.waitingCount(), 0);
}

void TestServerLanes::otherServersKeepTheirPace() {
    ServerLanes lanes(1, 0);
    lanes.setPauseRules(FastRules());
    int started = 0;
    lanes.request(kServer, 1, [&] { ++started; });
    lanes.release(kServer, LaneAnswer::LimitNotice);
    lanes.request("127.0.0.1:4343", 2, [&] { ++started; });
    QCOMPARE(started, 2);
    QCOMPARE(lanes.pauseMs("127.0.0.1:4343"), 0);
}

// The window's lanes: every request starts inside request(), even after a limit notice.
void TestServerLanes::lanesThatNeverWait() {
    ServerLanes lanes(ServerLanes::kUnlimited, 0);
    lanes.setPauseRules(LanePauseRules::Never());
    int started = 0;
    lanes.request(kServer, 1, [&] { ++started; });
    lanes.release(kServer, LaneAnswer::LimitNotice, 600);
    lanes.request(kServer, 2, [&] { ++started; });
    QCOMPARE(started, 2);
}

void TestServerLanes::stopDuringAPause() {
    ServerLanes lanes(1, 0);
    lanes.setPauseRules(FastRules());
    int started = 0;
    lanes.request(kServer, 1, [&] { ++started; });
    lanes.release(kServer, LaneAnswer::LimitNotice);
    lanes.request(kServer, 2, [&] { ++started; });
    lanes.stop();
    QTest::qWait(150);
    QCOMPARE(started, 1);
    QCOMPARE(lanes.waitingCount(), 0);
}

void TestServerLanes::pauseOfAName_data() {
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<qint64>("spentMs");  // what the name has already spent paused
    QTest::addColumn<qint64>("maxMs");    // the bound; -1: none, as for watch run
    QTest::addColumn<int>("laneMs");
    QTest::addColumn<bool>("waits");  // false: the row is ERROR at once

    const qint64 batch = 120000;
    const QByteArray huge = "1000000000000";
    const QByteArray year9999 = "Fri, 31 Dec 9999 23:59:59 GMT";
    QTest::newRow("10^12 s: the lane's 10 minutes, past a batch's bound")
        << huge << qint64(0) << batch << 600000 << false;
    QTest::newRow("10^12 s, no bound: the lane's 10 minutes waited")
        << huge << qint64(0) << qint64(-1) << 600000 << true;
    QTest::newRow("the year 9999: the lane's 10 minutes, past a batch's bound")
        << year9999 << qint64(0) << batch << 600000 << false;
    QTest::newRow("the year 9999, no bound: waited")
        << year9999 << qint64(0) << qint64(-1) << 600000 << true;
    QTest::newRow("120 s: just within")
        << QByteArray("120") << qint64(0) << batch << 120000 << true;
    QTest::newRow("121 s: just past") << QByteArray("121") << qint64(0) << batch << 121000 << false;
    QTest::newRow("60 s after 60 s paused: within")
        << QByteArray("60") << qint64(60000) << batch << 60000 << true;
    QTest::newRow("60 s after 61 s paused: past")
        << QByteArray("60") << qint64(61000) << batch << 60000 << false;
    QTest::newRow("0 s under a bound of 0")
        << QByteArray("0") << qint64(0) << qint64(0) << 0 << true;
    QTest::newRow("1 s under a bound of 0")
        << QByteArray("1") << qint64(0) << qint64(0) << 1000 << false;
}

// From the header to the lane's pause, and whether one name may wait it out.
void TestServerLanes::pauseOfAName() {
    QFETCH(QByteArray, retryAfter);
    QFETCH(qint64, spentMs);
    QFETCH(qint64, maxMs);
    QFETCH(int, laneMs);
    QFETCH(bool, waits);

    const QDateTime now(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const int seconds = RdapRetryAfterSeconds(retryAfter, now);
    const int pause = NextLanePauseMs(0, LaneAnswer::LimitNotice, seconds, LanePauseRules());
    QCOMPARE(pause, laneMs);
    QCOMPARE(NamePauseFits(spentMs, pause, maxMs), waits);
}

// Under a bound of 200 ms a name waits out one pause of 150 ms, not a second one; a pause is
// counted once for each name however often its lane is looked at; a name the pause would take
// past the bound is refused at once, with the pause's length, and never started.
void TestServerLanes::nameBoundRefusesWaiters() {
    ServerLanes lanes(1, 0);
    lanes.setPauseRules(FastRules());  // a Retry-After is capped at 150 ms
    lanes.setMaxNamePauseMs(200);
    std::vector<QString> events;
    const auto request = [&](quint64 order, const std::shared_ptr<NamePauses> &pauses) {
        const QString name = QString::number(order);
        lanes.request(
            kServer, order,
            [&events, name] { events.push_back(name + QStringLiteral(" started")); },
            [&events, name](int seconds) {
                events.push_back(name + QStringLiteral(" refused %1 s").arg(seconds));
            },
            pauses);
    };
    const auto first = std::make_shared<NamePauses>();
    const auto second = std::make_shared<NamePauses>();
    request(1, first);
    lanes.release(kServer, LaneAnswer::LimitNotice, 600);  // 150 ms
    request(1, first);                                     // the retry
    request(2, second);                                    // the next name, behind it
    lanes.release(kServer, LaneAnswer::Answer);            // looked at again: nothing counted twice
    QCOMPARE(events, (std::vector<QString>{QStringLiteral("1 started")}));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), std::size_t(2), 5000);
    QCOMPARE(events.back(), QStringLiteral("1 started"));
    QVERIFY2(first->spentMs >= 140 && first->spentMs <= 150,
             qPrintable(QString::number(first->spentMs)));

    // Another 150 ms: past the bound for both.
    lanes.release(kServer, LaneAnswer::LimitNotice, 600);
    request(1, first);
    QCOMPARE(events, (std::vector<QString>{QStringLiteral("1 started"), QStringLiteral("1 started"),
                                           QStringLiteral("2 refused 1 s"),
                                           QStringLiteral("1 refused 1 s")}));
    QCOMPARE(lanes.waitingCount(), 0);

    // Without a bound the same pause is waited out; the refused never start.
    lanes.setMaxNamePauseMs(-1);
    request(3, std::make_shared<NamePauses>());
    QCOMPARE(events.size(), std::size_t(4));
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), std::size_t(5), 5000);
    QCOMPARE(events.back(), QStringLiteral("3 started"));
    QTest::qWait(100);
    QCOMPARE(events.size(), std::size_t(5));
}

QTEST_GUILESS_MAIN(TestServerLanes)
#include "tst_serverlanes.moc"
