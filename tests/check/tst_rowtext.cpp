/*
 * Checks the text that a result row shows: its number, time of day, domain, verdict and answer.
 * The number and time formatters are tested alone first, then through RowCells, which builds the
 * whole row from a CheckResult. The last test covers a domain that the code page bytes can't fully
 * express. Each _data slot fills the table for the slot of the same name, which QTest runs once
 * per row.
 */
#include <QTest>

#include "check/rowtext.h"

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
};

void TestRowText::number_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("text");
    // The number is right-aligned in five columns, so 1 gets four spaces; 123456 is wider than the
    // field and must come out whole, not cut.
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
    const QByteArray answer = "   Domain Name: EXAMPLE.COM\r\n";
    // The cast keeps the value in the int type declared for the column, since QTest asserts when
    // the types differ.
    QTest::newRow("MATCH shows the answer") << int(RESULT_MATCH) << QByteArray("MATCH") << answer;
    QTest::newRow("NO MATCH shows the answer")
        << int(RESULT_NO_MATCH) << QByteArray("NO MATCH") << answer;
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
    // The answer is set for every verdict, so an empty cell for ERROR or TIMEOUT shows that
    // RowCells held it back, not that there was none.
    r.strResponse = "   Domain Name: EXAMPLE.COM\r\n";

    // The row index counts from zero while the shown number counts from one: index 9 gives "
    // 10".
    const QList<QByteArray> cells = RowCells(9, r);
    // A failed QCOMPARE leaves the function, so a short list never reaches the at() calls below,
    // which need valid indexes.
    QCOMPARE(cells.size(), kRowCellCount);
    QCOMPARE(cells.at(0), QByteArray("   10"));
    QCOMPARE(cells.at(1), QByteArray("07:09:04"));
    QCOMPARE(cells.at(2), QByteArray("example.com"));
    QCOMPARE(cells.at(3), verdict);
    QCOMPARE(cells.at(4), responseCell);
}

void TestRowText::domainCellShowsTypedTextWhenCodePageLacksIt() {
    CheckResult r;
    r.strDomain = QByteArray::fromHex("93fa967b2e6a70");  // 日本.jp in code page 932
    QCOMPARE(DomainCellText(r), QString::fromUtf8("日本.jp"));

    // The same result is reused with a "?" where the code page has no character; the typed text
    // must then win over the stored bytes.
    r.strDomain = "?.com";
    r.strTypedDomain = QString::fromUtf8("\U0001F600.com");
    QCOMPARE(DomainCellText(r), QString::fromUtf8("\U0001F600.com"));
}

QTEST_GUILESS_MAIN(TestRowText)
#include "tst_rowtext.moc"
