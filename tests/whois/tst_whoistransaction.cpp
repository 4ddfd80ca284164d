/*
 * Runs WhoisTransaction against a scripted server on the loopback interface and checks what it
 * reports, when, and how often. A case first gives the server a script, then starts a transaction
 * and lets the event loop run until the finished signal delivers a LookupOutcome, whose verdict,
 * reason and bytes are compared with the row. Run() packs start and wait together for the cases
 * that need just the outcome; the others watch the signal themselves to look at the time before,
 * during or after the report. init() and cleanup() give each row a fresh server and check that its
 * connections are closed at the end.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <memory>

#include "support/blackhole.h"
#include "support/fakewhoisserver.h"
#include "whois/whoistransaction.h"

using Behaviour = FakeWhoisServer::Behaviour;
using Script = FakeWhoisServer::Script;

// These macros specialise a Qt template and so have to stand outside any namespace. Place gets its
// own line further down, once the unnamed namespace that defines it has closed.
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

// Cut shorter than the .com answer: the verdict has to come from the first line, whatever amount
// of notice follows it.
const QByteArray kNetFree =
    "No match for \"EXAMPLE-FREE.NET\".\r\n"
    ">>> Last update of whois database: 2025-03-14T09:27:10Z <<<\r\n"
    "\r\n"
    "NOTICE: The expiration date displayed in this record is the date the\r\n"
    "registrar's sponsorship of the domain name registration in the registry is\r\n"
    "currently set to expire.\r\n";

// Builds the record that .com and .net share; only the name and the ID vary. The three leading
// spaces and the CR LF endings matter to the tests: an error reason quotes the first line as
// "Domain Name: EXAMPLE.COM", without either of them.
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

// Has to be defined above the answers that are built from it. Objects at namespace scope in one
// file are initialised from top to bottom, so an answer placed higher up would copy a QByteArray
// that is not constructed yet.
const QByteArray kJprsNotice =
    "[ JPRS database provides information on network administration. Its use is    ]\n"
    "[ restricted to network administration purposes. For further information,     ]\n"
    "[ use 'whois -h whois.jprs.jp help'. To suppress Japanese output, add'/e'      ]\n"
    "[ at the end of command, e.g. 'whois -h whois.jprs.jp xxx/e'.                  ]\n"
    "\n";

// The deciding line comes only after the five lines of the notice, so looking at the start of the
// answer is not enough. The help text repeats the words "No match!!" in quotes.
const QByteArray kJpFree = kJprsNotice +
                           "No match!!\n"
                           "\n"
                           "Don't add \"www.\" in front of your domain name when you search.\n"
                           "If you search with \"www.\", you will get \"No match!!\".\n";

// The same verdict line as in kJpFree, followed by help in UTF-8, so that bytes outside ASCII
// after the deciding line are covered as well.
const QByteArray kJpFreeJapanese = kJprsNotice +
                                   "No match!!\n"
                                   "\n"
                                   "検索するドメイン名の前に「www.」を付けないでください。\n";

// This record has a "[Domain Name]" line in English. Its first line after the notice, "Domain
// Information:", is shared with the co.jp record below.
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

// Here the name stands under the Japanese label and behind "a. ", and there is no "[Domain Name]"
// line. Rules that looked for that label alone would pass kJpTaken and miss this record.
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

const QByteArray kComTaken = ComNetTaken("EXAMPLE.COM", "2336799_DOMAIN_COM-VRSN");

// Takes UTF-8, the encoding of the literals in this file, and re-encodes it under the named codec.
// With "UTF-8" the text comes back as it was, which gives a raw name that is not ASCII; with
// "ISO-2022-JP" it becomes 7-bit bytes with escape sequences.
QByteArray Encode(const char *codec, const QByteArray &utf8) {
    QStringEncoder encoder(codec);
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return bytes;
}

// Doubles the size: "ab" becomes 'a', 0, 'b', 0. The last byte is therefore a zero too.
QByteArray WithZeroBytes(const QByteArray &text) {
    QByteArray bytes;
    for (const char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Generous against a loaded machine: a finished transaction reports within one pass of the
// loop, so waiting long costs nothing when all is well.
constexpr int kReportWithinMs = 10000;

// Sets the fields most scripts need and leaves the others at the defaults of Script. Flood cases
// set floodBytes and holdOpen on the result themselves.
Script Says(Behaviour behaviour, const QByteArray &answer = {}, int delayMs = 0) {
    Script script;
    script.behaviour = behaviour;
    script.answer = answer;
    script.delayMs = delayMs;
    return script;
}

// Where a row's server is: the fake server, a place where connecting fails, or none at all.
enum class Place { Fake, Refused, Unresolvable, Blackhole, NoServer };

}  // namespace

Q_DECLARE_METATYPE(Place)

// The asynchronous transaction against real loopback sockets.
class TestWhoisTransaction : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void verdicts_data();
    void verdicts();
    void rejectedNamesNeverConnect_data();
    void rejectedNamesNeverConnect();
    void timeouts_data();
    void timeouts();
    void bytesKeptAtTheCapAndAfterTimeout_data();
    void bytesKeptAtTheCapAndAfterTimeout();
    void fakeServerResetIsReal();
    void socketLivesOnlyDuringTheExchange();
    void staysResponsive_data();
    void staysResponsive();
    void abortReportsNothing_data();
    void abortReportsNothing();
    void destroyedWhileRunning();
    void startAgain();
    void rateLimitNoticeIsFlagged_data();
    void rateLimitNoticeIsFlagged();

private:
    // The answer limit comes first, so Config(300) shortens only that one and leaves 5000 ms for
    // connecting. Cases that should fail while connecting must pass both.
    static WhoisConfig Config(int answerTimeoutMs = 5000, int connectTimeoutMs = 5000);
    // Not static, unlike Config(): it starts the blackhole and picks the closed port on first use
    // and keeps them in the members below.
    WhoisEndpoint Endpoint(Place place = Place::Fake);
    // Starts name (judged by the rules of tld) at the place and waits for its one report.
    LookupOutcome Run(WhoisTransaction &transaction, const QByteArray &name,
                      const QString &tld = QStringLiteral("com"), Place place = Place::Fake);

    // Replaced for every row, so connectionCount() and requests() start from nothing and can be
    // compared with exact values.
    std::unique_ptr<FakeWhoisServer> m_server;
    // Kept for the whole run, unlike the server: rows that need a place where connecting hangs
    // share this one.
    Blackhole m_blackhole;
    // 0 means that no port has been picked yet.
    quint16 m_closedPort = 0;
};

// QtTest calls this before every data row, not just once per test function.
void TestWhoisTransaction::init() {
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
}

// Whatever a case did, no connection may be left open.
void TestWhoisTransaction::cleanup() {
    // Cases hold their transaction in a local variable, so it is already destroyed here, even when
    // a failed check made the function return early. The wait gives the closes time to reach the
    // server before the count is read.
    QVERIFY(m_server->waitForAllClosed());
    QCOMPARE(m_server->openConnectionCount(), 0);
    m_server.reset();
}

// The remaining settings keep the defaults of WhoisConfig; the case about the size cap sets
// maxResponseBytes on the returned copy.
WhoisConfig TestWhoisTransaction::Config(int answerTimeoutMs, int connectTimeoutMs) {
    WhoisConfig config;
    config.answerTimeoutMs = answerTimeoutMs;
    config.connectTimeoutMs = connectTimeoutMs;
    return config;
}

// The result depends on state: Fake needs the server that init() created, and Blackhole may start
// a listener. Call it from within a test function, not while rows are being built, which is why
// the rows carry a Place instead of an endpoint.
WhoisEndpoint TestWhoisTransaction::Endpoint(Place place) {
    switch (place) {
        case Place::Fake:
            break;
        case Place::Refused:
            // Picked once and then reused by later rows.
            if (!m_closedPort)
                m_closedPort = ClosedPort();
            return {"127.0.0.1", m_closedPort};
        case Place::Unresolvable:
            // Not a valid host name at all, so it fails without any DNS traffic.
            return {"a..b", 43};
        case Place::Blackhole:
            // A port of 0 stands for a blackhole not started yet. The failure is fatal because
            // QVERIFY expands to a plain return, which does not compile in a function that returns
            // a value.
            if (!m_blackhole.port() && !m_blackhole.start())
                qFatal("no blackhole listener");
            return {"127.0.0.1", m_blackhole.port()};
        case Place::NoServer:
            // The empty host is what marks the missing server; the port is filled in as usual and
            // must not lead to a connection.
            return {QByteArray(), 43};
    }
    return m_server->endpoint();
}

LookupOutcome TestWhoisTransaction::Run(WhoisTransaction &transaction, const QByteArray &name,
                                        const QString &tld, Place place) {
    // The spy exists before start() so that a report sent from inside it is seen and not lost.
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);
    transaction.start(Endpoint(place), name, tld);
    // A report from inside start(), or none at all, is an outcome no case expects.
    LookupOutcome wrong;
    // No verdict has this value, so every comparison in the callers fails. Run() cannot use
    // QVERIFY itself because it returns a value; the reason text tells the two kinds of failure
    // apart.
    wrong.nResult = static_cast<LookupVerdict>(-1);
    if (!spy.isEmpty()) {
        wrong.reason =
            ErrorReason(ReasonCode::NetworkError, {QStringLiteral("reported from inside start()")});
        return wrong;
    }
    // A loop of its own rather than QTRY_*, which sleeps between its passes: an answer in
    // one-byte pieces takes one pass a byte.
    if (!spy.wait(kReportWithinMs)) {
        wrong.reason = ErrorReason(ReasonCode::NetworkError, {QStringLiteral("no report")});
        return wrong;
    }
    // The first argument of the first report. The spy ends with this function, so a second report
    // would go unseen here; outcomes() is the case that checks for it.
    return spy.at(0).at(0).value<LookupOutcome>();
}

// How an exchange ends, whatever the socket does.
void TestWhoisTransaction::outcomes_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("connected");
    // connected is what the outcome claims, connections is what the fake server counted. The
    // places where connecting fails never reach that server, so they expect false and 0.
    QTest::addColumn<int>("connections");

    // A null string, which compares equal to the empty reason text of a success.
    const QString none;
    const QString com = QStringLiteral("com");
    const QString jp = QStringLiteral("jp");
    QTest::newRow("free: NO MATCH with the answer and no reason")
        << Place::Fake << QByteArray("example-free.com") << com
        << Says(Behaviour::AnswerAndClose, kComFree) << int(RESULT_NO_MATCH) << none << kComFree
        << true << 1;
    // One byte per piece spreads every line over many reads, so a verdict taken from a single read
    // would go wrong.
    QTest::newRow("taken, in one-byte pieces: MATCH")
        << Place::Fake << QByteArray("example.com") << com
        << Says(Behaviour::OneBytePieces, kComTaken) << int(RESULT_MATCH) << none << kComTaken
        << true << 1;
    // The same loopback server answers for every TLD here: the rules named at the start, not
    // the host, decide which record counts.
    QTest::newRow("jp rules, .jp record: MATCH")
        << Place::Fake << QByteArray("example.jp") << jp
        << Says(Behaviour::AnswerAndClose, kJpTaken) << int(RESULT_MATCH) << none << kJpTaken
        << true << 1;
    // The reason quotes the first line of the answer without its three leading spaces and its CR
    // LF.
    QTest::newRow("jp rules, .com/.net record: not a record of its registry")
        << Place::Fake << QByteArray("example.jp") << jp
        << Says(Behaviour::AnswerAndClose, kComTaken) << int(RESULT_ERROR)
        << QStringLiteral("not a record: Domain Name: EXAMPLE.COM") << kComTaken << true << 1;
    // The spaces before the closing bracket stay in the quoted line: only the ends are trimmed,
    // not the inside.
    QTest::newRow("com rules, .jp record: not a record of its registry")
        << Place::Fake << QByteArray("example.com") << com
        << Says(Behaviour::AnswerAndClose, kJpTaken) << int(RESULT_ERROR)
        << QStringLiteral(
               "not a record: [ JPRS database provides information on network "
               "administration. Its use is    ]")
        << kJpTaken << true << 1;
    // A reset after data ends the answer like a close; what came before it is the answer.
    QTest::newRow("reset after half the answer: the half is the answer")
        << Place::Fake << QByteArray("example.com") << com
        << Says(Behaviour::ResetMidAnswer, kComTaken) << int(RESULT_MATCH) << none
        << kComTaken.left(kComTaken.size() / 2) << true << 1;
    // The failures below are told by their reasons from a wait for a deadline.
    QTest::newRow("close without data")
        << Place::Fake << QByteArray("example.com") << com << Says(Behaviour::CloseWithoutData)
        << int(RESULT_ERROR) << QStringLiteral("server closed without an answer") << QByteArray()
        << true << 1;
    // The zeros are dropped before the answer is tested for being empty, so 64 bytes on the wire
    // count as none and received is empty.
    QTest::newRow("nothing but zero bytes is no answer either")
        << Place::Fake << QByteArray("example.com") << com
        << Says(Behaviour::AnswerAndClose, QByteArray(64, '\0')) << int(RESULT_ERROR)
        << QStringLiteral("server closed without an answer") << QByteArray() << true << 1;
    // The 300 in the text is the answer limit that outcomes() passes to Config(); change both
    // together.
    QTest::newRow("silence until the deadline")
        << Place::Fake << QByteArray("example.com") << com << Says(Behaviour::Silent)
        << int(RESULT_TIMEOUT) << QStringLiteral("no complete answer within 300 ms") << QByteArray()
        << true << 1;
    QTest::newRow("refused") << Place::Refused << QByteArray("example.com") << com << Script()
                             << int(RESULT_ERROR) << QStringLiteral("connection refused")
                             << QByteArray() << false << 0;
    QTest::newRow("host not found")
        << Place::Unresolvable << QByteArray("example.com") << com << Script() << int(RESULT_ERROR)
        << QStringLiteral("host not found: a..b") << QByteArray() << false << 0;
    // Running out of time while connecting is an ERROR. TIMEOUT is kept for a server that was
    // reached and did not finish its answer.
    QTest::newRow("connect timed out")
        << Place::Blackhole << QByteArray("example.com") << com << Script() << int(RESULT_ERROR)
        << QStringLiteral("connect timed out after 300 ms") << QByteArray() << false << 0;
}

void TestWhoisTransaction::outcomes() {
    QFETCH(Place, place);
    QFETCH(QByteArray, name);
    QFETCH(QString, tld);
    QFETCH(Script, script);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(QByteArray, received);
    QFETCH(bool, connected);
    QFETCH(int, connections);

    // The script has to be in place before start(), since the server may be reached as soon as the
    // event loop runs.
    m_server->setScript(script);
    WhoisTransaction transaction(Config(300, 300));
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    // start() returns before anything is decided. The event loop runs for the first time in the
    // QTRY line below, so the two checks in between see the state that start() left.
    transaction.start(Endpoint(place), name, tld);
    // Even a failure known at once is reported from the event loop, not from inside start().
    QCOMPARE(spy.count(), 0);
    QVERIFY(transaction.isRunning());

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    QVERIFY(!transaction.isRunning());
    // The socket is gone together with the running state, for failures as well as for answers.
    QVERIFY(!transaction.socket());
    const auto outcome = spy.at(0).at(0).value<LookupOutcome>();
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.reason.text(), reason);
    QCOMPARE(outcome.received, received);
    QCOMPARE(outcome.bConnected, connected);
    QCOMPARE(m_server->connectionCount(), connections);

    // Once: nothing the socket or a timer does later reports again.
    QTest::qWait(400);
    // The 400 ms wait outlasts both limits of 300 ms, so a timer left running after the first
    // report would have fired by now.
    QCOMPARE(spy.count(), 1);
}

// Answers shaped like the registries' own, whole and in one-byte pieces, judged by the rules
// of the name's registry.
void TestWhoisTransaction::verdicts_data() {
    QTest::addColumn<Behaviour>("behaviour");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("answer");  // as sent, and as received once zero bytes go
    // Kept apart from answer because the two differ in the rows with zero bytes: this one goes to
    // the server, answer is compared with what the transaction kept.
    QTest::addColumn<QByteArray>("zeroed");  // what the server sends: answer, maybe with zeros
    QTest::addColumn<int>("verdict");

    // Lets the table below use plain literals; the loop after it converts them to the column
    // types.
    struct Row {
        const char *tag;
        QByteArray name;
        const char *tld;
        QByteArray answer;
        int verdict;
    };
    const QByteArray netTaken = ComNetTaken("EXAMPLE.NET", "208383_DOMAIN_NET-VRSN");
    // The last rows probe the edges of the rules. "No match" is compared with letter case and
    // needs its 8 bytes: "No matc" with 7 is an ERROR, and so are "NO MATCH" and "no match". A
    // notice cut before its record, or a .com style record under jp rules, must not count as
    // taken.
    const Row rows[] = {
        {"com free", "example-free.com", "com", kComFree, RESULT_NO_MATCH},
        {"net free", "example-free.net", "net", kNetFree, RESULT_NO_MATCH},
        {"com taken", "example.com", "com", kComTaken, RESULT_MATCH},
        {"net taken", "example.net", "net", netTaken, RESULT_MATCH},
        {"jp free after the notice", "example-free.jp", "jp", kJpFree, RESULT_NO_MATCH},
        {"jp free, UTF-8 help", "example-free.jp", "jp", kJpFreeJapanese, RESULT_NO_MATCH},
        {"jp taken, UTF-8", "example.jp", "jp", kJpTaken, RESULT_MATCH},
        {"co.jp taken, UTF-8", "example.co.jp", "jp", kCoJpTaken, RESULT_MATCH},
        {"jp taken, ISO-2022-JP", "example.jp", "jp", Encode("ISO-2022-JP", kJpTaken),
         RESULT_MATCH},
        {"no match in lower case is not a record", "example.com", "com",
         "no match for \"EXAMPLE.COM\".\r\n", RESULT_ERROR},
        {"NO MATCH in upper case is not a record", "example.com", "com", "NO MATCH\n",
         RESULT_ERROR},
        {"exactly No match", "example.com", "com", "No match", RESULT_NO_MATCH},
        {"7 bytes No matc is not a record", "example.com", "com", "No matc", RESULT_ERROR},
        {"1 byte is not a record", "example.com", "com", "x", RESULT_ERROR},
        {"outage notice is not a record", "example.com", "com",
         "Sorry, the Whois database is currently down.\r\n", RESULT_ERROR},
        {"jp notice cut before the record", "example.jp", "jp", kJprsNotice, RESULT_ERROR},
        {"com record from the jp server is not a record", "example.jp", "jp",
         "   Domain Name: EXAMPLE.JP\r\n", RESULT_ERROR},
    };
    for (const Row &row : rows) {
        // Each answer is judged twice, once sent whole and once byte by byte, and must give the
        // same verdict both times.
        for (const Behaviour behaviour : {Behaviour::AnswerAndClose, Behaviour::OneBytePieces}) {
            const char *mode = behaviour == Behaviour::AnswerAndClose ? "whole" : "pieces";
            // The answer goes in twice because these texts hold no zero bytes: what is sent is
            // what must be kept.
            QTest::addRow("%s, %s", row.tag, mode)
                << behaviour << row.name << QString::fromLatin1(row.tld) << row.answer << row.answer
                << row.verdict;
        }
    }
    // Zero bytes carry nothing in a text answer: they are dropped, and the bytes around stay.
    const QByteArray takenLine = "   Domain Name: EXAMPLE.COM\r\n";
    // The column holds plain kComFree, so the zeros on the wire have to come from the ZeroBytes
    // behaviour. The next row prepares them with WithZeroBytes() instead and sends them in pieces.
    QTest::newRow("zero byte after every byte, whole")
        << Behaviour::ZeroBytes << QByteArray("example-free.com") << QStringLiteral("com")
        << kComFree << kComFree << int(RESULT_NO_MATCH);
    QTest::newRow("zero byte after every byte, in pieces")
        << Behaviour::OneBytePieces << QByteArray("example.com") << QStringLiteral("com")
        << takenLine << WithZeroBytes(takenLine) << int(RESULT_MATCH);
    // The zeros come before the text, so rules that look at the start of the answer work only if
    // the zeros are dropped first.
    QTest::newRow("leading zero bytes")
        << Behaviour::AnswerAndClose << QByteArray("a.com") << QStringLiteral("com")
        << QByteArray("No match for \"A.COM\".") << QByteArray(3, '\0') + "No match for \"A.COM\"."
        << int(RESULT_NO_MATCH);
    // Half the bytes of a UTF-16 answer are zero: they stay, even when the byte order mark
    // comes in two pieces.
    QByteArray utf16 = "\xff\xfe";
    // Little-endian: 'N' becomes 4e 00. With the byte order mark the 10 characters make 2 + 20 =
    // 22 bytes, and all of them must still be in received.
    for (const char c : QByteArray("NOT FOUND\n"))
        utf16.append(c).append('\0');
    for (const Behaviour behaviour : {Behaviour::AnswerAndClose, Behaviour::OneBytePieces}) {
        QTest::addRow("UTF-16 with its zero bytes, %s",
                      behaviour == Behaviour::AnswerAndClose ? "whole" : "pieces")
            << behaviour << QByteArray("example-free.org") << QStringLiteral("org") << utf16
            << utf16 << int(RESULT_NO_MATCH);
    }
}

void TestWhoisTransaction::verdicts() {
    QFETCH(Behaviour, behaviour);
    QFETCH(QByteArray, name);
    QFETCH(QString, tld);
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, zeroed);
    QFETCH(int, verdict);

    // The script is tied to the name, so the server gives this answer only when the request
    // carries exactly that name.
    m_server->setScriptFor(name, Says(behaviour, zeroed));
    // 30 s is longer than the 10 s that Run() waits, so a stuck answer shows up as "no report" and
    // never as a TIMEOUT of the transaction.
    WhoisTransaction transaction(Config(30000));
    const LookupOutcome outcome = Run(transaction, name, tld);

    QCOMPARE(outcome.nResult, verdict);
    // The answer as received is kept whatever the verdict, and only an ERROR has a reason.
    QCOMPARE(outcome.received, answer);
    // Checks both directions: an ERROR must carry this prefix, and the other verdicts must not.
    QCOMPARE(outcome.reason.text().startsWith(QLatin1String("not a record: ")),
             verdict == RESULT_ERROR);
    // Stricter than an empty text: a verdict other than ERROR must leave the reason null.
    QCOMPARE(outcome.reason.isNull(), verdict != RESULT_ERROR);
    // The request went out once: the name, one line feed, nothing more.
    QCOMPARE(m_server->requests(), QList<QByteArray>{name + '\n'});
    QCOMPARE(m_server->connectionCount(), 1);
    // Proves that the pieces really arrived separately. The system may merge some, so a quarter is
    // enough: the 29 bytes of takenLine are sent as 58, and more than 14 reads are expected.
    if (behaviour == Behaviour::OneBytePieces)
        QVERIFY2(transaction.readCount() > zeroed.size() / 4,
                 qPrintable(QStringLiteral("%1 reads").arg(transaction.readCount())));
}

// A name that could carry a second request line, or that no server takes, never connects;
// the transaction that ran before it leaves nothing behind.
void TestWhoisTransaction::rejectedNamesNeverConnect_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Place>("place");
    QTest::addColumn<QString>("reason");

    // The transaction expects a name already in its ASCII form and has one reason for all of
    // these. BuildWhoisRequest names blanks and control characters separately for the same kind of
    // input.
    const QString notHost = QStringLiteral("name rejected: not a valid host name");
    QTest::newRow("LF and a second request")
        << QByteArray("a.com\nsecret.com") << Place::Fake << notHost;
    QTest::newRow("CR") << QByteArray("a.com\r") << Place::Fake << notHost;
    QTest::newRow("CR LF at the end") << QByteArray("a.com\r\n") << Place::Fake << notHost;
    QTest::newRow("control byte") << QByteArray("a\x01.com") << Place::Fake << notHost;
    QTest::newRow("zero byte") << QByteArray("a\0.com", 6) << Place::Fake << notHost;
    QTest::newRow("DEL") << QByteArray("a\x7f.com") << Place::Fake << notHost;
    QTest::newRow("space") << QByteArray("a b.com") << Place::Fake << notHost;
    QTest::newRow("tab") << QByteArray("a\tb.com") << Place::Fake << notHost;
    QTest::newRow("not yet in its ASCII form")
        << Encode("UTF-8", "日本語.jp") << Place::Fake << notHost;
    QTest::newRow("empty") << QByteArray() << Place::Fake << notHost;
    // Made of valid characters only, so that the length alone refuses it.
    QTest::newRow("1023 bytes") << QByteArray(1019, 'a') + ".com" << Place::Fake
                                << QStringLiteral("name rejected: longer than 1022 bytes");
    // The name itself is fine here; the empty host of NoServer is what stops the exchange.
    QTest::newRow("no server for the name") << QByteArray("example.org") << Place::NoServer
                                            << QStringLiteral("no WHOIS server for this name");
}

void TestWhoisTransaction::rejectedNamesNeverConnect() {
    QFETCH(QByteArray, name);
    QFETCH(Place, place);
    QFETCH(QString, reason);

    // Used by the first exchange alone, since the second must not reach the server. One-byte
    // pieces make sure that the first leaves a read count above zero.
    m_server->setScript(Says(Behaviour::OneBytePieces, kComFree));
    WhoisTransaction transaction(Config());
    // A transaction before it leaves a read count that the rejected start must clear.
    QCOMPARE(Run(transaction, "example-free.com").nResult, int(RESULT_NO_MATCH));
    QVERIFY(transaction.readCount() > 0);
    // The first connection has to be over, so that the count below cannot change because of it.
    QVERIFY(m_server->waitForAllClosed());

    // The same object on purpose: leftovers in received, bConnected or the read count would show
    // up in the checks that follow.
    const LookupOutcome outcome = Run(transaction, name, QStringLiteral("com"), place);
    QCOMPARE(outcome.nResult, int(RESULT_ERROR));
    QCOMPARE(outcome.reason.text(), reason);
    QVERIFY(outcome.received.isEmpty());
    QVERIFY(!outcome.bConnected);
    QCOMPARE(transaction.readCount(), 0);
    QTest::qWait(50);
    // The one connection and the one request are those of the first exchange. The short wait
    // before gives a wrongly opened second one time to arrive.
    QCOMPARE(m_server->connectionCount(), 1);
    QCOMPARE(m_server->requests(), QList<QByteArray>{"example-free.com\n"});
}

// An answer that is not complete by the deadline is TIMEOUT, whatever came of it.
void TestWhoisTransaction::timeouts_data() {
    QTest::addColumn<Script>("script");

    QTest::newRow("silence") << Says(Behaviour::Silent);
    // 900 ms against the limit of 300. In time, this answer would have been NO MATCH.
    QTest::newRow("answer after the deadline") << Says(Behaviour::DelayThenAnswer, kComFree, 900);
    // Data arrives well before the deadline but the connection stays open. Only the close marks an
    // answer as complete, so this still runs into the limit.
    Script endless = Says(Behaviour::Flood);
    endless.floodBytes = 64 * 1024;
    endless.holdOpen = true;
    QTest::newRow("answer without the close") << endless;
}

void TestWhoisTransaction::timeouts() {
    QFETCH(Script, script);

    m_server->setScript(script);
    WhoisTransaction transaction(Config(300));
    const LookupOutcome outcome = Run(transaction, "example.com");
    QCOMPARE(outcome.nResult, int(RESULT_TIMEOUT));
    QCOMPARE(outcome.reason.text(), QStringLiteral("no complete answer within 300 ms"));
    // Tells this from a failure to connect, which is reported as an ERROR with bConnected false.
    QVERIFY(outcome.bConnected);
}

void TestWhoisTransaction::bytesKeptAtTheCapAndAfterTimeout_data() {
    QTest::addColumn<bool>("holdOpen");
    QTest::addColumn<int>("result");
    // Serves both as the cap given to the transaction and as the size expected afterwards.
    QTest::addColumn<qsizetype>("kept");

    constexpr qsizetype kMiB = 1024 * 1024;
    QTest::newRow("3 MiB of filler then close: ERROR keeps the first MiB")
        << false << int(RESULT_ERROR) << kMiB;
    // Reaching the cap does not end the exchange: the transaction still waits for the close and,
    // when none comes, reports TIMEOUT together with the bytes it kept.
    QTest::newRow("3 MiB held open: TIMEOUT keeps the first MiB")
        << true << int(RESULT_TIMEOUT) << kMiB;
}

void TestWhoisTransaction::bytesKeptAtTheCapAndAfterTimeout() {
    QFETCH(bool, holdOpen);
    QFETCH(int, result);
    QFETCH(qsizetype, kept);

    Script flood = Says(Behaviour::Flood);
    flood.floodBytes = 3 * 1024 * 1024;
    flood.holdOpen = holdOpen;
    m_server->setScript(flood);
    // Longer than the 300 ms used elsewhere, to leave time for 3 MiB to pass before the deadline.
    // In the row that closes, running out of time would turn the expected ERROR into a TIMEOUT.
    WhoisConfig config = Config(1500);
    // Must be set before the transaction is built, as the constructor is handed the config.
    config.maxResponseBytes = kept;
    WhoisTransaction transaction(config);
    const LookupOutcome outcome = Run(transaction, "example.com");
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.received.size(), kept);
    QVERIFY(outcome.received.startsWith("flood flood"));
}

// The reset row of outcomes() is only worth something if the fake server really sends RST.
void TestWhoisTransaction::fakeServerResetIsReal() {
    // Half of the ten bytes, "01234", is due before the reset.
    m_server->setScript(Says(Behaviour::ResetMidAnswer, "0123456789"));
    // A plain socket instead of WhoisTransaction, because the test needs the errno that recv()
    // sets: a reset and an ordinary close both end an answer for the transaction.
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
    // 0 means still undecided, -1 an ordinary close, and a positive value the errno that ended the
    // connection.
    int error = 0;
    // The lambda is polled, and the event loop runs between the polls so that the server can do
    // its part. That is also why the socket is non-blocking: a blocking call here would hold up
    // the loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            if (error != 0)
                return true;  // QTRY_* evaluates once more after success
            // The connection may still be in progress, so sending is tried again on later polls
            // until all 6 bytes have gone out. MSG_NOSIGNAL turns a broken connection into an
            // error code instead of a SIGPIPE that would end the test program.
            if (!sent)
                sent = ::send(fd, "a.com\n", 6, MSG_NOSIGNAL) == 6;
            char buffer[64];
            // When nothing was sent yet, n is -1 and errno still comes from send(), so the
            // branches below sort out the errors of both calls.
            const ssize_t n = sent ? ::recv(fd, buffer, sizeof buffer, 0) : -1;
            if (n > 0)
                received.append(buffer, n);
            else if (n == 0)
                error = -1;  // a plain close: not a reset
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)
                error = errno;
            return error != 0;
        }(),
        3000);
    ::close(fd);
    QCOMPARE(received, QByteArray("01234"));
    // Compared last, after the bytes, because both are needed: the half that came first and a real
    // reset after it.
    QCOMPARE(error, ECONNRESET);
}

void TestWhoisTransaction::socketLivesOnlyDuringTheExchange() {
    m_server->setScript(Says(Behaviour::Silent));
    WhoisTransaction transaction(Config(300));
    QVERIFY(!transaction.socket());
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    transaction.start(m_server->endpoint(), "example.com", QStringLiteral("com"));
    // Once the server has read the request, connecting is certainly over, so the state checked
    // below cannot still be an earlier one.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
    QVERIFY(transaction.socket());
    QCOMPARE(transaction.socket()->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    QVERIFY(!transaction.socket());
}

// Nothing blocks the thread: a timer of its own fires while the transaction resolves the host,
// connects and waits.
void TestWhoisTransaction::staysResponsive_data() {
    QTest::addColumn<QByteArray>("host");
    // Chooses the phase in which the time runs out: a blackhole ends in the connect limit and so
    // in ERROR, the silent server in the answer limit and so in TIMEOUT.
    QTest::addColumn<bool>("blackhole");
    QTest::addColumn<int>("verdict");

    // "localhost" comes from the hosts file: a look-up without any DNS traffic.
    QTest::newRow("look-up and connect") << QByteArray("localhost") << true << int(RESULT_ERROR);
    QTest::newRow("connect") << QByteArray("127.0.0.1") << true << int(RESULT_ERROR);
    QTest::newRow("wait") << QByteArray("127.0.0.1") << false << int(RESULT_TIMEOUT);
}

void TestWhoisTransaction::staysResponsive() {
    QFETCH(QByteArray, host);
    QFETCH(bool, blackhole);
    QFETCH(int, verdict);

    Blackhole hole;
    if (blackhole)
        QVERIFY(hole.start());
    m_server->setScript(Says(Behaviour::Silent));
    // Both limits are 400 ms, so the wait has the same length whichever phase it falls in.
    WhoisTransaction transaction(Config(400, 400));
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    int ticks = 0;
    QTimer ticker;
    // Keeps the 10 ms period exact enough for the count below.
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    // Built by hand instead of with Endpoint(), because the host name varies from row to row.
    transaction.start({host, blackhole ? hole.port() : m_server->port()}, "example.com",
                      QStringLiteral("com"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, kReportWithinMs);
    ticker.stop();
    // Makes sure that the ticks were counted during the phase the row is about.
    QCOMPARE(spy.at(0).at(0).value<LookupOutcome>().nResult, verdict);
    // 40 ticks are due; a transaction that blocked the thread for the wait would see none.
    QVERIFY2(ticks >= 20, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
}

// abort() closes the socket at once, in whatever phase, and nothing is reported afterwards:
// neither the outcome already decided nor anything the socket or the timers would bring.
void TestWhoisTransaction::abortReportsNothing_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("readsBeforeAbort");  // -1: abort right after start()

    // The name is refused inside start() but reported later from the event loop, so abort() has to
    // cancel a report that is already waiting.
    QTest::newRow("rejected name, report already due")
        << Place::Fake << QByteArray("a.com\r") << Script() << -1;
    QTest::newRow("while connecting")
        << Place::Blackhole << QByteArray("example.com") << Script() << -1;
    // With 0 reads the case waits just for the request to arrive; the silent server sends nothing
    // to read.
    QTest::newRow("while waiting for the answer")
        << Place::Fake << QByteArray("example.com") << Says(Behaviour::Silent) << 0;
    // The delay stretches the answer, so that the abort after two reads falls in the middle of it.
    QTest::newRow("while the answer arrives") << Place::Fake << QByteArray("example.com")
                                              << Says(Behaviour::OneBytePieces, kComTaken, 20) << 2;
}

void TestWhoisTransaction::abortReportsNothing() {
    QFETCH(Place, place);
    QFETCH(QByteArray, name);
    QFETCH(Script, script);
    QFETCH(int, readsBeforeAbort);

    m_server->setScript(script);
    WhoisTransaction transaction(Config(300, 300));
    QSignalSpy spy(&transaction, &WhoisTransaction::finished);

    transaction.start(Endpoint(place), name, QStringLiteral("com"));
    // For -1 the event loop has not run since start(), so abort() meets the transaction in its
    // very first state.
    if (readsBeforeAbort >= 0) {
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
        QTRY_VERIFY_WITH_TIMEOUT(transaction.readCount() >= readsBeforeAbort, kReportWithinMs);
    }
    transaction.abort();
    // Checked without going back to the event loop: abort() must have finished its work when it
    // returns.
    QVERIFY(!transaction.isRunning());
    QVERIFY(!transaction.socket());
    if (readsBeforeAbort >= 0)
        QVERIFY(m_server->waitForAllClosed());

    // Past both limits: a report would have come by now.
    QTest::qWait(600);
    // The wait before is twice the 300 ms limit, so both the connect timer and the answer timer
    // would have had their turn.
    QCOMPARE(spy.count(), 0);
}

void TestWhoisTransaction::destroyedWhileRunning() {
    m_server->setScript(Says(Behaviour::Silent));
    bool reported = false;
    // Held by a pointer so that it can be destroyed in the middle of the exchange and the test can
    // go on afterwards.
    auto transaction = std::make_unique<WhoisTransaction>(Config(300));
    connect(transaction.get(), &WhoisTransaction::finished, this, [&reported] { reported = true; });

    transaction->start(m_server->endpoint(), "example.com", QStringLiteral("com"));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
    // No abort() first: the destructor alone has to close the socket, which the server confirms in
    // the next line.
    transaction.reset();
    QVERIFY(m_server->waitForAllClosed());
    QTest::qWait(400);
    QVERIFY(!reported);
}

// A receiver may start the next exchange from its slot (as retries do), and a start() on a
// running transaction replaces it: each start reports once, the replaced one never.
void TestWhoisTransaction::startAgain() {
    // Scripts by name let one server treat the three exchanges differently. The 2 s delay keeps
    // the first one unanswered while it is being replaced.
    m_server->setScriptFor("slow.com", Says(Behaviour::DelayThenAnswer, kComTaken, 2000));
    m_server->setScriptFor("example-free.com", Says(Behaviour::AnswerAndClose, kComFree));
    m_server->setScriptFor("example.com", Says(Behaviour::AnswerAndClose, kComTaken));
    WhoisTransaction transaction(Config());
    const WhoisEndpoint server = m_server->endpoint();
    const QString com = QStringLiteral("com");
    QList<LookupOutcome> outcomes;
    connect(&transaction, &WhoisTransaction::finished, this, [&](const LookupOutcome &outcome) {
        outcomes.append(outcome);
        // Only the first report starts another exchange; without this condition each report would
        // start the next one without end.
        if (outcomes.size() == 1)
            transaction.start(server, "example.com", com);
    });

    transaction.start(server, "slow.com", com);
    // Waits until the slow request has arrived, so that the next start() replaces an exchange that
    // is really under way and not one still connecting.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 1, kReportWithinMs);
    transaction.start(server, "example-free.com", com);

    // Two reports for three starts: first example-free.com, which replaced slow.com, then
    // example.com, started from the slot.
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, kReportWithinMs);
    QCOMPARE(outcomes.at(0).nResult, int(RESULT_NO_MATCH));
    QCOMPARE(outcomes.at(0).received, kComFree);
    QCOMPARE(outcomes.at(1).nResult, int(RESULT_MATCH));
    QCOMPARE(outcomes.at(1).received, kComTaken);
    QVERIFY(!transaction.isRunning());
    // All three requests reached the server in the order of the starts, although the first was
    // never reported.
    QCOMPARE(m_server->requests(),
             (QList<QByteArray>{"slow.com\n", "example-free.com\n", "example.com\n"}));
    // The replaced exchange's socket was closed, and its late answer reports nothing.
    QVERIFY(m_server->waitForAllClosed());
    QTest::qWait(300);
    QCOMPARE(outcomes.size(), 2);
}

// A live transaction tells the server's rate-limit notice apart from other non-records, by the
// rules of the name's registry, for the lanes that slow down.
void TestWhoisTransaction::rateLimitNoticeIsFlagged_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");
    // Needed as a column of its own because a limit and an outage share the same verdict,
    // RESULT_ERROR.
    QTest::addColumn<bool>("rateLimited");

    // The prefix of the reason changes along with the flag: "rate limited: " here, "not a record:
    // " for other text. The CR LF is not quoted.
    QTest::newRow(".com notice") << QStringLiteral("com") << QByteArray("example.com")
                                 << QByteArray("Too many requests, slow down.\r\n")
                                 << int(RESULT_ERROR)
                                 << QStringLiteral("rate limited: Too many requests, slow down.")
                                 << true;
    // Judged by the rules for de: the notice opens with a comment-like "% Error" line, and that
    // whole line is quoted.
    QTest::newRow(".de notice") << QStringLiteral("de") << QByteArray("example.de")
                                << QByteArray("% Error: 55000000002 Query limit exceeded\n")
                                << int(RESULT_ERROR)
                                << QStringLiteral(
                                       "rate limited: % Error: 55000000002 Query limit exceeded")
                                << true;
    // The counterpart to the notices: also a plain sentence under com rules, but it must not set
    // the flag, or an outage would slow the lanes down.
    QTest::newRow(".com outage: not a record, no limit")
        << QStringLiteral("com") << QByteArray("example.com")
        << QByteArray("Service unavailable.\r\n") << int(RESULT_ERROR)
        << QStringLiteral("not a record: Service unavailable.") << false;
    QTest::newRow(".com record") << QStringLiteral("com") << QByteArray("example.com") << kComTaken
                                 << int(RESULT_MATCH) << QString() << false;
}

void TestWhoisTransaction::rateLimitNoticeIsFlagged() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(bool, rateLimited);

    m_server->setScript(Says(Behaviour::AnswerAndClose, answer));
    WhoisTransaction transaction(Config());
    const LookupOutcome outcome = Run(transaction, name, tld);
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.reason.text(), reason);
    QCOMPARE(outcome.bRateLimited, rateLimited);
    // Stays -1 in every row, for the limited answers as well: none of these texts names a time to
    // wait.
    QCOMPARE(outcome.nRetryAfterSeconds, -1);
    // Being flagged does not cost the answer its bytes; the notice is kept like any other text.
    QCOMPARE(outcome.received, answer);
}

// The QCoreApplication made here is what lets the cases run an event loop, which the sockets,
// timers and queued reports depend on.
QTEST_GUILESS_MAIN(TestWhoisTransaction)
#include "tst_whoistransaction.moc"
