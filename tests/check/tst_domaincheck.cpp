#include <QSignalSpy>
#include <QTest>

#include "check/domaincheck.h"
#include "check/rowtext.h"
#include "support/blackhole.h"
#include "support/fakewhoisserver.h"
#include "text/codepage.h"

Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(QList<bool>)

namespace {

// Stands in for the network: gives one scripted result per attempt and records the names.
struct ScriptedTransaction {
    QList<int> results;
    QByteArray response;
    QList<QByteArray> names;
    QDateTime lastCall;

    DomainChecker::Transaction bind() {
        return [this](const QByteArray &domain) {
            names.append(domain);
            lastCall = QDateTime::currentDateTime();
            WhoisOutcome outcome;
            outcome.nResult = results.value(names.size() - 1, RESULT_ERROR);
            outcome.bConnected = true;
            outcome.received = response + QByteArray::number(names.size());
            if (!IsSettled(outcome.nResult))
                outcome.strReason = QStringLiteral("reason %1").arg(names.size());
            return outcome;
        };
    }
};

const QByteArray kEscToJis("\x1b$B", 3);
const QByteArray kEscToAscii("\x1b(B", 3);

}  // namespace

class TestDomainCheck : public QObject {
    Q_OBJECT
private slots:
    void attempts_data();
    void attempts();
    void conversion_data();
    void conversion();
    void typedNames_data();
    void typedNames();
    void rejectedNameMakesNoAttempt_data();
    void rejectedNameMakesNoAttempt();
    void unreachableServerGetsEveryAttempt();
    void rdapFallback_data();
    void rdapFallback();
    void againstFakeServer_data();
    void againstFakeServer();
};

void TestDomainCheck::attempts_data() {
    QTest::addColumn<QList<int>>("script");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("verdict");

    QTest::newRow("MATCH at once is the only attempt")
        << QList<int>{RESULT_MATCH} << 1 << int(RESULT_MATCH);
    QTest::newRow("NO MATCH at once is the only attempt")
        << QList<int>{RESULT_NO_MATCH} << 1 << int(RESULT_NO_MATCH);
    QTest::newRow("ERROR, TIMEOUT, NO MATCH: three attempts")
        << QList<int>{RESULT_ERROR, RESULT_TIMEOUT, RESULT_NO_MATCH} << 3 << int(RESULT_NO_MATCH);
    QTest::newRow("six failures keep the sixth verdict")
        << QList<int>{RESULT_ERROR, RESULT_ERROR,   RESULT_ERROR, RESULT_ERROR,
                      RESULT_ERROR, RESULT_TIMEOUT, RESULT_MATCH}
        << 6 << int(RESULT_TIMEOUT);
    QTest::newRow("success on the sixth attempt")
        << QList<int>{RESULT_TIMEOUT, RESULT_TIMEOUT, RESULT_TIMEOUT,
                      RESULT_TIMEOUT, RESULT_TIMEOUT, RESULT_MATCH}
        << 6 << int(RESULT_MATCH);
}

void TestDomainCheck::attempts() {
    QFETCH(QList<int>, script);
    QFETCH(int, attempts);
    QFETCH(int, verdict);

    ScriptedTransaction transaction{script, "answer", {}, {}};
    DomainChecker checker;
    checker.setTransaction(transaction.bind());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const QByteArray name = "example.com";
    const CheckResult result = checker.CheckDomain(name);

    QCOMPARE(transaction.names, QList<QByteArray>(attempts, name));
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.strDomain, name);
    QVERIFY(result.stTime >= transaction.lastCall);
    // Reason and answer are those of the last attempt; the list shows a settled answer only.
    const QByteArray last = "answer" + QByteArray::number(attempts);
    QCOMPARE(result.strReceived, last);
    QCOMPARE(result.strReason,
             IsSettled(verdict) ? QString() : QStringLiteral("reason %1").arg(attempts));
    QCOMPARE(result.strResponse, IsSettled(verdict) ? last : QByteArray());

    QCOMPARE(spy.size(), 1);
    const auto reported = spy.at(0).at(0).value<CheckResult>();
    QCOMPARE(reported.nResult, verdict);
    QCOMPARE(reported.strDomain, name);
    QCOMPARE(reported.stTime, result.stTime);
}

void TestDomainCheck::conversion_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("shown");

    const QByteArray jis = "a\n" + kEscToJis + "\x30\x21" + kEscToAscii + "b";
    const QByteArray converted =
        "a  \x88\x9f"
        "b";
    QTest::newRow("taken .co.jp is converted")
        << QByteArray("x.co.jp") << int(RESULT_MATCH) << jis << converted;
    QTest::newRow("taken .ne.jp is converted")
        << QByteArray("x.ne.jp") << int(RESULT_MATCH) << jis << converted;
    QTest::newRow("taken .jp is converted")
        << QByteArray("x.jp") << int(RESULT_MATCH) << jis << converted;
    QTest::newRow("free .jp stays as received")
        << QByteArray("x.jp") << int(RESULT_NO_MATCH) << jis << jis;
    QTest::newRow("taken .com with escapes stays as received")
        << QByteArray("x.com") << int(RESULT_MATCH) << jis << jis;
    QTest::newRow("upper-case .JP is of the family too")
        << QByteArray("x.JP") << int(RESULT_MATCH) << jis << converted;
}

void TestDomainCheck::conversion() {
    QFETCH(QByteArray, name);
    QFETCH(int, verdict);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, shown);

    DomainChecker checker;
    checker.setTransaction([verdict, answer](const QByteArray &) {
        WhoisOutcome outcome;
        outcome.nResult = verdict;
        outcome.received = answer;
        return outcome;
    });
    const CheckResult result = checker.CheckDomain(name);
    QCOMPARE(result.strResponse, shown);
    QCOMPARE(result.strReceived, answer);
}

void TestDomainCheck::typedNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");  // the name the transaction gets; empty: none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("blanks around dropped")
        << QStringLiteral("\u3000 EXAMPLE.COM\t") << QByteArray("EXAMPLE.COM")
        << QStringLiteral("EXAMPLE.COM") << QString();
    QTest::newRow("Japanese name goes as its code page 932 bytes")
        << QStringLiteral("日本.jp") << QByteArray::fromHex("93fa967b2e6a70")
        << QStringLiteral("日本.jp") << QString();
    QTest::newRow("emoji, kept as typed") << QStringLiteral(" \U0001F600example.com")
                                          << QByteArray() << QStringLiteral("\U0001F600example.com")
                                          << QStringLiteral("name rejected: not in code page 932");
    QTest::newRow("blank inside") << QStringLiteral("exa mple.com") << QByteArray()
                                  << QStringLiteral("exa mple.com")
                                  << QStringLiteral("name rejected: blank inside");
    QTest::newRow("line feed inside")
        << QStringLiteral("a.com\nb.com") << QByteArray() << QStringLiteral("a.com\nb.com")
        << QStringLiteral("name rejected: control character");
    QTest::newRow("no host name") << QStringLiteral("a/b.com") << QByteArray()
                                  << QStringLiteral("a/b.com")
                                  << QStringLiteral("name rejected: not a valid host name");
}

void TestDomainCheck::typedNames() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, sent);
    QFETCH(QString, shown);
    QFETCH(QString, reason);

    ScriptedTransaction transaction{{RESULT_NO_MATCH}, "No match", {}, {}};
    DomainChecker checker;
    checker.setTransaction(transaction.bind());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const CheckResult result = checker.CheckTypedDomain(typed);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(DomainCellText(result), shown);
    QCOMPARE(DomainCellText(spy.at(0).at(0).value<CheckResult>()), shown);
    if (sent.isEmpty()) {
        // Rejecting a name is certain: no transaction, no attempt, and the reason said.
        QVERIFY(transaction.names.isEmpty());
        QCOMPARE(result.nResult, int(RESULT_ERROR));
        QCOMPARE(result.nAttempts, 0);
        QCOMPARE(result.strReason, reason);
        QVERIFY(result.strResponse.isEmpty());
    } else {
        QCOMPARE(transaction.names, QList<QByteArray>{sent});
        QCOMPARE(result.nResult, int(RESULT_NO_MATCH));
        QCOMPARE(result.nAttempts, 1);
    }
}

// A rejection before connecting is deterministic: no attempt, and the reason says why.
void TestDomainCheck::rejectedNameMakesNoAttempt_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no server for the suffix")
        << QByteArray("example.org") << QStringLiteral("no WHOIS server for this name");
    QTest::newRow("a second request line")
        << QByteArray("a.com\nb.com") << QStringLiteral("name rejected: control character");
    QTest::newRow("1023 bytes") << QByteArray(1019, 'a') + ".com"
                                << QStringLiteral("name rejected: longer than 1022 bytes");
}

void TestDomainCheck::rejectedNameMakesNoAttempt() {
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);

    ScriptedTransaction transaction{{RESULT_MATCH}, "answer", {}, {}};
    DomainChecker checker;
    checker.setTransaction(transaction.bind());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const CheckResult result = checker.CheckDomain(name);
    QVERIFY(transaction.names.isEmpty());
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    QCOMPARE(result.nAttempts, 0);
    QCOMPARE(result.strReason, reason);
    QCOMPARE(result.strDomain, name);
    QVERIFY(result.strResponse.isEmpty());
    QVERIFY(result.strReceived.isEmpty());
    QVERIFY(result.stTime.isValid());
    QCOMPARE(spy.size(), 1);
}

// A server that cannot be reached is not a property of the name: every attempt is made.
void TestDomainCheck::unreachableServerGetsEveryAttempt() {
    WhoisConfig config;
    config.servers.comNet = {"127.0.0.1", ClosedPort()};
    DomainChecker checker(config);

    const CheckResult result = checker.CheckDomain("example.com");
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    QCOMPARE(result.nAttempts, DomainChecker::kMaxAttempts);
    QCOMPARE(result.strReason, QStringLiteral("connection refused"));
}

void TestDomainCheck::rdapFallback_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<int>>("whois");       // each attempt's result
    QTest::addColumn<QList<bool>>("connected");  // each attempt's bConnected
    QTest::addColumn<bool>("fallback");          // setRdapFallback called
    QTest::addColumn<int>("rdap");               // the look-up's result
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("reason");

    const QList<int> sixErrors(6, RESULT_ERROR);
    const QList<bool> noneConnected(6, false);
    QTest::newRow("no attempt reached the server: RDAP decides MATCH")
        << QByteArray("example.com") << sixErrors << noneConnected << true << int(RESULT_MATCH)
        << int(RESULT_MATCH) << 7 << 1 << QString();
    QTest::newRow("no attempt reached the server: RDAP decides NO MATCH")
        << QByteArray("example.net") << sixErrors << noneConnected << true << int(RESULT_NO_MATCH)
        << int(RESULT_NO_MATCH) << 7 << 1 << QString();
    QTest::newRow("RDAP fails too: the reason names both")
        << QByteArray("example.com") << sixErrors << noneConnected << true << int(RESULT_ERROR)
        << int(RESULT_ERROR) << 7 << 1 << QStringLiteral("WHOIS: reason 6; RDAP: rdap failed");
    QTest::newRow("one attempt reached the server: WHOIS keeps the verdict")
        << QByteArray("example.com") << QList<int>(6, RESULT_TIMEOUT)
        << QList<bool>{false, false, true, false, false, false} << true << int(RESULT_MATCH)
        << int(RESULT_TIMEOUT) << 6 << 0 << QStringLiteral("reason 6");
    QTest::newRow("settled by a later attempt: no RDAP")
        << QByteArray("example.com") << QList<int>{RESULT_ERROR, RESULT_NO_MATCH}
        << QList<bool>{false, true} << true << int(RESULT_MATCH) << int(RESULT_NO_MATCH) << 2 << 0
        << QString();
    QTest::newRow("fallback off: no RDAP")
        << QByteArray("example.com") << sixErrors << noneConnected << false << int(RESULT_MATCH)
        << int(RESULT_ERROR) << 6 << 0 << QStringLiteral("reason 6");
    QTest::newRow(".jp name: its registry has no RDAP")
        << QByteArray("example.jp") << sixErrors << noneConnected << true << int(RESULT_MATCH)
        << int(RESULT_ERROR) << 6 << 0 << QStringLiteral("reason 6");
}

void TestDomainCheck::rdapFallback() {
    QFETCH(QByteArray, name);
    QFETCH(QList<int>, whois);
    QFETCH(QList<bool>, connected);
    QFETCH(bool, fallback);
    QFETCH(int, rdap);
    QFETCH(int, verdict);
    QFETCH(int, attempts);
    QFETCH(int, lookups);
    QFETCH(QString, reason);

    DomainChecker checker;
    int made = 0;
    checker.setTransaction([&](const QByteArray &) {
        WhoisOutcome outcome;
        outcome.nResult = whois.value(made, RESULT_ERROR);
        outcome.bConnected = connected.value(made, true);
        outcome.received = "whois answer";
        ++made;
        if (!IsSettled(outcome.nResult))
            outcome.strReason = QStringLiteral("reason %1").arg(made);
        return outcome;
    });
    if (fallback) {
        RdapConfig config;
        config.comBase = QUrl(QStringLiteral("https://rdap.test/com/"));
        config.netBase = QUrl(QStringLiteral("https://rdap.test/net/"));
        checker.setRdapFallback(config);
    }
    QList<QByteArray> looked;
    checker.setRdapTransaction([&](const QByteArray &domain) {
        looked.append(domain);
        WhoisOutcome outcome;
        outcome.nResult = rdap;
        outcome.bConnected = true;
        outcome.received = "rdap answer";
        if (!IsSettled(rdap))
            outcome.strReason = QStringLiteral("rdap failed");
        return outcome;
    });

    const CheckResult result = checker.CheckDomain(name);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(looked, QList<QByteArray>(lookups, name));
    QCOMPARE(result.source, lookups ? AnswerSource::Rdap : AnswerSource::Whois);
    QCOMPARE(result.strReceived, QByteArray(lookups ? "rdap answer" : "whois answer"));
    QCOMPARE(result.strResponse, IsSettled(verdict) ? result.strReceived : QByteArray());
    QCOMPARE(result.strReason, reason);
}

void TestDomainCheck::againstFakeServer_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("reason");

    // The registry's older ISO-2022-JP answers: flattened to one line and converted.
    const QByteArray jisRecord =
        "[ JPRS database provides information on network administration. ]\n"
        "\n"
        "Domain Information: [" +
        kEscToJis + "\x25\x49\x25\x61\x25\x24\x25\x73\x3e\x70\x4a\x73" + kEscToAscii +
        "]\n"
        "[Domain Name]                   EXAMPLE.CO.JP\n"
        "[Registrant]                    " +
        kEscToJis + "\x33\x74\x3c\x30\x32\x71\x3c\x52\x4e\x63" + kEscToAscii + "\n";
    QTest::newRow("taken .co.jp, ISO-2022-JP answer")
        << QByteArray("example.co.jp") << jisRecord << int(RESULT_MATCH)
        << QString::fromUtf8(
               "[ JPRS database provides information on network administration. ]    "
               "Domain Information: [ドメイン情報]  [Domain Name] EXAMPLE.CO.JP  "
               "[Registrant]株式会社例  ")
        << 1 << QString();

    // Today's answers are UTF-8: re-encoded to code page 932 when captured, then flattened.
    const QByteArray utf8Record =
        "[ JPRS database provides information on network administration. ]\n"
        "\n"
        "[ドメイン名]                    例え.JP\n"
        "[登録者名]                      株式会社例\n";
    QTest::newRow("taken .jp, UTF-8 answer")
        << QByteArray("example.jp") << utf8Record << int(RESULT_MATCH)
        << QString::fromUtf8(
               "[ JPRS database provides information on network administration. ]    "
               "[ドメイン名]例え.JP  [登録者名]株式会社例  ")
        << 1 << QString();

    const QByteArray free =
        "[ JPRS database provides information on network administration. Its use is    ]\n"
        "\n"
        "No match!!\n";
    QTest::newRow("free .jp, unconverted")
        << QByteArray("example.jp") << free << int(RESULT_NO_MATCH) << QString::fromLatin1(free)
        << 1 << QString();

    const QByteArray comRecord = "   Domain Name: EXAMPLE.COM\r\n   Registrar: " + kEscToJis +
                                 "\x30\x21" + kEscToAscii + "\r\n";
    QTest::newRow("taken .com with escape bytes, unconverted")
        << QByteArray("example.com") << comRecord << int(RESULT_MATCH)
        << QString::fromLatin1(comRecord) << 1 << QString();

    // A notice is not a record: ERROR, retried like any other, with its first line as reason.
    const QByteArray outage =
        "Sorry, the Whois database is currently down. Please wait a while and try again.\r\n";
    QTest::newRow("outage notice: six attempts, ERROR with the notice")
        << QByteArray("example.com") << outage << int(RESULT_ERROR) << QString() << 6
        << QStringLiteral("not a record: ") + QString::fromLatin1(outage).trimmed();
    const QByteArray noticeOnly = free.left(free.indexOf('\n') + 1);
    QTest::newRow("jp notice cut before the record: ERROR")
        << QByteArray("example.co.jp") << noticeOnly << int(RESULT_ERROR) << QString() << 6
        << QStringLiteral("not a record: ") + QString::fromLatin1(noticeOnly).trimmed();
}

void TestDomainCheck::againstFakeServer() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, verdict);
    QFETCH(QString, shown);
    QFETCH(int, attempts);
    QFETCH(QString, reason);

    FakeWhoisServer server;
    QVERIFY(server.start());
    FakeWhoisServer::Script script;
    script.answer = answer;
    server.setScript(script);

    WhoisConfig config;
    config.servers.comNet = server.endpoint();
    config.servers.jp = server.endpoint();
    DomainChecker checker(config);

    const CheckResult result = checker.CheckDomain(name);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(result.strReason, reason);
    QCOMPARE(server.requests(), QList<QByteArray>(attempts, name + '\n'));
    QCOMPARE(Cp932ToUnicode(result.strResponse), shown);
    QCOMPARE(result.strReceived, answer);
}

QTEST_GUILESS_MAIN(TestDomainCheck)
#include "tst_domaincheck.moc"
