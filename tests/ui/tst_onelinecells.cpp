// Every cell of the results list is one line, whatever its name or answer holds.

#include <QTest>

#include "ui/resultlistmodel.h"

namespace {

// Looks at single UTF-16 units. That is enough because each mark it seeks is one unit long, and
// the halves of a surrogate pair can never equal one of them.
bool HasLineBreak(const QString &text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) ||
            c == QChar(0x0C) || c == QChar(0x85) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

}  // namespace

class TestOneLineCells : public QObject {
    Q_OBJECT
private slots:
    void oneLine_data();
    void oneLine();
    void rowCells();
};

void TestOneLineCells::oneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain text stays")
        << QStringLiteral("example.com") << QStringLiteral("example.com");
    // The pair counts once: "takenx.com\r\n" ends in a single ⏎, not two.
    QTest::newRow("CR LF is one mark")
        << QStringLiteral("takenx.com\r\n") << QStringLiteral(u"takenx.com⏎");
    // Only CR followed by LF is a pair. In "\n\r" the order is reversed, so both count, and the
    // input gives four marks in all.
    QTest::newRow("LF, CR and LF CR each mark")
        << QStringLiteral("a\nb\rc\n\rd") << QStringLiteral(u"a⏎b⏎c⏎⏎d");
    // Each literal is split after its escape, since "\x0b" would otherwise take the following "b"
    // as one more hex digit.
    QTest::newRow("vertical tab and form feed") << QStringLiteral(
                                                       "a\x0b"
                                                       "b\x0c"
                                                       "c")
                                                << QStringLiteral(u"a⏎b⏎c");
    QTest::newRow("NEL, line and paragraph separators")
        << QStringLiteral(u"a\u0085b\u2028c\u2029d") << QStringLiteral(u"a⏎b⏎c⏎d");
    QTest::newRow("a tab and other controls draw no line break and stay") << QStringLiteral(
                                                                                 "a\tb\x1b"
                                                                                 "c")
                                                                          << QStringLiteral(
                                                                                 "a\tb\x1b"
                                                                                 "c");
    QTest::newRow("Japanese around line ends")
        << QStringLiteral(u"[状態]\r\n登録済み\r\n") << QStringLiteral(u"[状態]⏎登録済み⏎");
    QTest::newRow("empty") << QString() << QString();
}

void TestOneLineCells::oneLine() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(OneLineCellText(text), shown);
}

// A row whose name, as typed, and answer hold line ends: each cell the list draws is one line.
void TestOneLineCells::rowCells() {
    CheckResult result;
    result.nResult = RESULT_MATCH;
    result.stTime = QDateTime(QDate(2026, 12, 18), QTime(9, 5, 7));
    result.strDomain = "takenx.com\r\n";
    // The vertical tab and form feed stand side by side and are no pair, so the cell shows two
    // marks between X and Y.
    result.strReceived = "Domain Name: TAKENX.COM\r\nRegistrar: X\x0b\x0cY\r\n";
    result.strResponse = result.strReceived;
    result.nAttempts = 1;

    ResultListModel model;
    model.AppendRow(result);
    // Bounded by the model's own column count, so a column added later is checked as well.
    for (int column = 0; column < model.columnCount(); ++column) {
        const QString cell = model.data(model.index(0, column)).toString();
        QVERIFY2(!HasLineBreak(cell), qPrintable(cell));
    }
    QCOMPARE(model.cellText(0, 2), QStringLiteral(u"takenx.com⏎"));
    QCOMPARE(model.cellText(0, 4), QStringLiteral(u"Domain Name: TAKENX.COM⏎Registrar: X⏎⏎Y⏎"));
    // The record keeps the name and the answer as they were.
    QCOMPARE(model.result(0).strDomain, QByteArray("takenx.com\r\n"));
    // Compared with the original bytes, because the marks belong to the cell text and must not
    // reach the stored answer.
    QCOMPARE(model.result(0).strReceived, result.strReceived);
}

// The model is used without a window, so no GUI application object is needed.
QTEST_GUILESS_MAIN(TestOneLineCells)
#include "tst_onelinecells.moc"
