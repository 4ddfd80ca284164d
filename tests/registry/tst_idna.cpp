/*
 * Runs two functions over tables of labels: ContextRuleFault, which answers with an empty string
 * or a rejection message, and MixedScripts, which answers with the names of clashing scripts or an
 * empty list. Qt Test pairs the slots by name, so each _data slot fills the table that its partner
 * then reads row by row. A column name passed to addColumn must match the variable in QFETCH.
 */
#include <QTest>

#include "registry/idna.h"

// The context rules and the script mix on one label in its Unicode form. The rules libidn2
// applies before them (CONTEXTJ) are tested here on their own, since a name never reaches them
// past libidn2.
class TestIdna : public QObject {
    Q_OBJECT
private slots:
    void contextRules_data();
    void contextRules();
    void mixedScripts_data();
    void mixedScripts();
};

void TestIdna::contextRules_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("valid");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("plain") << u("example") << true;
    QTest::newRow("middle dot between l's") << u("l·l") << true;
    QTest::newRow("middle dot after a") << u("a·l") << false;
    QTest::newRow("middle dot before a") << u("l·a") << false;
    QTest::newRow("middle dot at the end") << u("l·") << false;
    QTest::newRow("keraia before Greek") << u("͵α") << true;
    QTest::newRow("keraia at the end") << u("α͵") << false;
    QTest::newRow("gershayim after Hebrew") << u("א״ב") << true;
    QTest::newRow("gershayim first") << u("״א") << false;
    QTest::newRow("katakana middle dot with hiragana") << u("あ・い") << true;
    QTest::newRow("katakana middle dot with kanji") << u("例・例") << true;
    // Digits belong to the Common script, so this label has no Hiragana, Katakana or Han character
    // to justify the dot.
    QTest::newRow("katakana middle dot alone with digits") << u("1・2") << false;
    QTest::newRow("Arabic-Indic digits") << u("ب٠١") << true;
    QTest::newRow("extended Arabic-Indic digits") << u("ب۰۱") << true;
    QTest::newRow("both kinds of digits") << u("ب٠۱") << false;
    QTest::newRow("ZWJ after a virama") << u("क्\u200Dष") << true;
    QTest::newRow("ZWJ after a letter") << u("a\u200Db") << false;
    QTest::newRow("ZWJ first") << u("\u200Da") << false;
    QTest::newRow("ZWNJ after a virama") << u("क्\u200Cष") << true;
    // There is no virama here: ZWNJ is also allowed when the letters on both sides would join
    // across it.
    QTest::newRow("ZWNJ between dual-joining letters") << u("ب\u200Cب") << true;
    // A fatha (transparent) between the letters keeps the context.
    QTest::newRow("ZWNJ with a transparent mark between") << u("بَ\u200Cب") << true;
    QTest::newRow("ZWNJ before a non-joining letter") << u("ب\u200Ca") << false;
    // Dal joins only to the letter before it, so nothing would connect across the ZWNJ.
    QTest::newRow("ZWNJ after a right-joining letter") << u("د\u200Cب") << false;
    QTest::newRow("ZWNJ between Latin letters") << u("a\u200Cb") << false;
}

void TestIdna::contextRules() {
    QFETCH(QString, label);
    QFETCH(bool, valid);
    const QString fault = ContextRuleFault(label);
    // On a mismatch the printed text is the fault itself, which is empty when a bad label was let
    // through.
    QVERIFY2(fault.isEmpty() == valid, qPrintable(fault));
    if (!valid)
        QVERIFY(fault.startsWith(QLatin1String("name rejected: ")));
}

void TestIdna::mixedScripts_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("scripts");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("Latin") << u("muller") << QStringList();
    QTest::newRow("Latin with digits and hyphens") << u("müller-2") << QStringList();
    QTest::newRow("Cyrillic a in Latin") << u("аpple") << QStringList{"Cyrillic", "Latin"};
    // Scripts are expected in order of first appearance: here g comes before the omicron, while
    // the row above starts with the Cyrillic letter.
    QTest::newRow("Greek omicron in Latin") << u("gοogle") << QStringList{"Latin", "Greek"};
    QTest::newRow("Japanese with Latin") << u("abc例えカ") << QStringList();
    QTest::newRow("Chinese with bopomofo") << u("例ㄅ") << QStringList();
    QTest::newRow("Korean with Han") << u("한국例") << QStringList();
    QTest::newRow("Hangul and kana") << u("한あ") << QStringList{"Hangul", "Hiragana"};
    // A combining mark (Inherited) and the katakana middle dot (Common) count for none.
    QTest::newRow("marks and common signs") << u("é・") << QStringList();
}

void TestIdna::mixedScripts() {
    QFETCH(QString, label);
    QFETCH(QStringList, scripts);
    // List comparison is order-sensitive, so the same scripts in another order fail.
    QCOMPARE(MixedScripts(label), scripts);
}

QTEST_GUILESS_MAIN(TestIdna)
#include "tst_idna.moc"
