/*
 * Runs domain checks against scripted WHOIS and RDAP servers on loopback, or against a closed
 * port, and compares what comes back. A test scripts a server, points a DomainChecker at its port,
 * calls CheckTypedDomain() and holds the returned CheckResult against the table row and against
 * what the server saw. The call hands back its result directly, and resultReady has been emitted
 * by then, so a QSignalSpy must be set up before it. Two texts of an answer are told apart
 * throughout: strReceived, the bytes as sent, and strResponse, the form for display.
 */
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "check/domaincheck.h"
#include "check/domainname.h"
#include "check/rowtext.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "text/codepage.h"

// Qt Test stores table cells by meta-type, so the script column of attempts_data() needs this list
// type declared.
Q_DECLARE_METATYPE(QList<int>)

namespace {

// A WHOIS server on loopback that answers its n-th connection with the n-th script: a verdict,
// each as a .com server gives it, a close without an answer (ERROR) or silence (TIMEOUT).
class SequenceServer : public QObject {
public:
    // Listens on a port the system picks, which endpoint() then reports. The slots run in the
    // thread that built the server, here the test's own, so they get their turn only while the
    // checker waits and processes events.
    explicit SequenceServer(QList<int> verdicts) : m_verdicts(std::move(verdicts)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // The entry is chosen at accept time and captured by value, so a late request
                // still gets the verdict of its own connection. Past the end of the list value()
                // gives RESULT_ERROR, a close without an answer, instead of reading out of range.
                const int verdict = m_verdicts.value(m_connections++, RESULT_ERROR);
                connect(socket, &QTcpSocket::readyRead, socket, [socket, verdict] {
                    // Nothing is answered before the request's line feed. Searching each chunk
                    // alone is enough: if "example" and ".com\n" arrive apart, the first returns
                    // here and the second goes on.
                    if (!socket->readAll().contains('\n'))
                        return;
                    if (verdict == RESULT_TIMEOUT)
                        return;  // holds the connection until the client gives up
                    // RESULT_ERROR takes neither branch, so nothing is written and the client sees
                    // an empty close.
                    if (verdict == RESULT_MATCH)
                        socket->write("   Domain Name: EXAMPLE.COM\r\n");
                    else if (verdict == RESULT_NO_MATCH)
                        socket->write("No match for \"EXAMPLE.COM\".\r\n");
                    // Bytes still queued by write() are sent before the connection closes, so the
                    // answer is not cut off.
                    socket->disconnectFromHost();
                });
                // After a TIMEOUT it is the client that closes, so deletion hangs on the signal
                // and not on the answer. The socket is still emitting at that point, hence
                // deleteLater() and not delete.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    WhoisEndpoint endpoint() const { return {"127.0.0.1", m_server.serverPort()}; }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QList<int> m_verdicts;
    int m_connections = 0;
};

// The short limits of these checks.
WhoisConfig ShortLimits() {
    // Bounds the wait for a silent server. The row with five TIMEOUT entries before its MATCH sits
    // through five such waits, about one second in all.
    WhoisConfig config;
    config.answerTimeoutMs = 200;
    return config;
}

// A window's checker pointed at one server for .com/.net and .jp, with short limits.
DomainChecker CheckerFor(const WhoisEndpoint &endpoint) {
    // No RDAP service is named here, so the fallback, although on by default, has nobody to ask
    // and the verdict stays with WHOIS. The object is returned as a temporary because a QObject
    // can be neither copied nor moved.
    return DomainChecker(WhoisOverrides(endpoint, endpoint), ShortLimits());
}

// ISO-2022-JP switches character sets by escape sequence: the first enters the two-byte Japanese
// set, the second returns to ASCII. Between them two bytes make one character.
const QByteArray kEscToJis("\x1b$B", 3);
const QByteArray kEscToAscii("\x1b(B", 3);

}  // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, and once if there is
// none, as with unreachableServerGetsEveryAttempt().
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
    // The script holds a seventh entry, MATCH, that must stay unused: a checker trying once too
    // often would report it, with 7 attempts instead of 6. TIMEOUT in sixth place differs from the
    // five errors, which shows whose verdict is kept.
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

    SequenceServer server(script);
    DomainChecker checker = CheckerFor(server.endpoint());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const QByteArray name = "example.com";
    const QDateTime before = QDateTime::currentDateTime();
    const CheckResult result = checker.CheckTypedDomain(QString::fromLatin1(name));

    // The server's count and the checker's own are compared separately, so a connection that was
    // opened but not counted, or the reverse, fails one of the two.
    QCOMPARE(server.connections(), attempts);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.strDomain, name);
    QCOMPARE(result.strSent, name);
    QVERIFY(result.stTime >= before);
    // The reason is the last attempt's; the list shows a settled answer only.
    QCOMPARE(result.strReason.isEmpty(), IsSettled(verdict));
    QCOMPARE(result.strResponse.isEmpty(), !IsSettled(verdict));

    QCOMPARE(spy.size(), 1);
    const auto reported = spy.at(0).at(0).value<CheckResult>();
    QCOMPARE(reported.nResult, verdict);
    QCOMPARE(reported.strDomain, name);
    QCOMPARE(reported.stTime, result.stTime);
}

// Conversion depends on two conditions, a name of the .jp family and the verdict MATCH; the free
// .jp row and the .com row each break one of them and expect the bytes unchanged.
void TestDomainCheck::conversion_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("shown");

    const QByteArray jis = "a\n" + kEscToJis + "\x30\x21" + kEscToAscii + "b";
    // The line feed becomes two spaces, the escapes vanish and 30 21 turns into 88 9F, the same
    // character in code page 932. The literal is split because "\x9fb" would be read as one hex
    // escape.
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

    // The verdict comes from the answer: a record line or "No match" put before the rest.
    FakeWhoisServer server;
    QVERIFY(server.start());
    // The rows' answers carry no verdict of their own, so this line supplies it, in the bracketed
    // form for the .jp family and in the colon form otherwise. IsJpFamily() ignores case, so x.JP
    // gets the bracketed one.
    const QByteArray lead =
        verdict == RESULT_MATCH
            ? (IsJpFamily(name) ? "[Domain Name] X\n" : "Domain Name: " + name + "\n")
            : "No match!!\n";
    FakeWhoisServer::Script script;
    script.answer = lead + answer;
    server.setScript(script);
    DomainChecker checker = CheckerFor(server.endpoint());
    const CheckResult result = checker.CheckTypedDomain(QString::fromLatin1(name));
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.strReceived, lead + answer);
    // Equal columns mean no conversion, and then the whole text must match. Otherwise the lead
    // line has been flattened too, in a form the table does not give, so only the end is compared.
    if (shown == answer)
        QCOMPARE(result.strResponse, lead + answer);
    else
        QVERIFY2(result.strResponse.endsWith(shown), result.strResponse.constData());
}

void TestDomainCheck::typedNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("sent");  // the name as it goes out; empty: none
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("blanks around dropped")
        << QStringLiteral("\u3000 EXAMPLE.COM\t") << QByteArray("EXAMPLE.COM")
        << QStringLiteral("EXAMPLE.COM") << QString();
    QTest::newRow("Japanese name goes in its IDNA form")
        << QStringLiteral("日本.jp") << QByteArray("xn--wgv71a.jp") << QStringLiteral("日本.jp")
        << QString();
    // Code page 932 decides nothing any more: any script goes out in its IDNA form, but only
    // what IDNA2008 allows; a registry's "No match" for an emoji name would read as free.
    QTest::newRow("emoji is no IDNA2008 name")
        << QStringLiteral(" \U0001F600example.com") << QByteArray()
        << QStringLiteral("\U0001F600example.com")
        << QStringLiteral("name rejected: string contains a disallowed character");
    QTest::newRow("Cyrillic name goes in its IDNA form")
        << QStringLiteral("пример.com") << QByteArray("xn--e1afmkfd.com")
        << QStringLiteral("пример.com") << QString();
    QTest::newRow("German name in its IDNA form")
        << QStringLiteral("m\u00fcller.com") << QByteArray("xn--mller-kva.com")
        << QStringLiteral("m\u00fcller.com") << QString();
    QTest::newRow("blank inside") << QStringLiteral("exa mple.com") << QByteArray()
                                  << QStringLiteral("exa mple.com")
                                  << QStringLiteral("name rejected: blank inside");
    // A request is the name plus a line feed, so this text would put two request lines on one
    // connection. A line feed inside counts as a control character, not as a blank, hence the
    // other reason.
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

    FakeWhoisServer server;
    QVERIFY(server.start());
    FakeWhoisServer::Script script;
    // Every name that goes out is answered as free, so ERROR in a row without a sent name cannot
    // have come from the server.
    script.answer = "No match!!\n";
    server.setScript(script);
    DomainChecker checker = CheckerFor(server.endpoint());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const CheckResult result = checker.CheckTypedDomain(typed);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(DomainCellText(result), shown);
    QCOMPARE(DomainCellText(spy.at(0).at(0).value<CheckResult>()), shown);
    if (sent.isEmpty()) {
        // Rejecting a name is certain: no connection, no attempt, and the reason said.
        QCOMPARE(server.connectionCount(), 0);
        QCOMPARE(result.nResult, int(RESULT_ERROR));
        QCOMPARE(result.nAttempts, 0);
        QCOMPARE(result.strReason, reason);
        QVERIFY(result.strResponse.isEmpty());
    } else {
        // Comparing the whole list proves both the exact bytes and that there was no second
        // request.
        QCOMPARE(server.requests(), QList<QByteArray>{sent + '\n'});
        QCOMPARE(result.strSent, sent);
        QCOMPARE(result.nResult, int(RESULT_NO_MATCH));
        QCOMPARE(result.nAttempts, 1);
    }
}

void TestDomainCheck::rejectedNameMakesNoAttempt_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no such TLD") << QByteArray("example.invalid")
                                 << QStringLiteral("no such top-level domain: .invalid");
    QTest::newRow("a second request line")
        << QByteArray("a.com\nb.com") << QStringLiteral("name rejected: control character");
    // With ".com" this makes 68 bytes, far below the limit for a whole name, so only the label
    // rule can reject it.
    QTest::newRow("a label of 64 bytes")
        << QByteArray(64, 'a') + ".com"
        << QStringLiteral("name rejected: a label longer than 63 bytes");
    // 63 + 1 + 63 + 1 + 63 + 1 + 58 + 4 = 254, one byte over the limit, while no label is longer
    // than 63. Only the total length can be the reason.
    QTest::newRow("254 bytes") << QByteArray(63, 'a') + '.' + QByteArray(63, 'b') + '.' +
                                      QByteArray(63, 'c') + '.' + QByteArray(58, 'd') + ".com"
                               << QStringLiteral("name rejected: longer than 253 bytes");
}

void TestDomainCheck::rejectedNameMakesNoAttempt() {
    QFETCH(QByteArray, name);
    QFETCH(QString, reason);

    // No script is set, since the server is there only to count connections, and that count has to
    // stay 0.
    FakeWhoisServer server;
    QVERIFY(server.start());
    DomainChecker checker = CheckerFor(server.endpoint());
    QSignalSpy spy(&checker, &DomainChecker::resultReady);

    const CheckResult result = checker.CheckTypedDomain(QString::fromLatin1(name));
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    QCOMPARE(result.nAttempts, 0);
    QCOMPARE(result.strReason, reason);
    QCOMPARE(result.strDomain, name);
    QVERIFY(result.strResponse.isEmpty());
    QVERIFY(result.strReceived.isEmpty());
    QVERIFY(result.stTime.isValid());
    QCOMPARE(spy.size(), 1);
}

void TestDomainCheck::unreachableServerGetsEveryAttempt() {
    // The refused connections use up the attempts. With an RDAP service named, one more would
    // follow; CheckerFor() names none, so the count stops at kMaxAttempts.
    DomainChecker checker = CheckerFor({"127.0.0.1", ClosedPort()});

    const CheckResult result = checker.CheckTypedDomain(QStringLiteral("example.com"));
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    QCOMPARE(result.nAttempts, DomainChecker::kMaxAttempts);
    QCOMPARE(result.strReason, QStringLiteral("connection refused"));
}

// The RDAP lookup counts as an attempt of its own: six refused WHOIS connections and one lookup
// make 7, and a row without a lookup stays at 6.
void TestDomainCheck::rdapFallback_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("reachable");  // the WHOIS server answers (an outage notice)
    QTest::addColumn<bool>("named");      // .com's and .net's RDAP services are overridden
    QTest::addColumn<bool>("fallback");   // setRdapFallback: on
    QTest::addColumn<int>("rdapStatus");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("lookups");
    QTest::addColumn<QString>("reason");

    QTest::newRow("no attempt reached the server: RDAP decides MATCH")
        << QByteArray("example.com") << false << true << true << 200 << int(RESULT_MATCH) << 7 << 1
        << QString();
    QTest::newRow("no attempt reached the server: RDAP decides NO MATCH")
        << QByteArray("example.net") << false << true << true << 404 << int(RESULT_NO_MATCH) << 7
        << 1 << QString();
    QTest::newRow("RDAP fails too: the reason names both")
        << QByteArray("example.com") << false << true << true << 500 << int(RESULT_ERROR) << 7 << 1
        << QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500");
    // RDAP would answer 200 here, which reads as MATCH, so the expected ERROR shows that it was
    // not asked. The two "fallback off" and "none asked" rows below rest on the same contrast.
    QTest::newRow("the server answered: WHOIS keeps the verdict")
        << QByteArray("example.com") << true << true << true << 200 << int(RESULT_ERROR) << 6 << 0
        << QStringLiteral("not a record: Sorry, the Whois database is down.");
    QTest::newRow("fallback off: no RDAP")
        << QByteArray("example.com") << false << true << false << 200 << int(RESULT_ERROR) << 6 << 0
        << QStringLiteral("connection refused");
    // The WHOIS server replaced and no RDAP service named: the built-in one is not asked, so
    // that a checker pointed at servers of its own reaches no other.
    QTest::newRow("no RDAP service named: none asked")
        << QByteArray("example.com") << false << false << true << 200 << int(RESULT_ERROR) << 6 << 0
        << QStringLiteral("connection refused");
    QTest::newRow(".jp name: its registry has no RDAP")
        << QByteArray("example.jp") << false << true << true << 200 << int(RESULT_ERROR) << 6 << 0
        << QStringLiteral("connection refused");
}

void TestDomainCheck::rdapFallback() {
    QFETCH(QByteArray, name);
    QFETCH(bool, reachable);
    QFETCH(bool, named);
    QFETCH(bool, fallback);
    QFETCH(int, rdapStatus);
    QFETCH(int, verdict);
    QFETCH(int, attempts);
    QFETCH(int, lookups);
    QFETCH(QString, reason);

    FakeWhoisServer whois;
    QVERIFY(whois.start());
    FakeWhoisServer::Script script;
    script.answer = "Sorry, the Whois database is down.\r\n";
    whois.setScript(script);
    // The WHOIS server runs in either case; a row that is not reachable is simply pointed past it,
    // at a closed port.
    const WhoisEndpoint endpoint =
        reachable ? whois.endpoint() : WhoisEndpoint{"127.0.0.1", ClosedPort()};

    FakeRdapServer rdap;
    QVERIFY(rdap.startPlain());
    FakeRdapServer::Reply reply;
    reply.status = rdapStatus;
    // A not-found answer is an RDAP error object; anything else is the domain's record.
    reply.body = rdapStatus == 404
                     ? QByteArray("{\"errorCode\":404,\"title\":\"Not Found\"}")
                     : "{\"objectClassName\":\"domain\",\"ldhName\":\"" + name + "\"}";
    rdap.setDefaultReply(reply);
    PlanOverrides overrides = WhoisOverrides(endpoint, endpoint);
    if (named) {
        overrides.rdap.append({QStringLiteral("com"), rdap.url("/com/")});
        overrides.rdap.append({QStringLiteral("net"), rdap.url("/net/")});
    }
    DomainChecker checker(overrides, ShortLimits());
    QVERIFY(checker.rdapFallback());  // on until turned off
    checker.setRdapFallback(fallback);

    const CheckResult result = checker.CheckTypedDomain(QString::fromLatin1(name));
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(rdap.requestPaths().size(), lookups);
    // at(0) needs a non-empty list, hence the condition. Only the end of the path is compared,
    // because the base before it differs: /com/ or /net/.
    if (lookups)
        QVERIFY(rdap.requestPaths().at(0).endsWith("/domain/" + name));
    // The source names who was asked last, not who succeeded: in the HTTP 500 row it is Rdap
    // although the verdict is ERROR.
    QCOMPARE(result.source, lookups ? AnswerSource::Rdap : AnswerSource::Whois);
    QCOMPARE(result.strResponse.isEmpty(), !IsSettled(verdict));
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
    // The column padding shrinks in the expected text: the 19 blanks after [Domain Name] leave
    // one, the 20 after [Registrant] none. Each line feed turns into two spaces, so the empty line
    // makes four.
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
    // The line feeds and the four blanks before the bracket are still there: a free name's answer
    // is not flattened.
    QTest::newRow("free .jp, unconverted")
        << QByteArray("example.jp") << free << int(RESULT_NO_MATCH) << QString::fromLatin1(free)
        << 1 << QString();

    // The escapes and the two bytes between them are all below 0x80, so decoding them as code page
    // 932 or as Latin-1 gives the same text and an untouched answer compares equal.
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
    // Keeps the first line with its line feed and drops "No match!!", so nothing is left to decide
    // on. trimmed() works on the ends only, so the reason still has the four blanks inside.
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

    DomainChecker checker = CheckerFor(server.endpoint());

    const CheckResult result = checker.CheckTypedDomain(QString::fromLatin1(name));
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(result.strReason, reason);
    // Each attempt must have sent the same single line: for six attempts the list is six copies of
    // it.
    QCOMPARE(server.requests(), QList<QByteArray>(attempts, name + '\n'));
    QCOMPARE(Cp932ToUnicode(result.strResponse), shown);
    // The received bytes stay as sent even when the display text was converted, and also for an
    // ERROR, where strResponse is empty.
    QCOMPARE(result.strReceived, answer);
}

// Sockets need an application object but no GUI. The .moc below is included because the Q_OBJECT
// class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestDomainCheck)
#include "tst_domaincheck.moc"
