/*
 * Checks the conversions between Unicode, UTF-8 and code page 932. Cp932FromUnicode is tested for
 * the bytes it gives and for its flag, which says whether the text survived whole; Cp932ToUnicode
 * then reads the bytes back. RecodeUtf8Response is tested on whole answers: those it takes for
 * UTF-8 come out in code page 932, while others, such as ISO-2022-JP and Shift_JIS, must come back
 * byte for byte. The table-driven byte comparisons go through toHex(' ') so that a failure prints
 * readable values.
 */
#include <QTest>

#include "text/codepage.h"

namespace {

// The blanks inside the literals group the bytes by character and are skipped by fromHex.
QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// Shaped like the .jp registry's answer to a taken name today: UTF-8, a bracketed notice,
// English and Japanese field labels, padding spaces.
const QString kRegistryAnswer = QStringLiteral(
    u"[ JPRS database provides information on network administration. Its use is    ]\n"
    u"[ restricted to network administration purposes. For further information,     ]\n"
    u"[ use 'whois -h whois.jprs.jp help'. To suppress Japanese output, add'/e'     ]\n"
    u"[ at the end of command, e.g. 'whois -h whois.jprs.jp xxx/e'.                  ]\n"
    u"\n"
    u"Domain Information: [ドメイン情報]\n"
    u"[Domain Name]                   EXAMPLE.JP\n"
    u"\n"
    u"[登録者名]                      株式会社例\n"
    u"[Registrant]                    Example Co., Ltd.\n"
    u"\n"
    u"[Name Server]                   ns1.example.jp\n"
    u"[状態]                          Connected (2026/03/31)\n");

// The same kind of answer as the registry sent it in ISO-2022-JP: 7-bit throughout.
const QByteArray kIso2022JpAnswer(
    "[ JPRS database provides information on network administration. Its use is    ]\n"
    "Domain Information: [\x1b$B%I%a%$%s>pJs\x1b(B]\n"
    "[Domain Name]                   EXAMPLE.JP\n"
    "[\x1b$BEPO?<TL>\x1b(B]                      \x1b$B3t<02q<RNc\x1b(B\n"
    "[\x1b$B>uBV\x1b(B]                          Connected (2026/03/31)\n");

}  // namespace

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void fromUnicode_data();
    void fromUnicode();
    void jisStandardCodePoints_data();
    void jisStandardCodePoints();
    void decodeShowsCutLeadByte();
    void recodeRegistryAnswer();
    void recode_data();
    void recode();
};

void TestCodePage::fromUnicode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // lossless is the value Cp932FromUnicode must leave in its flag: false as soon as one
    // character had to become 0x3f.
    QTest::addColumn<bool>("lossless");

    QTest::newRow("empty text") << QString() << QByteArray() << true;
    QTest::newRow("ASCII stays one byte each")
        << QStringLiteral(u"EXAMPLE.JP") << Hex("4558414d504c452e4a50") << true;
    QTest::newRow("Japanese organisation name")
        << QStringLiteral(u"株式会社例") << Hex("8a94 8eae 89ef 8ed0 97e1") << true;
    QTest::newRow("half-width katakana are single bytes")
        << QStringLiteral(u"ｱｲｳ") << Hex("b1b2b3") << true;
    QTest::newRow("fullwidth tilde is in the code page")
        << QStringLiteral(u"A\uFF5EB") << Hex("41 8160 42") << true;
    // The emoji is two UTF-16 units but one character, so it must give one 3f and not two.
    QTest::newRow("emoji (surrogate pair) becomes one question mark")
        << QStringLiteral(u"A\U0001F600B") << Hex("41 3f 42") << false;
    QTest::newRow("missing euro sign amid Japanese leaves the rest intact")
        << QStringLiteral(u"例\u20AC例") << Hex("97e1 3f 97e1") << false;
    QTest::newRow("missing characters at both ends, twice in a row")
        << QStringLiteral(u"\u20AC例\u20AC\U0001F600") << Hex("3f 97e1 3f 3f") << false;
    // The low surrogate comes first and the high one last, with the A between them, so neither has
    // a partner and each is replaced alone.
    QTest::newRow("lone surrogates become one question mark each")
        << (QChar(0xDC00) + QStringLiteral(u"A") + QChar(0xD800)) << Hex("3f 41 3f") << false;
    // The code page keeps every ASCII byte as it is; some converters' tables move these three.
    QTest::newRow("SUB, FS and DEL stay themselves")
        << QStringLiteral(u"a\u001A\u001C\u007Fb") << Hex("61 1a 1c 7f 62") << true;
    QTest::newRow("SUB, FS and DEL beside Japanese and a missing character")
        << QStringLiteral(u"例\u001A\u20AC\u007F例\u001C") << Hex("97e1 1a 3f 7f 97e1 1c") << false;
    QTest::newRow("emoji beside Japanese and ASCII, many lines")
        << QStringLiteral(u"[名前] \U0001F600\n").repeated(3)
        << Hex("5b96bc914f5d203f0a").repeated(3) << false;
}

void TestCodePage::jisStandardCodePoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The way back is not the way in: U+301C encodes to 8160, and 8160 decodes to U+FF5E, so the
    // text read back has a column of its own.
    QTest::addColumn<QString>("shown");

    QTest::newRow("wave dash is the code page's fullwidth tilde")
        << QStringLiteral(u"1\u301C2") << Hex("31 8160 32") << QStringLiteral(u"1\uFF5E2");
    QTest::newRow("minus sign is the fullwidth hyphen-minus")
        << QStringLiteral(u"1\u22122") << Hex("31 817c 32") << QStringLiteral(u"1\uFF0D2");
    QTest::newRow("em dash is the horizontal bar")
        << QStringLiteral(u"\u2014") << Hex("815c") << QStringLiteral(u"\u2015");
    QTest::newRow("double vertical line is parallel-to")
        << QStringLiteral(u"\u2016") << Hex("8161") << QStringLiteral(u"\u2225");
    QTest::newRow("cent, pound and not signs take their fullwidth forms")
        << QStringLiteral(u"\u00A2\u00A3\u00AC") << Hex("8191 8192 81ca")
        << QStringLiteral(u"\uFFE0\uFFE1\uFFE2");
}

// JIS-standard Unicode text spells a few code page 932 characters with other code points;
// they must come out as the same glyphs, not as question marks.
void TestCodePage::jisStandardCodePoints() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    // Starts as the opposite of the wanted result, so a call that left the flag alone would fail
    // the check.
    bool ok = false;
    QCOMPARE(Cp932FromUnicode(text, &ok).toHex(' '), bytes.toHex(' '));
    QVERIFY(ok);
    QCOMPARE(Cp932ToUnicode(bytes), shown);
    // The same mapping must hold on the path an answer takes, from UTF-8 bytes through
    // RecodeUtf8Response.
    QCOMPARE(Cp932ToUnicode(RecodeUtf8Response(text.toUtf8())), shown);
}

// An answer cut after a lead byte must not lose that byte silently from the display.
void TestCodePage::decodeShowsCutLeadByte() {
    QCOMPARE(Cp932ToUnicode(Hex("41 88")), QStringLiteral(u"A\uFFFD"));
}

void TestCodePage::fromUnicode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, lossless);

    // Set to the wrong value first; the comparison of ok below passes only if the call writes it.
    bool ok = !lossless;
    QCOMPARE(Cp932FromUnicode(text, &ok).toHex(' '), bytes.toHex(' '));
    QCOMPARE(ok, lossless);
    // Text with a '?' in place of a lost character cannot be read back to the original, so the
    // return trip is tried on lossless rows alone.
    if (lossless)
        QCOMPARE(Cp932ToUnicode(bytes), text);
}

void TestCodePage::recodeRegistryAnswer() {
    const QByteArray utf8 = kRegistryAnswer.toUtf8();
    const QByteArray recoded = RecodeUtf8Response(utf8);

    QCOMPARE(Cp932ToUnicode(recoded), kRegistryAnswer);
    QVERIFY(recoded.contains("[Domain Name]                   EXAMPLE.JP\n"));
    // Looks at the raw bytes as well: the name must stand there in code page 932 and, by the next
    // check, no longer in UTF-8.
    QVERIFY(recoded.contains(Hex("8a948eae89ef8ed097e1")));  // 株式会社例
    QVERIFY(!recoded.contains(QStringLiteral(u"株式会社例").toUtf8()));
}

void TestCodePage::recode_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("pure ASCII answer passes unchanged")
        << QByteArray("No match!!\n") << QByteArray("No match!!\n");
    QTest::newRow("ISO-2022-JP answer passes unchanged") << kIso2022JpAnswer << kIso2022JpAnswer;
    QTest::newRow("Shift_JIS bytes are not UTF-8 and pass unchanged")
        << Hex("5b 8a948eae89ef8ed097e1 5d") << Hex("5b 8a948eae89ef8ed097e1 5d");
    QTest::newRow("UTF-8 cut inside its last character: re-encoded, that character a '?'")
        << Hex("41 e6a0aa e6a0") << Hex("41 8a94 3f");
    // The byte order mark has no place in the output: ef bb bf vanishes, e5b1b1 becomes 8e52 and
    // the cut e5 becomes 3f. DecodeAnswer, by contrast, keeps the mark.
    QTest::newRow("UTF-8 cut at its end after a byte order mark, which is dropped")
        << Hex("efbbbf e5b1b1 e5") << Hex("8e52 3f");
    // One bad byte against two good sequences is far over one in a thousand, so the bytes are
    // returned untouched instead of being damaged by a conversion.
    QTest::newRow("a bad byte among few UTF-8 sequences passes unchanged")
        << Hex("e5b1b1 ff e5b1b1") << Hex("e5b1b1 ff e5b1b1");
    QTest::newRow("overlong UTF-8 slash passes unchanged")
        << Hex("41 c0af 42") << Hex("41 c0af 42");
    QTest::newRow("UTF-8 Japanese becomes code page 932")
        << Hex("5b e78ab6e6858b 5d 0a") << Hex("5b 8ff3 91d4 5d 0a");
    // All four bytes of the emoji give one 3f, and the Japanese after it is still converted.
    QTest::newRow("UTF-8 emoji becomes a question mark")
        << Hex("4f4b 20 f09f9880 20 e4be8b") << Hex("4f4b 20 3f 20 97e1");
}

void TestCodePage::recode() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, expected);
    QCOMPARE(RecodeUtf8Response(answer).toHex(' '), expected.toHex(' '));
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
