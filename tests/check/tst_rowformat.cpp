#include <QTest>

#include "check/rowformat.h"

Q_DECLARE_METATYPE(ResponseText)

namespace {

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
    void texts_data();
    void texts();
    void formats_data();
    void formats();
    void fields_data();
    void fields();
};

void TestRowFormat::texts_data() {
    QTest::addColumn<CheckResult>("result");
    QTest::addColumn<ResponseText>("which");
    QTest::addColumn<QString>("response");
    QTest::addColumn<QString>("reason");

    // UTF-8 from the registry; the list holds it through code page 932, which lacks both.
    const CheckResult utf8 = Result(RESULT_MATCH, "[Name] ??\r\n",
                                    QByteArray::fromHex("5b4e616d655d20f0a0aeb7f09f98800d0a"), {});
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
    QTest::newRow("as listed: flattened")
        << jis << ResponseText::AsListed << QStringLiteral(u"[状態] Connected  a") << QString();

    // Neither answer nor stray reason after ERROR and TIMEOUT, nor a reason after a verdict.
    const CheckResult notice =
        Result(RESULT_ERROR, "Sorry", "Sorry, the database is down.\r\n",
               QStringLiteral("the answer is not a record: Sorry, the database is down."));
    for (const ResponseText which : {ResponseText::AsReceived, ResponseText::AsListed}) {
        const char *how = which == ResponseText::AsReceived ? "as received" : "as listed";
        QTest::addRow("%s: ERROR keeps its reason, not the answer", how)
            << notice << which << QString()
            << QStringLiteral("the answer is not a record: Sorry, the database is down.");
        QTest::addRow("%s: TIMEOUT keeps its reason", how)
            << Result(RESULT_TIMEOUT, {}, {}, QStringLiteral("no answer within 2 s")) << which
            << QString() << QStringLiteral("no answer within 2 s");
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
    result.source = AnswerSource::Rdap;
    QCOMPARE(MakeOutputRow(7, result, which).source, QStringLiteral("rdap"));
}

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
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QByteArray>("tsv");
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("a hyperlink formula")
        << QByteArray("=HYPERLINK(\"http://evil.example/\",\"click\")")
        << QByteArray("=HYPERLINK(\"http://evil.example/\",\"click\")")
        << QByteArray("\"'=HYPERLINK(\"\"http://evil.example/\"\",\"\"click\"\")\"")
        << QByteArray("\"=HYPERLINK(\\\"http://evil.example/\\\",\\\"click\\\")\"");
    QTest::newRow("a formula answer over two lines: quoted once")
        << QByteArray("=1+2\r\nDomain Name: X\r\n") << QByteArray("=1+2\\r\\nDomain Name: X\\r\\n")
        << QByteArray("\"'=1+2\r\nDomain Name: X\r\n\"")
        << QByteArray("\"=1+2\\r\\nDomain Name: X\\r\\n\"");
    QTest::newRow("plus") << QByteArray("+81-3") << QByteArray("+81-3") << QByteArray("\"'+81-3\"")
                          << QByteArray("\"+81-3\"");
    QTest::newRow("minus, as a hyphen-led name")
        << QByteArray("-shop.com") << QByteArray("-shop.com") << QByteArray("\"'-shop.com\"")
        << QByteArray("\"-shop.com\"");
    QTest::newRow("at sign") << QByteArray("@SUM(A1)") << QByteArray("@SUM(A1)")
                             << QByteArray("\"'@SUM(A1)\"") << QByteArray("\"@SUM(A1)\"");
    QTest::newRow("tab") << QByteArray("\t=1") << QByteArray("\\t=1") << QByteArray("\"'\t=1\"")
                         << QByteArray("\"\\t=1\"");
    QTest::newRow("carriage return") << QByteArray("\r=1") << QByteArray("\\r=1")
                                     << QByteArray("\"'\r=1\"") << QByteArray("\"\\r=1\"");
    QTest::newRow("formula signs inside a field stay")
        << QByteArray("a=b+c-d@e") << QByteArray("a=b+c-d@e") << QByteArray("a=b+c-d@e")
        << QByteArray("\"a=b+c-d@e\"");
    QTest::newRow("a leading blank before a sign stays")
        << QByteArray(" =1") << QByteArray(" =1") << QByteArray(" =1") << QByteArray("\" =1\"");
    QTest::newRow("a line feed first is only quoted")
        << QByteArray("\nx") << QByteArray("\\nx") << QByteArray("\"\nx\"")
        << QByteArray("\"\\nx\"");
    QTest::newRow("a control first becomes U+FFFD, which no spreadsheet reads as a formula")
        << QByteArray("\x1b=1") << QByteArray("\\x1b=1") << QByteArray("\xEF\xBF\xBD=1")
        << QByteArray("\"\\u001b=1\"");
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
    QCOMPARE(FormatOutputRow(OutputFormat::Csv, row),
             QByteArray("3,09:05:07,x.com,NO MATCH,") + csv + ",\r\n");
    QCOMPARE(FormatOutputRow(OutputFormat::Tsv, row),
             QByteArray("3\t09:05:07\tx.com\tNO MATCH\t") + tsv + "\t\n");
}

QTEST_GUILESS_MAIN(TestRowFormat)
#include "tst_rowformat.moc"
