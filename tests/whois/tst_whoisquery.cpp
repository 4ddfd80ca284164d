/*
 * Plays WHOIS transactions between a WhoisQuery and a scripted loopback server and checks verdict,
 * returned text, timing and connection count. A test scripts the server, builds the client through
 * Query(), which points both server entries at that fake, and calls Run(), which blocks in
 * QueryWhois and records how long it took. Scripts have to be set and Query() called before Run(),
 * because Run() uses m_query as it stands. Cases that act during a transaction start a timer
 * first, since its callback can fire only from the event loop inside the blocking call. The
 * fixture is rebuilt around each data row, and cleanup() demands that no connection is left open.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "check/checkresult.h"
#include "support/blackhole.h"
#include "support/fakewhoisserver.h"
#include "whois/whoisquery.h"

using Behaviour = FakeWhoisServer::Behaviour;
using Script = FakeWhoisServer::Script;

// QTest::addColumn and QFETCH move values through QVariant, which needs these types declared to
// the meta-type system. The macro has to stand at global scope, ahead of the first use in a data
// table.
Q_DECLARE_METATYPE(FakeWhoisServer::Behaviour)
Q_DECLARE_METATYPE(FakeWhoisServer::Script)

namespace {

// Answers shaped like those of the two registries' servers today.

const QByteArray kComFree =
    "No match for \"EXAMPLE-FREE.COM\".\r\n"
    ">>> Last update of whois database: 2025-03-14T09:26:53Z <<<\r\n"
    "\r\n"
    "NOTICE: The expiration date displayed in this record is the date the\r\n"
    "registrar's sponsorship of the domain name registration in the registry is\r\n"
    "currently set to expire. This date does not necessarily reflect the expiration\r\n"
    "date of the domain name registrant's agreement with the sponsoring\r\n"
    "registrar.  Users may consult the sponsoring registrar's Whois database to\r\n"
    "view the registrar's reported date of expiration for this registration.\r\n"
    "\r\n"
    "TERMS OF USE: You are not authorized to access or query our Whois\r\n"
    "database through the use of electronic processes that are high-volume and\r\n"
    "automated except as reasonably necessary to register domain names or\r\n"
    "modify existing registrations.\r\n";

const QByteArray kNetFree =
    "No match for \"EXAMPLE-FREE.NET\".\r\n"
    ">>> Last update of whois database: 2025-03-14T09:27:10Z <<<\r\n"
    "\r\n"
    "NOTICE: The expiration date displayed in this record is the date the\r\n"
    "registrar's sponsorship of the domain name registration in the registry is\r\n"
    "currently set to expire.\r\n";

// Builds the record of a registered .com or .net name. Name and registry ID are inserted as given,
// so callers pass the name in upper case. The first line carries the domain name, which lets half
// of the record still count as a match in resetMidAnswer().
QByteArray ComNetTaken(const QByteArray &name, const QByteArray &id) {
    return "   Domain Name: " + name +
           "\r\n"
           "   Registry Domain ID: " +
           id +
           "\r\n"
           "   Registrar WHOIS Server: whois.registrar.example\r\n"
           "   Registrar URL: http://www.registrar.example\r\n"
           "   Updated Date: 2024-08-14T07:01:34Z\r\n"
           "   Creation Date: 1995-08-14T04:00:00Z\r\n"
           "   Registry Expiry Date: 2025-08-13T04:00:00Z\r\n"
           "   Registrar: Example Registrar, Inc.\r\n"
           "   Registrar IANA ID: 9999\r\n"
           "   Registrar Abuse Contact Email: abuse@registrar.example\r\n"
           "   Registrar Abuse Contact Phone: +1.5555550100\r\n"
           "   Domain Status: clientDeleteProhibited "
           "https://icann.org/epp#clientDeleteProhibited\r\n"
           "   Domain Status: clientTransferProhibited "
           "https://icann.org/epp#clientTransferProhibited\r\n"
           "   Name Server: A.NS.EXAMPLE\r\n"
           "   Name Server: B.NS.EXAMPLE\r\n"
           "   DNSSEC: signedDelegation\r\n"
           "   URL of the ICANN Whois Inaccuracy Complaint Form: https://www.icann.org/wicf/\r\n"
           ">>> Last update of whois database: 2025-03-14T09:26:53Z <<<\r\n"
           "\r\n"
           "For more information on Whois status codes, please visit https://icann.org/epp\r\n"
           "\r\n"
           "NOTICE: The expiration date displayed in this record is the date the\r\n"
           "registrar's sponsorship of the domain name registration in the registry is\r\n"
           "currently set to expire.\r\n";
}

// This notice opens the JPRS answers below, for free and taken names alike. On its own it is
// expected to give RESULT_ERROR, so a verdict has to come from the text after it.
const QByteArray kJprsNotice =
    "[ JPRS database provides information on network administration. Its use is    ]\n"
    "[ restricted to network administration purposes. For further information,     ]\n"
    "[ use 'whois -h whois.jprs.jp help'. To suppress Japanese output, add'/e'      ]\n"
    "[ at the end of command, e.g. 'whois -h whois.jprs.jp xxx/e'.                  ]\n"
    "\n";

// Built from kJprsNotice during static initialisation, which runs in order of definition within a
// source file; the notice has to stay above its users. The marker here is followed by "!!" rather
// than a quoted name, and the help text repeats it.
const QByteArray kJpFree = kJprsNotice +
                           "No match!!\n"
                           "\n"
                           "Don't add \"www.\" in front of your domain name when you search.\n"
                           "If you search with \"www.\", you will get \"No match!!\".\n";

// The help line is Japanese in UTF-8, so the response is expected in code page 932 while the
// verdict stays the same as for the plain ASCII form.
const QByteArray kJpFreeJapanese = kJprsNotice +
                                   "No match!!\n"
                                   "\n"
                                   "検索するドメイン名の前に「www.」を付けないでください。\n";

const QByteArray kJpTaken = kJprsNotice +
                            "Domain Information: [ドメイン情報]\n"
                            "[Domain Name]                   EXAMPLE.JP\n"
                            "\n"
                            "[登録者名]                      例示ネットワーク株式会社\n"
                            "[Registrant]                    Reiji Network Co.,Ltd.\n"
                            "\n"
                            "[Name Server]                   ns1.example.jp\n"
                            "[Name Server]                   ns2.example.jp\n"
                            "[Signing Key]                   \n"
                            "\n"
                            "[登録年月日]                    2001/02/03\n"
                            "[有効期限]                      2026/02/28\n"
                            "[状態]                          Active\n"
                            "[最終更新]                      2025/03/01 01:05:03 (JST)\n"
                            "\n"
                            "Contact Information: [公開連絡窓口]\n"
                            "[名前]                          例示ネットワーク株式会社\n"
                            "[Name]                          Reiji Network Co.,Ltd.\n"
                            "[Email]                         hostmaster@example.jp\n"
                            "[郵便番号]                      100-0001\n"
                            "[住所]                          東京都千代田区例示町一丁目２番３号\n";

// Lettered labels replace those of kJpTaken: the name stands under "a. [ドメイン名]" and there is no
// "[Domain Name]" line. Both records share the "Domain Information:" heading, so recognising a
// record by the English name label alone would miss this one.
const QByteArray kCoJpTaken = kJprsNotice +
                              "Domain Information: [ドメイン情報]\n"
                              "a. [ドメイン名]                 EXAMPLE.CO.JP\n"
                              "e. [そしきめい]                 れいじしょうじかぶしきがいしゃ\n"
                              "f. [組織名]                     例示商事株式会社\n"
                              "g. [Organization]               Reiji Shoji Co.,Ltd.\n"
                              "k. [組織種別]                   株式会社\n"
                              "l. [Organization Type]          Corporation\n"
                              "m. [登録担当者]                 RS12345JP\n"
                              "n. [技術連絡担当者]             TK67890JP\n"
                              "p. [ネームサーバ]               ns1.example.co.jp\n"
                              "p. [ネームサーバ]               ns2.example.co.jp\n"
                              "[状態]                          Connected (2026/03/31)\n"
                              "[登録年月日]                    1998/04/01\n"
                              "[最終更新]                      2025/04/01 01:21:04 (JST)\n";

// Turns the UTF-8 literals of this source into the bytes of another encoding. Neither windows-31j
// nor ISO-2022-JP is among Qt's own built-in converters, so the tests depend on a Qt with ICU
// support.
QByteArray Encode(const char *codec, const QByteArray &utf8) {
    QStringEncoder encoder(codec);
    // encode() returns a lightweight proxy that refers to the encoder. Assigning it to a
    // QByteArray does the conversion here, while the encoder is still alive.
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return bytes;
}

QString DecodeCp932(const QByteArray &bytes) {
    QStringDecoder decoder("windows-31j");
    return decoder.decode(bytes);
}

// Puts a zero byte behind each byte of the text: "ab" becomes a, 0, b, 0, twice the length. It
// lets the one-byte mode carry zero bytes as well.
QByteArray WithZeroBytes(const QByteArray &text) {
    QByteArray bytes;
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Fills the three fields that most cases need. The remaining ones, such as floodBytes and
// holdOpen, keep the defaults of Script, and the flood cases set them on the returned copy.
Script Says(Behaviour behaviour, const QByteArray &answer = {}, int delayMs = 0) {
    Script script;
    script.behaviour = behaviour;
    script.answer = answer;
    script.delayMs = delayMs;
    return script;
}

}  // namespace

// WHOIS transactions against real loopback sockets.
class TestWhoisQuery : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each data row, not once per function, so
    // connection and request counts start afresh for each row.
    void init();
    void cleanup();

    void verdicts_data();
    void verdicts();
    void zeroBytes_data();
    void zeroBytes();
    void nonAsciiNameGoesOutInAce();
    void rejectedNamesNeverConnect_data();
    void rejectedNamesNeverConnect();
    void timeouts_data();
    void timeouts();
    void failsFast_data();
    void failsFast();
    void connectTimeout();
    void resetMidAnswer();
    void fakeServerResetIsReal();
    void boundedFlood_data();
    void boundedFlood();
    void staysResponsive_data();
    void staysResponsive();
    void socketLivesOnlyDuringTransaction();
    void closeSocketEndsTransaction();
    void closeSocketClosesOnce();
    void nestedCallLeavesRunningTransaction();
    void modalLoopInsideWait_data();
    void modalLoopInsideWait();
    void destroyedInsideTransaction();

private:
    // Replaces m_query with a new client and returns a reference that lasts until m_query is
    // replaced or reset. The 5 s defaults lie far above the 1000 ms bound of the fail-fast checks,
    // so a case that wrongly waits for a limit shows up.
    WhoisQuery &Query(int answerTimeoutMs = 5000, int connectTimeoutMs = 5000,
                      qsizetype maxResponseBytes = qsizetype(1) << 20);
    // Needs a preceding Query() call or another assignment to m_query. Returns the verdict and
    // leaves the duration in m_elapsedMs.
    int Run(const QByteArray &name);

    // Declared ahead of m_query and hence destroyed after it, the same order that cleanup() uses.
    std::unique_ptr<FakeWhoisServer> m_server;
    std::unique_ptr<WhoisQuery> m_query;
    qint64 m_elapsedMs = 0;
};

void TestWhoisQuery::init() {
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
}

// Whatever a case did, the transaction must have closed its socket.
void TestWhoisQuery::cleanup() {
    // m_query is still null after cases that use a raw socket or own their client themselves.
    if (m_query)
        QVERIFY(!m_query->currentSocket());
    // The server learns of a close somewhat later than the client that made it, so the wait has to
    // come before the count.
    QVERIFY(m_server->waitForAllClosed());
    QCOMPARE(m_server->openConnectionCount(), 0);
    // The client goes first, so that it does not outlive the server it is configured for.
    m_query.reset();
    m_server.reset();
}

WhoisQuery &TestWhoisQuery::Query(int answerTimeoutMs, int connectTimeoutMs,
                                  qsizetype maxResponseBytes) {
    WhoisConfig config;
    // Both entries lead to the same fake server, so .com, .net and .jp names can all be tested
    // with it. Which entry a name selects does not show here; that is checked in the server choice
    // tests.
    config.servers.comNet = m_server->endpoint();
    config.servers.jp = m_server->endpoint();
    config.answerTimeoutMs = answerTimeoutMs;
    config.connectTimeoutMs = connectTimeoutMs;
    config.maxResponseBytes = maxResponseBytes;
    m_query = std::make_unique<WhoisQuery>(config);
    return *m_query;
}

// The clock spans the whole blocking call, so look-up, connect, wait and any nested event loop all
// count towards m_elapsedMs.
int TestWhoisQuery::Run(const QByteArray &name) {
    QElapsedTimer clock;
    clock.start();
    const int result = m_query->QueryWhois(name);
    m_elapsedMs = clock.elapsed();
    return result;
}

void TestWhoisQuery::verdicts_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("response");

    // answer is what the server sends, response what the client must hand back. They differ for
    // UTF-8 answers, which come back in code page 932, and for refused answers, where response is
    // empty.
    struct Row {
        const char *tag;
        QByteArray name;
        QByteArray answer;
        int verdict;
        QByteArray response;
    };
    const QByteArray comTaken = ComNetTaken("EXAMPLE.COM", "2336799_DOMAIN_COM-VRSN");
    const QByteArray netTaken = ComNetTaken("EXAMPLE.NET", "208383_DOMAIN_NET-VRSN");
    // ISO-2022-JP writes Japanese as 7-bit bytes between escape sequences. The row expects these
    // bytes back as they came, unlike the UTF-8 rows.
    const QByteArray jpTakenJis = Encode("ISO-2022-JP", kJpTaken);
    const Row rows[] = {
        {"com free", "example-free.com", kComFree, RESULT_NO_MATCH, kComFree},
        {"net free", "example-free.net", kNetFree, RESULT_NO_MATCH, kNetFree},
        {"com taken", "example.com", comTaken, RESULT_MATCH, comTaken},
        {"net taken", "example.net", netTaken, RESULT_MATCH, netTaken},
        {"jp free after the notice", "example-free.jp", kJpFree, RESULT_NO_MATCH, kJpFree},
        {"jp free, UTF-8 help", "example-free.jp", kJpFreeJapanese, RESULT_NO_MATCH,
         Encode("windows-31j", kJpFreeJapanese)},
        {"jp taken, UTF-8", "example.jp", kJpTaken, RESULT_MATCH, Encode("windows-31j", kJpTaken)},
        {"co.jp taken, UTF-8", "example.co.jp", kCoJpTaken, RESULT_MATCH,
         Encode("windows-31j", kCoJpTaken)},
        {"jp taken, ISO-2022-JP unchanged", "example.jp", jpTakenJis, RESULT_MATCH, jpTakenJis},
        {"no match in lower case is not a record",
         "example.com",
         "no match for \"EXAMPLE.COM\".\r\n",
         RESULT_ERROR,
         {}},
        {"NO MATCH in upper case is not a record", "example.com", "NO MATCH\n", RESULT_ERROR, {}},
        {"exactly No match", "example.com", "No match", RESULT_NO_MATCH, "No match"},
        {"7 bytes No matc is not a record", "example.com", "No matc", RESULT_ERROR, {}},
        {"1 byte is not a record", "example.com", "x", RESULT_ERROR, {}},
        {"outage notice is not a record",
         "example.com",
         "Sorry, the Whois database is currently down.\r\n",
         RESULT_ERROR,
         {}},
        {"jp notice cut before the record", "example.jp", kJprsNotice, RESULT_ERROR, {}},
        {"com record from the jp server is not a record",
         "example.jp",
         "   Domain Name: EXAMPLE.JP\r\n",
         RESULT_ERROR,
         {}},
    };
    for (const Row &row : rows) {
        // Each row runs twice. In pieces, a marker such as "No match" or a multi-byte character
        // can be split between two reads, so the verdict must not depend on how the answer is cut
        // up.
        for (const Behaviour behaviour : {Behaviour::AnswerAndClose, Behaviour::OneBytePieces}) {
            const char *mode = behaviour == Behaviour::AnswerAndClose ? "whole" : "pieces";
            // The mode is part of the tag so that the two variants of a row can be told apart and
            // run separately, for example "com free, pieces".
            QTest::addRow("%s, %s", row.tag, mode)
                << behaviour << row.name << row.answer << row.verdict << row.response;
        }
    }
}

void TestWhoisQuery::verdicts() {
    QFETCH(Behaviour, behaviour);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, verdict);
    QFETCH(QByteArray, response);

    m_server->setScriptFor(name, Says(behaviour, answer));
    // The longest answers take a while to arrive byte by byte. A 30 s limit keeps a slow machine
    // from turning such a row into RESULT_TIMEOUT.
    Query(30000);

    QCOMPARE(Run(name), verdict);
    QCOMPARE(m_query->response(), response);
    // A re-encoded UTF-8 answer reads as the same text.
    if (verdict != RESULT_ERROR && response != answer)
        QCOMPARE(DecodeCp932(m_query->response()), QString::fromUtf8(answer));
    // The answer as received is kept whatever the verdict, and only an ERROR has a reason.
    QCOMPARE(m_query->outcome().nResult, verdict);
    // received holds the raw bytes, before any re-encoding, so it is compared with the answer and
    // not with the response.
    QCOMPARE(m_query->outcome().received, answer);
    // Compares two booleans, so it checks both directions: an ERROR must carry the prefix, and any
    // other verdict must not.
    QCOMPARE(m_query->outcome().strReason.startsWith(QLatin1String("not a record: ")),
             verdict == RESULT_ERROR);
    // The request went out once: the name, one line feed, nothing more.
    QCOMPARE(m_server->requests(), QList<QByteArray>{name + '\n'});
    QCOMPARE(m_server->connectionCount(), 1);
    // TCP may merge several one-byte sends into one read, so a read per byte cannot be demanded.
    // More than a quarter is enough to show that the pieces arrived apart: the 8 bytes of "No
    // match" need at least 3 reads, since 8 / 4 is 2.
    if (behaviour == Behaviour::OneBytePieces)
        QVERIFY2(m_query->readCount() > answer.size() / 4,
                 qPrintable(QStringLiteral("%1 reads").arg(m_query->readCount())));
}

// Zero bytes in an answer must neither end the text nor hide a marker. The expected response is
// the text without them.
void TestWhoisQuery::zeroBytes_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("response");

    QTest::newRow("after every byte, whole")
        << Says(Behaviour::ZeroBytes, kComFree) << int(RESULT_NO_MATCH) << kComFree;
    // Here the zero bytes are part of the scripted answer, so that they also arrive in separate
    // pieces.
    QTest::newRow("after every byte, in pieces")
        << Says(Behaviour::OneBytePieces, WithZeroBytes("   Domain Name: EXAMPLE.COM\r\n"))
        << int(RESULT_MATCH) << QByteArray("   Domain Name: EXAMPLE.COM\r\n");
    // Three zero bytes stand before the marker. Text treated as a C string would end at the first
    // of them and look empty.
    QTest::newRow("leading zero bytes")
        << Says(Behaviour::AnswerAndClose, QByteArray(3, '\0') + "No match for \"A.COM\".")
        << int(RESULT_NO_MATCH) << QByteArray("No match for \"A.COM\".");
    // Once the 64 zero bytes are dropped nothing is left, which counts as an ERROR with an empty
    // response although data was received.
    QTest::newRow("nothing but zero bytes") << Says(Behaviour::AnswerAndClose, QByteArray(64, '\0'))
                                            << int(RESULT_ERROR) << QByteArray();
}

void TestWhoisQuery::zeroBytes() {
    QFETCH(Script, script);
    QFETCH(int, verdict);
    QFETCH(QByteArray, response);

    m_server->setScript(script);
    Query(30000);
    QCOMPARE(Run("example.com"), verdict);
    QCOMPARE(m_query->response(), response);
}

void TestWhoisQuery::nonAsciiNameGoesOutInAce() {
    // The name is handed over in code page 932, not in UTF-8, the way the client expects typed
    // names.
    const QByteArray typed = Encode("windows-31j", "日本語.jp");
    // The script is keyed by the ACE form, because that is the name the server gets to read. The
    // same text in the request check below shows that neither the Japanese bytes nor the typed
    // encoding go out.
    m_server->setScriptFor("xn--wgv71a119e.jp", Says(Behaviour::AnswerAndClose, kJpTaken));
    Query();

    QCOMPARE(Run(typed), int(RESULT_MATCH));
    QCOMPARE(m_server->requests(), QList<QByteArray>{"xn--wgv71a119e.jp\n"});
}

void TestWhoisQuery::rejectedNamesNeverConnect_data() {
    QTest::addColumn<QByteArray>("name");

    // Sent as it stands, this name would make two request lines, since a line feed ends a WHOIS
    // request.
    QTest::newRow("LF and a second request") << QByteArray("a.com\nsecret.com");
    QTest::newRow("CR") << QByteArray("a.com\r");
    QTest::newRow("control byte") << QByteArray("a\x01.com");
    // 1019 letters and the 4 bytes of ".com" make 1023 bytes. The suffix itself is a valid one, so
    // the length is what gets the name refused.
    QTest::newRow("1023 bytes") << QByteArray(1019, 'a') + ".com";
    QTest::newRow("no server for the suffix") << QByteArray("example.org");
    QTest::newRow("empty") << QByteArray();
    // The two dots enclose an empty label, which has no ACE form, though the .jp suffix would
    // select a server.
    QTest::newRow("non-ASCII without an ACE form") << Encode("windows-31j", "日本語..jp");
}

void TestWhoisQuery::rejectedNamesNeverConnect() {
    QFETCH(QByteArray, name);

    // Sending in pieces gives the first transaction a read count well above zero, so the later
    // comparison with 0 shows that the count was really cleared.
    m_server->setScript(Says(Behaviour::OneBytePieces, kComFree));
    Query();
    // A transaction before it leaves an answer and a read count that the rejection must clear.
    QCOMPARE(Run("example-free.com"), int(RESULT_NO_MATCH));
    QVERIFY(m_server->waitForAllClosed());

    QCOMPARE(Run(name), int(RESULT_ERROR));
    QVERIFY(m_query->response().isEmpty());
    QCOMPARE(m_query->readCount(), 0);
    // A connection started by mistake might reach the server only after QueryWhois has returned.
    // The event loop runs for 50 ms to let it show up; the count must stay at the 1 of the first
    // transaction.
    QTest::qWait(50);
    QCOMPARE(m_server->connectionCount(), 1);
}

void TestWhoisQuery::timeouts_data() {
    QTest::addColumn<Script>("script");

    QTest::newRow("silence") << Says(Behaviour::Silent);
    // The answer is due at 900 ms, long after the 300 ms limit set in timeouts(), and must not be
    // waited for.
    QTest::newRow("answer after the deadline") << Says(Behaviour::DelayThenAnswer, kComFree, 900);
    // Data arrives here, 64 KiB of it, but the connection stays open. An answer is complete only
    // when the server ends the connection, so the verdict is a timeout and the response stays
    // empty.
    Script endless = Says(Behaviour::Flood);
    endless.floodBytes = 64 * 1024;
    endless.holdOpen = true;
    QTest::newRow("answer without the close") << endless;
}

void TestWhoisQuery::timeouts() {
    QFETCH(Script, script);

    m_server->setScript(script);
    Query(300);
    QCOMPARE(Run("example.com"), int(RESULT_TIMEOUT));
    QVERIFY(m_query->response().isEmpty());
    // elapsed() cuts off fractions, so a wait of 299.9 ms reads as 299; hence the lower bound one
    // below the limit. The upper bound leaves room for a loaded machine.
    QVERIFY2(m_elapsedMs >= 299 && m_elapsedMs < 1500, qPrintable(QString::number(m_elapsedMs)));
}

// An empty host stands for the fake server of the fixture. The other rows lead elsewhere, so the
// fake server must count no connection for them.
void TestWhoisQuery::failsFast_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<quint16>("port");
    QTest::addColumn<int>("connections");

    QTest::newRow("refused") << QByteArray("127.0.0.1") << ClosedPort() << 0;
    // The empty label between the dots makes the host name invalid, so the look-up fails at once.
    QTest::newRow("unresolvable host") << QByteArray("a..b") << quint16(43) << 0;
    QTest::newRow("close without data") << QByteArray() << quint16(0) << 1;
}

void TestWhoisQuery::failsFast() {
    QFETCH(QByteArray, host);
    QFETCH(quint16, port);
    QFETCH(int, connections);

    m_server->setScript(Says(Behaviour::CloseWithoutData));
    WhoisQuery &query = Query();  // both limits 5 s
    if (!host.isEmpty()) {
        // The configuration is copied before m_query is replaced, because the replacement destroys
        // the object that query refers to. From there on the test goes through m_query.
        WhoisConfig config = query.config();
        config.servers.comNet = {host, port};
        m_query = std::make_unique<WhoisQuery>(config);
    }
    QCOMPARE(Run("example.com"), int(RESULT_ERROR));
    QVERIFY(m_query->response().isEmpty());
    // With both limits at 5 s, a return within 1 s shows that the failure itself ended the
    // transaction and not a limit running out.
    QVERIFY2(m_elapsedMs < 1000, qPrintable(QString::number(m_elapsedMs)));
    QCOMPARE(m_server->connectionCount(), connections);
}

void TestWhoisQuery::connectTimeout() {
    Blackhole blackhole;
    QVERIFY(blackhole.start());
    // The two limits are far apart, 5000 ms for the answer and 300 ms for the connect, so a return
    // after about 300 ms can only be due to the second. Running out of it is an ERROR;
    // RESULT_TIMEOUT belongs to the wait for the answer.
    WhoisQuery &query = Query(5000, 300);
    WhoisConfig config = query.config();
    config.servers.comNet = {"127.0.0.1", blackhole.port()};
    m_query = std::make_unique<WhoisQuery>(config);

    QCOMPARE(Run("example.com"), int(RESULT_ERROR));
    QVERIFY2(m_elapsedMs >= 299 && m_elapsedMs < 1500, qPrintable(QString::number(m_elapsedMs)));
}

// A reset after data ends the answer like a close; what came before it is the answer.
void TestWhoisQuery::resetMidAnswer() {
    const QByteArray taken = ComNetTaken("EXAMPLE.COM", "2336799_DOMAIN_COM-VRSN");
    m_server->setScript(Says(Behaviour::ResetMidAnswer, taken));
    Query();

    QCOMPARE(Run("example.com"), int(RESULT_MATCH));
    // The server sends the first half before the reset. That half still holds the "Domain Name:"
    // line at the top of the record, which is why the verdict is a match.
    QCOMPARE(m_query->response(), taken.left(taken.size() / 2));
    QVERIFY2(m_elapsedMs < 1000, qPrintable(QString::number(m_elapsedMs)));
}

// The reset case above is only worth something if the fake server really sends RST.
void TestWhoisQuery::fakeServerResetIsReal() {
    m_server->setScript(Says(Behaviour::ResetMidAnswer, "0123456789"));
    // A plain socket gives direct access to errno, which tells a reset from an orderly close
    // without Qt in between. It is made non-blocking so that the event loop can run between the
    // attempts below.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_server->port());
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);

    bool sent = false;
    QByteArray received;
    int error = 0;
    // The macro evaluates the lambda again and again and runs the event loop in between, for up to
    // 3 s. Each pass tries one send, if still due, and at most one receive.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (error != 0)
                return true;  // QTRY_* evaluates once more after success
            // While the connect is still pending, send fails and is tried again on the next pass.
            // MSG_NOSIGNAL turns the SIGPIPE of a broken connection into an ordinary error.
            if (!sent)
                sent = ::send(fd, "a.com\n", 6, MSG_NOSIGNAL) == 6;
            char buffer[64];
            // Without a successful send there is nothing to receive. n is then -1 and errno is
            // still that of the failed send, so the checks below judge it like a failed receive:
            // "not yet" means another pass, anything else ends the loop.
            const ssize_t n = sent ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            if (n > 0)
                received.append(buffer, n);
            else if (n == 0)
                error = -1;  // a plain close: not a reset
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                error = errno;
            // Received data leaves error at 0, so polling goes on until the connection has ended
            // one way or the other.
            return error != 0;
        }(),
        3000);
    ::close(fd);
    // Half of the 10 scripted bytes arrive ahead of the reset. An orderly close would have left -1
    // in error and failed the next comparison.
    QCOMPARE(received, QByteArray("01234"));
    QCOMPARE(error, ECONNRESET);
}

void TestWhoisQuery::boundedFlood_data() {
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<int>("verdict");

    QTest::newRow("3 MiB of filler, then close: not a record") << false << int(RESULT_ERROR);
    QTest::newRow("3 MiB, held open") << true << int(RESULT_TIMEOUT);
}

void TestWhoisQuery::boundedFlood() {
    QFETCH(bool, holdOpen);
    QFETCH(int, verdict);

    constexpr qsizetype kMiB = 1024 * 1024;
    Script flood = Says(Behaviour::Flood);
    // Three times the 1 MiB cap passed to Query() below, so two thirds of the flood lie beyond
    // what may be kept.
    flood.floodBytes = 3 * kMiB;
    flood.holdOpen = holdOpen;
    m_server->setScript(flood);
    // The answer limit of 1500 ms serves both rows: it gives the flood time to arrive and ends the
    // row in which the connection stays open.
    Query(1500, 5000, kMiB);

    QCOMPARE(Run("example.com"), verdict);
    QVERIFY(m_query->response().isEmpty());
    // What was received is kept up to the cap either way.
    QCOMPARE(m_query->outcome().received.size(), kMiB);
    // The kept bytes start at the beginning of the flood.
    QVERIFY(m_query->outcome().received.startsWith("flood flood"));
}

// The window keeps working: a timer of the thread fires while the transaction resolves the
// host, connects and waits.
void TestWhoisQuery::staysResponsive_data() {
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("blackhole");
    QTest::addColumn<int>("verdict");

    // "localhost" comes from the hosts file: a look-up without any DNS traffic.
    QTest::newRow("look-up and connect") << QByteArray("localhost") << true << int(RESULT_ERROR);
    // In the blackhole rows the connect never completes and its limit ends the call with an ERROR.
    // The last row does connect to the silent server, so there the answer limit gives
    // RESULT_TIMEOUT.
    QTest::newRow("connect") << QByteArray("127.0.0.1") << true << int(RESULT_ERROR);
    QTest::newRow("wait") << QByteArray("127.0.0.1") << false << int(RESULT_TIMEOUT);
}

void TestWhoisQuery::staysResponsive() {
    QFETCH(QByteArray, host);
    QFETCH(bool, blackhole);
    QFETCH(int, verdict);

    Blackhole hole;
    if (blackhole)
        QVERIFY(hole.start());
    m_server->setScript(Says(Behaviour::Silent));
    // Both limits are 400 ms, so whichever phase a row gets stuck in, the 10 ms ticker has the
    // same time to run.
    WhoisQuery &query = Query(400, 400);
    WhoisConfig config = query.config();
    // The port of the blackhole is read only in the rows that have started it.
    config.servers.comNet = {host, blackhole ? hole.port() : m_server->port()};
    m_query = std::make_unique<WhoisQuery>(config);

    int ticks = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    // The ticker lives in the thread that calls QueryWhois, so it can advance only if that call
    // processes events while it blocks.
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    QCOMPARE(Run("example.com"), verdict);
    ticker.stop();
    // 40 ticks are due; a loop that blocked for the wait would see none at all.
    QVERIFY2(ticks >= 20, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
}

void TestWhoisQuery::socketLivesOnlyDuringTransaction() {
    m_server->setScript(Says(Behaviour::DelayThenAnswer, kComFree, 200));
    WhoisQuery &query = Query();
    QVERIFY(!query.currentSocket());

    // Stays at this value if the callback finds no socket, which then fails the comparison with
    // ConnectedState.
    QAbstractSocket::SocketState seen = QAbstractSocket::UnconnectedState;
    // Fires 100 ms into the call, halfway through the 200 ms the server waits before it answers,
    // so the connection is up and the transaction still pending. The locals captured by reference
    // outlive it because Run() returns later.
    QTimer::singleShot(100, this, [&] {
        if (query.currentSocket())
            seen = query.currentSocket()->state();
    });
    QCOMPARE(Run("example-free.com"), int(RESULT_NO_MATCH));
    QCOMPARE(seen, QAbstractSocket::ConnectedState);
    QVERIFY(!query.currentSocket());
}

void TestWhoisQuery::closeSocketEndsTransaction() {
    m_server->setScript(Says(Behaviour::Silent));
    WhoisQuery &query = Query();
    // The socket is looked up when the timer fires, not when it is set, because none exists before
    // the transaction starts. The client is left waiting for a silent server, so the close is what
    // ends the call, with an ERROR rather than a timeout.
    QTimer::singleShot(100, this, [&query] { query.CloseSocket(query.currentSocket()); });

    QCOMPARE(Run("example.com"), int(RESULT_ERROR));
    QVERIFY(query.response().isEmpty());
    QVERIFY2(m_elapsedMs < 1000, qPrintable(QString::number(m_elapsedMs)));
}

void TestWhoisQuery::closeSocketClosesOnce() {
    m_server->setScript(Says(Behaviour::Silent));
    WhoisQuery &query = Query();
    // Outside a transaction currentSocket() is null, so CloseSocket must accept null.
    query.CloseSocket(nullptr);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    QVERIFY(socket.waitForConnected(3000));
    // The client side can report a connection before the server has accepted it. Without this
    // wait, the later check for closed connections could pass before the server had counted one.
    QTRY_COMPARE(m_server->openConnectionCount(), 1);

    // The socket belongs to the test and not to the query: CloseSocket acts on its argument, not
    // on the running transaction.
    query.CloseSocket(&socket);
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(m_server->waitForAllClosed());

    // The spy is created after the first close, so it counts changes from the second call alone.
    // None may occur on a socket that is already closed.
    QSignalSpy changes(&socket, &QAbstractSocket::stateChanged);
    query.CloseSocket(&socket);
    QCOMPARE(changes.count(), 0);
}

void TestWhoisQuery::nestedCallLeavesRunningTransaction() {
    m_server->setScript(Says(Behaviour::DelayThenAnswer, kComFree, 200));
    WhoisQuery &query = Query();
    int nested = -1;
    // At 50 ms the outer call is still waiting for its answer, due after 200 ms, so this call
    // enters the same object a second time.
    QTimer::singleShot(50, this, [&] { nested = query.QueryWhois("other.com"); });

    QCOMPARE(Run("example-free.com"), int(RESULT_NO_MATCH));
    QCOMPARE(nested, int(RESULT_ERROR));
    // A refused nested call must not clear the state of the running transaction, whereas a refused
    // name in rejectedNamesNeverConnect() does clear that of a finished one.
    QCOMPARE(query.response(), kComFree);
    QCOMPARE(m_server->connectionCount(), 1);
}

// A modal window (the About box) runs its own loop inside the wait. The transaction goes on
// under it and returns once that loop is over.
void TestWhoisQuery::modalLoopInsideWait_data() {
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("response");

    QTest::newRow("answer arrives under it")
        << Says(Behaviour::DelayThenAnswer, kComFree, 100) << int(RESULT_NO_MATCH) << kComFree;
    // The limit of 300 ms runs out while the modal loop is running, which lasts from about 20 to
    // 520 ms. The answer due at 700 ms comes too late either way.
    QTest::newRow("deadline passes under it")
        << Says(Behaviour::DelayThenAnswer, kComFree, 700) << int(RESULT_TIMEOUT) << QByteArray();
}

void TestWhoisQuery::modalLoopInsideWait() {
    QFETCH(Script, script);
    QFETCH(int, verdict);
    QFETCH(QByteArray, response);

    m_server->setScript(script);
    Query(300);
    // The inner loop starts inside the wait of QueryWhois and sits above it on the stack.
    QTimer::singleShot(20, this, [] {
        QEventLoop modal;
        QTimer::singleShot(500, &modal, &QEventLoop::quit);
        modal.exec();
    });

    QCOMPARE(Run("example-free.com"), verdict);
    QCOMPARE(m_query->response(), response);
    // The outer wait cannot return before the loop on top of it has ended. So the call lasts at
    // least the 500 ms of the modal loop, even when the answer arrived at about 100 ms.
    QVERIFY2(m_elapsedMs >= 500, qPrintable(QString::number(m_elapsedMs)));
}

void TestWhoisQuery::destroyedInsideTransaction() {
    m_server->setScript(Says(Behaviour::Silent));
    WhoisConfig config;
    // Only the .com and .net entry is redirected; the name used below is a .com name, so the fake
    // server is the one that gets asked.
    config.servers.comNet = m_server->endpoint();
    // A raw pointer, because the object deletes itself during the call. Held in m_query it would
    // be deleted a second time by cleanup().
    auto *query = new WhoisQuery(config);
    // The event loop inside QueryWhois also handles the deferred delete, so the object is gone
    // while its own method is still on the stack. The method then has to return an ERROR without
    // touching its members.
    QTimer::singleShot(100, query, &QObject::deleteLater);

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(query->QueryWhois("example.com"), int(RESULT_ERROR));
    // From here on query dangles, so the duration is taken from a local clock and nothing more is
    // asked of the object.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// Supplies a main() with a QCoreApplication, enough for sockets and timers and without need of a
// display. The moc file has to be included because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWhoisQuery)
#include "tst_whoisquery.moc"
