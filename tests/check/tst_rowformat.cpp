/*
 * Checks how a check result becomes an output row and how that row is written as TSV, CSV or JSON
 * Lines. MakeOutputRow chooses the text and keeps or drops answer and reason by verdict;
 * FormatOutputRow then escapes the fields and joins them. Some tests run both stages, others fill
 * an OutputRow by hand to check the writing alone. The helpers supply fixed input, so the tables
 * can spell out the expected bytes. Named record columns go to TSV and CSV, while the record
 * object, the warning and the reason code go to JSON.
 */
#include <QTest>

#include "check/rowformat.h"

Q_DECLARE_METATYPE(ResponseText)

namespace {

// The listed and the received text are separate arguments so that a row can tell which one
// MakeOutputRow read. Hour, minute and second are single digits, so a lost leading zero in
// 09:05:07 would show. No source is set here: texts() relies on the default being WHOIS.
CheckResult Result(int verdict, const QByteArray &listed, const QByteArray &received,
                   const QString &reason) {
    CheckResult result;
    result.nResult = verdict;
    result.stTime = QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7));
    result.strDomain = "example.jp";
    result.strResponse = listed;
    result.strReceived = received;
    result.strReason = reason;
    result.nAttempts = 1;
    return result;
}

}  // namespace

// The rows the companion writes and the window copies and saves.
class TestRowFormat : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its table by name alone, the test's name plus _data. Rename both
    // together, or the QFETCH calls of the test have no columns to read.
    void texts_data();
    void texts();
    void formats_data();
    void formats();
    void fields_data();
    void fields();
    void recordObject_data();
    void recordObject();
    void warningMember_data();
    void warningMember();
    void reasonCodeMember_data();
    void reasonCodeMember();
    void recordColumns_data();
    void recordColumns();
    void headerRow();
    void columnNames();
};

void TestRowFormat::texts_data() {
    QTest::addColumn<CheckResult>("result");
    QTest::addColumn<ResponseText>("which");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("reason");

    // UTF-8 from the registry; the list holds it through code page 932, which lacks both.
    const CheckResult utf8 = Result(RESULT_MATCH, "[Name] ??\r\n",
                                    QByteArray::fromHex("5b4e616d655d20f0a0aeb7f09f98800d0a"), {});
    // Both characters lie above U+FFFF, so the QString holds each as a surrogate pair; decoding to
    // single 16-bit units would fail here.
    QTest::newRow("as received: U+20BB7 and an emoji survive")
        << utf8 << ResponseText::AsReceived << QStringLiteral(u"[Name] \U00020BB7\U0001F600\r\n")
        << QString();
    QTest::newRow("as listed: through code page 932")
        << utf8 << ResponseText::AsListed << QStringLiteral(u"[Name] ??\r\n") << QString();

    // ISO-2022-JP from the registry; the list holds it flattened and in code page 932.
    const CheckResult jis =
        Result(RESULT_MATCH, QByteArray::fromHex("5b8ff391d45d20436f6e6e6563746564202061"),
               QByteArray::fromHex("5b1b24423e7542561b28425d20436f6e6e65637465640a61"), {});
    QTest::newRow("as received: ISO-2022-JP decoded, lines kept")
        << jis << ResponseText::AsReceived << QStringLiteral(u"[状態] Connected\na") << QString();
    // The one line feed of the received text stands as two blanks in the listed text. The row
    // hands the listed text on as it is and does not restore the line.
    QTest::newRow("as listed: flattened")
        << jis << ResponseText::AsListed << QStringLiteral(u"[状態] Connected  a") << QString();

    // Neither answer nor stray reason after ERROR and TIMEOUT, nor a reason after a verdict.
    const CheckResult notice =
        Result(RESULT_ERROR, "Sorry", "Sorry, the database is down.\r\n",
               QStringLiteral("the answer is not a record: Sorry, the database is down."));
    // The rule depends on the verdict and not on the text asked for, so the same three rows run
    // for both. The ERROR result carries an answer in both texts, so an empty response shows that
    // it was dropped and not merely missing. addRow is used because it formats the tag, which
    // newRow does not.
    for (const ResponseText which : {ResponseText::AsReceived, ResponseText::AsListed}) {
        const char *how = which == ResponseText::AsReceived ? "as received" : "as listed";
        QTest::addRow("%s: ERROR keeps its reason, not the answer", how)
            << notice << which << QString()
            << QStringLiteral("the answer is not a record: Sorry, the database is down.");
        QTest::addRow("%s: TIMEOUT keeps its reason", how)
            << Result(RESULT_TIMEOUT, {}, {}, QStringLiteral("no answer within 2 s")) << which
            << QString() << QStringLiteral("no answer within 2 s");
        // The reason passed in is a leftover that a settled verdict must not show; the answer, on
        // the other hand, is kept with its line feed.
        QTest::addRow("%s: NO MATCH has no reason", how)
            << Result(RESULT_NO_MATCH, "No match!!\n", "No match!!\n", QStringLiteral("stale"))
            << which << QStringLiteral("No match!!\n") << QString();
    }
}

void TestRowFormat::texts() {
    QFETCH(CheckResult, result);
    QFETCH(ResponseText, which);
    QFETCH(QString, response);
    QFETCH(QString, reason);

    const OutputRow row = MakeOutputRow(7, result, which);
    QCOMPARE(row.number, 7);
    QCOMPARE(row.time, QStringLiteral("09:05:07"));
    QCOMPARE(row.domain, QStringLiteral("example.jp"));
    QCOMPARE(row.response, response);
    QCOMPARE(row.reason, reason);
    QCOMPARE(row.attempts, 1);
    QCOMPARE(row.source, QStringLiteral("whois"));
    // QFETCH made a copy of the table's value, so changing the source here leaves the table as it
    // was. The second row differs from the first in this one setting.
    result.source = AnswerSource::Rdap;
    QCOMPARE(MakeOutputRow(7, result, which).source, QStringLiteral("rdap"));
}

// Each table row holds the bytes expected for the same two output rows, a taken and a failed one,
// which formats() fills in. An empty response or reason still keeps its separator, so a TSV or CSV
// line has five separators whatever the verdict. Attempts and source appear in JSON alone.
void TestRowFormat::formats_data() {
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QByteArray>("taken");
    QTest::addColumn<QByteArray>("failed");

    // The reason of the failed row holds ESC and the one-character CSI U+009B, which would steer
    // a terminal: TSV and JSON escape them, CSV, having no escapes, shows U+FFFD.
    QTest::newRow("tsv: six fields, the reason escaped")
        << OutputFormat::Tsv << QByteArray("1\t09:05:07\tx.com\tMATCH\tDomain Name: X\\r\\n\t\n")
        << QByteArray(
               "2\t09:05:07\tx.com\tERROR\t\tnot a record: \\x1b[2J\\xc2\\x9b31m\\ta, \"b\"\n");
    // Quotes inside a field are doubled, and the CR LF of the answer stays raw within the quotes.
    // The tab stays too: it is not among the controls replaced. The literal is split before 31m
    // because a hex escape takes in every hex digit that follows, so BD31 would be read as one
    // number.
    QTest::newRow("csv: six fields, the reason quoted, controls replaced")
        << OutputFormat::Csv << QByteArray("1,09:05:07,x.com,MATCH,\"Domain Name: X\r\n\",\r\n")
        << QByteArray(
               "2,09:05:07,x.com,ERROR,,\"not a record: \xEF\xBF\xBD[2J\xEF\xBF\xBD"
               "31m\ta, \"\"b\"\"\"\r\n");
    QTest::newRow("json: reason after attempts, then source")
        << OutputFormat::Json
        << QByteArray(
               "{\"no\":1,\"time\":\"09:05:07\",\"domain\":\"x.com\",\"sent\":\"x.com\","
               "\"verdict\":\"MATCH\","
               "\"response\":\"Domain Name: X\\r\\n\",\"attempts\":1,\"reason\":\"\","
               "\"source\":\"whois\"}\n")
        << QByteArray(
               "{\"no\":2,\"time\":\"09:05:07\",\"domain\":\"x.com\",\"sent\":\"x.com\","
               "\"verdict\":\"ERROR\","
               "\"response\":\"\",\"attempts\":6,"
               "\"reason\":\"not a record: \\u001b[2J\\u009b31m\\ta, "
               "\\\"b\\\"\",\"source\":\"rdap\"}\n");
}

void TestRowFormat::formats() {
    QFETCH(OutputFormat, format);
    QFETCH(QByteArray, taken);
    QFETCH(QByteArray, failed);

    // The braces fill OutputRow in the order of its members, with attempts between response and
    // reason, unlike the order of the TSV and CSV fields. A member added in the middle of
    // OutputRow shifts the values here, in fields() and in TakenRow. Members after the last value
    // keep their defaults, so this row has no record and no warning.
    OutputRow row{1,
                  QStringLiteral("09:05:07"),
                  QStringLiteral("x.com"),
                  QStringLiteral("MATCH"),
                  QStringLiteral("Domain Name: X\r\n"),
                  1,
                  QString(),
                  QStringLiteral("whois"),
                  QStringLiteral("x.com")};
    QCOMPARE(FormatOutputRow(format, row), taken);
    row = {2,
           QStringLiteral("09:05:07"),
           QStringLiteral("x.com"),
           QStringLiteral("ERROR"),
           QString(),
           6,
           QStringLiteral("not a record: \x1b[2J\u009b31m\ta, \"b\""),
           QStringLiteral("rdap"),
           QStringLiteral("x.com")};
    QCOMPARE(FormatOutputRow(format, row), failed);
}

// Each format's escape of one field. A CSV field a spreadsheet would take as a formula is made
// text with a leading apostrophe, inside quotes; TSV and JSON keep the text as it is.
void TestRowFormat::fields_data() {
    // One input and its three expected forms. The JSON form includes its surrounding quotes, which
    // JsonString adds itself; the CSV form has quotes only where the field needs them.
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("json");

    // The apostrophe goes in front, the inner quotes are doubled and one pair of quotes encloses
    // it all. The apostrophe is therefore part of the cell's text once a reader has removed the
    // quotes.
    QTest::newRow("a hyperlink formula")
        << QByteArray("=HYPERLINK(\"http://evil.example/\",\"click\")")
        << QByteArray("=HYPERLINK(\"http://evil.example/\",\"click\")")
        << QByteArray("\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"click\"\")\"")
        << QByteArray("\"=HYPERLINK(\\\"http://evil.example/\\\",\\\"click\\\")\"");
    // The line breaks and the leading sign each call for quotes, yet there is one pair and one
    // apostrophe, at the start of the field and not of each line.
    QTest::newRow("a formula answer over two lines: quoted once")
        << QByteArray("=1+2\r\nDomain Name: X\r\n") << QByteArray("=1+2\\r\\nDomain Name: X\\r\\n")
        << QByteArray("\"'=1+2\r\nDomain Name: X\r\n\"")
        << QByteArray("\"=1+2\\r\\nDomain Name: X\\r\\n\"");
    // There is no comma, quote or line break here, so the quotes come from the formula rule alone.
    QTest::newRow("plus") << QByteArray("+81-3") << QByteArray("+81-3") << QByteArray("\"'+81-3\"")
                          << QByteArray("\"+81-3\"");
    QTest::newRow("minus, as a hyphen-led name")
        << QByteArray("-shop.com") << QByteArray("-shop.com") << QByteArray("\"'-shop.com\"")
        << QByteArray("\"-shop.com\"");
    QTest::newRow("at sign") << QByteArray("@SUM(A1)") << QByteArray("@SUM(A1)")
                             << QByteArray("\"'@SUM(A1)\"") << QByteArray("\"@SUM(A1)\"");
    // A leading tab counts as a formula start as the signs do, and is kept raw behind the
    // apostrophe. Elsewhere in a field a tab needs neither apostrophe nor quotes.
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("\\t=1") << QByteArray("\"'\t=1\"")
                         << QByteArray("\"\\t=1\"");
    QTest::newRow("carriage return") << QByteArray("\r=1") << QByteArray("\\r=1")
                                     << QByteArray("\"'\r=1\"") << QByteArray("\"\\r=1\"");
    // Only the first character decides, so the same signs further in leave the field without
    // apostrophe or quotes.
    QTest::newRow("formula signs inside a field stay")
        << QByteArray("a=b+c-d@e") << QByteArray("a=b+c-d@e") << QByteArray("a=b+c-d@e")
        << QByteArray("\"a=b+c-d@e\"");
    QTest::newRow("a leading blank before a sign stays")
        << QByteArray(" =1") << QByteArray(" =1") << QByteArray(" =1") << QByteArray("\" =1\"");
    // Unlike a leading carriage return, a line feed gets no apostrophe; it is quoted as a line
    // break would be anywhere in the field.
    QTest::newRow("a line feed first is only quoted")
        << QByteArray("\nx") << QByteArray("\\nx") << QByteArray("\"\nx\"")
        << QByteArray("\"\\nx\"");
    // The replacement alone does not call for quotes: the field now starts with U+FFFD, and the
    // equals sign behind it is no longer first.
    QTest::newRow("a control first becomes U+FFFD, which no spreadsheet reads as a formula")
        << QByteArray("\x1b=1") << QByteArray("\\x1b=1") << QByteArray("\xEF\xBF\xBD=1")
        << QByteArray("\"\\u001b=1\"");
    // TSV and CSV leave an empty cell, while JSON must still write a pair of quotes, as a member
    // without a value would not parse.
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray("\"\"");
}

void TestRowFormat::fields() {
    QFETCH(QByteArray, utf8);
    QFETCH(QByteArray, tsv);
    QFETCH(QByteArray, csv);
    QFETCH(QByteArray, json);

    QCOMPARE(TsvField(utf8), tsv);
    QCOMPARE(CsvField(utf8), csv);
    QCOMPARE(JsonString(utf8), json);

    // Whole rows, as the companion writes them and the window saves them, carry the field so.
    OutputRow row{3,
                  QStringLiteral("09:05:07"),
                  QStringLiteral("x.com"),
                  QStringLiteral("NO MATCH"),
                  QString::fromUtf8(utf8),
                  1,
                  QString(),
                  QStringLiteral("whois"),
                  QStringLiteral("x.com")};
    // The comma after the field separates it from the empty reason. The expected line reuses the
    // value checked above, so a row that escaped the field twice or not at all would fail here.
    QCOMPARE(FormatOutputRow(OutputFormat::Csv, row),
             QByteArray("3,09:05:07,x.com,NO MATCH,") + csv + ",\r\n");
    QCOMPARE(FormatOutputRow(OutputFormat::Tsv, row),
             QByteArray("3\t09:05:07\tx.com\tNO MATCH\t") + tsv + "\t\n");
}

// These declarations must stand at global scope, before the first use of the types as table
// columns, which is why the helpers below open a second unnamed namespace.
Q_DECLARE_METATYPE(RecordFields)
Q_DECLARE_METATYPE(QList<RecordColumn>)

namespace {

// Gives every field a value. columnNames() looks for each column name in the JSON of this record,
// so a new column needs a value here as well. The registrar holds both quotes and a comma, which
// JSON escapes and CSV has to quote.
RecordFields FullRecord() {
    RecordFields record;
    record.created = QStringLiteral("1997-09-15T04:00:00Z");
    record.expires = QStringLiteral("2028-09-14T04:00:00Z");
    record.updated = QStringLiteral("2019-09-09T15:39:04Z");
    record.registrar = QStringLiteral("Example \"Registrar\", Inc.");
    record.registrarIanaId = QStringLiteral("292");
    record.status =
        QStringList{QStringLiteral("clientDeleteProhibited"), QStringLiteral("serverHold")};
    record.nameservers =
        QStringList{QStringLiteral("ns1.example.net"), QStringLiteral("ns2.example.net")};
    // False is a value and not an absence: it is written as false, while a record that never set
    // the field leaves it out.
    record.dnssec = false;
    // The window runs from 35 to 80 days after the expiry above. Both dates are fixed input:
    // changing the expiry does not move them.
    record.drop =
        DropForecast{QDate(2028, 10, 19), QDate(2028, 12, 3), DropForecast::Source::Estimate};
    return record;
}

// The answer has no line break, comma or quote, so it reads the same in TSV and CSV and the
// expected lines need no escaping before the record columns.
OutputRow TakenRow(const RecordFields &record) {
    return OutputRow{1,
                     QStringLiteral("09:05:07"),
                     QStringLiteral("x.com"),
                     QStringLiteral("MATCH"),
                     QStringLiteral("Domain Name: X"),
                     1,
                     QString(),
                     QStringLiteral("whois"),
                     QStringLiteral("x.com"),
                     record};
}

// The JSON row of TakenRow up to its source, left without the closing brace so that recordObject()
// can add the record and then close it. It must be changed together with the values in TakenRow.
const QByteArray kJsonStart =
    "{\"no\":1,\"time\":\"09:05:07\",\"domain\":\"x.com\",\"sent\":\"x.com\",\"verdict\":\"MATCH\","
    "\"response\":\"Domain Name: X\",\"attempts\":1,\"reason\":\"\",\"source\":\"whois\"";

}  // namespace

// JSON Lines carry the record as an object of its present fields, after source; no record, no
// object.
void TestRowFormat::recordObject_data() {
    QTest::addColumn<RecordFields>("record");
    QTest::addColumn<QByteArray>("object");  // empty: no "record" key

    QTest::newRow("every field, in order, a registrar's quotes escaped")
        << FullRecord()
        << QByteArray(
               "{\"created\":\"1997-09-15T04:00:00Z\",\"expires\":\"2028-09-14T04:00:00Z\","
               "\"updated\":\"2019-09-09T15:39:04Z\","
               "\"registrar\":\"Example \\\"Registrar\\\", Inc.\",\"registrarIanaId\":\"292\","
               "\"status\":[\"clientDeleteProhibited\",\"serverHold\"],"
               "\"nameservers\":[\"ns1.example.net\",\"ns2.example.net\"],"
               "\"dnssec\":false,"
               "\"drop\":{\"from\":\"2028-10-19\",\"to\":\"2028-12-03\",\"source\":\"estimate\"}}");
    // Fields not set are left out altogether, not written as null or empty. An expiry that is a
    // bare date is passed on as it is, with no time added, and a window of one day still names
    // both its ends.
    RecordFields some;
    some.expires = QStringLiteral("2030-05-31");
    some.dnssec = true;
    some.drop = DropForecast{QDate(2021, 4, 3), QDate(2021, 4, 3), DropForecast::Source::Registry};
    QTest::newRow("only the present fields; a registry's own date")
        << some
        << QByteArray(
               "{\"expires\":\"2030-05-31\",\"dnssec\":true,"
               "\"drop\":{\"from\":\"2021-04-03\",\"to\":\"2021-04-03\",\"source\":\"registry\"}}");
    RecordFields control;
    control.registrar = QStringLiteral("Evil\x1b[2J");
    control.status = QStringList{QStringLiteral("ok")};
    // A single status still makes an array, so a reader meets the same type for one value as for
    // several.
    QTest::newRow("a control character escaped")
        << control << QByteArray("{\"registrar\":\"Evil\\u001b[2J\",\"status\":[\"ok\"]}");
    QTest::newRow("no record: no object") << RecordFields() << QByteArray();
}

void TestRowFormat::recordObject() {
    QFETCH(RecordFields, record);
    QFETCH(QByteArray, object);

    QCOMPARE(RecordJson(record), object);
    // For an empty record RecordJson gives no bytes, and the row must then lack the key too: what
    // follows the source is only the closing brace and the line feed.
    const QByteArray expected =
        kJsonStart + (object.isEmpty() ? QByteArray() : ",\"record\":" + object) + "}\n";
    QCOMPARE(FormatOutputRow(OutputFormat::Json, TakenRow(record)), expected);
    // Columns are for TSV and CSV: JSON is the same with them.
    QCOMPARE(FormatOutputRow(OutputFormat::Json, TakenRow(record),
                             {RecordColumn::Expires, RecordColumn::Drop}),
             expected);
}

// A warning goes in JSON's own member, after source, only when there is one; the reason of a
// settled row stays empty, and TSV and CSV keep their six fields.
void TestRowFormat::warningMember_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QByteArray>("tail");  // of the JSON row, from "reason" on

    // The first letter of the label is the Cyrillic U+0430, not a Latin a. The expected rows spell
    // it as its UTF-8 bytes D0 B0, which also shows that JSON output leaves printable characters
    // beyond ASCII unescaped. Retyping the word with a Latin keyboard would break the comparison.
    const QString mixed = QStringLiteral(u"the label аpple mixes scripts (Cyrillic, Latin)");
    QTest::newRow("taken, with a warning")
        << int(RESULT_MATCH) << mixed
        << QByteArray(
               "\"reason\":\"\",\"source\":\"whois\",\"warning\":\"the label "
               "\xD0\xB0pple mixes scripts (Cyrillic, Latin)\"}\n");
    QTest::newRow("free, with a warning")
        << int(RESULT_NO_MATCH) << mixed
        << QByteArray(
               "\"reason\":\"\",\"source\":\"whois\",\"warning\":\"the label "
               "\xD0\xB0pple mixes scripts (Cyrillic, Latin)\"}\n");
    QTest::newRow("an error keeps its reason and its warning")
        << int(RESULT_ERROR) << mixed
        << QByteArray(
               "\"reason\":\"connection refused\",\"source\":\"whois\",\"warning\":"
               "\"the label \xD0\xB0pple mixes scripts (Cyrillic, Latin)\"}\n");
    QTest::newRow("no warning, no member")
        << int(RESULT_MATCH) << QString() << QByteArray("\"reason\":\"\",\"source\":\"whois\"}\n");
}

void TestRowFormat::warningMember() {
    QFETCH(int, verdict);
    QFETCH(QString, warning);
    QFETCH(QByteArray, tail);

    // The same reason is passed for all verdicts. MakeOutputRow has to drop it for MATCH and NO
    // MATCH, which is why the expected tails of those rows have an empty reason. It is set as text
    // alone, so the ERROR row has no reasonCode.
    CheckResult result =
        Result(verdict, "Domain Name: X", "Domain Name: X", QStringLiteral("connection refused"));
    result.strWarning = warning;
    const OutputRow row = MakeOutputRow(1, result);
    QCOMPARE(row.warning, warning);
    const QByteArray json = FormatOutputRow(OutputFormat::Json, row);
    // Only the end of the line is compared, which fixes the order of the last members and that
    // nothing follows them.
    QVERIFY2(json.endsWith(tail), json.constData());
    // Counting shows that the member is neither doubled nor present when the warning is empty.
    QCOMPARE(json.count("\"warning\""), warning.isEmpty() ? 0 : 1);
    for (const OutputFormat format : {OutputFormat::Tsv, OutputFormat::Csv}) {
        const QByteArray line = FormatOutputRow(format, row);
        QVERIFY(!line.contains("mixes scripts"));
    }
}

// A reason's stable code goes in JSON's reasonCode, after reason, whenever the row has a
// coded reason; TSV and CSV keep their six fields.
void TestRowFormat::reasonCodeMember_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("storedText");  // a reason kept as text alone
    QTest::addColumn<QByteArray>("tail");     // of the JSON row, from "reason" on

    using C = ReasonCode;
    QTest::newRow("ERROR: the code beside the English")
        << int(RESULT_ERROR) << ErrorReason(C::ConnectionRefused) << QString()
        << QByteArray(
               "\"reason\":\"connection refused\",\"reasonCode\":\"connection_refused\","
               "\"source\":\"whois\"}\n");
    // The argument is in milliseconds: 2000 reads as 2 s in the English text. It gets no member of
    // its own in the JSON.
    QTest::newRow("TIMEOUT: the code, its arguments in the English only")
        << int(RESULT_TIMEOUT) << ErrorReason(C::AnswerTimeout, {QStringLiteral("2000")})
        << QString()
        << QByteArray(
               "\"reason\":\"no complete answer within 2 s\",\"reasonCode\":"
               "\"answer_timeout\",\"source\":\"whois\"}\n");
    // Only the outer code is written. The codes of the two parts show through their English text
    // alone, joined in the order of the steps.
    QTest::newRow("both protocols: the code of the pair")
        << int(RESULT_ERROR)
        << ErrorReason::twoSteps(C::WhoisThenRdap, ErrorReason(C::ConnectionRefused),
                                 ErrorReason(C::HttpStatus, {QStringLiteral("500")}))
        << QString()
        << QByteArray(
               "\"reason\":\"WHOIS: connection refused; RDAP: HTTP 500\",\"reasonCode\":"
               "\"whois_then_rdap\",\"source\":\"whois\"}\n");
    // The text is the same as that of the first row, but no code is worked out from it: the member
    // depends on a reason set with its code.
    QTest::newRow("a reason kept as text alone: no member")
        << int(RESULT_ERROR) << ErrorReason() << QStringLiteral("connection refused")
        << QByteArray("\"reason\":\"connection refused\",\"source\":\"whois\"}\n");
    QTest::newRow("taken: no reason, no member")
        << int(RESULT_MATCH) << ErrorReason() << QString()
        << QByteArray("\"reason\":\"\",\"source\":\"whois\"}\n");
}

void TestRowFormat::reasonCodeMember() {
    QFETCH(int, verdict);
    QFETCH(ErrorReason, reason);
    QFETCH(QString, storedText);
    QFETCH(QByteArray, tail);

    CheckResult result = Result(verdict, "Domain Name: X", "Domain Name: X", storedText);
    // A null reason is not set, so the rows with text alone, or with none, reach MakeOutputRow
    // just as Result built them.
    if (!reason.isNull())
        result.setReason(reason);
    const OutputRow row = MakeOutputRow(1, result);
    const QByteArray json = FormatOutputRow(OutputFormat::Json, row);
    QVERIFY2(json.endsWith(tail), json.constData());
    QCOMPARE(json.count("\"reasonCode\""), reason.isNull() ? 0 : 1);
    for (const OutputFormat format : {OutputFormat::Tsv, OutputFormat::Csv}) {
        const QByteArray line = FormatOutputRow(format, row);
        // These lines do hold the English reason, written with blanks. Only the code has
        // underscores, so the search tells the two apart.
        QVERIFY(!line.contains("connection_refused") && !line.contains("answer_timeout"));
    }
}

// TSV and CSV carry the named fields after their six, in the order named; lists joined by
// commas, drop as FROM..TO, an absent field empty.
void TestRowFormat::recordColumns_data() {
    // The expected pieces begin with a separator, since they are put directly behind the sixth
    // field, which is the empty reason.
    QTest::addColumn<RecordFields>("record");
    QTest::addColumn<QList<RecordColumn>>("columns");
    QTest::addColumn<QByteArray>("tsv");  // after the six fields
    QTest::addColumn<QByteArray>("csv");

    using C = RecordColumn;
    QTest::newRow("none named: six fields")
        << FullRecord() << QList<RecordColumn>{} << QByteArray() << QByteArray();
    // The comma that joins the two statuses makes CSV quote the field; in TSV the same comma needs
    // nothing.
    QTest::newRow("expires, registrar, status")
        << FullRecord() << QList<RecordColumn>{C::Expires, C::Registrar, C::Status}
        << QByteArray(
               "\t2028-09-14T04:00:00Z\tExample \"Registrar\", Inc."
               "\tclientDeleteProhibited,serverHold")
        << QByteArray(
               ",2028-09-14T04:00:00Z,\"Example \"\"Registrar\"\", Inc.\","
               "\"clientDeleteProhibited,serverHold\"");
    // The cells follow the list as given and not the order of the JSON keys, so drop comes first
    // here though it is last in the object.
    QTest::newRow("every column, in another order")
        << FullRecord() << QList<RecordColumn>{C::Drop,    C::Dnssec,  C::Nameservers,
                                               C::Created, C::Updated, C::RegistrarIanaId}
        << QByteArray(
               "\t2028-10-19..2028-12-03\tfalse\tns1.example.net,ns2.example.net"
               "\t1997-09-15T04:00:00Z\t2019-09-09T15:39:04Z\t292")
        << QByteArray(
               ",2028-10-19..2028-12-03,false,\"ns1.example.net,ns2.example.net\","
               "1997-09-15T04:00:00Z,2019-09-09T15:39:04Z,292");
    // An unknown DNSSEC state is an empty cell, not false. All three separators remain, so the
    // columns still line up with the header.
    QTest::newRow("no record: empty cells, still there")
        << RecordFields() << QList<RecordColumn>{C::Expires, C::Dnssec, C::Drop}
        << QByteArray("\t\t\t") << QByteArray(",,,");
    RecordFields formula;
    formula.registrar = QStringLiteral("=HYPERLINK(\"x\")");
    formula.status = QStringList{QStringLiteral("a\tb")};
    // Record columns go through the same escapes as the six fields. The tab inside the status is
    // escaped in TSV, where it would otherwise start a new cell, and stays raw and unquoted in
    // CSV.
    QTest::newRow("a registrar written as a formula stays text; a tab escaped")
        << formula << QList<RecordColumn>{C::Registrar, C::Status}
        << QByteArray("\t=HYPERLINK(\"x\")\ta\\tb")
        << QByteArray(",\"'=HYPERLINK(\"\"x\"\")\",a\tb");
}

void TestRowFormat::recordColumns() {
    QFETCH(RecordFields, record);
    QFETCH(QList<RecordColumn>, columns);
    QFETCH(QByteArray, tsv);
    QFETCH(QByteArray, csv);

    // The fixed part ends with the tab before the empty reason. With three columns and no record
    // the line thus has five separators and three more, which makes nine cells.
    QCOMPARE(FormatOutputRow(OutputFormat::Tsv, TakenRow(record), columns),
             "1\t09:05:07\tx.com\tMATCH\tDomain Name: X\t" + tsv + '\n');
    QCOMPARE(FormatOutputRow(OutputFormat::Csv, TakenRow(record), columns),
             "1,09:05:07,x.com,MATCH,Domain Name: X," + csv + "\r\n");
}

void TestRowFormat::headerRow() {
    // The header takes the same list of columns as FormatOutputRow and keeps its order; given
    // different lists, the names would stand over the wrong cells.
    const QList<RecordColumn> columns{RecordColumn::Expires, RecordColumn::RegistrarIanaId};
    QCOMPARE(FormatHeaderRow(OutputFormat::Tsv),
             QByteArray("no\ttime\tdomain\tverdict\tresponse\treason\n"));
    QCOMPARE(FormatHeaderRow(OutputFormat::Tsv, columns),
             QByteArray("no\ttime\tdomain\tverdict\tresponse\treason\texpires\tregistrarIanaId\n"));
    QCOMPARE(FormatHeaderRow(OutputFormat::Csv, columns),
             QByteArray("no,time,domain,verdict,response,reason,expires,registrarIanaId\r\n"));
    // JSON Lines have no header, as each object carries its own keys; the result is empty even
    // when columns are named.
    QCOMPARE(FormatHeaderRow(OutputFormat::Json, columns), QByteArray());
}

// Each name reads back as its column; the names are those of the JSON object's keys.
void TestRowFormat::columnNames() {
    const QStringList names = RecordColumnNames();
    // The comparison fixes spelling and order. The names also appear in the TSV and CSV headers,
    // so a change here changes the output.
    QCOMPARE(names, (QStringList{"created", "expires", "updated", "registrar", "registrarIanaId",
                                 "status", "nameservers", "dnssec", "drop"}));
    const QByteArray json = RecordJson(FullRecord());
    for (const QString &name : names) {
        const std::optional<RecordColumn> column = RecordColumnNamed(name);
        // A failed QVERIFY2 leaves the test function, so the optional is never dereferenced while
        // empty.
        QVERIFY2(column, qPrintable(name));
        QCOMPARE(RecordColumnName(*column), name);
        // The quotes and the colon are part of the search, or registrar would also be found within
        // registrarIanaId.
        QVERIFY2(json.contains('"' + name.toLatin1() + "\":"), qPrintable(name));
    }
    // The lookup is exact: another case, a similar word and an empty name all find no column.
    QVERIFY(!RecordColumnNamed(u"Expires"));
    QVERIFY(!RecordColumnNamed(u"expiry"));
    QVERIFY(!RecordColumnNamed(u""));
}

// Runs the tests without a GUI application, so no display is needed. The macro defines main, so
// this test is a program of its own. The moc file is included because the class with Q_OBJECT is
// declared in this source and not in a header.
QTEST_GUILESS_MAIN(TestRowFormat)
#include "tst_rowformat.moc"
