/*
 * Checks the texts, the stable names and the documentation of the codes an ErrorReason can carry.
 * One table pairs sample reasons with their exact English: english() compares each pair, and
 * everyCodeHasARow() walks the catalogue to see that the same table leaves no code out. names()
 * takes each catalogue name to its code and back, and documented() searches two text files of the
 * source tree for each name. The tests share no state, so their order does not matter. A code
 * added to the catalogue alone makes the coverage and documentation tests fail.
 */
#include <QFile>
#include <QSet>
#include <QTest>

#include "outcome/errorreason.h"

class TestErrorReason : public QObject {
    Q_OBJECT
private slots:
    void english_data();
    void english();
    void everyCodeHasARow();
    void names();
    void documented_data();
    void documented();
};

namespace {

// The arguments are taken by value and moved on, so a row can pass a braced list; without one the
// reason carries no arguments.
ErrorReason R(ReasonCode code, QStringList args = {}) {
    return ErrorReason(code, std::move(args));
}

// Decodes as UTF-8, just as row() does with the expected text, so a non-ASCII sample would be read
// alike on both sides.
QString S(const char *text) {
    return QString::fromUtf8(text);
}

struct EnglishRow {
    ErrorReason reason;
    QString text;
};

// Each code renders the English the companion has always written, which scripts may match.
QList<EnglishRow> EnglishRows() {
    QList<EnglishRow> rows;
    using C = ReasonCode;
    // Captures rows by reference, so it may be called only while this function runs.
    const auto row = [&rows](const ErrorReason &reason, const char *text) {
        rows.append({reason, QString::fromUtf8(text)});
    };
    row(R(C::EmptyAnswer), "empty answer");
    // Numbers travel as strings too: "1234" goes in and appears unchanged in the text.
    row(R(C::BinaryAnswer, {S("1234")}), "the answer is binary, not text (1234 bytes)");
    row(R(C::RateLimited, {S("Query limit exceeded")}), "rate limited: Query limit exceeded");
    row(R(C::Unavailable, {S("Service down")}), "unavailable: Service down");
    row(R(C::Refused, {S("Access denied")}), "refused: Access denied");
    // The first argument becomes the prefix and the second follows the colon, keeping a colon of
    // its own.
    row(R(C::Reserved, {S("premium"), S("Status: premium")}), "premium: Status: premium");
    row(R(C::RecordAndNotFound), "the answer holds both a record and a not-found line");
    row(R(C::OtherName, {S("OTHER.COM")}), "the record is of another name: OTHER.COM");
    // The argument itself holds "%2". It must come out as it went in and not be taken for a
    // placeholder.
    row(R(C::NotRecord, {S("% 100%2 odd")}), "not a record: % 100%2 odd");
    row(R(C::NoWhoisServer), "no WHOIS server for this name");
    // Time limits are given in milliseconds and written in seconds from a certain size on: 10000
    // gives "10 s", while 250 stays "250 ms".
    row(R(C::ConnectTimeout, {S("10000")}), "connect timed out after 10 s");
    row(R(C::ConnectTimeout, {S("250")}), "connect timed out after 250 ms");
    row(R(C::AnswerTimeout, {S("2000")}), "no complete answer within 2 s");
    row(R(C::ClosedWithoutAnswer), "server closed without an answer");
    row(R(C::HostNotFound, {S("whois.example")}), "host not found: whois.example");
    row(R(C::ConnectionRefused), "connection refused");
    row(R(C::ConnectionFailed, {S("Network unreachable")}),
        "connection failed: Network unreachable");
    row(R(C::CannotConnect, {S("Network unreachable")}), "cannot connect: Network unreachable");
    // This argument is already in seconds, unlike the time limits above, so 90 is not divided.
    row(R(C::ServerPause, {S("90")}), "rate limited: the server asks to wait 90 s");
    row(R(C::NoRdapService), "no RDAP service serves this name");
    row(R(C::RdapUrlRefused, {S("http://rdap.example/domain/x.com")}),
        "RDAP service refused, neither HTTPS nor loopback: http://rdap.example/domain/x.com");
    row(R(C::RdapTimeout, {S("12000")}), "no complete answer within 12 s");
    // A fraction of a second is kept: 1500 ms gives "1.5 s", not a rounded 1 or 2.
    row(R(C::RdapTimeout, {S("1500")}), "no complete answer within 1.5 s");
    // 1048576 is 1024 * 1024 and so is written as 1 MiB; 512 is far below that and stays in bytes.
    row(R(C::AnswerTooLarge, {S("1048576")}), "answer larger than 1 MiB");
    row(R(C::AnswerTooLarge, {S("512")}), "answer larger than 512 bytes");
    row(R(C::RedirectWithoutTarget), "redirect without a target");
    row(R(C::TooManyRedirects, {S("5")}), "more than 5 redirects");
    row(R(C::RedirectRefused, {S("http://x.example/")}),
        "redirect refused, not HTTPS: http://x.example/");
    // The argument is the whole text here, with no words put before it.
    row(R(C::NetworkError, {S("Connection closed")}), "Connection closed");
    row(R(C::TlsFailure, {S("a; b")}), "TLS failure: a; b");
    row(R(C::NoHttpAnswer), "no HTTP answer");
    row(R(C::HttpRateLimited), "rate limited: HTTP 429");
    // The argument is optional for this code; the Retry-After part appears only when there is one.
    row(R(C::HttpRateLimited, {S("120")}), "rate limited: HTTP 429, Retry-After: 120");
    row(R(C::HttpStatus, {S("500")}), "HTTP 500");
    row(R(C::HttpStatus, {S("503"), S("Busy")}), "HTTP 503 (Busy)");
    row(R(C::NotRdap404, {S("text/html")}), "404 that is not an RDAP answer (text/html)");
    // The argument is present but null, and the text then says so in words where empty parentheses
    // would stand.
    row(R(C::NotRdap404, {QString()}), "404 that is not an RDAP answer (no content type)");
    row(R(C::ErrorCode404, {S("500")}), "404 with error code 500");
    row(R(C::Notice404), "404 with an outage or limit notice");
    row(R(C::NotJson, {S("illegal value"), S("3")}), "answer is not JSON: illegal value at byte 3");
    row(R(C::NotJsonObject), "answer is not a JSON object");
    row(R(C::NotDomain, {S("entity")}), "answer describes \"entity\", not a domain");
    row(R(C::NoObjectClass), "answer names no objectClassName");
    row(R(C::NoLdhName), "answer names no ldhName");
    // The first argument contains "%2". Filling the two places one after the other would put x.com
    // inside it, so this row fails unless both are filled independently.
    row(R(C::OtherRdapName, {S("%2.com"), S("x.com")}), "answer is for \"%2.com\", not \"x.com\"");
    row(R(C::NameEmpty), "name rejected: empty");
    row(R(C::NameBlank), "name rejected: blank inside");
    row(R(C::NameControl), "name rejected: control character");
    row(R(C::NameInvalid), "name rejected: not a valid host name");
    row(R(C::LabelTooLong), "name rejected: a label longer than 63 bytes");
    row(R(C::NameTooLong, {S("253")}), "name rejected: longer than 253 bytes");
    row(R(C::NameIdna, {S("string contains a disallowed character")}),
        "name rejected: string contains a disallowed character");
    row(R(C::NoSuchTld, {S("zz")}), "no such top-level domain: .zz");
    row(R(C::PublicSuffix), "name rejected: a public suffix, not a name under one");
    // The argument "net" yields a text naming both .com and .net, while another suffix, such as
    // co.jp, is named alone.
    row(R(C::NotDirectlyUnder, {S("net")}),
        "name rejected: only a name directly under .com or .net can be registered");
    row(R(C::NotDirectlyUnder, {S("co.jp")}),
        "name rejected: only a name directly under .co.jp can be registered");
    // This argument brings its own leading dot. For NoSuchTld and NotDirectlyUnder above the text
    // adds the dot, so mixing up the two forms would double or lose it.
    row(R(C::NoLookupService, {S(".zz")}), "the registry of .zz offers no look-up service");
    row(R(C::TldNoWhois, {S(".dev")}), "the .dev registry has no WHOIS server");
    row(R(C::TldNoRdap, {S(".jp")}), "the .jp registry has no RDAP service");
    row(R(C::NoRdapForReplacedServer),
        "no RDAP service named for a name whose WHOIS server was replaced");
    row(R(C::NoServerGiven), "no server given for this name");
    row(R(C::InputLineTooLong), "name too long");
    row(R(C::WindowClosed), "check ended: the window was closed");
    row(R(C::CheckAborted), "check aborted");
    row(R(C::RdapNotFoundToConfirm),
        "not found, which this registry's RDAP service also says of some registered names");
    row(R(C::UnconfirmedNotFound),
        "RDAP: not found, which this registry's RDAP service also says of some registered "
        "names; no WHOIS server to confirm it");
    // Both causes are kept as parts, in the order given, and each is rendered by its own rule
    // behind the prefix of its service.
    row(ErrorReason::twoSteps(C::WhoisThenRdap, R(C::ConnectionRefused),
                              R(C::HttpStatus, {S("500")})),
        "WHOIS: connection refused; RDAP: HTTP 500");
    row(ErrorReason::twoSteps(C::RdapThenWhois, R(C::RdapNotFoundToConfirm),
                              R(C::AnswerTimeout, {S("2000")})),
        "RDAP: not found, which this registry's RDAP service also says of some registered "
        "names; WHOIS: no complete answer within 2 s");
    // A default-made reason must render as an empty text.
    row(ErrorReason(), "");
    return rows;
}

}  // namespace

void TestErrorReason::english_data() {
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("text");
    for (const EnglishRow &row : EnglishRows()) {
        // The label joins the code's name and its arguments, so two rows of one code, such as
        // 10000 and 250 for ConnectTimeout, can be told apart in a failure. The arguments go in
        // through %s, so percent signs in them are not read as format codes.
        QTest::addRow("%s %s", qPrintable(ReasonCodeName(row.reason.code)),
                      qPrintable(row.reason.args.join(QLatin1Char('|'))))
            << row.reason << row.text;
    }
}

void TestErrorReason::english() {
    QFETCH(ErrorReason, reason);
    QFETCH(QString, text);
    QCOMPARE(reason.text(), text);
}

// The table above covers the whole catalogue: a new code comes with its English.
void TestErrorReason::everyCodeHasARow() {
    QSet<ReasonCode> covered;
    for (const EnglishRow &row : EnglishRows()) {
        covered.insert(row.reason.code);
        // The causes inside a two-step reason count as covered as well as the code that joins
        // them.
        for (const ErrorReason &part : row.reason.parts)
            covered.insert(part.code);
    }
    // The name is the failure message, so the output says which code lacks a row.
    for (const ReasonCodeInfo &info : ReasonCodeCatalogue())
        QVERIFY2(covered.contains(info.code), info.name);
}

void TestErrorReason::names() {
    QSet<QString> seen;
    for (const ReasonCodeInfo &info : ReasonCodeCatalogue()) {
        const QString name = QString::fromLatin1(info.name);
        // Two codes sharing a name could not both be found again by ReasonCodeFromName().
        QVERIFY2(!seen.contains(name), info.name);
        seen.insert(name);
        // Stable names are lower-case words joined by underscores, as scripts match them.
        for (const QChar c : name)
            QVERIFY2(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                         c == QLatin1Char('_'),
                     info.name);
        // Both directions are checked, so a name that can be written but not read back fails here.
        QCOMPARE(ReasonCodeName(info.code), name);
        QCOMPARE(ReasonCodeFromName(name), info.code);
    }
    // None stands outside the catalogue's naming: its name is empty, and a name that no code has
    // leads back to it.
    QVERIFY(ReasonCodeName(ReasonCode::None).isEmpty());
    QCOMPARE(ReasonCodeFromName(u"no_such_code"), ReasonCode::None);
    QCOMPARE(ReasonCodeFromName(u""), ReasonCode::None);
}

// Scripts learn the codes from the man page and the README: each lists every one.
void TestErrorReason::documented_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("mark");  // how a code is written there
    // The code's name replaces %1. The line breaks demand that it fills its line, so a name that
    // merely begins a longer one does not count; the backticks of the README do the same.
    QTest::newRow("man page") << QStringLiteral("cli/feldarin-cli.1")
                              << QStringLiteral("\n.B %1\n");
    QTest::newRow("README") << QStringLiteral("README.md") << QStringLiteral("`%1`");
}

void TestErrorReason::documented() {
    QFETCH(QString, file);
    QFETCH(QString, mark);
    // The directory macro is a string literal joined to "/" at compile time, so the file is found
    // whatever the working directory is.
    QFile document(QStringLiteral(FELDARIN_SOURCE_DIR "/") + file);
    QVERIFY2(document.open(QIODevice::ReadOnly), qPrintable(document.fileName()));
    const QString text = QString::fromUtf8(document.readAll());
    for (const ReasonCodeInfo &info : ReasonCodeCatalogue())
        QVERIFY2(text.contains(mark.arg(QLatin1String(info.name))), info.name);
    QVERIFY(text.contains(QLatin1String("reasonCode")));
}

// Runs with a QCoreApplication, so no display is needed. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestErrorReason)
#include "tst_errorreason.moc"
