/*
 * Checks the RDAP part of a domain lookup with no network: which URLs and redirects may be used,
 * what an HTTP answer says about a name, how long a Retry-After asks to wait, and the WHOIS-like
 * text made from an answer. The table-driven cases are rows that an X_data slot feeds to slot X,
 * which makes one call and compares the outcome. Judging takes status, headers and body in and
 * gives a LookupOutcome with result, reason, text and rate-limit fields. Two of the text tests
 * hand their text to ClassifyResponse as well, so that RDAP text and the WHOIS classifier agree on
 * a verdict. The slots share constants but no changing state, so their order does not matter.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "outcome/verdict.h"
#include "rdap/rdapprotocol.h"
#include "rdap/rdaptext.h"
#include "rdapfixture.h"
#include "whois/whoisclassify.h"

namespace {

// Goes into the judging and text functions as the place an answer came from, and comes back in the
// closing "RDAP answer from:" line. Nothing is fetched from it.
const QUrl kSource(QStringLiteral("https://rdap.registry.example/com/v1/domain/example.com"));

// Text that does not parse gives a null document and so an empty object, with no error raised. A
// test that edits its JSON first should therefore check isEmpty() before relying on the result.
QJsonObject Object(const QByteArray &json) {
    return QJsonDocument::fromJson(json).object();
}

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs X with X_data by name.
// Renaming one of a pair without the other leaves X with no rows for its QFETCH calls.
class TestRdapProtocol : public QObject {
    Q_OBJECT
private slots:
    void domainUrl_data();
    void domainUrl();
    void permittedUrl_data();
    void permittedUrl();
    void permittedRedirect_data();
    void permittedRedirect();
    void judge_data();
    void judge();
    void judgeIdn_data();
    void judgeIdn();
    void rateLimit_data();
    void rateLimit();
    void retryAfter_data();
    void retryAfter();
    void recordText();
    void recordTextLeavesOutWhatIsMissing();
    void recordTextKeepsFieldsOnTheirLines();
    void noMatchText();
};

void TestRdapProtocol::domainUrl_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");

    QTest::newRow("base with its slash")
        << QStringLiteral("https://rdap.registry.example/com/v1/")
        << QStringLiteral("https://rdap.registry.example/com/v1/domain/example.com");
    // Standard URL resolution lets a relative path replace the last segment, so without the added
    // slash "v1" would drop out and the result would be .../com/domain/example.com.
    QTest::newRow("base without its slash gets one")
        << QStringLiteral("https://rdap.registry.example/com/v1")
        << QStringLiteral("https://rdap.registry.example/com/v1/domain/example.com");
    // The path is empty here, so the slash has to come between the port and "domain".
    QTest::newRow("bare host") << QStringLiteral("http://127.0.0.1:8080")
                               << QStringLiteral("http://127.0.0.1:8080/domain/example.com");
}

// The whole URL is compared as text, so a doubled or missing slash, a lost port or a dropped path
// segment fails the row.
void TestRdapProtocol::domainUrl() {
    QFETCH(QString, base);
    QFETCH(QString, url);
    QCOMPARE(RdapDomainUrl(QUrl(base), "example.com").toString(), url);
}

// The rule the rows pin down: HTTPS to any named host, plain HTTP only to a literal loopback
// address, and no other scheme.
void TestRdapProtocol::permittedUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("permitted");

    QTest::newRow("HTTPS") << QStringLiteral("https://rdap.registry.example/com/v1/") << true;
    // QUrl lowers the scheme while parsing, so the capitals must make no difference.
    QTest::newRow("HTTPS in capitals") << QStringLiteral("HTTPS://rdap.registry.example/") << true;
    QTest::newRow("HTTP to 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/") << true;
    QTest::newRow("HTTP to another 127/8 address") << QStringLiteral("http://127.1.2.3/") << true;
    QTest::newRow("HTTP to ::1") << QStringLiteral("http://[::1]:8080/") << true;
    // What a name resolves to depends on the resolver, so only an address written out counts as
    // loopback.
    QTest::newRow("HTTP to localhost: a name, not an address")
        << QStringLiteral("http://localhost:8080/") << false;
    QTest::newRow("HTTP to a remote host")
        << QStringLiteral("http://rdap.registry.example/") << false;
    QTest::newRow("HTTP to a private address") << QStringLiteral("http://192.168.1.1/") << false;
    QTest::newRow("FTP") << QStringLiteral("ftp://rdap.registry.example/") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    // Three slashes leave the host empty and make "/domain/" the path. The right scheme alone does
    // not make the URL usable.
    QTest::newRow("no host") << QStringLiteral("https:///domain/") << false;
}

void TestRdapProtocol::permittedUrl() {
    QFETCH(QString, url);
    QFETCH(bool, permitted);
    QCOMPARE(IsPermittedRdapUrl(QUrl(url)), permitted);
}

// A redirect is judged by both ends: the target must be acceptable in itself, and a chain that
// began on HTTPS must not fall back to plain HTTP.
void TestRdapProtocol::permittedRedirect_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("permitted");

    const QString https = QStringLiteral("https://rdap.registry.example/domain/example.com");
    const QString otherHttps = QStringLiteral("https://rdap2.registry.example/domain/example.com");
    const QString loopback = QStringLiteral("http://127.0.0.1:8080/domain/example.com");
    QTest::newRow("HTTPS to HTTPS") << https << otherHttps << true;
    // The same loopback target is accepted three rows on, when the chain starts on loopback HTTP.
    // This row is what shows that the origin counts too.
    QTest::newRow("HTTPS to plain HTTP, even on loopback") << https << loopback << false;
    QTest::newRow("HTTPS to plain HTTP elsewhere")
        << https << QStringLiteral("http://rdap.registry.example/domain/example.com") << false;
    QTest::newRow("loopback HTTP to HTTPS") << loopback << https << true;
    // The two ports differ, so a redirect on loopback need not stay with the same server.
    QTest::newRow("loopback HTTP to loopback HTTP")
        << loopback << QStringLiteral("http://127.0.0.1:8081/domain/example.com") << true;
    QTest::newRow("loopback HTTP to remote HTTP")
        << loopback << QStringLiteral("http://rdap.registry.example/domain/example.com") << false;
}

void TestRdapProtocol::permittedRedirect() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, permitted);
    QCOMPARE(IsPermittedRdapRedirect(QUrl(from), QUrl(to)), permitted);
}

// Each row is one complete HTTP answer to a query for example.com. Results are cast to int because
// Qt Test requires the streamed type to be exactly the column's type, and an enum is not an int to
// it.
void TestRdapProtocol::judge_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("reason");  // the whole reason; empty after MATCH and NO MATCH
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray record = RdapRecord();
    QTest::newRow("200 record, ldhName in upper case")
        << 200 << QByteArray() << record << int(RESULT_MATCH) << QString()
        << QByteArray("application/rdap+json");
    QTest::newRow("200 record, ldhName in lower case")
        << 200 << QByteArray() << RdapRecord(QStringLiteral("example.com")) << int(RESULT_MATCH)
        << QString() << QByteArray("application/rdap+json");
    // A trailing dot only marks the DNS root, so "EXAMPLE.COM." and "example.com" are the same
    // name.
    QTest::newRow("200 record, ldhName with the root's dot")
        << 200 << QByteArray() << RdapRecord(QStringLiteral("EXAMPLE.COM.")) << int(RESULT_MATCH)
        << QString() << QByteArray("application/rdap+json");
    // The errorCode repeats the HTTP status, so the body confirms the 404 instead of contradicting
    // it.
    QTest::newRow("404 with an RDAP error object: still free")
        << 404 << QByteArray() << QByteArray(R"({"errorCode":404,"title":"Not Found"})")
        << int(RESULT_NO_MATCH) << QString() << QByteArray("application/rdap+json");
    QTest::newRow("404 with no body") << 404 << QByteArray() << QByteArray() << int(RESULT_NO_MATCH)
                                      << QString() << QByteArray("application/rdap+json");
    QTest::newRow("429 with Retry-After in seconds")
        << 429 << QByteArray("30") << QByteArray() << int(RESULT_ERROR)
        << QStringLiteral("rate limited: HTTP 429, Retry-After: 30")
        << QByteArray("application/rdap+json");
    QTest::newRow("429 with Retry-After as a date")
        << 429 << QByteArray("Fri, 18 Dec 2026 14:00:00 GMT") << QByteArray() << int(RESULT_ERROR)
        << QStringLiteral("rate limited: HTTP 429, Retry-After: Fri, 18 Dec 2026 14:00:00 GMT")
        << QByteArray("application/rdap+json");
    // The escape byte becomes a blank, giving "30 [2J", so a header cannot send control sequences
    // to whatever shows the reason. The rest of the value is kept for the reader.
    QTest::newRow("429 with control characters in Retry-After")
        << 429 << QByteArray("30\x1b[2J") << QByteArray() << int(RESULT_ERROR)
        << QStringLiteral("rate limited: HTTP 429, Retry-After: 30 [2J")
        << QByteArray("application/rdap+json");
    QTest::newRow("429 without Retry-After")
        << 429 << QByteArray() << QByteArray() << int(RESULT_ERROR)
        << QStringLiteral("rate limited: HTTP 429") << QByteArray("application/rdap+json");
    // The title from the error object is added in brackets; the HTML body of the next row has
    // none, so its reason stops at the status.
    QTest::newRow("500 with an RDAP error title")
        << 500 << QByteArray() << QByteArray(R"({"errorCode":500,"title":"Internal error"})")
        << int(RESULT_ERROR) << QStringLiteral("HTTP 500 (Internal error)")
        << QByteArray("application/rdap+json");
    QTest::newRow("503 with an HTML page")
        << 503 << QByteArray() << QByteArray("<html>busy</html>") << int(RESULT_ERROR)
        << QStringLiteral("HTTP 503") << QByteArray("application/rdap+json");
    // A success status is not enough: without a record there is nothing that shows the name is
    // registered, and a 204 is not a "free" answer either.
    QTest::newRow("204: no record")
        << 204 << QByteArray() << QByteArray() << int(RESULT_ERROR) << QStringLiteral("HTTP 204")
        << QByteArray("application/rdap+json");
    // An empty body under 200 is a failed lookup, unlike an empty body under 404, which means the
    // name is free.
    QTest::newRow("200, empty body")
        << 200 << QByteArray() << QByteArray() << int(RESULT_ERROR)
        << QStringLiteral("answer is not JSON: illegal value at byte 0")
        << QByteArray("application/rdap+json");
    // An array is valid JSON, so it passes the parser and has to be turned down by a separate
    // check.
    QTest::newRow("200, JSON array")
        << 200 << QByteArray() << QByteArray("[]") << int(RESULT_ERROR)
        << QStringLiteral("answer is not a JSON object") << QByteArray("application/rdap+json");
    QTest::newRow("200, an entity")
        << 200 << QByteArray() << RdapRecord({}, QStringLiteral("entity")) << int(RESULT_ERROR)
        << QStringLiteral("answer describes \"entity\", not a domain")
        << QByteArray("application/rdap+json");
    // The name matches, yet the answer is refused, because a record has to say that it describes a
    // domain.
    QTest::newRow("200, no objectClassName")
        << 200 << QByteArray() << QByteArray(R"({"ldhName":"EXAMPLE.COM"})") << int(RESULT_ERROR)
        << QStringLiteral("answer names no objectClassName") << QByteArray("application/rdap+json");
    // The reason quotes the name as the server spelled it beside the name as it was asked for.
    QTest::newRow("200, another name")
        << 200 << QByteArray() << RdapRecord(QStringLiteral("EXAMPLE.NET")) << int(RESULT_ERROR)
        << QStringLiteral("answer is for \"EXAMPLE.NET\", not \"example.com\"")
        << QByteArray("application/rdap+json");
    // Guards against comparing by suffix: "MY-EXAMPLE.COM" ends in "EXAMPLE.COM" but is a
    // different registration.
    QTest::newRow("200, a longer name that ends the same")
        << 200 << QByteArray() << RdapRecord(QStringLiteral("MY-EXAMPLE.COM")) << int(RESULT_ERROR)
        << QStringLiteral("answer is for \"MY-EXAMPLE.COM\", not \"example.com\"")
        << QByteArray("application/rdap+json");
    // With neither ldhName nor unicodeName there is nothing to hold against the query, so the
    // record cannot count as a match.
    QTest::newRow("200, no ldhName")
        << 200 << QByteArray() << QByteArray(R"({"objectClassName":"domain"})") << int(RESULT_ERROR)
        << QStringLiteral("answer names no ldhName") << QByteArray("application/rdap+json");
    // A 404 is "no such domain" only in RDAP's terms: a web server's page for a wrong URL is not.
    const QByteArray html("text/html; charset=utf-8");
    QTest::newRow("404, empty JSON object")
        << 404 << QByteArray() << QByteArray("{}") << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/json)")
        << QByteArray("application/json");
    // No errorCode, but rdapConformance and notices are RDAP members and the content type is
    // RDAP's, so the 404 is taken at its word.
    QTest::newRow("404, RDAP members without errorCode")
        << 404 << QByteArray()
        << QByteArray(R"({"rdapConformance":["rdap_level_0"],"notices":[{"title":"Terms"}]})")
        << int(RESULT_NO_MATCH) << QString() << QByteArray("application/rdap+json");
    // The body disagrees with the HTTP status. An internal failure passed on as 404 must not make
    // a registered name look free.
    QTest::newRow("404, errorCode 500")
        << 404 << QByteArray() << QByteArray(R"({"errorCode":500,"title":"Server error"})")
        << int(RESULT_ERROR) << QStringLiteral("404 with error code 500")
        << QByteArray("application/rdap+json");
    // The result is an error, but judge() also requires bRateLimited to be false here, since that
    // flag follows the HTTP status and not the code in the body.
    QTest::newRow("404, errorCode 429")
        << 404 << QByteArray() << QByteArray(R"({"errorCode":429,"title":"Slow down"})")
        << int(RESULT_ERROR) << QStringLiteral("404 with error code 429")
        << QByteArray("application/rdap+json");
    // There is no errorCode to go by, so the wording of the description decides. Compare the
    // "Domain not found" row below, which has the same shape and means free.
    QTest::newRow("404, description of an outage")
        << 404 << QByteArray()
        << QByteArray(R"({"description":["Service temporarily unavailable"]})") << int(RESULT_ERROR)
        << QStringLiteral("404 with an outage or limit notice")
        << QByteArray("application/rdap+json");
    // "Not Found" here speaks of the URL, not of the domain. Taking it as an answer would make
    // every name under a mistyped base URL look free.
    QTest::newRow("404, problem+json from a wrong base URL")
        << 404 << QByteArray()
        << QByteArray(R"({"type":"about:blank","title":"Not Found","status":404})")
        << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/problem+json)")
        << QByteArray("application/problem+json");
    // A description member counts under the RDAP content type but does not rescue a problem+json
    // body.
    QTest::newRow("404, problem+json with a description")
        << 404 << QByteArray() << QByteArray(R"({"title":"Not Found","description":["x"]})")
        << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/problem+json)")
        << QByteArray("application/problem+json");
    QTest::newRow("404, error object with a description only")
        << 404 << QByteArray() << QByteArray(R"({"description":["Domain not found"]})")
        << int(RESULT_NO_MATCH) << QString() << QByteArray("application/rdap+json");
    // Blanks and line ends alone count as no body, so this is judged like the empty 404 above even
    // though no content type came with it.
    QTest::newRow("404, blank body, no content type")
        << 404 << QByteArray() << QByteArray(" \r\n") << int(RESULT_NO_MATCH) << QString()
        << QByteArray();
    QTest::newRow("404, HTML page")
        << 404 << QByteArray() << QByteArray("<html><body>Not Found</body></html>")
        << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (text/html; charset=utf-8)") << html;
    QTest::newRow("404, plain text without a content type")
        << 404 << QByteArray() << QByteArray("File not found") << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (no content type)") << QByteArray();
    // It parses as an object but has no member that RDAP would use, so being JSON is not enough.
    QTest::newRow("404, a JSON object of something else")
        << 404 << QByteArray() << QByteArray(R"({"status":"down"})") << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/json)")
        << QByteArray("application/json");
    QTest::newRow("404, a JSON array")
        << 404 << QByteArray() << QByteArray("[]") << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (application/json)")
        << QByteArray("application/json");
    // The content type is quoted in the reason, so it gets the same treatment as Retry-After: the
    // control byte turns into a blank.
    QTest::newRow("404, control characters in the content type")
        << 404 << QByteArray() << QByteArray("<p>x</p>") << int(RESULT_ERROR)
        << QStringLiteral("404 that is not an RDAP answer (text/html x)")
        << QByteArray("text/html\x1bx");

    // Names in other forms: the ACE forms are compared.
    const QByteArray rdap("application/rdap+json");
    // Conversion to ACE form maps full-width letters to plain ASCII ones, so this becomes
    // example.com. A comparison that only ignored case would fail.
    QTest::newRow("200, ldhName with full-width letters")
        << 200 << QByteArray() << RdapRecord(QString::fromUtf16(u"ＥＸＡＭＰＬＥ.com"))
        << int(RESULT_MATCH) << QString() << rdap;
    // unicodeName stands in when ldhName is absent, and is compared by the same rules.
    QTest::newRow("200, no ldhName, unicodeName the same")
        << 200 << QByteArray()
        << QByteArray(R"({"objectClassName":"domain","unicodeName":"Example.COM"})")
        << int(RESULT_MATCH) << QString() << rdap;
    QTest::newRow("200, no ldhName, unicodeName of another name")
        << 200 << QByteArray()
        << QByteArray(R"({"objectClassName":"domain","unicodeName":"other.com"})")
        << int(RESULT_ERROR) << QStringLiteral("answer is for \"other.com\", not \"example.com\"")
        << rdap;
    // ldhName decides whenever it is present. A matching unicodeName must not cover up a record
    // for another name.
    QTest::newRow("200, another ldhName beside a matching unicodeName")
        << 200 << QByteArray()
        << QByteArray(
               R"({"objectClassName":"domain","ldhName":"other.com","unicodeName":"example.com"})")
        << int(RESULT_ERROR) << QStringLiteral("answer is for \"other.com\", not \"example.com\"")
        << rdap;
}

// Internationalised names: the query goes out in ACE form, the service may answer in either.
void TestRdapProtocol::judgeIdn_data() {
    // The name asked for is xn--fl-fka.com, the ACE form of föl.com. The JSON holds the umlaut
    // itself, so this source has to stay UTF-8, the encoding that QJsonDocument reads.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");

    QTest::newRow("ldhName in ACE form, upper case")
        << QByteArray(R"({"objectClassName":"domain","ldhName":"XN--FL-FKA.COM"})")
        << int(RESULT_MATCH);
    QTest::newRow("ldhName in U-label form")
        << QByteArray(R"({"objectClassName":"domain","ldhName":"föl.com"})") << int(RESULT_MATCH);
    QTest::newRow("ACE ldhName and unicodeName")
        << QByteArray(
               R"({"objectClassName":"domain","ldhName":"xn--fl-fka.com","unicodeName":"föl.com"})")
        << int(RESULT_MATCH);
    // The capital Ö has to be folded to ö before encoding, or the ACE forms would differ.
    QTest::newRow("unicodeName alone")
        << QByteArray(R"({"objectClassName":"domain","unicodeName":"FÖL.com"})")
        << int(RESULT_MATCH);
    // Dropping the umlaut gives another domain, so letters that merely look alike must not match.
    QTest::newRow("another name in U-label form")
        << QByteArray(R"({"objectClassName":"domain","ldhName":"fol.com"})") << int(RESULT_ERROR);
}

void TestRdapProtocol::judgeIdn() {
    QFETCH(QByteArray, body);
    QFETCH(int, result);

    // Status, content type and source stay fixed, so the name in the body alone decides the
    // result.
    const LookupOutcome outcome =
        JudgeRdapAnswer(200, {}, "application/rdap+json", body, "xn--fl-fka.com", kSource);
    QCOMPARE(outcome.nResult, result);
    // Whichever form the answer used, the text leads with the ACE name in capitals. An error
    // carries no such line, so the check is limited to matches.
    if (result == RESULT_MATCH)
        QVERIFY(outcome.received.startsWith("   Domain Name: XN--FL-FKA.COM\r\n"));
}

// One set of checks serves all rows of judge_data(). The received text depends on the result:
// record text for a match, the server's own words for a free name, the raw body for an error.
void TestRdapProtocol::judge() {
    QFETCH(int, status);
    QFETCH(QByteArray, retryAfter);
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QString, reason);
    QFETCH(QByteArray, contentType);

    const LookupOutcome outcome =
        JudgeRdapAnswer(status, retryAfter, contentType, body, "example.com", kSource);
    QCOMPARE(outcome.nResult, result);
    QCOMPARE(outcome.reason.text(), reason);
    // Holds for error rows as well: any HTTP status means that the server was reached.
    QVERIFY(outcome.bConnected);
    // Tied to the HTTP status alone, in both directions, so a 503 or an errorCode of 429 inside a
    // 404 must leave the flag unset.
    QCOMPARE(outcome.bRateLimited, status == 429);
    switch (result) {
        case RESULT_MATCH:
            // Rows with a lower-case name, a trailing dot or full-width letters all have to end up
            // with this same first line.
            QVERIFY(outcome.received.startsWith("   Domain Name: EXAMPLE.COM\r\n"));
            QVERIFY(outcome.received.endsWith(RdapSourceLine(kSource)));
            break;
        // A body of " \r\n" gives "HTTP 404, no body", a line end and the source line. Any other
        // body is trimmed and put below a line "HTTP 404".
        case RESULT_NO_MATCH:
            // What the server sent, not a made-up "No match for" line.
            QCOMPARE(outcome.received,
                     (body.trimmed().isEmpty() ? QByteArray("HTTP 404, no body")
                                               : "HTTP 404\r\n" + body.trimmed()) +
                         "\r\n" + RdapSourceLine(kSource));
            break;
        default:
            QCOMPARE(outcome.received, body);  // kept as it came, for a look at what went wrong
    }
}

// A 429 tells the lanes above how long the service asked them to wait.
void TestRdapProtocol::rateLimit_data() {
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("seconds");

    // Uses the real clock, because JudgeRdapAnswer takes no time argument. The text is made before
    // the row runs, so the wait may come out as 119 instead of 120.
    const QByteArray inTwoMinutes =
        QDateTime::currentDateTimeUtc().addSecs(120).toString(Qt::RFC2822Date).toLatin1();
    QTest::newRow("seconds") << QByteArray("30") << 30;
    // -1 means that no wait was given, which is not the same as 0, a wait that is already over.
    QTest::newRow("none") << QByteArray() << -1;
    // A service may ask for a whole day; the answer is held to kMaxRetryAfterSeconds.
    QTest::newRow("beyond the cap") << QByteArray("86400") << kMaxRetryAfterSeconds;
    QTest::newRow("a date two minutes ahead") << inTwoMinutes << 120;
    // A moment in the past gives 0 and not a negative number, which could be mistaken for the -1
    // of "not given".
    QTest::newRow("a date long past") << QByteArray("Wed, 21 Oct 2015 07:28:00 GMT") << 0;
    QTest::newRow("unreadable") << QByteArray("soon") << -1;
}

// Waits between 0 and 600, both excluded, may be off by one second; -1, 0 and 600 must be exact,
// so a 0 cannot pass for "not given".
void TestRdapProtocol::rateLimit() {
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, seconds);

    const LookupOutcome outcome =
        JudgeRdapAnswer(429, retryAfter, "application/rdap+json",
                        R"({"errorCode":429,"title":"Too Many Requests"})", "example.com", kSource);
    QCOMPARE(outcome.nResult, int(RESULT_ERROR));
    QVERIFY(outcome.reason.text().startsWith(QLatin1String("rate limited")));
    QVERIFY(outcome.bRateLimited);
    // A date is read against the clock: allow the second that may pass meanwhile.
    QVERIFY2(qAbs(outcome.nRetryAfterSeconds - seconds) <= (seconds > 0 && seconds < 600 ? 1 : 0),
             qPrintable(QString::number(outcome.nRetryAfterSeconds)));
}

// Against a clock fixed at Fri, 18 Dec 2026 14:00:00 GMT.
void TestRdapProtocol::retryAfter_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("seconds");  // -1: not given

    // delay-seconds.
    QTest::newRow("0") << QByteArray("0") << 0;
    // Blanks around the number are ignored.
    QTest::newRow("120 with blanks") << QByteArray(" 120 ") << 120;
    QTest::newRow("600: the cap") << QByteArray("600") << 600;
    QTest::newRow("601: capped") << QByteArray("601") << 600;
    // Forty nines overflow every integer type. They are still digits and so a valid long wait,
    // which must end at the cap and not be dropped as unreadable.
    QTest::newRow("too long for any integer") << QByteArray(40, '9') << 600;
    // delay-seconds consists of digits only, so a minus sign makes the value unreadable; it is not
    // raised to 0.
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("fraction") << QByteArray("1.5") << -1;
    QTest::newRow("empty") << QByteArray() << -1;

    // IMF-fixdate, the form a sender must use.
    QTest::newRow("IMF-fixdate 90 s ahead") << QByteArray("Fri, 18 Dec 2026 14:01:30 GMT") << 90;
    QTest::newRow("IMF-fixdate an hour ahead: capped")
        << QByteArray("Fri, 18 Dec 2026 15:00:00 GMT") << 600;
    // One second in the past is a difference of -1, the very value that stands for "not given". It
    // has to be raised to 0 first.
    QTest::newRow("IMF-fixdate just past") << QByteArray("Fri, 18 Dec 2026 13:59:59 GMT") << 0;
    QTest::newRow("IMF-fixdate long past") << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT") << 0;
    QTest::newRow("IMF-fixdate next year, 1 January")
        << QByteArray("Fri, 01 Jan 2027 00:00:00 GMT") << 600;
    // The difference is about 250 thousand million seconds, too much for a 32-bit int, so the cap
    // has to come before any narrowing to int.
    QTest::newRow("IMF-fixdate in year 9999: capped")
        << QByteArray("Fri, 31 Dec 9999 23:59:59 GMT") << 600;

    // The obsolete RFC 850 form, with its two-digit year.
    QTest::newRow("RFC 850 90 s ahead") << QByteArray("Friday, 18-Dec-26 14:01:30 GMT") << 90;
    QTest::newRow("RFC 850 an hour ahead: capped")
        << QByteArray("Friday, 18-Dec-26 15:00:00 GMT") << 600;
    // 94 read as 2094 would lie 68 years ahead, beyond the 50 allowed, so it means 1994.
    QTest::newRow("RFC 850 long past") << QByteArray("Sunday, 06-Nov-94 08:49:37 GMT") << 0;
    QTest::newRow("RFC 850 year 00 is 2000") << QByteArray("Saturday, 01-Jan-00 00:00:00 GMT") << 0;
    // 50 years ahead to the second is still this century; a second more is the last one's.
    QTest::newRow("RFC 850 50 years ahead: 2076, capped")
        << QByteArray("Friday, 18-Dec-76 14:00:00 GMT") << 600;
    // One second past the limit moves the year back a century. 18 December 1976 was a Saturday, so
    // a day name that does not fit the date does not make the value unreadable.
    QTest::newRow("RFC 850 more than 50 years ahead: 1976, past")
        << QByteArray("Friday, 18-Dec-76 14:00:01 GMT") << 0;

    // ANSI C's asctime() form, a one-digit day after two spaces.
    QTest::newRow("asctime 90 s ahead") << QByteArray("Fri Dec 18 14:01:30 2026") << 90;
    QTest::newRow("asctime an hour ahead: capped") << QByteArray("Fri Dec 18 15:00:00 2026") << 600;
    // The day is padded with a blank, so splitting at each single space would find an empty field
    // before the 6.
    QTest::newRow("asctime long past, one-digit day")
        << QByteArray("Sun Nov  6 08:49:37 1994") << 0;
    QTest::newRow("asctime next month, one-digit day")
        << QByteArray("Fri Jan  1 00:00:00 2027") << 600;

    // What was read before, as it was.
    QTest::newRow("date with a numeric zone")
        << QByteArray("Fri, 18 Dec 2026 14:00:45 +0000") << 45;
    // 15:01:00 at +0100 is 14:01:00 GMT, 60 seconds ahead. Ignoring the offset would give 3660 and
    // so the cap.
    QTest::newRow("date with a zone ahead of GMT")
        << QByteArray("Fri, 18 Dec 2026 15:01:00 +0100") << 60;
    // This form may lack its zone, while the RFC 850 form further down may not.
    QTest::newRow("date without its zone, taken as GMT")
        << QByteArray("Fri, 18 Dec 2026 14:01:30") << 90;
    QTest::newRow("date without a day name") << QByteArray("18 Dec 2026 14:02:00 GMT") << 120;

    // None of the forms: not given.
    QTest::newRow("garbage") << QByteArray("Fri, 99 Foo 2026") << -1;
    QTest::newRow("a word") << QByteArray("soon") << -1;
    // The day must not roll over into March, which would turn an invalid date into a past one with
    // a wait of 0.
    QTest::newRow("IMF-fixdate on 30 February")
        << QByteArray("Fri, 30 Feb 2026 14:01:30 GMT") << -1;
    // Hour 24 is not taken as midnight of the next day, which would have given the cap.
    QTest::newRow("IMF-fixdate at hour 24") << QByteArray("Fri, 18 Dec 2026 24:00:00 GMT") << -1;
    // The obsolete form is held to its exact shape: two-digit year, full day name and zone. This
    // row and the next two each break one of these.
    QTest::newRow("RFC 850 with a four-digit year")
        << QByteArray("Friday, 18-Dec-2026 14:01:30 GMT") << -1;
    QTest::newRow("RFC 850 with a short day name")
        << QByteArray("Fri, 18-Dec-26 14:01:30 GMT") << -1;
    QTest::newRow("RFC 850 without its zone") << QByteArray("Friday, 18-Dec-26 14:01:30") << -1;
    QTest::newRow("asctime without its year") << QByteArray("Fri Dec 18 14:01:30") << -1;
    QTest::newRow("asctime on day 32") << QByteArray("Fri Dec 32 14:01:30 2026") << -1;
    QTest::newRow("asctime with a two-digit year") << QByteArray("Fri Dec 18 14:01:30 26") << -1;
    // The third character from the end of the year is the letter O, not a zero.
    QTest::newRow("IMF-fixdate with a letter in its year")
        << QByteArray("Fri, 18 Dec 2O26 14:01:30 GMT") << -1;
    QTest::newRow("unknown month") << QByteArray("Fri, 18 Dek 2026 14:01:30 GMT") << -1;
    QTest::newRow("unknown day name") << QByteArray("Fre, 18 Dec 2026 14:01:30 GMT") << -1;
    // The literal is split because a hex escape takes in all hex digits that follow: "\x1b14"
    // would be read as one number. Unlike in a reason, the byte is not replaced by a blank, which
    // would have made this a readable date.
    QTest::newRow("control character inside") << QByteArray(
                                                     "Fri, 18 Dec 2026\x1b"
                                                     "14:01:30 GMT")
                                              << -1;
}

// The clock is passed in, so these comparisons need no tolerance, unlike those in rateLimit().
void TestRdapProtocol::retryAfter() {
    QFETCH(QByteArray, value);
    QFETCH(int, seconds);

    const QDateTime now(QDate(2026, 12, 18), QTime(14, 0, 0), Qt::UTC);
    QCOMPARE(RdapRetryAfterSeconds(value, now), seconds);
}

// Pins the complete text: order of fields, three-blank indent, CRLF ends, one line for each status
// and name server, and the database time and source line last. Any change in layout shows up here.
void TestRdapProtocol::recordText() {
    const QByteArray expected =
        "   Domain Name: EXAMPLE.COM\r\n"
        "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
        "   Updated Date: 2025-08-14T07:01:39Z\r\n"
        "   Creation Date: 1995-08-14T04:00:00Z\r\n"
        "   Registry Expiry Date: 2026-08-13T04:00:00Z\r\n"
        "   Registrar: Example Registrar, Inc.\r\n"
        "   Registrar IANA ID: 9999\r\n"
        "   Domain Status: client delete prohibited\r\n"
        "   Domain Status: client transfer prohibited\r\n"
        "   Domain Status: client update prohibited\r\n"
        "   Name Server: A.NS.EXAMPLE\r\n"
        "   Name Server: B.NS.EXAMPLE\r\n"
        "   DNSSEC: signedDelegation\r\n"
        ">>> Last update of RDAP database: 2026-12-18T09:26:53Z <<<\r\n"
        "RDAP answer from: https://rdap.registry.example/com/v1/domain/example.com\r\n";
    QCOMPARE(RdapRecordText(Object(RdapRecord()), kSource), expected);
}

void TestRdapProtocol::recordTextLeavesOutWhatIsMissing() {
    // The only entity is a technical contact, so its name must not appear as the registrar.
    // delegationSigned is present but false, which yields "unsigned" and not a missing line.
    const QJsonObject record = Object(R"({"objectClassName":"domain","ldhName":"example.net",
        "secureDNS":{"delegationSigned":false},"status":["active"],
        "entities":[{"roles":["technical"],"vcardArray":["vcard",[["fn",{},"text","Not Me"]]]}]})");
    const QUrl source(QStringLiteral("http://127.0.0.1:8080/domain/example.net"));
    // Fields without a value lose their whole line, label included, so no reader meets an empty
    // "Registrar:". The database line goes too.
    QCOMPARE(RdapRecordText(record, source),
             QByteArray("   Domain Name: EXAMPLE.NET\r\n"
                        "   Domain Status: active\r\n"
                        "   DNSSEC: unsigned\r\n"
                        "RDAP answer from: http://127.0.0.1:8080/domain/example.net\r\n"));
}

void TestRdapProtocol::recordTextKeepsFieldsOnTheirLines() {
    // A registrar name that tries to start lines of its own, one of them a free verdict.
    QByteArray json = RdapRecord();
    // The raw string puts the escapes into the JSON unchanged, and the JSON parser turns them into
    // real line breaks, a Unicode line separator and an escape byte.
    json.replace("Example Registrar, Inc.",
                 R"(Evil\r\nNo match for \"EXAMPLE.COM\".\u2028\u001b[2Jx)");
    const QJsonObject record = Object(json);
    // Shows that the edited JSON still parses; otherwise Object() would have returned an empty
    // object.
    QVERIFY(!record.isEmpty());

    const QByteArray text = RdapRecordText(record, kSource);
    // Each control character or separator becomes one blank: CR and LF give the two after "Evil",
    // U+2028 and the escape byte the two before "[2Jx".
    QVERIFY(text.contains("   Registrar: Evil  No match for \"EXAMPLE.COM\".  [2Jx\r\n"));
    // The classifier must still see a registered name, although "No match for" now stands in the
    // middle of a line.
    QCOMPARE(ClassifyResponse(text, WhoisRegistry::ComNet), int(RESULT_MATCH));
    QVERIFY(!text.contains('\x1b'));
}

// The name is put in capitals and quoted, and the source URL is printed as given; here it is even
// the URL of another name.
void TestRdapProtocol::noMatchText() {
    QCOMPARE(RdapNoMatchText("example-free.com", kSource),
             QByteArray("No match for \"EXAMPLE-FREE.COM\".\r\n"
                        "RDAP answer from: "
                        "https://rdap.registry.example/com/v1/domain/example.com\r\n"));
    // The wording has to stay one that the classifier reads as free for the ComNet registry, so a
    // change to either side must keep them together.
    QCOMPARE(ClassifyResponse(RdapNoMatchText("example-free.com", kSource), WhoisRegistry::ComNet),
             int(RESULT_NO_MATCH));
}

QTEST_GUILESS_MAIN(TestRdapProtocol)
#include "tst_rdapprotocol.moc"
