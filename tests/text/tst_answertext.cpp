#include <QTest>

#include "text/answertext.h"

class TestAnswerText : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
};

void TestAnswerText::decode_data() {
    QTest::addColumn<QByteArray>("received");  // hex
    QTest::addColumn<QString>("text");

    QTest::newRow("empty answer") << QByteArray() << QString();
    QTest::newRow("ASCII with CR LF line ends kept")
        << QByteArray("446f6d61696e204e616d653a20580d0a0d0a4e6f0d0a")
        << QStringLiteral(u"Domain Name: X\r\n\r\nNo\r\n");
    QTest::newRow("UTF-8 outside the BMP: U+20BB7 and an emoji survive")
        << QByteArray("5b4e616d655d20f0a0aeb7e9878e0a f09f9880 0a")
        << QStringLiteral(u"[Name] \U00020BB7野\n\U0001F600\n");
    QTest::newRow("UTF-8 Japanese with LF line ends")
        << QByteArray("5be78ab6e6858b5d20436f6e6e65637465640a5be799bbe98cb2e5b9b4e69c88e697a55d0a")
        << QStringLiteral(u"[状態] Connected\n[登録年月日]\n");
    QTest::newRow("UTF-8 byte order mark is kept")
        << QByteArray("efbbbf41") << QStringLiteral(u"\uFEFFA");
    QTest::newRow("ISO-2022-JP lines kept, escapes gone")
        << QByteArray(
               "5b 1b2442 3e754256 1b2842 5d20 436f6e6e6563746564 0d0a"  // [状態] Connected
               "5b 1b2442 45504f3f3c544c3e 1b2842 5d 0d0a")              // [登録者名]
        << QStringLiteral(u"[状態] Connected\r\n[登録者名]\r\n");
    QTest::newRow("ISO-2022-JP spaces and a full-width digit kept")
        << QByteArray("41 2020 1b2442 2333 1b284a 20 42")  // ESC ( J closes the run too
        << QStringLiteral(u"A  ３ B");
    QTest::newRow("ISO-2022-JP run left open at a line end keeps the line")
        << QByteArray("1b2442 3b33 0a 4142 1b2842") << QStringLiteral(u"山\nAB");
    QTest::newRow("ISO-2022-JP half-width katakana")
        << QByteArray("1b2849 3132 1b2842 41") << QStringLiteral(u"ｱｲA");
    QTest::newRow("ISO-2022-JP half a code shows a replacement character")
        << QByteArray("1b2442 3b33 3b 1b2842 41") << QStringLiteral(u"山\uFFFDA");
    QTest::newRow("ISO-2022-JP NEC row 13 circled digit")
        << QByteArray("1b2442 2d21 1b2842") << QStringLiteral(u"①");
    QTest::newRow("escape that ISO-2022-JP lacks stays visible")
        << QByteArray("1b5b33316d52 1b2442 3b33 1b2842") << QStringLiteral(u"\x1b[31mR山");
    QTest::newRow("terminal escape in ASCII text is kept")
        << QByteArray("411b5b324a42") << QStringLiteral(u"A\x1b[2JB");
    QTest::newRow("code page 932 with CR LF")
        << QByteArray("4f776e65723a208e5293630d0a") << QStringLiteral(u"Owner: 山田\r\n");
    QTest::newRow("code page 932 half-width katakana, not UTF-8")
        << QByteArray("b1b2b3") << QStringLiteral(u"ｱｲｳ");
    QTest::newRow("code page 932 lead byte cut off at the end is marked")
        << QByteArray("8e52 8e") << QStringLiteral(u"山\uFFFD");
    QTest::newRow("UTF-8 cut in the middle of a sequence is read as code page 932")
        << QByteArray("e5b1b1 e5") << QStringLiteral(u"螻ｱ\uFFFD");
    QTest::newRow("high bytes beside an escape sequence are not ISO-2022-JP")
        << QByteArray("1b2442 e5b1b1") << QStringLiteral(u"\x1b$B山");
}

void TestAnswerText::decode() {
    QFETCH(QByteArray, received);
    QFETCH(QString, text);

    const QString decoded = DecodeAnswer(QByteArray::fromHex(received));
    QCOMPARE(decoded, text);
}

QTEST_GUILESS_MAIN(TestAnswerText)
#include "tst_answertext.moc"
