/*
 * Runs RdapLookup against fake servers, one with TLS and one with plain HTTP, and checks both what
 * it reports and what it asked for. initTestCase() starts the two shared servers once, and init()
 * clears them before each test function and data row. A typical test scripts replies, lets Run()
 * start a look-up and wait for finished(), then compares the outcome and the servers' request logs
 * with what it expects. The last two tests call start() themselves, because they check for reports
 * that must not come.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>

#include "outcome/verdict.h"
#include "rdap/rdaplookup.h"
#include "rdap/rdaptext.h"
#include "rdapfixture.h"
#include "support/fakerdapserver.h"
#include "support/testcertificates.h"

namespace {

using Reply = FakeRdapServer::Reply;

// One scripted path: on the TLS server, or on the plain HTTP one.
struct Route {
    // A redirect needs a further route for its target if the target is to answer with something
    // scripted.
    QByteArray path;
    Reply reply;
    // False unless given, so a row that leaves it out scripts the TLS server.
    bool plain = false;
};

// 1 shifted left by 20 is 1,048,576 bytes; the type is that of QByteArray::size(), with which it
// is compared.
constexpr qsizetype kMiB = qsizetype(1) << 20;

// Fields not set here keep the defaults of Reply, and the caller may still change the copy it
// gets, as the row without a declared length does.
Reply Status(int status, const QByteArray &body = {}) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The location is sent as given, so it may be a full URL or just a path such as /r1.
Reply Redirect(const QByteArray &location) {
    Reply reply = Status(301);
    reply.headers.append(qMakePair(QByteArray("Location"), location));
    return reply;
}

// The record padded with whitespace, which JSON allows, to exactly size bytes.
QByteArray PaddedRecord(qsizetype size) {
    // size must not be below the record's own length, since padding can only add bytes. The spaces
    // follow the closing brace, so the parsed record stays the same.
    QByteArray body = RdapRecord();
    body += QByteArray(size - body.size(), ' ');
    return body;
}

}  // namespace

// Lets a QVariant hold a Route, which the "routes" column of exchange_data() relies on. The macro
// specialises a Qt template and so has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Route)

class TestRdapLookup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void exchange_data();
    void exchange();
    void request_data();
    void request();
    void plainHttpOnLoopback();
    void timeLimit();
    void tlsRefused_data();
    void tlsRefused();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void abortReportsNothing();
    void restartReportsOnlyTheNewLookup();

private:
    RdapConfig Config() const;
    // Runs one look-up of name at base to its end; the outcome, once finished() has come
    // exactly once.
    static LookupOutcome Run(RdapLookup &lookup, const QUrl &base, const QByteArray &name,
                             bool *once);
    // Needs the running server. The data functions may use it because Qt Test calls them after
    // initTestCase().
    QByteArray TlsUrl(const QByteArray &path) const { return m_tls.url(path).toEncoded(); }

    // One set serves both sides: m_tls presents loopback(), and Config() makes the client trust
    // authority().
    TestCertificates m_certs;
    FakeRdapServer m_tls;    // the registry, with a certificate the client trusts
    FakeRdapServer m_plain;  // plain HTTP on loopback: a redirect target that must stay unasked
};

// A failure here ends the run, as Qt Test then skips the test functions. The certificates have to
// be generated before startTls() can be given one.
void TestRdapLookup::initTestCase() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(m_tls.startTls(m_certs.loopback()));
    QVERIFY(m_plain.startPlain());
}

// Qt Test calls this before each data row too. exchange() compares the whole request log with its
// row, so requests left from an earlier row would make it fail.
void TestRdapLookup::init() {
    m_tls.clear();
    m_plain.clear();
}

RdapConfig TestRdapLookup::Config() const {
    RdapConfig config;
    // Without this authority the client would know no issuer for the certificate of m_tls.
    config.extraCaCertificates = {m_certs.authority()};
    // Far from every case here; the limit itself has a test of its own.
    config.connectTimeoutMs = 20000;
    // The two limits add up, as timeLimit() shows, to 30 s here. That is half of what Run() waits,
    // so a look-up that runs out of time still reports before the wait gives up.
    config.answerTimeoutMs = 10000;
    return config;
}

// The caller must check *once before using the result: when no report came in time, a default-made
// outcome is returned.
LookupOutcome TestRdapLookup::Run(RdapLookup &lookup, const QUrl &base, const QByteArray &name,
                                  bool *once) {
    // The spy has to exist before start(), or a report sent from inside it would go unseen.
    QSignalSpy spy(&lookup, &RdapLookup::finished);
    lookup.start(base, name);
    *once = false;
    // Looking at the spy before waiting makes a report from inside start() a failure: callers are
    // to hear of the end only after start() has returned.
    if (!spy.isEmpty() || !spy.wait(60000))
        return {};  // reported inside start(), or never
    // Gives a second report that is already queued the chance to arrive before the reports are
    // counted.
    QCoreApplication::processEvents();
    *once = spy.size() == 1 && !lookup.isRunning();
    // The first argument of the first signal; it is returned even when *once is false because of a
    // second report.
    return spy.at(0).at(0).value<LookupOutcome>();
}

void TestRdapLookup::exchange_data() {
    QTest::addColumn<QByteArray>("base");  // the service's path on the TLS server
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QList<Route>>("routes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");           // how the reason begins; empty: no reason
    QTest::addColumn<QByteArray>("received");      // a line the received text holds
    QTest::addColumn<QList<QByteArray>>("asked");  // paths the TLS server was asked, in order

    // The path the client has to build itself: the base /com/v1/, then "domain/", then the name.
    const QByteArray com = "/com/v1/domain/example.com";
    const QByteArray record = RdapRecord();
    const QByteArray source = "RDAP answer from: " + TlsUrl(com) + "\r\n";

    // The name is asked in lower case and answered in upper case, so the comparison must ignore
    // case. The expected line, with its three spaces and CRLF, shows that the JSON was turned into
    // WHOIS-like text.
    QTest::newRow("record: MATCH in WHOIS style")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, record)}} << int(RESULT_MATCH) << QString()
        << QByteArray("   Domain Name: EXAMPLE.COM\r\n") << QList<QByteArray>{com};
    QTest::newRow("record: the answering URL closes the text")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, record)}} << int(RESULT_MATCH) << QString() << source
        << QList<QByteArray>{com};
    QTest::newRow("record of a .net name, from the .net base")
        << QByteArray("/net/v1/") << QByteArray("example.net")
        << QList<Route>{{"/net/v1/domain/example.net",
                         Status(200, RdapRecord(QStringLiteral("EXAMPLE.NET")))}}
        << int(RESULT_MATCH) << QString() << QByteArray("   Domain Name: EXAMPLE.NET\r\n")
        << QList<QByteArray>{"/net/v1/domain/example.net"};
    // Here the received text is not converted: it is the status, the body as sent, and then the
    // line naming the source.
    QTest::newRow("404: NO MATCH")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(404, R"({"errorCode":404,"title":"Not Found"})")}}
        << int(RESULT_NO_MATCH) << QString()
        << "HTTP 404\r\n{\"errorCode\":404,\"title\":\"Not Found\"}\r\n" + source
        << QList<QByteArray>{com};

    // The status alone does not mean NO MATCH. The reply sets no content type, so the server's own
    // application/rdap+json is reported, and even that type does not make a web page count as an
    // RDAP answer.
    QTest::newRow("404 with a web page: ERROR naming the content type")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(404, "<html>no such page</html>")}} << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/rdap+json)")
        << QByteArray("<html>no such page</html>") << QList<QByteArray>{com};

    Reply limited = Status(429, R"({"errorCode":429,"title":"Too Many Requests"})");
    limited.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("120")));
    // The header's value goes into the reason as it was sent. The JSON error body does not turn
    // this into NO MATCH, as it does with a 404.
    QTest::newRow("429 with Retry-After")
        << QByteArray("/com/v1/") << QByteArray("example.com") << QList<Route>{{com, limited}}
        << int(RESULT_ERROR) << QStringLiteral("rate limited: HTTP 429, Retry-After: 120")
        << QByteArray("Too Many Requests") << QList<QByteArray>{com};
    // The body of a failed answer is still handed over in the received text.
    QTest::newRow("500") << QByteArray("/com/v1/") << QByteArray("example.com")
                         << QList<Route>{{com, Status(500, "<html>oops</html>")}}
                         << int(RESULT_ERROR) << QStringLiteral("HTTP 500")
                         << QByteArray("<html>oops</html>") << QList<QByteArray>{com};

    // The source line names the URL that answered in the end, not the one asked first.
    QTest::newRow("redirect to HTTPS: followed")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Redirect(TlsUrl("/moved/domain/example.com"))},
                        {"/moved/domain/example.com", Status(200, record)}}
        << int(RESULT_MATCH) << QString()
        << "RDAP answer from: " + TlsUrl("/moved/domain/example.com") + "\r\n"
        << QList<QByteArray>{com, "/moved/domain/example.com"};
    // The location has no host, so it is resolved against the URL that sent it; the second entry
    // in the log of m_tls shows where it led.
    QTest::newRow("relative redirect: followed on the same host")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Redirect("/moved/domain/example.com")},
                        {"/moved/domain/example.com", Status(200, record)}}
        << int(RESULT_MATCH) << QString() << QByteArray("   Domain Name: EXAMPLE.COM\r\n")
        << QList<QByteArray>{com, "/moved/domain/example.com"};
    // The plain server has a good record ready, so following the redirect would give a MATCH.
    // Plain HTTP on loopback is accepted as a base, as plainHttpOnLoopback() shows, but not as the
    // target of a redirect.
    QTest::newRow("redirect to plain HTTP: refused, never asked")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Redirect(m_plain.url("/domain/example.com").toEncoded())},
                        {"/domain/example.com", Status(200, record), true}}
        << int(RESULT_ERROR)
        << "redirect refused, not HTTPS: " +
               m_plain.url("/domain/example.com").toString(QUrl::FullyEncoded)
        << QByteArray() << QList<QByteArray>{com};
    // The limit counts redirects and not requests: three hops make four requests.
    QTest::newRow("three redirects: the most allowed")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Redirect("/r1")},
                        {"/r1", Redirect("/r2")},
                        {"/r2", Redirect("/r3")},
                        {"/r3", Status(200, record)}}
        << int(RESULT_MATCH) << QString() << QByteArray("   Domain Name: EXAMPLE.COM\r\n")
        << QList<QByteArray>{com, "/r1", "/r2", "/r3"};
    // The redirect sent by /r3 is the fourth and is refused. /r4 is therefore missing from the
    // log, although a record waits there.
    QTest::newRow("four redirects: one too many")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Redirect("/r1")},
                        {"/r1", Redirect("/r2")},
                        {"/r2", Redirect("/r3")},
                        {"/r3", Redirect("/r4")},
                        {"/r4", Status(200, record)}}
        << int(RESULT_ERROR) << QStringLiteral("more than 3 redirects") << QByteArray()
        << QList<QByteArray>{com, "/r1", "/r2", "/r3"};

    // Only the beginning of the reason is given, because the error text and position after it come
    // from the JSON parser.
    QTest::newRow("body that is not JSON")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, "Domain Name: EXAMPLE.COM\r\n")}} << int(RESULT_ERROR)
        << QStringLiteral("answer is not JSON: ") << QByteArray("Domain Name: EXAMPLE.COM")
        << QList<QByteArray>{com};
    // The empty first argument leaves ldhName as it is, so the class is the one thing wrong with
    // this record.
    QTest::newRow("JSON of another objectClassName")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, RdapRecord({}, QStringLiteral("nameserver")))}}
        << int(RESULT_ERROR) << QStringLiteral("answer describes \"nameserver\", not a domain")
        << QByteArray("\"nameserver\"") << QList<QByteArray>{com};
    // The reason quotes the answer's name in its own spelling first, then the name that was asked
    // for.
    QTest::newRow("another ldhName")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, RdapRecord(QStringLiteral("EXAMPLE-OTHER.COM")))}}
        << int(RESULT_ERROR)
        << QStringLiteral("answer is for \"EXAMPLE-OTHER.COM\", not \"example.com\"")
        << QByteArray("\"EXAMPLE-OTHER.COM\"") << QList<QByteArray>{com};

    // The limit itself is allowed: 1,048,576 bytes pass, and the next row's 1,048,577 do not.
    QTest::newRow("body of exactly 1 MiB: kept")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, PaddedRecord(kMiB))}} << int(RESULT_MATCH) << QString()
        << QByteArray("   Domain Name: EXAMPLE.COM\r\n") << QList<QByteArray>{com};
    QTest::newRow("body over 1 MiB, length declared")
        << QByteArray("/com/v1/") << QByteArray("example.com")
        << QList<Route>{{com, Status(200, PaddedRecord(kMiB + 1))}} << int(RESULT_ERROR)
        << QStringLiteral("answer larger than 1 MiB") << QByteArray() << QList<QByteArray>{com};
    // With no length declared, the client cannot tell from the headers that the body is too large
    // and has to count bytes as they arrive. The outcome must be the same as in the row above.
    Reply unbounded = Status(200, PaddedRecord(kMiB + 1));
    unbounded.declareLength = false;
    QTest::newRow("body over 1 MiB, ended by the close")
        << QByteArray("/com/v1/") << QByteArray("example.com") << QList<Route>{{com, unbounded}}
        << int(RESULT_ERROR) << QStringLiteral("answer larger than 1 MiB") << QByteArray()
        << QList<QByteArray>{com};
}

void TestRdapLookup::exchange() {
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, name);
    QFETCH(QList<Route>, routes);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(QByteArray, received);
    QFETCH(QList<QByteArray>, asked);

    // Replies have to be in place before the look-up starts; init() has already cleared those of
    // the row before.
    for (const Route &route : routes)
        (route.plain ? m_plain : m_tls).setReply(route.path, route.reply);

    RdapLookup lookup(Config());
    bool once = false;
    const LookupOutcome outcome = Run(lookup, m_tls.url(base), name, &once);
    QVERIFY(once);
    QVERIFY2(outcome.nResult == result, qPrintable(outcome.reason.text()));
    // An empty reason needs an exact comparison: startsWith() is true of an empty prefix, so an
    // unwanted reason would slip through.
    if (reason.isEmpty())
        QCOMPARE(outcome.reason.text(), QString());
    else
        QVERIFY2(outcome.reason.text().startsWith(reason), qPrintable(outcome.reason.text()));
    // Rows with an empty "received" check nothing here, since empty bytes are contained in any
    // text. The failure message is cut to 300 bytes because the text may be very long.
    QVERIFY2(outcome.received.contains(received), outcome.received.left(300).constData());
    QVERIFY(outcome.received.size() <= kMiB);
    // Compares order and number as well as paths, so a repeated or extra request fails too.
    QCOMPARE(m_tls.requestPaths(), asked);
    QCOMPARE(m_plain.requests().size(), 0);
}

void TestRdapLookup::request_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("ASCII name") << QByteArray("/com/v1/") << QByteArray("example.com")
                                << QByteArray("/com/v1/domain/example.com");
    // The xn-- form goes into the path unchanged.
    QTest::newRow("name in its IDNA form")
        << QByteArray("/net/v1/") << QByteArray("xn--wgv71a119e.net")
        << QByteArray("/net/v1/domain/xn--wgv71a119e.net");
    // Resolving "domain/..." against /net/v1 by the usual URL rules would replace "v1" and give
    // /net/domain/example.net, so the slash has to be added first.
    QTest::newRow("base without its closing slash")
        << QByteArray("/net/v1") << QByteArray("example.net")
        << QByteArray("/net/v1/domain/example.net");
}

void TestRdapLookup::request() {
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, path);

    RdapLookup lookup(Config());
    bool once = false;
    const LookupOutcome outcome = Run(lookup, m_tls.url(base), name, &once);
    QVERIFY(once);
    QCOMPARE(outcome.nResult, int(RESULT_NO_MATCH));  // the server's default: 404
    QCOMPARE(m_tls.requests().size(), 1);
    const QByteArray head = m_tls.requests().at(0);
    // The request line is compared exactly, while the headers are put in lower case first because
    // HTTP header names ignore case. The leading line break ties the match to the start of a
    // header line.
    QVERIFY2(head.startsWith("GET " + path + " HTTP/1.1\r\n"), head.constData());
    QVERIFY2(head.toLower().contains("\r\naccept: application/rdap+json\r\n"), head.constData());
    // The URL can still be read after the look-up has ended.
    QCOMPARE(lookup.requestUrl(), m_tls.url(path));
}

void TestRdapLookup::plainHttpOnLoopback() {
    // A local mirror on a loopback address may speak plain HTTP.
    m_plain.setReply("/com/v1/domain/example.com", Status(200, RdapRecord()));
    RdapLookup lookup(Config());
    bool once = false;
    const LookupOutcome outcome = Run(lookup, m_plain.url("/com/v1/"), "example.com", &once);
    QVERIFY(once);
    QCOMPARE(outcome.nResult, int(RESULT_MATCH));
    QCOMPARE(m_plain.requestPaths(), QList<QByteArray>{"/com/v1/domain/example.com"});
}

void TestRdapLookup::timeLimit() {
    Reply silent;
    silent.silent = true;
    // Set as the default, so the server keeps silent whichever path is asked.
    m_tls.setDefaultReply(silent);
    RdapConfig config = Config();
    // The limit for the whole answer is the sum: 500 + 300 = 800 ms, which the reason writes as
    // 0.8 s.
    config.connectTimeoutMs = 500;
    config.answerTimeoutMs = 300;

    RdapLookup lookup(config);
    QElapsedTimer clock;
    clock.start();
    bool once = false;
    const LookupOutcome outcome = Run(lookup, m_tls.url("/com/v1/"), "example.com", &once);
    QVERIFY(once);
    QCOMPARE(outcome.nResult, int(RESULT_TIMEOUT));
    QCOMPARE(outcome.reason.text(), QStringLiteral("no complete answer within 0.8 s"));
    // The bound lies 100 ms under the limit because a coarse Qt timer may fire up to 5% early,
    // here at 760 ms. There is no upper bound, as a busy machine may be late.
    QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(m_tls.requests().size(), 1);  // it was asked, and kept silent
}

void TestRdapLookup::tlsRefused_data() {
    QTest::addColumn<int>("identity");  // 0: untrusted issuer, 1: another host
    QTest::addColumn<QString>("reason");

    // The expected text is a fragment looked for inside the TLS error message, not the whole of
    // it.
    QTest::newRow("untrusted certificate") << 0 << QStringLiteral("self-signed");
    QTest::newRow("certificate for another host") << 1 << QStringLiteral("host name");
}

void TestRdapLookup::tlsRefused() {
    QFETCH(int, identity);
    QFETCH(QString, reason);

    // A server of its own for each row, as m_tls already runs with the certificate the client
    // accepts.
    FakeRdapServer server;
    QVERIFY(server.startTls(identity == 0 ? m_certs.untrusted() : m_certs.otherHost()));
    // A good record is ready, so a client that ignored the certificate would report a MATCH.
    server.setDefaultReply(Status(200, RdapRecord()));

    RdapLookup lookup(Config());
    bool once = false;
    const LookupOutcome outcome = Run(lookup, server.url("/com/v1/"), "example.com", &once);
    QVERIFY(once);
    QCOMPARE(outcome.nResult, int(RESULT_ERROR));
    QVERIFY2(outcome.reason.text().startsWith(QLatin1String("TLS failure: ")),
             qPrintable(outcome.reason.text()));
    QVERIFY2(outcome.reason.text().contains(reason), qPrintable(outcome.reason.text()));
    // Reaching the port is not enough: with the TLS handshake refused, the look-up does not count
    // as connected.
    QVERIFY(!outcome.bConnected);
    QCOMPARE(server.requests().size(), 0);  // nothing was said over the refused channel
}

// Only letters, digits, hyphens and dots reach the URL, and only a permitted base is asked.
void TestRdapLookup::refusedBeforeAnyRequest_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("base");  // empty: none; "tls": the test server's
    QTest::addColumn<QString>("reason");

    const QString tls = QStringLiteral("tls");
    const QString notHost = QStringLiteral("name rejected: not a valid host name");
    QTest::newRow("no service for the name") << QByteArray("example.jp") << QString()
                                             << QStringLiteral("no RDAP service serves this name");
    // Appended to /com/v1/domain/ and resolved, this would climb two levels and ask for
    // /com/admin.com.
    QTest::newRow("slashes would change the path")
        << QByteArray("../../admin.com") << tls << notHost;
    QTest::newRow("question mark would start a query") << QByteArray("a?x=1.com") << tls << notHost;
    QTest::newRow("hash would start a fragment") << QByteArray("a#b.com") << tls << notHost;
    // %2F is an escaped slash, which a server may decode into one more path step.
    QTest::newRow("percent would smuggle an escape") << QByteArray("a%2Fb.com") << tls << notHost;
    QTest::newRow("space") << QByteArray("a b.com") << tls << notHost;
    QTest::newRow("line feed") << QByteArray("a\nb.com") << tls << notHost;
    // Conversion to the xn-- form is up to the caller and must be done before start().
    QTest::newRow("not yet in its ASCII form") << QByteArray("\xe6\x97\xa5.com") << tls << notHost;
    QTest::newRow("empty") << QByteArray() << tls << notHost;
    // The name is fine here and the base is at fault. The reason shows the full URL that would
    // have been asked, with "domain/" and the name already added.
    QTest::newRow("plain HTTP base off loopback")
        << QByteArray("example.com") << QStringLiteral("http://rdap.registry.example/com/v1/")
        << QStringLiteral(
               "RDAP service refused, neither HTTPS nor loopback: "
               "http://rdap.registry.example/com/v1/domain/example.com");
}

void TestRdapLookup::refusedBeforeAnyRequest() {
    QFETCH(QByteArray, name);
    QFETCH(QString, base);
    QFETCH(QString, reason);

    RdapLookup lookup(Config());
    bool once = false;
    const QUrl url = base == QLatin1String("tls") ? m_tls.url("/com/v1/") : QUrl(base);
    const LookupOutcome outcome = Run(lookup, url, name, &once);
    QVERIFY(once);  // Run also fails it when finished() came inside start()
    QCOMPARE(outcome.nResult, int(RESULT_ERROR));
    QCOMPARE(outcome.reason.text(), reason);
    QVERIFY(!outcome.bConnected);
    // A refused look-up leaves no URL behind, unlike the completed one in request().
    QVERIFY(lookup.requestUrl().isEmpty());
    QCOMPARE(m_tls.requests().size(), 0);
}

void TestRdapLookup::abortReportsNothing() {
    Reply silent;
    silent.silent = true;
    m_tls.setDefaultReply(silent);

    RdapLookup lookup(Config());
    QSignalSpy spy(&lookup, &RdapLookup::finished);
    lookup.start(m_tls.url("/com/v1/"), "example.com");
    // Waits for the request to reach the server, so that abort() hits a look-up in flight and not
    // one still connecting.
    QTRY_COMPARE(m_tls.requests().size(), 1);
    lookup.abort();
    // Abort takes effect before it returns; no event loop has to run first.
    QVERIFY(!lookup.isRunning());
    // Refused at once: its report is already queued when the abort comes.
    lookup.start(QUrl(), "example.jp");
    lookup.abort();
    // Leaves time for a queued report or a late network event to come through. Neither of the two
    // aborted look-ups may report.
    QTest::qWait(300);
    QCOMPARE(spy.size(), 0);
}

void TestRdapLookup::restartReportsOnlyTheNewLookup() {
    Reply silent;
    silent.silent = true;
    m_tls.setReply("/com/v1/domain/silent.com", silent);
    m_tls.setReply("/com/v1/domain/example.com", Status(200, RdapRecord()));

    RdapLookup lookup(Config());
    QSignalSpy spy(&lookup, &RdapLookup::finished);
    lookup.start(m_tls.url("/com/v1/"), "silent.com");
    QTRY_COMPARE(m_tls.requests().size(), 1);
    // Starting again while a look-up runs replaces it, with no abort() needed in between.
    lookup.start(m_tls.url("/com/v1/"), "example.com");
    QVERIFY(spy.wait(60000));
    // wait() returns at the first report, so this pause is what would let a second one, from the
    // replaced look-up, show up in the count.
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    // silent.com gets no answer, so a MATCH can come only from the second look-up.
    QCOMPARE(spy.at(0).at(0).value<LookupOutcome>().nResult, int(RESULT_MATCH));
}

// As these tests show no window, a QCoreApplication is enough; it provides the event loop that the
// sockets, timers and spies depend on.
QTEST_GUILESS_MAIN(TestRdapLookup)
#include "tst_rdaplookup.moc"
