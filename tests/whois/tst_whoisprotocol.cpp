/*
 * Checks how BuildWhoisRequest turns a name in ASCII or code page 932 into the one line sent to a
 * WHOIS server, and with which reason it refuses a name. Each row of request_data() holds the
 * input bytes, the expected request in hex and the expected reason, and request() runs once per
 * row. An empty hex column marks a refusal, which works because an accepted request holds at least
 * its line feed. The same run holds WhoisRequestName to the same answer, so the two functions
 * cannot drift apart.
 */
#include <QStringEncoder>
#include <QTest>

#include "whois/whoisprotocol.h"

// The request line.
class TestWhoisProtocol : public QObject {
    Q_OBJECT
private slots:
    void request_data();
    void request();
};

namespace {

QByteArray Cp932(const char *utf8) {
    QStringEncoder encoder("windows-31j");
    // encode() returns a proxy that converts only when it becomes a QByteArray. Naming the type,
    // rather than using auto, makes that happen while the temporary QString still exists.
    QByteArray bytes = encoder.encode(QString::fromUtf8(utf8));
    return bytes;
}

// k labels of "日本語例え" under .jp: 11 bytes a label in code page 932, 22 in ACE form.
QByteArray JapaneseLabels(int k) {
    return Cp932("日本語例え.").repeated(k) + "jp";
}

// Must stay the exact ACE counterpart of JapaneseLabels(): request_data() compares the two for the
// same k, and the size limit falls between k = 46 and k = 47.
QByteArray JapaneseLabelsAce(int k) {
    return QByteArray("xn--r8jz45gpkpnfbk91h.").repeated(k) + "jp";
}

}  // namespace

void TestWhoisProtocol::request_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("requestHex");  // empty: rejected
    QTest::addColumn<QString>("reason");

    const QString blank = QStringLiteral("name rejected: blank inside");
    const QString control = QStringLiteral("name rejected: control character");
    const QString tooLong = QStringLiteral("name rejected: longer than 1022 bytes");
    const QString notCp932 = QStringLiteral("name rejected: not in code page 932");
    const QString notHost = QStringLiteral("name rejected: not a valid host name");

    QTest::newRow("ascii name, one LF")
        << QByteArray("example.com") << QByteArray("6578616d706c652e636f6d0a") << QString();
    QTest::newRow("letter case of an ASCII name kept")
        << QByteArray("Example.Jp") << QByteArray("4578616d706c652e4a700a") << QString();
    QTest::newRow("single byte") << QByteArray("x") << QByteArray("780a") << QString();
    // 1018 + 4 = 1022 bytes of name, 1023 with the line feed. The row also shows that an ASCII
    // label longer than 63 bytes passes.
    QTest::newRow("1022 bytes, the longest")
        << QByteArray(1018, 'a') + ".com" << (QByteArray(1018, 'a') + ".com\n").toHex()
        << QString();

    QTest::newRow("empty") << QByteArray() << QByteArray()
                           << QStringLiteral("name rejected: empty");
    QTest::newRow("1023 bytes") << QByteArray(1019, 'a') + ".com" << QByteArray() << tooLong;
    QTest::newRow("space inside") << QByteArray("Ex ample.Jp") << QByteArray() << blank;
    QTest::newRow("space at the end") << QByteArray("a.com ") << QByteArray() << blank;
    // A tab is a control byte too, but it is reported as a blank, while CR and LF count as control
    // characters.
    QTest::newRow("tab is a blank") << QByteArray("a\t.com") << QByteArray() << blank;
    QTest::newRow("ideographic space") << Cp932("日本　語.jp") << QByteArray() << blank;
    QTest::newRow("LF inside") << QByteArray("a.com\nb.com") << QByteArray() << control;
    QTest::newRow("LF at the end") << QByteArray("a.com\n") << QByteArray() << control;
    QTest::newRow("CR inside") << QByteArray("a.com\rb.com") << QByteArray() << control;
    QTest::newRow("CR LF at the end") << QByteArray("a.com\r\n") << QByteArray() << control;
    // The length is given because the constructor would otherwise stop at the zero byte and the
    // row would test the name "a".
    QTest::newRow("zero byte") << QByteArray("a\0.com", 6) << QByteArray() << control;
    QTest::newRow("escape") << QByteArray("\x1b$B.jp") << QByteArray() << control;
    QTest::newRow("DEL") << QByteArray("a\x7f.com") << QByteArray() << control;
    QTest::newRow("control byte with non-ASCII")
        << Cp932("日本\x01語.jp") << QByteArray() << control;
    QTest::newRow("underscore") << QByteArray("a_b.com") << QByteArray() << notHost;
    QTest::newRow("slash") << QByteArray("a/b.com") << QByteArray() << notHost;
    QTest::newRow("empty label") << QByteArray("example.com..com") << QByteArray() << notHost;
    QTest::newRow("leading dot") << QByteArray(".example.com") << QByteArray() << notHost;
    QTest::newRow("suffix alone") << QByteArray(".com") << QByteArray() << notHost;
    QTest::newRow("trailing dot") << QByteArray("example.com.") << QByteArray() << notHost;
    QTest::newRow("label begins with a hyphen")
        << QByteArray("-shop.com") << QByteArray() << notHost;
    QTest::newRow("label ends with a hyphen") << QByteArray("shop-.jp") << QByteArray() << notHost;
    QTest::newRow("hyphens inside a label")
        << QByteArray("xn--r8jz45g.jp") << QByteArray("xn--r8jz45g.jp\n").toHex() << QString();
    QTest::newRow("query syntax of another server")
        << QByteArray("=example.com") << QByteArray() << notHost;

    // 日本語.jp as code page 932 goes out in ACE form.
    QTest::newRow("japanese name in ACE")
        << QByteArray("\x93\xfa\x96\x7b\x8c\xea.jp")
        << QByteArray("786e2d2d776776373161313139652e6a700a") << QString();
    QTest::newRow("katakana co.jp in ACE")
        << Cp932("ドメイン名例.co.jp") << QByteArray("xn--eckwd4c7cu47r2wf.co.jp\n").toHex()
        << QString();
    // The voiced mark is a character of its own in the half-width form. It has to merge with the
    // letter before it to give this ACE label.
    QTest::newRow("half-width katakana normalised")
        << Cp932("ﾄﾞﾒｲﾝ.jp") << QByteArray("xn--eckwd4c7c.jp\n").toHex() << QString();
    // Unlike Example.Jp above, whose letter case is kept, a name that goes through the conversion
    // comes out in lower case.
    QTest::newRow("full-width latin mapped to ASCII, lower case")
        << Cp932("ＥＸＡＭＰＬＥ．ＪＰ") << QByteArray("example.jp\n").toHex() << QString();
    QTest::newRow("ideographic full stop is a dot")
        << Cp932("例え。ｃｏｍ") << QByteArray("xn--r8jz45g.com\n").toHex() << QString();
    // 508 bytes as typed, 1014 as sent, and then 519 as typed, 1036 as sent.
    QTest::newRow("ACE form of 1014 bytes")
        << JapaneseLabels(46) << (JapaneseLabelsAce(46) + "\n").toHex() << QString();
    QTest::newRow("ACE form over 1022 bytes") << JapaneseLabels(47) << QByteArray() << tooLong;
    QTest::newRow("empty label, Japanese") << Cp932("日本語..jp") << QByteArray() << notHost;
    QTest::newRow("full-width symbol no host name holds")
        << Cp932("例！.jp") << QByteArray() << notHost;
    // As typed this is only 143 bytes, so the limit on the whole name is not what refuses it.
    QTest::newRow("label over 63 bytes in ACE")
        << QByteArray("\x93\xfa").repeated(70) + ".jp" << QByteArray() << notHost;
    QTest::newRow("bytes code page 932 does not define")
        << QByteArray("\x85\x40.jp") << QByteArray() << notCp932;
    QTest::newRow("lead byte cut off") << QByteArray("a.jp\x93") << QByteArray() << notCp932;
}

void TestWhoisProtocol::request() {
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, requestHex);
    QFETCH(QString, reason);

    // The preset values show which output is written: request on success, why on a refusal, and
    // the other one stays as it was.
    QByteArray request = QByteArrayLiteral("untouched");
    QString why = QStringLiteral("untouched");
    const bool accepted = BuildWhoisRequest(name, request, &why);
    QCOMPARE(accepted, !requestHex.isEmpty());
    if (accepted) {
        QCOMPARE(request.toHex(), requestHex);
        QVERIFY(request.size() <= kMaxWhoisNameBytes + 1);
        QCOMPARE(why, QStringLiteral("untouched"));
        QCOMPARE(WhoisRequestName(name) + '\n', request);
    } else {
        QCOMPARE(request, QByteArray("untouched"));
        QCOMPARE(why, reason);
        QCOMPARE(WhoisRequestName(name), QByteArray());
    }
}

// A QCoreApplication is enough here, so the test runs without a display. The .moc include after it
// is needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWhoisProtocol)
#include "tst_whoisprotocol.moc"
