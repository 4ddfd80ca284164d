/*
 * Checks the text of a result row: its number, time, domain, verdict and answer cells, and the
 * converted form in which the window shows some answers. Most tests are pairs: a _data() slot
 * fills a table of named rows, and the slot of the same name runs once for each of them, fetching
 * the columns by name. Column names and types therefore have to agree between the two halves. The
 * last pair first passes a canned outcome through FinishCheckResult, so the check's conversion and
 * the window's are compared on one and the same record.
 */
#include <QTest>

#include "check/checkrules.h"
#include "check/rowtext.h"
#include "text/codepage.h"

// Lets AnswerSource be the type of a table column: addColumn and QFETCH find the type through Qt's
// meta-type system.
Q_DECLARE_METATYPE(AnswerSource)

class TestRowText : public QObject {
    Q_OBJECT
private slots:
    void number_data();
    void number();
    void time_data();
    void time();
    void cells_data();
    void cells();
    void domainCellShowsTypedTextWhenCodePageLacksIt();
    void answerConvertedAsTheCheckConvertsIt_data();
    void answerConvertedAsTheCheckConvertsIt();
};

void TestRowText::number_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("first row: four spaces and 1") << 1 << QByteArray("    1");
    QTest::newRow("tenth row: three spaces and 10") << 10 << QByteArray("   10");
    QTest::newRow("five digits fill the field") << 12345 << QByteArray("12345");
    QTest::newRow("six digits widen the field") << 123456 << QByteArray("123456");
}

void TestRowText::number() {
    QFETCH(int, number);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatRowNumber(number), text);
}

void TestRowText::time_data() {
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("leading zeros") << QTime(7, 9, 4) << QByteArray("07:09:04");
    QTest::newRow("24-hour clock") << QTime(13, 0, 0) << QByteArray("13:00:00");
    QTest::newRow("midnight") << QTime(0, 0, 0) << QByteArray("00:00:00");
}

void TestRowText::time() {
    QFETCH(QTime, time);
    QFETCH(QByteArray, text);
    QCOMPARE(FormatRowTime(time), text);
}

void TestRowText::cells_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("verdict");
    QTest::addColumn<QByteArray>("responseCell");
    // Has to stay the same bytes as r.strResponse in cells(), leading blanks and CR LF included:
    // the MATCH and NO MATCH rows expect the answer to reach its cell unchanged.
    const QByteArray answer = "   Domain Name: EXAMPLE.COM\r\n";
    QTest::newRow("MATCH shows the answer") << int(RESULT_MATCH) << QByteArray("MATCH") << answer;
    QTest::newRow("NO MATCH shows the answer")
        << int(RESULT_NO_MATCH) << QByteArray("NO MATCH") << answer;
    // cells() stores an answer in the record for every row, so the empty cell here and under
    // TIMEOUT comes from the verdict, not from a lack of text.
    QTest::newRow("ERROR leaves the answer cell empty")
        << int(RESULT_ERROR) << QByteArray("ERROR") << QByteArray();
    QTest::newRow("TIMEOUT leaves a late answer out")
        << int(RESULT_TIMEOUT) << QByteArray("TIMEOUT") << QByteArray();
}

void TestRowText::cells() {
    QFETCH(int, result);
    QFETCH(QByteArray, verdict);
    QFETCH(QByteArray, responseCell);

    CheckResult r;
    r.nResult = result;
    r.stTime = QDateTime(QDate(2026, 12, 18), QTime(7, 9, 4));
    r.strDomain = "example.com";
    r.strResponse = "   Domain Name: EXAMPLE.COM\r\n";

    // The index counts from 0 and the number shown from 1, so index 9 must give row 10.
    const QList<QByteArray> cells = RowCells(9, r);
    // The size is compared first because QCOMPARE leaves the test on a mismatch, before at() can
    // go past the end of a short list.
    QCOMPARE(cells.size(), kRowCellCount);
    QCOMPARE(cells.at(0), QByteArray("   10"));
    QCOMPARE(cells.at(1), QByteArray("07:09:04"));
    QCOMPARE(cells.at(2), QByteArray("example.com"));
    QCOMPARE(cells.at(3), verdict);
    QCOMPARE(cells.at(4), responseCell);
}

void TestRowText::domainCellShowsTypedTextWhenCodePageLacksIt() {
    CheckResult r;
    // strTypedDomain is left unset here, so the text can only come from decoding strDomain.
    r.strDomain = QByteArray::fromHex("93fa967b2e6a70");  // 日本.jp in code page 932
    QCOMPARE(DomainCellText(r), QString::fromUtf8("日本.jp"));

    // Code page 932 has no form for U+1F600, so strDomain carries a question mark in its place and
    // the cell has to fall back on the typed name.
    r.strDomain = "?.com";
    r.strTypedDomain = QString::fromUtf8("\U0001F600.com");
    QCOMPARE(DomainCellText(r), QString::fromUtf8("\U0001F600.com"));
}

// The window shows the converted list text exactly where the check converted the answer.
void TestRowText::answerConvertedAsTheCheckConvertsIt_data() {
    QTest::addColumn<QByteArray>("sent");  // empty: a record made without a plan
    QTest::addColumn<QByteArray>("domain");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<AnswerSource>("source");
    QTest::addColumn<bool>("converted");

    const auto whois = AnswerSource::Whois;
    const int match = RESULT_MATCH;
    QTest::newRow("taken .jp") << QByteArray("x.jp") << QByteArray("x.jp") << match << whois
                               << true;
    QTest::newRow("taken .co.jp, sent in capitals")
        << QByteArray("X.CO.JP") << QByteArray("X.CO.JP") << match << whois << true;
    // The only row where sent and domain differ beyond being absent: the ASCII form goes to the
    // server, while the record keeps the code page 932 form. The suffix is jp in both.
    QTest::newRow("taken Japanese name, sent in IDNA form")
        << QByteArray("xn--r8jz45g.jp") << Cp932FromUnicode(QStringLiteral(u"例え.jp")) << match
        << whois << true;
    QTest::newRow("free .jp") << QByteArray("x.jp") << QByteArray("x.jp") << int(RESULT_NO_MATCH)
                              << whois << false;
    // Same name and verdict as the first row; the source alone keeps this answer from being
    // converted.
    QTest::newRow("taken .jp over RDAP")
        << QByteArray("x.jp") << QByteArray("x.jp") << match << AnswerSource::Rdap << false;
    QTest::newRow("taken .com") << QByteArray("x.com") << QByteArray("x.com") << match << whois
                                << false;
    // The last label is com, so the letters jp earlier in the name must not trigger the
    // conversion.
    QTest::newRow("taken .jpn.com")
        << QByteArray("x.jpn.com") << QByteArray("x.jpn.com") << match << whois << false;
    // With sent empty the test takes the overload without a plan, so the .jp ending has to be
    // found in the domain itself.
    QTest::newRow("without a plan, taken .ne.jp")
        << QByteArray() << QByteArray("x.ne.jp") << match << whois << true;
    QTest::newRow("without a plan, taken .net")
        << QByteArray() << QByteArray("x.net") << match << whois << false;
}

void TestRowText::answerConvertedAsTheCheckConvertsIt() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, domain);
    QFETCH(int, verdict);
    QFETCH(AnswerSource, source);
    QFETCH(bool, converted);

    LookupOutcome outcome;
    outcome.nResult = LookupVerdictOfResult(verdict);
    // The line ends make the conversion visible: each one shows as two spaces in the converted
    // cell, so the two forms cannot be mistaken for each other.
    outcome.received = "[Domain Name] X\n[Status] Active\n";
    outcome.bConnected = true;
    CheckResult result;
    if (sent.isEmpty()) {
        result = FinishCheckResult(domain, outcome, 1);
    } else {
        CheckPlan plan;
        plan.typed = plan.shown = Cp932ToUnicode(domain);
        plan.sent = sent;
        // Takes the label after the last dot in lower case, so X.CO.JP gives jp. The public suffix
        // gets that same single label, not co.jp.
        plan.tld = plan.publicSuffix =
            QString::fromLatin1(sent.mid(sent.lastIndexOf('.') + 1)).toLower();
        result = FinishCheckResult(plan, outcome, 1, source);
    }
    QCOMPARE(result.strResponse != outcome.received, converted);
    QCOMPARE(ListsAnswerConverted(result), converted);
    // The longest text expected is 34 characters, so a limit of 100 cuts nothing.
    const QString cell = ResponseCellUnicode(result, 100);
    QCOMPARE(cell, converted ? QStringLiteral("[Domain Name] X  [Status] Active  ")
                             : QString::fromLatin1(outcome.received));
    // A limit of 3 must give the start of that same cell, "[Do", whether or not the answer was
    // converted.
    QCOMPARE(ResponseCellUnicode(result, 3), cell.left(3));
}

QTEST_GUILESS_MAIN(TestRowText)
#include "tst_rowtext.moc"
