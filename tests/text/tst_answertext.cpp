/*
 * Checks which encoding DecodeAnswer settles on for raw registry bytes and what text comes out.
 * Table rows give the bytes as hex with the expected text, and decode() turns the hex back into
 * bytes and compares. Rows about long answers build both sides from Sequences and Mountains; rows
 * that must fall back to code page 932 take their expected text from Cp932ToUnicode, so they test
 * the choice of decoder rather than its table. A second test cuts real UTF-8 answers inside their
 * last multi-byte character and checks DecodeAnswer and RecodeUtf8Response side by side.
 */
#include <QFile>
#include <QJsonObject>
#include <QTest>

#include "support/realanswers.h"
#include "text/answertext.h"
#include "text/codepage.h"

namespace {

// count copies of a well-formed three-byte sequence (U+5C71, 山) with bad inserted after the
// first half of them.
QByteArray Sequences(int count, const QByteArray &bad = {}) {
    // Integer division puts the odd sequence after the gap: for 999, 499 come before bad and 500
    // after, so the well-formed total stays exactly count.
    QByteArray bytes = QByteArray("\xe5\xb1\xb1").repeated(count / 2);
    bytes += bad;
    bytes += QByteArray("\xe5\xb1\xb1").repeated(count - count / 2);
    return bytes;
}

// The same split as Sequences, so that a replacement character passed as between stands where the
// bad bytes stood.
QString Mountains(int count, const QString &between = {}) {
    return QString(count / 2, QChar(0x5C71)) + between + QString(count - count / 2, QChar(0x5C71));
}

}  // namespace

class TestAnswerText : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void cutRealAnswers_data();
    void cutRealAnswers();
};

void TestAnswerText::decode_data() {
    // Spaces in the hex only group the bytes for the reader; QByteArray::fromHex skips them.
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
    // 3b33 is one complete two-byte code; the second 3b meets the escape before its partner byte
    // and becomes a single U+FFFD, and the A after the escape is still read as ASCII.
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

    // A UTF-8 answer cut inside its last character, by the size cap or a dropped connection,
    // stays UTF-8: only the cut character is lost.
    QTest::newRow("UTF-8 cut after the lead byte of its last character")
        << QByteArray("e5b1b1 e5") << QStringLiteral(u"山\uFFFD");
    // The last character needs e4 be 8b; with 8b gone, the two bytes left give one U+FFFD, not
    // two.
    QTest::newRow("UTF-8 record missing only its last byte")
        << QByteArray("5be799bbe98cb2e88085e5908d5d20 e6a0aae5bc8fe4bc9ae7a4bee4be")  // [登録者名]
                                                                                      // 株式会社例
        << QStringLiteral(u"[登録者名] 株式会社\uFFFD");
    QTest::newRow("UTF-8 cut inside a four-byte sequence: one replacement for the three bytes")
        << QByteArray("41 f0a0ae") << QStringLiteral(u"A\uFFFD");
    QTest::newRow("ASCII with a cut UTF-8 sequence at its end")
        << QByteArray("41 e381") << QStringLiteral(u"A\uFFFD");
    QTest::newRow("UTF-8 cut at its end, byte order mark kept")
        << QByteArray("efbbbf e5b1b1 e5b1") << QStringLiteral(u"\uFEFF山\uFFFD");
    // Elsewhere than at the end, a bad byte is tolerated once per 1,000 well-formed
    // multi-byte sequences.
    QTest::newRow("UTF-8: one bad byte among 1,000 sequences")
        << Sequences(1000, "\xff").toHex() << Mountains(1000, QStringLiteral(u"\uFFFD"));
    // e5 b1 is followed by the next e5, so the sequence is broken off. It counts as two bad bytes
    // against an allowance of 2000 / 1000 = 2, yet shows as one replacement character.
    QTest::newRow("UTF-8: a sequence cut inside, two bad bytes, among 2,000 sequences")
        << Sequences(2000, "\xe5\xb1").toHex() << Mountains(2000, QStringLiteral(u"\uFFFD"));
    // The 0x80 and the 0xc0 use up the allowance of two; the final e5 is a cut at the end and is
    // not charged to it, otherwise this answer would fall to code page 932.
    QTest::newRow("UTF-8: two bad bytes apart among 2,000 sequences, and a cut end")
        << (Sequences(1000, "\x80") + Sequences(1000, "\xc0") + "\xe5").toHex()
        << (Mountains(1000, QStringLiteral(u"\uFFFD")) +
            Mountains(1000, QStringLiteral(u"\uFFFD")) + QChar::ReplacementCharacter);
    QTest::newRow("not UTF-8: one bad byte among 999 sequences is code page 932")
        << Sequences(999, "\xff").toHex() << Cp932ToUnicode(Sequences(999, "\xff"));
    // The 0x41 is a plain A and not a bad byte; e5, b1 and ff make three bad bytes where 2,000
    // sequences allow two.
    QTest::newRow("not UTF-8: three bad bytes among 2,000 sequences is code page 932")
        << Sequences(2000, "\xe5\xb1\x41\xff").toHex()
        << Cp932ToUnicode(Sequences(2000, "\xe5\xb1\x41\xff"));
    QTest::newRow("not UTF-8: an overlong slash among ASCII is code page 932")
        << QByteArray("41 c0af 42") << Cp932ToUnicode(QByteArray::fromHex("41c0af42"));
    QTest::newRow("not UTF-8: a surrogate among 1,000 sequences is three bad bytes")
        << Sequences(1000, "\xed\xa0\x80").toHex()
        << Cp932ToUnicode(Sequences(1000, "\xed\xa0\x80"));
    // e5b1b1 is well-formed UTF-8, and its high bytes rule out a 7-bit encoding, so the escape is
    // left in the text as ordinary characters.
    QTest::newRow("high bytes beside an escape sequence are not ISO-2022-JP")
        << QByteArray("1b2442 e5b1b1") << QStringLiteral(u"\x1b$B山");
}

void TestAnswerText::decode() {
    QFETCH(QByteArray, received);
    QFETCH(QString, text);

    const QString decoded = DecodeAnswer(QByteArray::fromHex(received));
    QCOMPARE(decoded, text);
}

// The registry's real UTF-8 answers, read where they are kept beside the source tree, each cut
// inside its last multi-byte character as the size cap or a dropped connection would cut it:
// the answer view shows the Japanese before the cut, and so does the list.
void TestAnswerText::cutRealAnswers_data() {
    QTest::addColumn<QString>("file");

    REAL_ANSWERS_OR_SKIP(answers, RealAnswerSet::TwoRegistries);
    for (const QJsonValue &value : answers.fixtures()) {
        const QJsonObject fixture = value.toObject();
        // Answers in other encodings are passed over, since the cut in the test relies on UTF-8
        // lead bytes.
        if (fixture.value(QStringLiteral("encoding")).toString() == QLatin1String("utf-8"))
            QTest::newRow(qPrintable(fixture.value(QStringLiteral("id")).toString()))
                << answers.answerPath(fixture);
    }
}

void TestAnswerText::cutRealAnswers() {
    QFETCH(QString, file);
    QFile answer(file);
    QVERIFY2(answer.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray whole = answer.readAll();

    qsizetype lastStart = whole.size() - 1;  // the lead byte of the last multi-byte character
    // Scans back for a byte of the form 11xxxxxx: continuation bytes give 0x80 under the mask and
    // ASCII gives 0x00 or 0x40, so both are stepped over. An empty file starts at -1 and fails the
    // check after the loop.
    while (lastStart >= 0 && (static_cast<unsigned char>(whole.at(lastStart)) & 0xC0) != 0xC0)
        --lastStart;
    QVERIFY2(lastStart > 0, "a UTF-8 answer without a non-ASCII character");
    const QByteArray before = whole.left(lastStart);
    const QString beforeText = QString::fromUtf8(before);
    // Makes sure Japanese text stands before the cut; without it the comparisons below could pass
    // on an answer that shows none.
    QVERIFY(beforeText.contains(QChar(0x30C9)) || beforeText.contains(QChar(0x540D)));  // ド, 名

    const auto lead = static_cast<unsigned char>(whole.at(lastStart));
    // The lead byte tells the length: 0xE5 gives 3, so kept takes the values 1 and 2 and the
    // character is never complete.
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    for (int kept = 1; kept < length; ++kept) {
        const QByteArray received = whole.left(lastStart + kept);
        // However many bytes of the character remain, exactly one mark replaces them: U+FFFD in
        // the decoded text, '?' in the code page 932 bytes.
        QCOMPARE(DecodeAnswer(received), DecodeAnswer(before) + QChar::ReplacementCharacter);
        QCOMPARE(RecodeUtf8Response(received), RecodeUtf8Response(before) + '?');
    }
}

QTEST_GUILESS_MAIN(TestAnswerText)
#include "tst_answertext.moc"
