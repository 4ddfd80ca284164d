/*
 * Checks the shared rules that decide whether a look-up is tried again and what the finished
 * record of a check holds. Most tests are pairs: a _data slot fills a table of rows, and the slot
 * of the same name fetches one row, builds a LookupOutcome by hand and compares what the rule
 * makes of it. The retry tests look at a yes or no from the result, the attempts made and the
 * limit. The record tests follow an answer through FinishCheckResult, first as raw and displayed
 * text, then as parsed fields with a drop forecast. The tests share no state, so their order does
 * not matter.
 */
#include <QTest>

#include "check/checkrules.h"
#include "registry/checkplan.h"
#include "text/codepage.h"

// The rules of a check that the window and the companion share.
class TestCheckRules : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: attemptRule runs once per row of attemptRule_data, and the
    // _data slots are not tests themselves. rejectedRecord has no table and runs once. Renaming
    // one half of a pair leaves the other without its rows.
    void attemptRule_data();
    void attemptRule();
    void stepAttemptRule_data();
    void stepAttemptRule();
    void finishedRecord_data();
    void finishedRecord();
    void rejectedRecord();
    void recordFields_data();
    void recordFields();
};

// attempts counts the look-ups already made, including the one that gave result, so a retry needs
// attempts below maxAttempts: 5 of 6 allows a sixth, 6 of 6 allows no more.
void TestCheckRules::attemptRule_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<bool>("another");

    // A verdict on the name ends the check even with five attempts left. The constants are cast
    // because a value streamed into a row must have exactly its column's type, here int.
    QTest::newRow("MATCH settles at once") << int(RESULT_MATCH) << 1 << 6 << false;
    QTest::newRow("NO MATCH settles at once") << int(RESULT_NO_MATCH) << 1 << 6 << false;
    QTest::newRow("ERROR after the first") << int(RESULT_ERROR) << 1 << 6 << true;
    QTest::newRow("TIMEOUT after the fifth") << int(RESULT_TIMEOUT) << 5 << 6 << true;
    QTest::newRow("ERROR after the sixth: no seventh") << int(RESULT_ERROR) << 6 << 6 << false;
    QTest::newRow("a limit of two: no third") << int(RESULT_TIMEOUT) << 2 << 2 << false;
    // With a limit of one, the first look-up is also the last, so even an ERROR is not repeated.
    QTest::newRow("a limit of one: no retry") << int(RESULT_ERROR) << 1 << 1 << false;
}

void TestCheckRules::attemptRule() {
    QFETCH(int, result);
    QFETCH(int, attempts);
    QFETCH(int, maxAttempts);
    QFETCH(bool, another);

    QCOMPARE(WantsAnotherAttempt(result, attempts, maxAttempts), another);
    // Being settled depends on the result alone, not on the attempts: an ERROR after the sixth of
    // six gets no further attempt, yet it is still not settled.
    QCOMPARE(IsSettled(result), result == RESULT_MATCH || result == RESULT_NO_MATCH);
}

// Makes the enum known to Qt's meta-type system, which the test table needs to store it in a
// column and fetch it again.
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
    // This row and the window's row below with the same 1 of 6 attempts differ only in
    // retryRateLimited, so the flag alone turns the answer from true to false.
    QTest::newRow("WHOIS limit, companion: retried")
        << whois << error << true << 1 << 6 << true << true;
    // The flag permits a retry but does not lift the limit: 2 of 2 attempts are used up.
    QTest::newRow("WHOIS limit, companion, at --attempts: no more")
        << whois << error << true << 2 << 2 << true << false;
    QTest::newRow("WHOIS limit, window: given up after one")
        << whois << error << true << 1 << 6 << false << false;
    // Without a rate limit the flag has no say over WHOIS: an ERROR is retried although
    // retryRateLimited is false, just as in the plain attempt rule.
    QTest::newRow("WHOIS other ERROR, window: retried")
        << whois << error << false << 1 << 6 << false << true;
    QTest::newRow("WHOIS TIMEOUT, window: retried")
        << whois << int(RESULT_TIMEOUT) << false << 5 << 6 << false << true;
    QTest::newRow("WHOIS MATCH: settled")
        << whois << int(RESULT_MATCH) << false << 1 << 6 << true << false;
    // The one case in which RDAP tries again: the answer is a rate limit, the flag is set and
    // attempts remain. Taking away any of the three gives one of the final rows below.
    QTest::newRow("RDAP 429, companion: retried")
        << rdap << error << true << 1 << 6 << true << true;
    QTest::newRow("RDAP 429, companion, at --attempts: no more")
        << rdap << error << true << 6 << 6 << true << false;
    QTest::newRow("RDAP 429, window: final") << rdap << error << true << 1 << 6 << false << false;
    // The flag is true and five attempts remain, but the error is no rate limit, so RDAP ends here
    // where WHOIS would go on.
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

    LookupOutcome outcome;
    // The table holds RESULT_ values as int, while an outcome carries a look-up verdict, so the
    // value is converted before the rule sees it.
    outcome.nResult = LookupVerdictOfResult(result);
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
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("reasonText");
    QTest::addColumn<QString>("shown");

    // The bytes ;3ED between the two escape sequences are the JIS codes 3B33 and 4544, the
    // characters 山田. The escapes are also what tells this text from plain ASCII, and the .com row
    // below uses the same bytes to show that the conversion depends on the name.
    const QByteArray jisRecord = "[Domain Name] X.CO.JP\n[Registrant] \x1b$B;3ED\x1b(B\n";
    // Flattening turns each line feed into two spaces, hence the two before [Registrant] and the
    // two at the end.
    QTest::newRow("taken .co.jp, ISO-2022-JP: flattened and converted")
        << QByteArray("x.co.jp") << int(RESULT_MATCH) << jisRecord << ErrorReason() << QString()
        << QString::fromUtf16(u"[Domain Name] X.CO.JP  [Registrant] 山田  ");
    // The line feeds must survive here, unlike in the .co.jp row: only the encoding of the shown
    // text changes.
    const QByteArray utf8Free = QString::fromUtf16(u"No match!!\n検索\n").toUtf8();
    QTest::newRow("free .jp, UTF-8: re-encoded, not flattened")
        << QByteArray("x.jp") << int(RESULT_NO_MATCH) << utf8Free << ErrorReason() << QString()
        << QString::fromUtf16(u"No match!!\n検索\n");
    QTest::newRow("taken .com with escapes: as received")
        << QByteArray("x.com") << int(RESULT_MATCH) << jisRecord << ErrorReason() << QString()
        << QString::fromLatin1(jisRecord);
    // The expected text is built from the reason's code and its argument: NotRecord puts "not a
    // record: " before the server's notice.
    QTest::newRow("ERROR: nothing shown, the notice kept")
        << QByteArray("x.com") << int(RESULT_ERROR) << QByteArray("Query rate limit exceeded\n")
        << ErrorReason(ReasonCode::NotRecord, {QStringLiteral("Query rate limit exceeded")})
        << QStringLiteral("not a record: Query rate limit exceeded") << QString();
    // The reason's argument is in milliseconds and its text in seconds: 2000 becomes "2 s".
    QTest::newRow("TIMEOUT: nothing shown, the partial answer kept")
        << QByteArray("x.jp") << int(RESULT_TIMEOUT) << QByteArray("[ JPRS database ")
        << ErrorReason(ReasonCode::AnswerTimeout, {QStringLiteral("2000")})
        << QStringLiteral("no complete answer within 2 s") << QString();
}

void TestCheckRules::finishedRecord() {
    QFETCH(QByteArray, name);
    QFETCH(int, result);
    QFETCH(QByteArray, received);
    QFETCH(ErrorReason, reason);
    QFETCH(QString, reasonText);
    QFETCH(QString, shown);

    LookupOutcome outcome;
    outcome.nResult = LookupVerdictOfResult(result);
    outcome.received = received;
    outcome.reason = reason;
    outcome.bConnected = true;
    // Taken before the call, so that the record's time can be checked without knowing it exactly:
    // it must not be earlier than this.
    const QDateTime before = QDateTime::currentDateTime();
    const CheckResult record = FinishCheckResult(name, outcome, 3);

    // The verdict was converted on its way into the outcome, so this also checks that it comes
    // back as the same RESULT_ value.
    QCOMPARE(record.nResult, result);
    QCOMPARE(record.strDomain, name);
    QCOMPARE(record.nAttempts, 3);
    QCOMPARE(record.strReason, reasonText);
    QVERIFY(record.reason == reason);
    // The received bytes must be untouched even where the shown text was flattened or re-encoded,
    // or is empty.
    QCOMPARE(record.strReceived, received);
    // strResponse is held in code page 932, so it is decoded before being compared with the
    // Unicode text of the row.
    QCOMPARE(Cp932ToUnicode(record.strResponse), shown);
    QVERIFY(record.stTime >= before);
}

// A rejected name has a record without any look-up: it counts as an ERROR with zero attempts and
// both answers empty, but it still carries a reason and a valid time.
void TestCheckRules::rejectedRecord() {
    const CheckResult record =
        RejectedCheckResult("example.org", ErrorReason(ReasonCode::NoWhoisServer));
    QCOMPARE(record.nResult, int(RESULT_ERROR));
    QCOMPARE(record.nAttempts, 0);
    QCOMPARE(record.strDomain, QByteArray("example.org"));
    QCOMPARE(record.strReason, QStringLiteral("no WHOIS server for this name"));
    QVERIFY(record.strResponse.isEmpty());
    QVERIFY(record.strReceived.isEmpty());
    QVERIFY(record.stTime.isValid());
}

Q_DECLARE_METATYPE(AnswerSource)
Q_DECLARE_METATYPE(CheckPlan)

namespace {

// Builds the least of a plan that the record rules need here. The public suffix equals the TLD, so
// it suits names directly below a TLD, and the strings must be Latin-1. gtld is given by the
// caller, not derived from tld.
CheckPlan PlanOf(const char *sent, const char *tld, bool gtld) {
    CheckPlan plan;
    plan.typed = plan.shown = QString::fromLatin1(sent);
    plan.sent = sent;
    plan.publicSuffix = plan.tld = QString::fromLatin1(tld);
    plan.gtld = gtld;
    return plan;
}

// The .com/.net layout, expired in 2020 and never renewed.
const QByteArray kExpiredCom =
    "   Domain Name: EXAMPLE.COM\r\n"
    "   Updated Date: 2020-01-10T05:06:07Z\r\n"
    "   Creation Date: 1995-08-14T04:00:00Z\r\n"
    "   Registry Expiry Date: 2020-08-13T04:00:00Z\r\n"
    "   Registrar: Example Registrar, Inc.\r\n"
    "   Registrar IANA ID: 376\r\n"
    "   Domain Status: clientHold https://icann.org/epp#clientHold\r\n"
    "   Name Server: NS1.EXAMPLE.NET\r\n"
    "   Name Server: NS2.EXAMPLE.NET\r\n"
    "   DNSSEC: unsigned\r\n";

}  // namespace

// A taken name's finished record carries what its answer says, read once with the forecast of
// the day the check ended; any other verdict carries nothing, whatever its answer holds.
void TestCheckRules::recordFields_data() {
    QTest::addColumn<CheckPlan>("plan");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<AnswerSource>("source");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QStringList>("status");
    QTest::addColumn<QStringList>("nameservers");
    QTest::addColumn<QString>("drop");  // FROM..TO, "registry " before the registry's own

    const CheckPlan com = PlanOf("example.com", "com", true);
    const QStringList comServers{QStringLiteral("ns1.example.net"),
                                 QStringLiteral("ns2.example.net")};
    // Expired in 2020: its drop window has passed long since, so there is no forecast.
    QTest::newRow("gTLD, WHOIS, expired long ago: every field, no forecast")
        << com << int(RESULT_MATCH) << AnswerSource::Whois << kExpiredCom
        << QStringLiteral("2020-08-13T04:00:00Z") << QStringLiteral("Example Registrar, Inc.")
        << QStringList{QStringLiteral("clientHold")} << comServers << QString();
    // Only the plan differs from the row above. The fields must come out the same, so reading them
    // does not hang on the gtld flag.
    QTest::newRow("same record under a country's TLD: no forecast")
        << PlanOf("example.io", "io", false) << int(RESULT_MATCH) << AnswerSource::Whois
        << kExpiredCom << QStringLiteral("2020-08-13T04:00:00Z")
        << QStringLiteral("Example Registrar, Inc.") << QStringList{QStringLiteral("clientHold")}
        << comServers << QString();
    // The fields of an RDAP record come from its JSON, whatever its WHOIS-style text says.
    QTest::newRow("RDAP record: JSON, spaced statuses")
        << com << int(RESULT_MATCH) << AnswerSource::Rdap
        << QByteArray(R"({"objectClassName": "domain", "ldhName": "EXAMPLE.COM.",
              "events": [{"eventAction": "expiration", "eventDate": "2031-08-13T04:00:00Z"},
                         {"eventAction": "last changed", "eventDate": "2031-09-01T00:00:00Z"}],
              "entities": [{"roles": ["registrar"], "vcardArray": ["vcard",
                  [["version", {}, "text", "4.0"], ["org", {}, "text", "RDAP Registrar"]]]}],
              "status": ["client transfer prohibited", "redemption period"],
              "nameservers": [{"ldhName": "NS1.EXAMPLE.NET."}]})")
        << QStringLiteral("2031-08-13T04:00:00Z") << QStringLiteral("RDAP Registrar")
        << QStringList{QStringLiteral("clientTransferProhibited"),
                       QStringLiteral("redemptionPeriod")}
        << QStringList{QStringLiteral("ns1.example.net")}
        << QStringLiteral("2031-10-01..2031-10-06");
    // The date 2030/05/31 comes out in ISO form as 2030-05-31, and the status in lower case. The
    // answer names no registrar, so that field stays empty.
    QTest::newRow(".jp in Japanese, UTF-8: JST and the registry's words")
        << PlanOf("example.jp", "jp", false) << int(RESULT_MATCH) << AnswerSource::Whois
        << QString::fromUtf16(
               u"Domain Information: [ドメイン情報]\n"
               u"[ドメイン名]                    EXAMPLE.JP\n"
               u"[状態]                          Active\n"
               u"[有効期限]                      2030/05/31\n"
               u"[最終更新]                      2005/05/20 07:09:04 (JST)\n"
               u"[ネームサーバ]                  NS1.EXAMPLE.JP\n")
               .toUtf8()
        << QStringLiteral("2030-05-31") << QString() << QStringList{QStringLiteral("active")}
        << QStringList{QStringLiteral("ns1.example.jp")} << QString();
    // One state line gives two statuses: it is split at the comma and put in lower case. paid-till
    // is read as the expiry, time included.
    QTest::newRow("a registry's own free date")
        << PlanOf("example.su", "su", false) << int(RESULT_MATCH) << AnswerSource::Whois
        << QByteArray(
               "domain:        EXAMPLE.SU\nstate:         REGISTERED, NOT DELEGATED\n"
               "paid-till:     2021-03-01T21:00:00Z\nfree-date:     2021-04-03\n")
        << QStringLiteral("2021-03-01T21:00:00Z") << QString()
        << QStringList{QStringLiteral("registered"), QStringLiteral("not delegated")}
        << QStringList() << QString();  // the registry's date has passed: no forecast
    // The registry names a single day, so the forecast starts and ends on it. It is given although
    // gtld is false: a date of the registry's own does not need the gTLD rules.
    QTest::newRow("a registry's own free date to come")
        << PlanOf("example.su", "su", false) << int(RESULT_MATCH) << AnswerSource::Whois
        << QByteArray(
               "domain:        EXAMPLE.SU\nstate:         REGISTERED, NOT DELEGATED\n"
               "paid-till:     2091-03-01T21:00:00Z\nfree-date:     2091-04-03\n")
        << QStringLiteral("2091-03-01T21:00:00Z") << QString()
        << QStringList{QStringLiteral("registered"), QStringLiteral("not delegated")}
        << QStringList() << QStringLiteral("registry 2091-04-03..2091-04-03");
    // The answer is the full record of the first row, so only the verdict can be what keeps the
    // fields empty.
    QTest::newRow("NO MATCH: nothing")
        << com << int(RESULT_NO_MATCH) << AnswerSource::Whois << kExpiredCom << QString()
        << QString() << QStringList() << QStringList() << QString();
    QTest::newRow("ERROR beside a record: nothing")
        << com << int(RESULT_ERROR) << AnswerSource::Whois << kExpiredCom << QString() << QString()
        << QStringList() << QStringList() << QString();
}

void TestCheckRules::recordFields() {
    QFETCH(CheckPlan, plan);
    QFETCH(int, verdict);
    QFETCH(AnswerSource, source);
    QFETCH(QByteArray, received);
    QFETCH(QString, expires);
    QFETCH(QString, registrar);
    QFETCH(QStringList, status);
    QFETCH(QStringList, nameservers);
    QFETCH(QString, drop);

    LookupOutcome outcome;
    outcome.nResult = LookupVerdictOfResult(verdict);
    outcome.received = received;
    // The row has one byte array for both sources. For RDAP it moves to rdapJson and the text is
    // overwritten with a later expiry and another registrar, so that reading the wrong one would
    // show 2040 instead of 2031.
    if (source == AnswerSource::Rdap) {
        // The text beside the JSON says otherwise: it must not be read.
        outcome.rdapJson = received;
        outcome.received = "Registry Expiry Date: 2040-01-01T00:00:00Z\r\nRegistrar: Other\r\n";
    }
    outcome.bConnected = true;
    // An ERROR outcome is given a reason as well, as in the ERROR row of finishedRecord. Its
    // argument is a filler that nothing here compares.
    if (verdict == RESULT_ERROR)
        outcome.reason = ErrorReason(ReasonCode::NotRecord, {QStringLiteral("x")});
    const CheckResult result = FinishCheckResult(plan, outcome, 1, source);
    const RecordFields &record = result.record;

    // Holds in both directions: a match must have filled something, and any other verdict must
    // have left the whole record empty.
    QCOMPARE(record.isEmpty(), verdict != RESULT_MATCH);
    QCOMPARE(record.expires, expires);
    QCOMPARE(record.registrar, registrar);
    QCOMPARE(record.status, status);
    QCOMPARE(record.nameservers, nameservers);
    QString shownDrop;
    // Without a forecast the text stays empty, which is what those rows expect. In the RDAP row
    // the name is in its redemption period and was last changed on 2031-09-01: 30 days later is
    // 2031-10-01, five more give 2031-10-06. The expiry of 2031-08-13 does not set these dates.
    if (record.drop)
        shownDrop = (record.drop->source == DropForecast::Source::Registry ? "registry " : "") +
                    record.drop->from.toString(Qt::ISODate) + ".." +
                    record.drop->to.toString(Qt::ISODate);
    QCOMPARE(shownDrop, drop);
    // The same as reading the answer anew on the day the check ended.
    if (verdict == RESULT_MATCH) {
        // Uses the date stored in the result, not today's, so that a run that passes midnight
        // still reads both for the same day. The three fields compared are those without a column
        // in the table.
        const RecordFields again =
            ReadRecordFields(outcome, source, plan.tld, plan.gtld, result.stTime.date());
        QCOMPARE(again.created, record.created);
        QCOMPARE(again.updated, record.updated);
        QCOMPARE(again.dnssec, record.dnssec);
    }
}

// Runs the tests with a core application only, so no display is needed. The moc file is included
// after it because the test class, with its Q_OBJECT, is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestCheckRules)
#include "tst_checkrules.moc"
