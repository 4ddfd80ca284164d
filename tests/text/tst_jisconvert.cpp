/*
 * Checks the conversion from JIS codes to Shift_JIS at two levels. JisToSjis() is tested on single
 * byte pairs, first at chosen boundaries and then against ICU over the whole table.
 * ConvertJisResponse() is tested on whole texts, where it also flattens line feeds and spaces and
 * removes the escapes around two-byte runs. Many rows pin down results for malformed input, so a
 * change in how such bytes are treated shows up as a failure.
 */
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include "text/jisconvert.h"

namespace {

QByteArray Hex(const char *hex) {
    return QByteArray::fromHex(hex);
}

// JisToSjis() changes its two arguments in place; they are taken by value here, so the caller's
// bytes stay as they were.
QByteArray Sjis(char first, char second) {
    JisToSjis(first, second);
    return QByteArray() + first + second;
}

// JIS X 0208 proper: rows 1-8 and 16-84. ICU's ISO-2022-JP decoder also accepts the code
// page 932 extensions in row 13 (NEC special characters) and rows 89-92 (NEC-selected IBM
// extensions), which the same arithmetic places at 0x87xx and 0xED/0xEE.
bool IsJisX0208Row(int row) {
    // The row is the first JIS byte less 0x20: 0x30 gives row 16, which counts, and 0x2D gives row
    // 13, which does not.
    return (row >= 1 && row <= 8) || (row >= 16 && row <= 84);
}

}  // namespace

class TestJisConvert : public QObject {
    Q_OBJECT
private slots:
    void jisToSjis_data();
    void jisToSjis();
    void convert_data();
    void convert();
    void wholeJisX0208TableMatchesIcu();
};

// The rows fit this arithmetic: the lead is half the first byte plus 0x70, one more for an odd
// byte, and 0x40 more from 0x5F on. The trail is the second byte plus 0x7E after an even first
// byte. After an odd one it is plus 0x1F, or 0x20 from 0x60 on. So 30 21 gives 0x18 + 0x70 = 88
// and 0x21 + 0x7E = 9F.
void TestJisConvert::jisToSjis_data() {
    QTest::addColumn<QByteArray>("jis");
    QTest::addColumn<QByteArray>("sjis");

    QTest::newRow("row 1 cell 1 is the first lead and trail") << Hex("2121") << Hex("8140");
    QTest::newRow("row 62 is the last row under lead 0x9F") << Hex("5E21") << Hex("9F9F");
    QTest::newRow("row 63 jumps to lead 0xE0") << Hex("5F21") << Hex("E040");
    QTest::newRow("row 94 cell 94 is the last code") << Hex("7E7E") << Hex("EFFC");
    QTest::newRow("odd row, cell 0x5F is the last trail below 0x7F") << Hex("215F") << Hex("817E");
    QTest::newRow("odd row, cell 0x60 skips 0x7F") << Hex("2160") << Hex("8180");
    QTest::newRow("even row, cell 0x21 gives trail 0x9F") << Hex("3021") << Hex("889F");
    // As a signed char 0x80 is -128; half of it is -64, and adding 0x70 (112) gives 48, or 0x30.
    QTest::newRow("first byte 0x80 is negative and takes offset 0x70")
        << Hex("8021") << Hex("309F");
    // 0xBF is -65. Halving must round down to -33; with 0x71 added for an odd byte that gives
    // 0x50.
    QTest::newRow("first byte 0xBF halves to -33, not 0x5F") << Hex("BF21") << Hex("5040");
    QTest::newRow("first byte 0xFF halves to -1") << Hex("FF21") << Hex("7040");
    // Read as unsigned, 0x80 would lie above 0x60 and take 0x20, giving A0 instead of 9F.
    QTest::newRow("odd row, second byte 0x80 is negative and takes +0x1F")
        << Hex("2180") << Hex("819F");
    // 0xE1 + 0x1F is 0x100, of which one byte keeps 00. In a whole text such a zero byte ends the
    // result, as the last rows of convert_data() show.
    QTest::newRow("odd row, second byte 0xE1 wraps to zero") << Hex("21E1") << Hex("8100");
    QTest::newRow("even row, second byte 0x82 wraps to zero") << Hex("3082") << Hex("8800");
    QTest::newRow("zero bytes give 0x70 0x7E") << Hex("0000") << Hex("707E");
}

void TestJisConvert::jisToSjis() {
    QFETCH(QByteArray, jis);
    QFETCH(QByteArray, sjis);
    QCOMPARE(Sjis(jis.at(0), jis.at(1)).toHex(' '), sjis.toHex(' '));
}

void TestJisConvert::convert_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    // Flattening.
    QTest::newRow("empty text stays empty") << QByteArray() << QByteArray();
    QTest::newRow("LF between letters becomes two spaces") << Hex("410A42") << Hex("41202042");
    QTest::newRow("CR LF keeps the CR before the two spaces")
        << Hex("410D0A42") << Hex("410D202042");
    // Pairs of spaces go, but the two spaces made from a line feed stay, so pairs must be removed
    // before line feeds are expanded.
    QTest::newRow("two spaces vanish") << Hex("41202042") << Hex("4142");
    QTest::newRow("three spaces leave one") << Hex("4120202042") << Hex("412042");
    QTest::newRow("four spaces vanish") << Hex("412020202042") << Hex("4142");
    // The single input space has no partner and stays, followed by the two from the line feed.
    QTest::newRow("space before LF survives: three spaces") << Hex("41200A42") << Hex("4120202042");
    QTest::newRow("spaces from an LF never pair with input spaces")
        << Hex("410A2042") << Hex("4120202042");
    QTest::newRow("text of line feeds only doubles") << Hex("0A0A0A") << Hex("202020202020");

    // Runs.
    QTest::newRow("run closed by ESC ( B") << Hex("1B244230211B2842") << Hex("889F");
    QTest::newRow("run closed by ESC ( J") << Hex("1B244230211B284A") << Hex("889F");
    QTest::newRow("empty run yields nothing") << Hex("411B24421B284242") << Hex("4142");
    QTest::newRow("ESC $ B as the last three bytes yields nothing") << Hex("411B2442") << Hex("41");
    QTest::newRow("unclosed run is converted to the end")
        << Hex("1B244230213022") << Hex("889F88A0");
    // 31 with 00 as its partner gives 0x18 + 0x71 = 89 and 0x00 + 0x1F = 1F.
    QTest::newRow("lone last byte after odd first pairs with 0x00: trail 0x1F")
        << Hex("1B2442302131") << Hex("889F891F");
    QTest::newRow("lone last byte, even: trail 0x7E") << Hex("1B244230") << Hex("887E");
    QTest::newRow("closing ESC as the last byte ends the scan")
        << Hex("1B244230211B") << Hex("889F");
    // 0A 20 converts like another code: 0x05 + 0x70 = 75 and 0x20 + 0x7E = 9E. Flattening must
    // therefore leave runs alone.
    QTest::newRow("LF and spaces inside a run are code bytes")
        << Hex("1B24420A201B2842") << Hex("759E");
    // 31 1B, 28 42 and 41 42 are read as codes; the ESC at the start of the next code ends
    // the run and the three bytes from it are dropped.
    QTest::newRow("odd run takes its ESC as a trail byte")
        << Hex("1B2442 3021 31 1B2842 4142 1B2842 5A") << Hex("889F 893A 84C0 9161 5A");
    // The second ESC $ B does not open a new run: the codes after it, and the ESC ( B, are copied
    // as one-byte text.
    QTest::newRow("ESC $ B right after a run's last code closes it")
        << Hex("1B2442 3021 1B2442 3021 1B2842") << Hex("889F 3021 1B2842");
    // 25 49 (%I) becomes 83 68. The two padding spaces vanish as a pair, and the line feed leaves
    // two at the end.
    QTest::newRow("realistic line: name in a run, padding, LF")
        << QByteArray("[\x1b$B%I%a%$%sL>\x1b(B]  EXAMPLE.JP\n")
        << QByteArray("[\x83\x68\x83\x81\x83\x43\x83\x93\x96\xbc]EXAMPLE.JP  ");

    // One-byte text passes as it is.
    QTest::newRow("ESC $ @ is copied unchanged with its codes")
        << Hex("1B24403021") << Hex("1B24403021");
    QTest::newRow("ESC ( B outside a run is copied") << Hex("411B284242") << Hex("411B284242");
    QTest::newRow("high bytes in one-byte text are copied") << Hex("41B1FF42") << Hex("41B1FF42");

    // The text ends at its first zero byte.
    QTest::newRow("zero trail byte cuts the text after the lead")
        << Hex("41 1B2442 3082 3021 1B2842 42") << Hex("41 88");
    QTest::newRow("zero trail after an odd lead cuts the text") << Hex("1B244221E1") << Hex("81");
    QTest::newRow("zero byte in one-byte text cuts the text") << Hex("410042") << Hex("41");
}

void TestJisConvert::convert() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    // ConvertJisResponse() works in place, so it gets a copy of the fetched input.
    QByteArray text = input;
    ConvertJisResponse(text);
    QCOMPARE(text.toHex(' '), output.toHex(' '));
}

// The arithmetic must agree with ICU on every character of the table: decode the code from
// ISO-2022-JP, encode the character to Shift_JIS, and compare the bytes.
void TestJisConvert::wholeJisX0208TableMatchesIcu() {
    int jisX0208Codes = 0;
    int extensionCodes = 0;
    int extensionDuplicates = 0;
    // Covers the 94 by 94 grid, 8,836 codes, including those to which no character is assigned.
    for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
        for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
            const char first = static_cast<char>(j1);
            const char second = static_cast<char>(j2);
            // A new decoder for each code keeps the state left by an undecodable one from
            // affecting the next.
            QStringDecoder fromJis("ISO-2022-JP");
            const QString character =
                fromJis.decode(QByteArray("\x1b$B") + first + second + "\x1b(B");
            // Codes without a single-character meaning are skipped. The final count of 6879 guards
            // against skipping too many.
            if (fromJis.hasError() || character.size() != 1 ||
                character.at(0) == QChar::ReplacementCharacter)
                continue;

            const QByteArray ours = Sjis(first, second);
            QStringEncoder toSjis("Shift_JIS");
            const QByteArray icu = toSjis.encode(character);
            const QByteArray where = QByteArray::number(j1 * 256 + j2, 16).toUpper();
            const int row = j1 - 0x20;
            if (IsJisX0208Row(row)) {
                ++jisX0208Codes;
                QVERIFY2(!toSjis.hasError() && ours == icu,
                         "JIS " + where + ": ours " + ours.toHex() + ", ICU " + icu.toHex());
                continue;
            }

            // Code page 932 holds these characters twice and ICU encodes to the preferred
            // copy (row 2 for most of row 13, 0xFA-0xFC for rows 89-92). Ours must then be
            // the other copy: Shift_JIS bytes that decode to the same character.
            ++extensionCodes;
            // A match with ICU's preferred copy needs no further check; other codes go on to the
            // comparison by decoding.
            if (!toSjis.hasError() && ours == icu)
                continue;
            ++extensionDuplicates;
            QStringDecoder fromSjis("Shift_JIS");
            const QString back = fromSjis.decode(ours);
            QVERIFY2(!fromSjis.hasError() && back == character,
                     "JIS " + where + ": ours " + ours.toHex() + " decodes differently");
        }
    }
    qInfo(
        "JIS X 0208: %d codes equal to ICU; code page 932 extensions: %d codes, %d of them "
        "at ICU's alternative code",
        jisX0208Codes, extensionCodes, extensionDuplicates);
    // JIS X 0208 defines 6879 characters.
    QCOMPARE(jisX0208Codes, 6879);
}

QTEST_GUILESS_MAIN(TestJisConvert)
#include "tst_jisconvert.moc"
