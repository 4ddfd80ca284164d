#include <QStringEncoder>
#include <QTest>

#include "check/checkresult.h"
#include "whois/whoisprotocol.h"

// The request line and the classification of answers.
class TestWhoisProtocol : public QObject {
    Q_OBJECT
private slots:
    void request_data();
    void request();
    void classify_data();
    void classify();
};

namespace {

QByteArray Cp932(const char *utf8) {
    QStringEncoder encoder("windows-31j");
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return bytes;
}

// k labels of "日本語例え" under .jp: 11 bytes a label in code page 932, 22 in ACE form.
QByteArray JapaneseLabels(int k) {
    return Cp932("日本語例え.").repeated(k) + "jp";
}

QByteArray JapaneseLabelsAce(int k) {
    return QByteArray("xn--r8jz45gpkpnfbk91h.").repeated(k) + "jp";
}

}  // namespace

void TestWhoisProtocol::request_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("requestHex");

    QTest::newRow("ascii name, one LF")
        << QByteArray("example.com") << true << QByteArray("6578616d706c652e636f6d0a");
    QTest::newRow("case and blanks kept")
        << QByteArray("Ex ample.Jp") << true << QByteArray("457820616d706c652e4a700a");
    QTest::newRow("single byte") << QByteArray("x") << true << QByteArray("780a");
    QTest::newRow("1022 bytes, the longest")
        << QByteArray(1018, 'a') + ".com" << true << (QByteArray(1018, 'a') + ".com\n").toHex();

    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("1023 bytes") << QByteArray(1019, 'a') + ".com" << false << QByteArray();
    QTest::newRow("LF inside") << QByteArray("a.com\nb.com") << false << QByteArray();
    QTest::newRow("LF at the end") << QByteArray("a.com\n") << false << QByteArray();
    QTest::newRow("CR inside") << QByteArray("a.com\rb.com") << false << QByteArray();
    QTest::newRow("CR LF at the end") << QByteArray("a.com\r\n") << false << QByteArray();
    QTest::newRow("tab") << QByteArray("a\t.com") << false << QByteArray();
    QTest::newRow("zero byte") << QByteArray("a\0.com", 6) << false << QByteArray();
    QTest::newRow("escape") << QByteArray("\x1b$B.jp") << false << QByteArray();
    QTest::newRow("DEL") << QByteArray("a\x7f.com") << false << QByteArray();
    QTest::newRow("control byte with non-ASCII") << Cp932("日本\x01語.jp") << false << QByteArray();

    // 日本語.jp as code page 932 goes out in ACE form.
    QTest::newRow("japanese name in ACE") << QByteArray("\x93\xfa\x96\x7b\x8c\xea.jp") << true
                                          << QByteArray("786e2d2d776776373161313139652e6a700a");
    QTest::newRow("katakana co.jp in ACE") << Cp932("ドメイン名例.co.jp") << true
                                           << QByteArray("xn--eckwd4c7cu47r2wf.co.jp\n").toHex();
    QTest::newRow("half-width katakana normalised")
        << Cp932("ﾄﾞﾒｲﾝ.jp") << true << QByteArray("xn--eckwd4c7c.jp\n").toHex();
    QTest::newRow("full-width latin normalised")
        << Cp932("ｅｘａｍｐｌｅ.jp") << true << QByteArray("example.jp\n").toHex();
    // 508 bytes as typed, 1014 as sent, and then 519 as typed, 1036 as sent.
    QTest::newRow("ACE form of 1014 bytes")
        << JapaneseLabels(46) << true << (JapaneseLabelsAce(46) + "\n").toHex();
    QTest::newRow("ACE form over 1022 bytes") << JapaneseLabels(47) << false << QByteArray();
    QTest::newRow("empty label") << Cp932("日本語..jp") << false << QByteArray();
    QTest::newRow("ideographic space") << Cp932("日本　語.jp") << false << QByteArray();
    QTest::newRow("label over 63 bytes in ACE")
        << QByteArray("\x93\xfa").repeated(70) + ".jp" << false << QByteArray();
    QTest::newRow("invalid code page 932 bytes")
        << QByteArray("\x80\xff.jp") << false << QByteArray();
}

void TestWhoisProtocol::request() {
    QFETCH(QByteArray, name);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, requestHex);

    QByteArray request = QByteArrayLiteral("untouched");
    QCOMPARE(BuildWhoisRequest(name, request), accepted);
    if (accepted) {
        QCOMPARE(request.toHex(), requestHex);
        QVERIFY(request.size() <= kMaxWhoisNameBytes + 1);
    } else {
        QCOMPARE(request, QByteArray("untouched"));
    }
}

void TestWhoisProtocol::classify_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");

    QTest::newRow("empty") << QByteArray() << int(RESULT_ERROR);
    QTest::newRow("No match first")
        << QByteArray("No match for \"A.COM\".\r\n") << int(RESULT_NO_MATCH);
    QTest::newRow("exactly No match") << QByteArray("No match") << int(RESULT_NO_MATCH);
    QTest::newRow("No match after notice")
        << QByteArray("[ notice ]\n\nNo match!!\n") << int(RESULT_NO_MATCH);
    QTest::newRow("No match after CR LF")
        << QByteArray("[ notice ]\r\n\r\nNo match!!\r\n") << int(RESULT_NO_MATCH);
    QTest::newRow("No match on the last line, no LF")
        << QByteArray("x\nNo match") << int(RESULT_NO_MATCH);
    QTest::newRow("lower case no match")
        << QByteArray("no match for \"A.COM\".") << int(RESULT_MATCH);
    QTest::newRow("upper case NO MATCH") << QByteArray("NO MATCH\n") << int(RESULT_MATCH);
    QTest::newRow("indented No match") << QByteArray(" No match\n") << int(RESULT_MATCH);
    QTest::newRow("No match inside a line")
        << QByteArray("you may get \"No match!!\"\n") << int(RESULT_MATCH);
    QTest::newRow("after CR only") << QByteArray("x\rNo match") << int(RESULT_MATCH);
    QTest::newRow("shorter than 8: No matc") << QByteArray("No matc") << int(RESULT_MATCH);
    QTest::newRow("shorter than 8: one byte") << QByteArray("N") << int(RESULT_MATCH);
    QTest::newRow("shorter than 8: LF only") << QByteArray("\n") << int(RESULT_MATCH);
    QTest::newRow("record") << QByteArray("   Domain Name: EXAMPLE.COM\r\n") << int(RESULT_MATCH);
    QTest::newRow("No match split by a line end") << QByteArray("No\nmatch") << int(RESULT_MATCH);
}

void TestWhoisProtocol::classify() {
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QCOMPARE(ClassifyResponse(answer), result);
}

QTEST_GUILESS_MAIN(TestWhoisProtocol)
#include "tst_whoisprotocol.moc"
