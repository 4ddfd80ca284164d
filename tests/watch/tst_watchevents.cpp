/*
 * Feeds shared sequences of checks to EvaluateWatchCheck with no store involved, then tests record
 * dates and event kind names. Each step is evaluated against the state the step before it
 * returned, and the events are turned into text and compared with the row's expected list. The
 * rows come from AddWatchSequenceRows, which the store's tests use too, so the pure rules and the
 * stored results are held to the same events.
 */
#include <QTest>

#include "check/checkrules.h"

#include "watchsequences.h"

// The events a sequence of checks reports, through the pure rules.
class TestWatchEvents : public QObject {
    Q_OBJECT

private slots:
    void sequences_data();
    void sequences();
    void recordDates_data();
    void recordDates();
    void kindNames();
};

void TestWatchEvents::sequences_data() {
    AddWatchSequenceRows();
}

void TestWatchEvents::sequences() {
    QFETCH(WatchSteps, steps);
    QFETCH(QStringList, events);

    WatchState state;
    QStringList found;
    for (int i = 0; i < steps.size(); ++i) {
        const WatchEvaluation evaluation =
            EvaluateWatchCheck(state, steps[i].check, WatchStepTime(steps[i]));
        for (const WatchEvent &event : evaluation.events) {
            found.append(DescribeEvent(i, event));
            QCOMPARE(event.nResult, steps[i].check.nResult);
        }
        state = evaluation.state;
        // The same check once more finds nothing new: every event is reported once.
        const WatchEvaluation again =
            EvaluateWatchCheck(state, steps[i].check, WatchStepTime(steps[i]));
        // Only a settled result has to repeat without effect. value(0) gives a default event for
        // an empty list, where an index would read past its end.
        if (IsSettled(steps[i].check.nResult)) {
            QVERIFY2(again.events.isEmpty(), qPrintable(DescribeEvent(i, again.events.value(0))));
            QCOMPARE(again.state, state);
        }
    }
    QCOMPARE(found, events);
}

void TestWatchEvents::recordDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("instant");

    const QDateTime utc(QDate(2027, 8, 13), QTime(4, 0), Qt::UTC);
    QTest::newRow("UTC") << QStringLiteral("2027-08-13T04:00:00Z") << utc;
    QTest::newRow("milliseconds") << QStringLiteral("2027-08-13T04:00:00.000Z") << utc;
    // 13:00 at nine hours ahead of UTC is 04:00 UTC, the same instant as the rows above.
    QTest::newRow("offset") << QStringLiteral("2027-08-13T13:00:00+09:00") << utc;
    QTest::newRow("no offset is UTC") << QStringLiteral("2027-08-13T04:00:00") << utc;
    QTest::newRow("date alone") << QStringLiteral("2027-08-13")
                                << QDateTime(QDate(2027, 8, 13), QTime(0, 0), Qt::UTC);
    QTest::newRow("not a date") << QStringLiteral("13 Aug 2027") << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void TestWatchEvents::recordDates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, instant);
    const QDateTime parsed = ParseRecordDate(text);
    // Validity is compared first, so the rows with an invalid date never get to the milliseconds.
    QCOMPARE(parsed.isValid(), instant.isValid());
    if (instant.isValid())
        QCOMPARE(parsed.toMSecsSinceEpoch(), instant.toMSecsSinceEpoch());
}

void TestWatchEvents::kindNames() {
    const QStringList names{QStringLiteral("first"),     QStringLiteral("freed"),
                            QStringLiteral("taken"),     QStringLiteral("status"),
                            QStringLiteral("expiry"),    QStringLiteral("renewed"),
                            QStringLiteral("registrar"), QStringLiteral("unreachable")};
    for (const QString &name : names) {
        const auto kind = WatchEventKindFromName(name);
        QVERIFY2(kind, qPrintable(name));
        QCOMPARE(WatchEventKindName(*kind), name);
    }
    // Names are matched with their case: "first" is a kind, "FIRST" is none.
    QVERIFY(!WatchEventKindFromName(QStringLiteral("FIRST")));
}

QTEST_APPLESS_MAIN(TestWatchEvents)
#include "tst_watchevents.moc"
