#include <QTest>

#include "check/checkrules.h"
#include "text/codepage.h"

// The rules of a check that the window and the companion share.
class TestCheckRules : public QObject {
    Q_OBJECT
private slots:
    void attemptRule_data();
    void attemptRule();
    void stepAttemptRule_data();
    void stepAttemptRule();
    void finishedRecord_data();
    void finishedRecord();
    void rejectedRecord();
};

void TestCheckRules::attemptRule_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<bool>("another");

    QTest::newRow("MATCH settles at once") << int(RESULT_MATCH) << 1 << 6 << false;
    QTest::newRow("NO MATCH settles at once") << int(RESULT_NO_MATCH) << 1 << 6 << false;
    QTest::newRow("ERROR after the first") << int(RESULT_ERROR) << 1 << 6 << true;
    QTest::newRow("TIMEOUT after the fifth") << int(RESULT_TIMEOUT) << 5 << 6 << true;
    QTest::newRow("ERROR after the sixth: no seventh") << int(RESULT_ERROR) << 6 << 6 << false;
    QTest::newRow("a limit of two: no third") << int(RESULT_TIMEOUT) << 2 << 2 << false;
    QTest::newRow("a limit of one: no retry") << int(RESULT_ERROR) << 1 << 1 << false;
}

void TestCheckRules::attemptRule() {
    QFETCH(int, result);
    QFETCH(int, attempts);
    QFETCH(int, maxAttempts);
    QFETCH(bool, another);

    QCOMPARE(WantsAnotherAttempt(result, attempts, maxAttempts), another);
    QCOMPARE(IsSettled(result), result == RESULT_MATCH || result == RESULT_NO_MATCH);
}

Q_DECLARE_METATYPE(PlanProtocol)

// A rate-limit answer is retried only where the lanes wait before the retry (the companion);
// RDAP retries nothing else.
void TestCheckRules::stepAttemptRule_data() {
    QTest::addColumn<PlanProtocol>("protocol");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("rateLimited");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<bool>("retryRateLimited");
    QTest::addColumn<bool>("another");

    const PlanProtocol whois = PlanProtocol::Whois;
    const PlanProtocol rdap = PlanProtocol::Rdap;
    const int error = RESULT_ERROR;
    QTest::newRow("WHOIS limit, companion: retried")
        << whois << error << true << 1 << 6 << true << true;
    QTest::newRow("WHOIS limit, companion, at --attempts: no more")
        << whois << error << true << 2 << 2 << true << false;
    QTest::newRow("WHOIS limit, window: given up after one")
        << whois << error << true << 1 << 6 << false << false;
    QTest::newRow("WHOIS other ERROR, window: retried")
        << whois << error << false << 1 << 6 << false << true;
    QTest::newRow("WHOIS TIMEOUT, window: retried")
        << whois << int(RESULT_TIMEOUT) << false << 5 << 6 << false << true;
    QTest::newRow("WHOIS MATCH: settled")
        << whois << int(RESULT_MATCH) << false << 1 << 6 << true << false;
    QTest::newRow("RDAP 429, companion: retried")
        << rdap << error << true << 1 << 6 << true << true;
    QTest::newRow("RDAP 429, companion, at --attempts: no more")
        << rdap << error << true << 6 << 6 << true << false;
    QTest::newRow("RDAP 429, window: final") << rdap << error << true << 1 << 6 << false << false;
    QTest::newRow("RDAP 500: final") << rdap << error << false << 1 << 6 << true << false;
    QTest::newRow("RDAP 404: final")
        << rdap << int(RESULT_NO_MATCH) << false << 1 << 6 << true << false;
}

void TestCheckRules::stepAttemptRule() {
    QFETCH(PlanProtocol, protocol);
    QFETCH(int, result);
    QFETCH(bool, rateLimited);
    QFETCH(int, attempts);
    QFETCH(int, maxAttempts);
    QFETCH(bool, retryRateLimited);
    QFETCH(bool, another);

    WhoisOutcome outcome;
    outcome.nResult = result;
    outcome.bRateLimited = rateLimited;
    QCOMPARE(WantsAnotherStepAttempt(protocol, outcome, attempts, maxAttempts, retryRateLimited),
             another);
}

// What the list shows comes from the answer as received, and only after a verdict; the answer
// as received and the reason are kept as the outcome had them.
void TestCheckRules::finishedRecord_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");

    const QByteArray jisRecord = "[Domain Name] X.CO.JP\n[Registrant] \x1b$B;3ED\x1b(B\n";
    QTest::newRow("taken .co.jp, ISO-2022-JP: flattened and converted")
        << QByteArray("x.co.jp") << int(RESULT_MATCH) << jisRecord << QString()
        << QString::fromUtf16(u"[Domain Name] X.CO.JP  [Registrant] 山田  ");
    const QByteArray utf8Free = QString::fromUtf16(u"No match!!\n検索\n").toUtf8();
    QTest::newRow("free .jp, UTF-8: re-encoded, not flattened")
        << QByteArray("x.jp") << int(RESULT_NO_MATCH) << utf8Free << QString()
        << QString::fromUtf16(u"No match!!\n検索\n");
    QTest::newRow("taken .com with escapes: as received")
        << QByteArray("x.com") << int(RESULT_MATCH) << jisRecord << QString()
        << QString::fromLatin1(jisRecord);
    QTest::newRow("ERROR: nothing shown, the notice kept")
        << QByteArray("x.com") << int(RESULT_ERROR) << QByteArray("Query rate limit exceeded\n")
        << QStringLiteral("not a record: Query rate limit exceeded") << QString();
    QTest::newRow("TIMEOUT: nothing shown, the partial answer kept")
        << QByteArray("x.jp") << int(RESULT_TIMEOUT) << QByteArray("[ JPRS database ")
        << QStringLiteral("no complete answer within 2 s") << QString();
}

void TestCheckRules::finishedRecord() {
    QFETCH(QByteArray, name);
    QFETCH(int, result);
    QFETCH(QByteArray, received);
    QFETCH(QString, reason);
    QFETCH(QString, shown);

    WhoisOutcome outcome;
    outcome.nResult = result;
    outcome.received = received;
    outcome.strReason = reason;
    outcome.bConnected = true;
    const QDateTime before = QDateTime::currentDateTime();
    const CheckResult record = FinishCheckResult(name, outcome, 3);

    QCOMPARE(record.nResult, result);
    QCOMPARE(record.strDomain, name);
    QCOMPARE(record.nAttempts, 3);
    QCOMPARE(record.strReason, reason);
    QCOMPARE(record.strReceived, received);
    QCOMPARE(Cp932ToUnicode(record.strResponse), shown);
    QVERIFY(record.stTime >= before);
}

void TestCheckRules::rejectedRecord() {
    const CheckResult record =
        RejectedCheckResult("example.org", QStringLiteral("no WHOIS server for this name"));
    QCOMPARE(record.nResult, int(RESULT_ERROR));
    QCOMPARE(record.nAttempts, 0);
    QCOMPARE(record.strDomain, QByteArray("example.org"));
    QCOMPARE(record.strReason, QStringLiteral("no WHOIS server for this name"));
    QVERIFY(record.strResponse.isEmpty());
    QVERIFY(record.strReceived.isEmpty());
    QVERIFY(record.stTime.isValid());
}

QTEST_GUILESS_MAIN(TestCheckRules)
#include "tst_checkrules.moc"
