/*
 * Checks how a text is split into names, one for each line that is not blank. Each table row pairs
 * a text with the list expected from it, and one comparison covers the number, order and content
 * of the names. The splitting drops blank lines and a leading byte order mark and shortens an
 * overlong line, but it neither trims names nor merges equal ones.
 */
#include <QTest>

#include "check/typedlines.h"

// The names a text in the name box stands for, one a line.
class TestTypedLines : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
};

void TestTypedLines::split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // A null string must give an empty list, not a list holding one empty name.
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("one name, no line end")
        << QStringLiteral("example") << QStringList{QStringLiteral("example")};
    QTest::newRow("one name pasted with its CR LF")
        << QStringLiteral("takenx.com\r\n") << QStringList{QStringLiteral("takenx.com")};
    QTest::newRow("three names, CR LF")
        << QStringLiteral("a.com\r\nb\r\nc.jp\r\n")
        << QStringList{QStringLiteral("a.com"), QStringLiteral("b"), QStringLiteral("c.jp")};
    QTest::newRow("LF, lone CR and CR LF all end a line")
        << QStringLiteral("a\nb\rc\r\nd")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                       QStringLiteral("d")};
    QTest::newRow("NEL, U+2028 and U+2029 end a line too")
        << QStringLiteral(u"a\u0085b\u2028c\u2029d")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                       QStringLiteral("d")};
    // Only CR followed by LF counts as a single line end. In the reverse order each ends a line,
    // and the empty line between them is skipped, which leaves two names.
    QTest::newRow("LF CR is two line ends, with an empty line between")
        << QStringLiteral("a\n\rb") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // U+3000, the ideographic space, counts as blank just as space and tab do, so the line made of
    // those three gives no name.
    QTest::newRow("empty and blank lines are skipped")
        << QStringLiteral("\r\n\r\na\n \t\u3000\n\nb\n\n")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("only line ends and blanks") << QStringLiteral("\n \r\n\t\r") << QStringList{};
    QTest::newRow("blanks around a name are kept for the name rules")
        << QStringLiteral(" a.com \n\tb\t")
        << QStringList{QStringLiteral(" a.com "), QStringLiteral("\tb\t")};
    // A \x escape takes in every hex digit that follows, so the space after 1b also marks where
    // the escape ends.
    QTest::newRow("a blank or a control inside a line stays in it")
        << QStringLiteral("exa mple\nx\x1b y")
        << QStringList{QStringLiteral("exa mple"), QStringLiteral("x\x1b y")};
    // Full-width letters and the full-width dot come out as typed: nothing is normalised at this
    // stage.
    QTest::newRow("Japanese and full-width names")
        << QStringLiteral(u"例え\r\nｅｘａｍｐｌｅ．ｊｐ")
        << QStringList{QStringLiteral(u"例え"), QStringLiteral(u"ｅｘａｍｐｌｅ．ｊｐ")};
    QTest::newRow("a byte order mark at the start is dropped")
        << QStringLiteral(u"\ufeffa.com\nb.com")
        << QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")};
    // As standard input reads it: the row of such a line shows its first bytes.
    QTest::newRow("a line longer than 64 KiB stands for its first bytes")
        << QString(70000, QLatin1Char('x')) + QStringLiteral("\nb")
        << QStringList{QString(1022, QLatin1Char('x')) + QChar(0x2026), QStringLiteral("b")};
    QTest::newRow("the same name twice is checked twice")
        << QStringLiteral("a\na") << QStringList{QStringLiteral("a"), QStringLiteral("a")};
}

void TestTypedLines::split() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitTypedLines(text), lines);
}

QTEST_GUILESS_MAIN(TestTypedLines)
#include "tst_typedlines.moc"
