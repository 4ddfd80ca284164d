/*
 * Feeds raw answer bytes to the charset code and compares the text, the bytes or the finished
 * check result that comes out. Each slot ending in _data fills a table, and QTest then runs the
 * slot of the same name once per row, so a case is added by adding a row. The first pair pins
 * which charset a name or TLD selects, and the decoding tests after it build on that choice. The
 * last two pairs go further, through real answers and through the result of a whole check.
 */
#include <QFile>
#include <QJsonObject>
#include <QStringEncoder>
#include <QTest>

#include "check/checkrules.h"
#include "check/rowformat.h"
#include "record/whoisfields.h"
#include "support/realanswers.h"
#include "text/answercharset.h"
#include "text/answertext.h"
#include "text/codepage.h"

// Lets QTest store the enum in a table column and QFETCH take it out again.
Q_DECLARE_METATYPE(AnswerCharset)

namespace {

// fromHex skips whatever is not a hex digit, so the spaces in the literals only group bytes. A
// mistyped character is dropped just as quietly.
QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// The ICU name of each table charset that the real answers are written back into.
const char *EncoderName(AnswerCharset charset) {
    switch (charset) {
        case AnswerCharset::Latin1:
            return "windows-1252";
        case AnswerCharset::Cp1251:
            return "windows-1251";
        case AnswerCharset::Koi8R:
            return "KOI8-R";
        case AnswerCharset::Gb18030:
            return "GB18030";
        case AnswerCharset::Big5:
            return "Big5";
        case AnswerCharset::EucKr:
            return "EUC-KR";
        // Cp932 gets no encoder name: realAnswers_data leaves out the TLDs that select it, so
        // realAnswers does not meet the null pointer.
        case AnswerCharset::Cp932:
            break;
    }
    return nullptr;
}

}  // namespace

class TestAnswerCharset : public QObject {
    Q_OBJECT
private slots:
    void known_data();
    void known();
    void decode_data();
    void decode();
    void utf16_data();
    void utf16();
    void readingBytes_data();
    void readingBytes();
    void listText_data();
    void listText();
    void realAnswers_data();
    void realAnswers();
    void checkedName_data();
    void checkedName();
};

void TestAnswerCharset::known_data() {
    QTest::addColumn<QString>("nameOrTld");
    QTest::addColumn<AnswerCharset>("charset");

    QTest::newRow("TLD") << QStringLiteral("de") << AnswerCharset::Latin1;
    QTest::newRow("upper case TLD") << QStringLiteral("DE") << AnswerCharset::Latin1;
    QTest::newRow("whole name") << QStringLiteral("www.beispiel.at") << AnswerCharset::Latin1;
    QTest::newRow("name with a trailing dot")
        << QStringLiteral("beispiel.ch.") << AnswerCharset::Latin1;
    QTest::newRow("stated Latin-1 registry") << QStringLiteral("norge.no") << AnswerCharset::Latin1;
    QTest::newRow("windows-1251 registry") << QStringLiteral("kg") << AnswerCharset::Cp1251;
    // This row and the next are one TLD in two spellings, U-label and A-label, and must reach the
    // same table entry.
    QTest::newRow("Cyrillic TLD as typed") << QStringLiteral(u"пример.рф") << AnswerCharset::Koi8R;
    QTest::newRow("Cyrillic TLD, A-label") << QStringLiteral("xn--p1ai") << AnswerCharset::Koi8R;
    QTest::newRow("Chinese TLD as typed") << QStringLiteral(u"例子.中国") << AnswerCharset::Gb18030;
    QTest::newRow("Taiwan") << QStringLiteral("tw") << AnswerCharset::Big5;
    QTest::newRow("Korean TLD as typed") << QStringLiteral(u"예.한국") << AnswerCharset::EucKr;
    QTest::newRow(".jp keeps code page 932") << QStringLiteral("rei.co.jp") << AnswerCharset::Cp932;
    // The dot is full-width too (U+FF0E), so both letters and separators have to be folded before
    // the last label can be found.
    QTest::newRow("full-width name")
        << QStringLiteral(u"ｂｅｉｓｐｉｅｌ．ｄｅ") << AnswerCharset::Latin1;
    // U+3002 separates labels as a dot does. If it were not taken as one, the whole string would
    // count as a single unknown label and give Cp932.
    QTest::newRow("ideographic full stop")
        << QStringLiteral(u"例子。ｃｎ") << AnswerCharset::Gb18030;
    QTest::newRow("nothing known") << QStringLiteral("example.com") << AnswerCharset::Cp932;
    // "kde" ends in "de", so a bare suffix comparison would wrongly give Latin1. The whole label
    // has to match.
    QTest::newRow("a TLD that ends like a known one")
        << QStringLiteral("kde") << AnswerCharset::Cp932;
    QTest::newRow("empty") << QString() << AnswerCharset::Cp932;
}

void TestAnswerCharset::known() {
    QFETCH(QString, nameOrTld);
    QFETCH(AnswerCharset, charset);
    QCOMPARE(KnownAnswerCharset(nameOrTld), charset);
}

void TestAnswerCharset::decode_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("text");

    // In "42 e4 63" the byte E4 would open a three-byte UTF-8 sequence, but 63 cannot continue it.
    // The answer is therefore not UTF-8, and the charset of .de reads E4 as "ä" and DF as "ß".
    QTest::newRow("Latin-1 from .de")
        << QStringLiteral("de")
        << Hex("526567697374726172 3a20 42e4636b6572 20 53747261df6520 4e65747a204b47 0a")
        << QStringLiteral(u"Registrar: Bäcker Straße Netz KG\n");
    // Bytes 80, 96, 84 and 93 are control codes in ISO 8859-1 and printable only in windows-1252,
    // so this row tells the two apart.
    QTest::newRow("windows-1252 punctuation from .at")
        << QStringLiteral("at") << Hex("50726569733a203520 80 20 96 20 84 6f6b 93")
        << QStringLiteral(u"Preis: 5 € – „ok“");
    QTest::newRow("Latin-1 not-found line from .hu")
        << QStringLiteral("hu") << Hex("4e696e637320 74616ce16c6174")
        << QStringLiteral(u"Nincs találat");
    QTest::newRow("KOI8-R from .ru")
        << QStringLiteral("ru") << Hex("f2c5c7c9d3d4d2c1d4cfd2 3a20 efefef 20 f2cfcdc1dbcbc1 0a")
        << QStringLiteral(u"Регистратор: ООО Ромашка\n");
    QTest::newRow("windows-1251 from .kg")
        << QStringLiteral("kg") << Hex("d0e5e3e8f1f2f0e0f2eef0 3a20 cff0e8ece5f0")
        << QStringLiteral(u"Регистратор: Пример");
    // The four bytes 95 34 B2 35 are one character, although 34 and 35 alone are the ASCII digits
    // 4 and 5. It lies above U+FFFF and so takes two QChars in the expected text.
    QTest::newRow("GB18030 from .cn, a four-byte code among GB2312 ones")
        << QStringLiteral("cn") << Hex("d7a2b2e1c9cc 3a20 cabec0fdcdf8c2e7 9534b235 0a")
        << QStringLiteral(u"注册商: 示例网络\U00020BB7\n");
    QTest::newRow("Big5 from .tw")
        << QStringLiteral("tw") << Hex("b5f9a555b0d3 3a20 bd64a8d2baf4b8f4 0a")
        << QStringLiteral(u"註冊商: 範例網路\n");
    QTest::newRow("EUC-KR from .kr")
        << QStringLiteral("kr") << Hex("b5eeb7cfb4ebc7e0c0da 3a20 b0a1b3aab4d9b6f3 0a")
        << QStringLiteral(u"등록대행자: 가나다라\n");
    // The trail byte of 8C 63 is an ASCII "c". EUC-KR proper has both bytes at A1 or above, so a
    // strict decoder would fail on this first syllable.
    QTest::newRow("code page 949 Hangul outside EUC-KR from .kr")
        << QStringLiteral("kr") << Hex("8c63b9e6b0a2c7cf") << QStringLiteral(u"똠방각하");
    // C9 CC is complete, while D7 still waits for a second byte when the answer ends. The loss
    // must show as U+FFFD rather than vanish.
    QTest::newRow("GB18030 lead byte cut off at the end is marked")
        << QStringLiteral("cn") << Hex("c9cc d7") << QStringLiteral(u"商\uFFFD");
    QTest::newRow("EUC-KR lead byte cut off at the end is marked")
        << QStringLiteral("kr") << Hex("b0a1 b0") << QStringLiteral(u"가\uFFFD");
    // Some converters write 1A for bytes they cannot read. Here 80, A0 and FD must become U+FFFD
    // while the 1A that was received stays, so the two cases may not be confused.
    QTest::newRow("unassigned bytes show as U+FFFD, a SUB byte of the answer's own as itself")
        << QStringLiteral("jp") << Hex("80 41 1a a0 fd")
        << QStringLiteral(u"\uFFFDA\u001A\uFFFD\uFFFD");
    // 1A cannot be a trail byte, so only B0 is replaced; the SUB and the complete pair B0 A1 after
    // it are kept.
    QTest::newRow("EUC-KR lead byte before a SUB byte of the answer's own")
        << QStringLiteral("kr") << Hex("b0 1a b0a1") << QStringLiteral(u"\uFFFD\u001A가");
    // Only B5 is lost. If the pair were replaced as a whole, the line feed would go with it and
    // two lines of a record would run together.
    QTest::newRow("Big5 broken pair keeps the ASCII after it")
        << QStringLiteral("tw") << Hex("b5 0a 41") << QStringLiteral(u"\uFFFD\nA");

    // UTF-8 wins wherever the bytes are UTF-8.
    QTest::newRow("UTF-8 from a Latin-1 registry")
        << QStringLiteral("de") << Hex("4dc3bc6c6c657220446f6dc3a46e656e20476d6248")
        << QStringLiteral(u"Müller Domänen GmbH");
    // KOI8-R assigns a character to each byte value, so it would read these bytes without an
    // error, as wrong letters. UTF-8 therefore has to be tried first.
    QTest::newRow("UTF-8 from a KOI8-R registry")
        << QStringLiteral("su") << Hex("d09fd180d0b8d0bcd0b5d180") << QStringLiteral(u"Пример");
    QTest::newRow("UTF-8 from an EUC-KR registry")
        << QStringLiteral("kr") << Hex("eab080eb8298") << QStringLiteral(u"가나");

    // Nothing known: code page 932, unless the bytes show it does not fit.
    QTest::newRow("Latin-1 where nothing is known: not code page 932, which it breaks")
        << QStringLiteral("com") << Hex("4dfc6c6c657220446f6de46e656e20476d6248")
        << QStringLiteral(u"Müller Domänen GmbH");
    QTest::newRow("code page 932 where nothing is known")
        << QStringLiteral("com") << Hex("4f776e65723a20 8e529363")
        << QStringLiteral(u"Owner: 山田");
    // 8E 52 is a whole character and the last 8E a lead byte without its trail. An answer that
    // merely stops short does not count as proof against code page 932.
    QTest::newRow("code page 932 cut at the end where nothing is known")
        << QStringLiteral("com") << Hex("8e52 8e") << QStringLiteral(u"山\uFFFD");
    // The expected text comes from Cp932ToUnicode instead of a literal, because the row checks
    // which charset is chosen, not how the code page maps these bytes. A stated .jp is not
    // overruled by bytes that do not fit, as .com is above.
    QTest::newRow(".jp typed full-width keeps code page 932 even where it breaks")
        << QStringLiteral(u"ｒｅｉ．ｊｐ") << Hex("4dfc6c6c6572")
        << Cp932ToUnicode(Hex("4dfc6c6c6572"));
    QTest::newRow("no TLD given keeps code page 932")
        << QString() << Hex("4dfc6c6c6572") << Cp932ToUnicode(Hex("4dfc6c6c6572"));
}

void TestAnswerCharset::decode() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, received);
    QFETCH(QString, text);

    QCOMPARE(DecodeAnswer(received, tld), text);
    // Leaving the TLD out must mean the same as passing an empty one.
    if (tld.isEmpty())
        QCOMPARE(DecodeAnswer(received), text);
}

void TestAnswerCharset::utf16_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("text");

    // The emoji lies outside the basic plane, so both byte orders also have to carry a surrogate
    // pair, D83D DE00.
    const QString record = QStringLiteral(u"Domain: x.de\r\nRegistrar: Müller 株式会社 😀\r\n");
    QTest::newRow("little-endian, mark dropped")
        << Hex("fffe"
               "44006f006d00610069006e003a00200078002e0064006500"  // Domain: x.de
               "0d000a00"
               "5200650067006900730074007200610072003a002000"  // Registrar:
               "4d00fc006c006c00650072002000"                  // Müller
               "2a680f5f1a4f3e7920003dd800de0d000a00")
        << record;
    QTest::newRow("big-endian, mark dropped")
        << Hex("feff"
               "0044006f006d00610069006e003a00200078002e00640065"
               "000d000a"
               "00520065006700690073007400720061"
               "0072003a0020004d00fc006c006c00650072"
               "0020682a5f0f4f1a793e0020d83dde00000d000a")
        << record;
    // 41 00 is "A"; the single 42 is half a code unit and becomes U+FFFD.
    QTest::newRow("odd last byte") << Hex("fffe 4100 42") << QStringLiteral(u"A\uFFFD");
    // D83D is followed by an ordinary letter and DE00 has no high half before it, so each is
    // replaced on its own and the "A" between them survives.
    QTest::newRow("lone surrogates")
        << Hex("feff d83d 0041 de00") << QStringLiteral(u"\uFFFDA\uFFFD");
    QTest::newRow("only the mark") << Hex("fffe") << QString();
    // Taken as UTF-16, the bytes 4E 6F would be the one ideograph U+6F4E instead of "No". The
    // decoder has to notice this and read single bytes after the mark.
    QTest::newRow("mark whose zero bytes were dropped on the way")
        << Hex("fffe 4e6f206d61746368 0a") << QStringLiteral(u"No match\n");
    // FC occurs in no UTF-8 text, so the bytes after the mark are read as Latin-1. utf16() expects
    // that even when .jp is given.
    QTest::newRow("mark whose zero bytes were dropped, a Latin-1 character kept")
        << Hex("feff 4dfc6c6c6572 0a") << QStringLiteral(u"Müller\n");
}

void TestAnswerCharset::utf16() {
    QFETCH(QByteArray, received);
    QFETCH(QString, text);

    // The byte order mark outranks the TLD: no TLD, .de and .jp must all give the same text, and
    // the bytes for reading are that text in UTF-8.
    QCOMPARE(DecodeAnswer(received), text);
    QCOMPARE(DecodeAnswer(received, QStringLiteral("de")), text);
    QCOMPARE(DecodeAnswer(received, QStringLiteral("jp")), text);
    QCOMPARE(AnswerBytesForReading(received, QStringLiteral("com")), text.toUtf8());
}

void TestAnswerCharset::readingBytes_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray ascii = "Domain Name: X.COM\r\nNo match\r\n";
    QTest::newRow("ASCII as it is") << QStringLiteral("com") << ascii << ascii;
    const QByteArray utf8 = Hex("4e696e637320 74616cc3a16c6174");
    QTest::newRow("UTF-8 as it is") << QStringLiteral("hu") << utf8 << utf8;
    // Code page 932 of .jp is passed on unconverted, so whatever reads these bytes has to accept
    // it as well as UTF-8.
    const QByteArray sjis = Hex("4f776e65723a20 8e529363");
    QTest::newRow("code page 932 of .jp as it is") << QStringLiteral("jp") << sjis << sjis;
    // The single byte E1 becomes C3 A1, which makes the result equal to the UTF-8 row above.
    QTest::newRow("Latin-1 as UTF-8")
        << QStringLiteral("hu") << Hex("4e696e637320 74616ce16c6174") << utf8;
    // Big5's trail byte 0x55 is "U": once decoded it no longer reads as a letter.
    QTest::newRow("Big5 as UTF-8, no ASCII letter left of a trail byte")
        << QStringLiteral("tw") << Hex("a555") << QStringLiteral(u"冊").toUtf8();
    QTest::newRow("UTF-16 as UTF-8, without the mark")
        << QStringLiteral("com") << Hex("fffe 4e006f002000") << QByteArray("No ");
}

void TestAnswerCharset::readingBytes() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, received);
    QFETCH(QByteArray, bytes);
    QCOMPARE(AnswerBytesForReading(received, tld), bytes);
}

// The list's code page 932 text of an answer read in a legacy charset: what the code page
// holds (Cyrillic, Chinese and Korean ideographs, Hangul no) survives, the rest is '?'.
void TestAnswerCharset::listText_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("shown");

    // The TLD is given with a trailing dot here, which must not keep it from being recognised.
    QTest::newRow("KOI8-R Cyrillic, which code page 932 holds")
        << QStringLiteral("ru.") << Hex("f2cfcdc1dbcbc1") << QStringLiteral(u"Ромашка");
    QTest::newRow("Latin-1 umlaut, which it lacks")
        << QStringLiteral("de") << Hex("4dfc6c6c6572") << QStringLiteral(u"M?ller");
    // Little-endian 71 67 is U+6771 and AC 4E is U+4EAC; both exist in code page 932, so nothing
    // turns into '?'.
    QTest::newRow("UTF-16 Japanese")
        << QString() << Hex("fffe 7167ac4e") << QStringLiteral(u"東京");
    QTest::newRow("code page 932 of .jp unchanged")
        << QStringLiteral("jp") << Hex("8e529363") << QStringLiteral(u"山田");
}

void TestAnswerCharset::listText() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, received);
    QFETCH(QString, shown);
    // The recoded bytes are decoded again so that the rows can state what a reader of the list
    // sees.
    QCOMPARE(Cp932ToUnicode(RecodeUtf8Response(received, tld)), shown);
}

// The real answers of the registries the table names: read as they came (UTF-8 or ASCII),
// and written back into the registry's legacy charset, the text and the registrar come out
// the same, without U+FFFD.
void TestAnswerCharset::realAnswers_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QString>("registrar");

    int rows = 0;
    for (const RealAnswerSet set : {RealAnswerSet::ManyTlds, RealAnswerSet::MoreTlds}) {
        // The macro returns from this function, so one absent collection skips the test for both,
        // even when rows of the other have already been added.
        REAL_ANSWERS_OR_SKIP(answers, set);
        for (const QJsonValue &value : answers.fixtures()) {
            const QJsonObject fixture = value.toObject();
            const QString tld = fixture.value(QStringLiteral("tld")).toString();
            // Cp932 is also the result for a TLD the table does not know, and there is then no
            // legacy charset to write the answer back into.
            if (KnownAnswerCharset(tld) == AnswerCharset::Cp932)
                continue;
            // A fixture without "fields" or "registrar" gives an empty string here, and
            // realAnswers then leaves out its comparison with the manifest.
            const QString registrar = fixture.value(QStringLiteral("fields"))
                                          .toObject()
                                          .value(QStringLiteral("registrar"))
                                          .toString();
            QTest::newRow(qPrintable(fixture.value(QStringLiteral("file")).toString()))
                << answers.answerPath(fixture) << tld << registrar;
            ++rows;
        }
    }
    // Guards against a changed manifest or charset table quietly leaving the test with few rows.
    QVERIFY(rows >= 40);
}

void TestAnswerCharset::realAnswers() {
    QFETCH(QString, file);
    QFETCH(QString, tld);
    QFETCH(QString, registrar);

    QFile answer(file);
    QVERIFY2(answer.open(QIODevice::ReadOnly), qPrintable(file));
    const QByteArray received = answer.readAll();
    const QString text = DecodeAnswer(received, tld);
    QVERIFY(!text.contains(QChar::ReplacementCharacter));
    // fromUtf8 marks invalid bytes with U+FFFD, which the check before has ruled out, so equality
    // here also shows that the file really was UTF-8 or ASCII.
    QCOMPARE(text, QString::fromUtf8(received));
    const QString read = ExtractWhoisFields(text).registrar;
    QVERIFY(!read.contains(QChar::ReplacementCharacter));
    if (!registrar.isEmpty())
        QVERIFY2(text.contains(registrar), qPrintable(registrar));

    // The same answer in the registry's legacy charset, where that holds all of it.
    QStringEncoder encoder(EncoderName(KnownAnswerCharset(tld)));
    // encode() returns a lazy object that converts only when assigned to a QByteArray. With auto,
    // hasError() below would be asked before anything was encoded.
    const QByteArray legacy = encoder.encode(text);
    // An answer with a character the charset lacks, such as Hangul in windows-1252, cannot make
    // the round trip, so the row ends here as passed.
    if (encoder.hasError())
        return;
    QCOMPARE(DecodeAnswer(legacy, tld), text);
    // Compared with what was extracted from the original text, not with the manifest, so this also
    // works for fixtures that list no registrar.
    QCOMPARE(ExtractWhoisFields(DecodeAnswer(legacy, tld)).registrar, read);
}

// A taken name's record as a check finishes it: the registrar in the record fields and the
// answer as the companion writes it come out in the registry's charset, and the list's text
// holds what code page 932 can.
void TestAnswerCharset::checkedName_data() {
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("registrar");
    QTest::addColumn<QString>("listed");

    // FC and E4 are "ü" and "ä", neither of which code page 932 has, so the listed form carries
    // two question marks while the record keeps both letters.
    QTest::newRow("Latin-1 .de record")
        << QStringLiteral("de")
        << Hex("446f6d61696e204e616d653a20626569737069656c2d6e65747a2e64650a"  // Domain Name:
               "5265676973747261723a204dfc6c6c657220446f6de46e656e20476d62480a")
        << QStringLiteral(u"Müller Domänen GmbH") << QStringLiteral(u"M?ller Dom?nen GmbH");
    QTest::newRow("UTF-16 .com record")
        << QStringLiteral("com")
        << Hex("fffe"
               "44006f006d00610069006e0020004e0061006d0065003a0020005800"  // Domain Name: X
               "2e0043004f004d000a00"                                      // .COM
               "5200650067006900730074007200610072003a002000"              // Registrar:
               "7167ac4e4b4e384e0a00")                                     // 東京之丸
        << QStringLiteral(u"東京之丸") << QStringLiteral(u"東京之丸");
}

void TestAnswerCharset::checkedName() {
    QFETCH(QString, tld);
    QFETCH(QByteArray, received);
    QFETCH(QString, registrar);
    QFETCH(QString, listed);

    // Plan and outcome are filled by hand in place of a lookup, so no server is asked. The suffix
    // and the TLD are set alike, since the answer's charset follows from the name's ending.
    CheckPlan plan;
    plan.typed = plan.shown = QStringLiteral("beispiel-netz.") + tld;
    plan.sent = plan.shown.toLatin1();
    plan.publicSuffix = plan.tld = tld;
    LookupOutcome outcome;
    outcome.nResult = RESULT_MATCH;
    outcome.received = received;
    const CheckResult result = FinishCheckResult(plan, outcome, 1, AnswerSource::Whois);

    // One answer has to come out in three forms: the record field in full Unicode, the list's text
    // as code page 932 bytes with its losses, and the output row in full again. Taking the row
    // from the list's text would fail on the .de record.
    QCOMPARE(result.record.registrar, registrar);
    QVERIFY(Cp932ToUnicode(result.strResponse).contains(listed));
    QVERIFY(MakeOutputRow(1, result, ResponseText::AsReceived).response.contains(registrar));
}

// A QCoreApplication is enough for these tests, so they run without a display. The .moc include
// below is needed because the Q_OBJECT class is declared in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestAnswerCharset)
#include "tst_answercharset.moc"
