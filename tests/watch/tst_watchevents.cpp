/*
 * Drives the watch rules by direct calls: EvaluateWatchCheck takes the state so far, one check and
 * a time, and hands back the events to report and the next state. Each table row feeds its steps
 * through that loop, carrying the state forward, and compares the events gathered with the
 * expected list. The parsing of record dates and the names of event kinds are tested on their own.
 * The last test joins the parts, reading one record from a WHOIS answer and from an RDAP answer
 * and passing both through the same rules.
 */
#include <QTest>

#include "check/checkrules.h"
#include "outcome/lookupoutcome.h"

#include "watchsequences.h"

// The events a sequence of checks reports, through the pure rules.
class TestWatchEvents : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then calls the slot of the same name once per
    // row, so the two names must stay paired.
    void sequences_data();
    void sequences();
    void recordDates_data();
    void recordDates();
    void kindNames();
    void sameRecordOverBothProtocols();
};

// The rows must fill columns named "steps" and "events", since QFETCH in sequences() looks them up
// by name and type.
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
        // The next step is judged against what this one left behind, so the order of the steps
        // matters.
        state = evaluation.state;
        // The same check once more finds nothing new: every event is reported once.
        const WatchEvaluation again =
            EvaluateWatchCheck(state, steps[i].check, WatchStepTime(steps[i]));
        // An unsettled result is exempt: the repeat is not required to be silent or to leave the
        // state as it was.
        if (IsSettled(steps[i].check.nResult)) {
            // value(0) gives a default event for an empty list, where indexing would assert; the
            // message may be built even when the check passes.
            QVERIFY2(again.events.isEmpty(), qPrintable(DescribeEvent(i, again.events.value(0))));
            QCOMPARE(again.state, state);
        }
    }
    // Comparing the whole list at the end catches a missing event, an extra one and a wrong order
    // alike.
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
    // A default QDateTime is invalid, which is how a row says that the text must be refused.
    QTest::newRow("not a date") << QStringLiteral("13 Aug 2027") << QDateTime();
    QTest::newRow("empty") << QString() << QDateTime();
}

void TestWatchEvents::recordDates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, instant);
    const QDateTime parsed = ParseRecordDate(text);
    // Validity is compared first, and a mismatch leaves the function here, so the milliseconds are
    // compared only when both dates are valid.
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
        // A failure returns at once, so the dereference below is reached only with a kind found.
        QVERIFY2(kind, qPrintable(name));
        QCOMPARE(WatchEventKindName(*kind), name);
    }
    // Names match by exact case.
    QVERIFY(!WatchEventKindFromName(QStringLiteral("FIRST")));
}

// One .com name, checked once over WHOIS and once over the RDAP fallback: the two answers say
// the same, so the watch list reports no change of status, registrar or expiry between them.
void TestWatchEvents::sameRecordOverBothProtocols() {
    LookupOutcome whois;
    whois.nResult = RESULT_MATCH;
    whois.received =
        "   Domain Name: EXAMPLE.COM\r\n"
        "   Registrar: Example Registrar, Inc.\r\n"
        "   Registrar IANA ID: 9999\r\n"
        "   Updated Date: 2026-08-14T07:01:44Z\r\n"
        "   Creation Date: 1995-08-14T04:00:00Z\r\n"
        "   Registry Expiry Date: 2028-08-13T04:00:00Z\r\n"
        "   Domain Status: clientTransferProhibited "
        "https://icann.org/epp#clientTransferProhibited\r\n"
        "   Domain Status: ok https://icann.org/epp#ok\r\n"
        "   Name Server: A.IANA-SERVERS.NET\r\n"
        "   DNSSEC: signedDelegation\r\n";
    LookupOutcome rdap;
    rdap.nResult = RESULT_MATCH;
    rdap.rdapJson = R"({"objectClassName":"domain","ldhName":"EXAMPLE.COM",
        "status":["client transfer prohibited","active"],
        "events":[{"eventAction":"registration","eventDate":"1995-08-14T04:00:00Z"},
                  {"eventAction":"expiration","eventDate":"2028-08-13T04:00:00Z"},
                  {"eventAction":"last changed","eventDate":"2026-08-14T07:01:44Z"}],
        "entities":[{"objectClassName":"entity","roles":["registrar"],
                     "publicIds":[{"type":"IANA Registrar ID","identifier":"9999"}],
                     "vcardArray":["vcard",[["version",{},"text","4.0"],
                                            ["fn",{},"text","Example Registrar, Inc."]]]}],
        "nameservers":[{"objectClassName":"nameserver","ldhName":"A.IANA-SERVERS.NET"}],
        "secureDNS":{"delegationSigned":true}})";
    // A fixed day keeps the result independent of when the test is run.
    const QDate today(2027, 1, 3);
    const RecordFields overWhois =
        ReadRecordFields(whois, AnswerSource::Whois, QStringLiteral("com"), true, today);
    const RecordFields overRdap =
        ReadRecordFields(rdap, AnswerSource::Rdap, QStringLiteral("com"), true, today);
    // WHOIS is pinned to literal values before RDAP is compared with it; otherwise two empty lists
    // would agree and pass.
    QCOMPARE(overWhois.status,
             (QStringList{QStringLiteral("clientTransferProhibited"), QStringLiteral("ok")}));
    QCOMPARE(overRdap.status, overWhois.status);
    QCOMPARE(overRdap.registrar, overWhois.registrar);
    QCOMPARE(overRdap.expires, overWhois.expires);

    const QDateTime now(today, QTime(12, 0), Qt::UTC);
    const auto check = [](const RecordFields &fields, AnswerSource source) {
        WatchCheck c;
        c.nResult = RESULT_MATCH;
        c.source = source;
        c.fields = fields;
        return c;
    };
    // Starting from an empty state, this check only lays the baseline; its events are not looked
    // at.
    WatchState state = EvaluateWatchCheck({}, check(overWhois, AnswerSource::Whois), now).state;
    // RDAP follows the WHOIS baseline, then WHOIS follows RDAP, so the switch is tried in both
    // directions.
    for (const AnswerSource source : {AnswerSource::Rdap, AnswerSource::Whois}) {
        const WatchEvaluation next = EvaluateWatchCheck(
            state, check(source == AnswerSource::Rdap ? overRdap : overWhois, source), now);
        QVERIFY2(next.events.isEmpty(),
                 qPrintable(WatchEventKindName(next.events.value(0).kind) + QLatin1Char(' ') +
                            next.events.value(0).oldValue + QStringLiteral(" -> ") +
                            next.events.value(0).newValue));
        state = next.state;
    }
}

QTEST_APPLESS_MAIN(TestWatchEvents)
#include "tst_watchevents.moc"
