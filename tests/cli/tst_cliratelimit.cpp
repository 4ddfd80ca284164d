// The companion against servers that limit it: the real executable against fake WHOIS and
// RDAP servers on loopback, which answer "rate limited" for their first requests. These tests
// wait the program's real pauses (seconds).
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "cliprocess.h"
#include "rdapfixture.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"

namespace {

const QByteArray kNotice = "Too many requests, slow down.\r\n";

struct Row {
    QString domain;
    QString verdict;
    int attempts = -1;
    QString reason;
};

QList<Row> JsonRows(const QByteArray &out) {
    QList<Row> rows;
    for (const QByteArray &line : OutputLines(out)) {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        rows.append({object.value(QLatin1String("domain")).toString(),
                     object.value(QLatin1String("verdict")).toString(),
                     object.value(QLatin1String("attempts")).toInt(-1),
                     object.value(QLatin1String("reason")).toString()});
    }
    return rows;
}

// "name verdict attempts" for each row, and the reason after it when there is one.
QStringList Described(const QList<Row> &rows) {
    QStringList described;
    for (const Row &row : rows) {
        QString line = QStringLiteral("%1 %2 %3").arg(row.domain, row.verdict).arg(row.attempts);
        if (!row.reason.isEmpty())
            line += QStringLiteral(" (%1)").arg(row.reason);
        described.append(line);
    }
    return described;
}

struct Gap {
    qint64 atLeastMs;
    qint64 belowMs;
};

// The gaps between the requests a server saw, each within its bounds.
QString CheckGaps(const QList<qint64> &times, const QList<Gap> &gaps) {
    if (times.size() != gaps.size() + 1)
        return QStringLiteral("%1 requests, %2 expected").arg(times.size()).arg(gaps.size() + 1);
    for (qsizetype i = 0; i < gaps.size(); ++i) {
        const qint64 gap = times.at(i + 1) - times.at(i);
        if (gap < gaps.at(i).atLeastMs || gap >= gaps.at(i).belowMs) {
            return QStringLiteral("request %1 came %2 ms after the one before, not in [%3, %4)")
                .arg(i + 2)
                .arg(gap)
                .arg(gaps.at(i).atLeastMs)
                .arg(gaps.at(i).belowMs);
        }
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(Gap)

class TstCliRateLimit : public QObject {
    Q_OBJECT
private slots:
    void whoisLaneSlowsDownAndRecovers_data();
    void whoisLaneSlowsDownAndRecovers();
    void rdapRetryAfterIsHonoured_data();
    void rdapRetryAfterIsHonoured();
    void maxPauseBoundsTheWait_data();
    void maxPauseBoundsTheWait();
};

// One lane to the .com/.net server: after each notice the lane waits 2 s, then 4 s, before it
// sends again, the retries counting against --attempts; after the first normal answer the
// names go at the normal pace. Every name gets its row, in order.
void TstCliRateLimit::whoisLaneSlowsDownAndRecovers_data() {
    QTest::addColumn<int>("notices");
    QTest::addColumn<QString>("attempts");  // --attempts
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<Gap>>("gaps");

    // Wide upper bounds: an exchange on loopback takes milliseconds, a skipped or wrong pause
    // seconds.
    const Gap normal{0, 1500};
    QTest::newRow("one notice: the retry 2 s later decides, the others follow at once")
        << 1 << QStringLiteral("6")
        << QStringList{QStringLiteral("a.com NO MATCH 2"), QStringLiteral("b.com NO MATCH 1"),
                       QStringLiteral("c.net NO MATCH 1")}
        << QList<Gap>{{2000, 3500}, normal, normal};
    QTest::newRow("two notices use up two attempts; the next name waits out the 4 s")
        << 2 << QStringLiteral("2")
        << QStringList{QStringLiteral("a.com ERROR 2 (rate limited: Too many requests, slow "
                                      "down.)"),
                       QStringLiteral("b.com NO MATCH 1"), QStringLiteral("c.net NO MATCH 1")}
        << QList<Gap>{{2000, 3500}, {4000, 5500}, normal};
}

void TstCliRateLimit::whoisLaneSlowsDownAndRecovers() {
    QFETCH(int, notices);
    QFETCH(QString, attempts);
    QFETCH(QStringList, rows);
    QFETCH(QList<Gap>, gaps);

    FakeWhoisServer server;
    QVERIFY(server.start());
    FakeWhoisServer::Script free;
    free.answer = "No match for the name.\r\n";
    server.setScript(free);
    FakeWhoisServer::Script notice;
    notice.answer = kNotice;
    server.setScriptForFirst(notices, notice);

    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(server.port());
    CliProcess cli({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--server"),
                    QStringLiteral("com-net=") + endpoint, QStringLiteral("--protocol"),
                    QStringLiteral("whois"), QStringLiteral("--attempts"), attempts,
                    QStringLiteral("a.com"), QStringLiteral("b.com"), QStringLiteral("c.net")});
    cli.closeInput();
    QVERIFY(cli.started());
    QVERIFY(cli.waitForExit());
    QCOMPARE(Described(JsonRows(cli.out())), rows);
    QCOMPARE(cli.exitCode(), rows.first().contains(QLatin1String("ERROR")) ? 1 : 0);
    const QString gapProblem = CheckGaps(server.acceptTimesMs(), gaps);
    QVERIFY2(gapProblem.isEmpty(), qPrintable(gapProblem));
}

// An RDAP service that answers 429 with Retry-After: 1 is asked again one second later, not
// after the 2 s of a notice that names no time, and the names after it wait as well.
void TstCliRateLimit::rdapRetryAfterIsHonoured_data() {
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QList<Gap>>("gaps");

    QTest::newRow("the name asked again after 1 s")
        << QStringLiteral("6")
        << QStringList{QStringLiteral("a.com MATCH 2"), QStringLiteral("b.com MATCH 1")}
        << QList<Gap>{{1000, 1900}, {0, 900}};
    QTest::newRow("one attempt: ERROR, and the next name still waits 1 s")
        << QStringLiteral("1")
        << QStringList{QStringLiteral("a.com ERROR 1 (rate limited: HTTP 429, Retry-After: 1)"),
                       QStringLiteral("b.com MATCH 1")}
        << QList<Gap>{{1000, 1900}};
}

void TstCliRateLimit::rdapRetryAfterIsHonoured() {
    QFETCH(QString, attempts);
    QFETCH(QStringList, rows);
    QFETCH(QList<Gap>, gaps);

    FakeRdapServer server;
    QVERIFY(server.startPlain());
    for (const char *name : {"a.com", "b.com"}) {
        FakeRdapServer::Reply record;
        record.body = RdapRecord(QString::fromLatin1(name));
        server.setReply(QByteArray("/com/v1/domain/") + name, record);
    }
    FakeRdapServer::Reply tooMany;
    tooMany.status = 429;
    tooMany.headers = {{"Retry-After", "1"}};
    server.setReplyForFirst(1, tooMany);

    CliProcess cli({QStringLiteral("--format"), QStringLiteral("json"),
                    QStringLiteral("--protocol"), QStringLiteral("rdap"), QStringLiteral("--rdap"),
                    QStringLiteral("com=") + server.url("/com/v1/").toString(),
                    QStringLiteral("--attempts"), attempts, QStringLiteral("a.com"),
                    QStringLiteral("b.com")});
    cli.closeInput();
    QVERIFY(cli.started());
    QVERIFY(cli.waitForExit());
    QCOMPARE(Described(JsonRows(cli.out())), rows);
    const QString gapProblem = CheckGaps(server.requestTimesMs(), gaps);
    QVERIFY2(gapProblem.isEmpty(), qPrintable(gapProblem));
}

// A service that asks to wait far past --max-pause: the name ends in ERROR at once, and so
// does the next, without asking, while the lane's pause lasts.
void TstCliRateLimit::maxPauseBoundsTheWait_data() {
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("rows");

    const QStringList tenMinutes{
        QStringLiteral("a.com ERROR 1 (rate limited: the server asks to wait 600 s)"),
        QStringLiteral("b.com ERROR 0 (rate limited: the server asks to wait 600 s)")};
    QTest::newRow("Retry-After: 10^12, the default bound")
        << QByteArray("1000000000000") << QStringList() << tenMinutes;
    QTest::newRow("a date in the year 9999, the default bound")
        << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT") << QStringList() << tenMinutes;
    QTest::newRow("Retry-After: 3 under --max-pause 2")
        << QByteArray("3") << QStringList{QStringLiteral("--max-pause"), QStringLiteral("2")}
        << QStringList{QStringLiteral("a.com ERROR 1 (rate limited: the server asks to wait 3 s)"),
                       QStringLiteral("b.com ERROR 0 (rate limited: the server asks to wait 3 s)")};
}

void TstCliRateLimit::maxPauseBoundsTheWait() {
    QFETCH(QByteArray, retryAfter);
    QFETCH(QStringList, options);
    QFETCH(QStringList, rows);

    FakeRdapServer server;
    QVERIFY(server.startPlain());
    FakeRdapServer::Reply tooMany;
    tooMany.status = 429;
    tooMany.headers = {{"Retry-After", retryAfter}};
    server.setDefaultReply(tooMany);

    QElapsedTimer clock;
    clock.start();
    CliProcess cli(QStringList{QStringLiteral("--format"), QStringLiteral("json"),
                               QStringLiteral("--protocol"), QStringLiteral("rdap"),
                               QStringLiteral("--rdap"),
                               QStringLiteral("com=") + server.url("/com/v1/").toString()} +
                   options + QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")});
    cli.closeInput();
    QVERIFY(cli.started());
    QVERIFY(cli.waitForExit());
    QCOMPARE(Described(JsonRows(cli.out())), rows);
    QCOMPARE(cli.exitCode(), 1);
    QCOMPARE(server.requestPaths(), QList<QByteArray>{"/com/v1/domain/a.com"});
    // Nothing waited: well under the shortest pause asked.
    QVERIFY2(clock.elapsed() < 2900, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TstCliRateLimit)
#include "tst_cliratelimit.moc"
