// ERROR and TIMEOUT reasons in the window's language: every code of the catalogue rendered in
// Japanese, and in English as the companion writes it; the results list's tooltip and the
// answer view show them so.

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextDocumentFragment>
#include <QXmlStreamReader>

#include "check/checkresult.h"
#include "outcome/errorreason.h"
#include "ui/answerdlg.h"
#include "ui/reasontext.h"
#include "ui/resultlistmodel.h"
#include "ui/uilanguage.h"
#include "ui/watchhistorymodel.h"
#include "ui/watchlistdlg.h"
#include "watch/watchevents.h"

// Takes reasons from code and arguments to the text a user reads. The helpers build sample reasons
// and results, InstallTranslations sets the window's language for the whole process, and the cases
// compare ReasonText, which follows that language, with ErrorReason::text(), which stays English.
// The later cases send the same reasons through the results list, the answer dialog, the watch
// history and the watch notice, and the last one reads the translation file itself. initTestCase
// installs Japanese, and a case that switches language holds a Japanese guard so that the next one
// starts from the same state. The metatype lets a test table carry UiLanguage as a column.
Q_DECLARE_METATYPE(UiLanguage)

namespace {

// A reason of code with arguments of the kinds the catalogue names, numbers where it counts
// time or bytes, texts elsewhere (one with a "%2" inside, as a server could send).
ErrorReason SampleReason(ReasonCode code) {
    // The codes listed here get arguments of a particular form, most of them numbers. The rest
    // fall out of the switch and get texts chosen by the markers in their English pattern.
    switch (code) {
        case ReasonCode::ConnectTimeout:
        case ReasonCode::AnswerTimeout:
            return ErrorReason(code, {QStringLiteral("10000")});
        case ReasonCode::RdapTimeout:
            // 12500 ms is not a whole number of seconds, unlike the 10000 above, so the choice of
            // unit is exercised on an uneven time too.
            return ErrorReason(code, {QStringLiteral("12500")});
        case ReasonCode::AnswerTooLarge:
            return ErrorReason(code, {QStringLiteral("1048576")});
        case ReasonCode::BinaryAnswer:
        case ReasonCode::ServerPause:
        case ReasonCode::TooManyRedirects:
        case ReasonCode::NameTooLong:
            return ErrorReason(code, {QStringLiteral("42")});
        case ReasonCode::WhoisThenRdap:
        case ReasonCode::RdapThenWhois:
            // Each step is a reason with its own code, so the joined text can translate both
            // halves separately.
            return ErrorReason::twoSteps(
                code, ErrorReason(ReasonCode::ConnectionRefused),
                ErrorReason(ReasonCode::HttpStatus,
                            {QStringLiteral("503"), QStringLiteral("Down")}));
        case ReasonCode::HttpRateLimited:
            return ErrorReason(code, {QStringLiteral("30")});
        default:
            break;
    }
    // The catalogue is indexed by code minus one, so its entries must stand in the order of the
    // enum, starting at 1 and without gaps.
    const QString english = QString::fromLatin1(ReasonCodeCatalogue().at(int(code) - 1).english);
    // This test comes before the one for "%1", because a pattern with two arguments would match
    // that one too and get a single argument. The "%2" inside the first argument shows up chained
    // QString::arg() calls, which would put "second" there.
    if (english.contains(QLatin1String("%2")))
        return ErrorReason(code, {QStringLiteral("first %2 arg"), QStringLiteral("second")});
    if (english.contains(QLatin1String("%1")))
        return ErrorReason(code, {QStringLiteral("server's %2 line")});
    return ErrorReason(code);
}

// The reason goes in through setReason, not as bare text, so the result keeps the code and
// arguments that a translation needs. A TIMEOUT result is made by passing its verdict.
CheckResult ErrorResult(const ErrorReason &reason, int verdict = RESULT_ERROR) {
    CheckResult result;
    result.strDomain = "shop.com";
    result.nResult = verdict;
    result.setReason(reason);
    return result;
}

// Restores the Japanese window when a case ends.
struct Japanese {
    // A destructor does this because QCOMPARE and QVERIFY return from the case when they fail. A
    // reset on the last line would then be skipped and the following cases would run in English.
    ~Japanese() { InstallTranslations(UiLanguage::Japanese); }
};

}  // namespace

class TestReasonText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCodeInBothLanguages();
    void reasons_data();
    void reasons();
    void reasonWithoutCodeKeepsItsText();
    void tooltipAndAnswerView_data();
    void tooltipAndAnswerView();
    void watchHistoryAndNotice();
    void oneSpellingPerWord();
};

// Qt Test runs this once before the first case. Cases without a Japanese guard, such as
// reasonWithoutCodeKeepsItsText, rely on the language set here.
void TestReasonText::initTestCase() {
    InstallTranslations(UiLanguage::Japanese);
}

// Every code has a Japanese pattern of its own, with the same arguments as the English one,
// and the English translation renders exactly the companion's text.
void TestReasonText::everyCodeInBothLanguages() {
    Japanese back;
    const QList<ReasonCodeInfo> &catalogue = ReasonCodeCatalogue();
    // An empty or badly shortened catalogue would let both loops below pass without checking much.
    QVERIFY(catalogue.size() > 50);
    for (const ReasonCodeInfo &info : catalogue) {
        const QString english = QString::fromLatin1(info.english);
        // ReasonPattern answers in the language installed at the time of the call, so this loop
        // has to run before English is installed.
        const QString japanese = ReasonPattern(info.code);
        QVERIFY2(!japanese.isEmpty() && japanese != english, info.name);
        for (const char *marker : {"%1", "%2"}) {
            // Only the presence of a marker counts, not its place: NotJson names the byte last in
            // English and first in Japanese.
            const bool inEnglish = english.contains(QLatin1String(marker));
            // The two-argument patterns and those whose argument is added after it.
            if (inEnglish)
                QVERIFY2(japanese.contains(QLatin1String(marker)), info.name);
        }
        const ErrorReason reason = SampleReason(info.code);
        // Compares the finished texts, with arguments filled in, where the check above compared
        // bare patterns.
        QVERIFY2(ReasonText(reason) != reason.text(), info.name);
    }
    InstallTranslations(UiLanguage::English);
    for (const ReasonCodeInfo &info : catalogue) {
        // The source strings in the translation file are Japanese, so an entry without an English
        // translation would come back in Japanese and fail here.
        QCOMPARE(ReasonPattern(info.code), QString::fromLatin1(info.english));
        const ErrorReason reason = SampleReason(info.code);
        // Beyond the pattern, this covers the filled-in arguments, the choice of unit and the
        // nested steps.
        QCOMPARE(ReasonText(reason), reason.text());
    }
}

// One row per kind of ERROR: what a WHOIS answer said, the WHOIS and RDAP exchanges, a name
// refused before it left, the check ended, and the two protocols together.
void TestReasonText::reasons_data() {
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QString>("english");
    // Arguments are given raw, as milliseconds or bytes for instance; choosing the unit is left to
    // the rendering under test.
    const auto reason = [](ReasonCode code, QStringList args = {}) {
        return ErrorReason(code, std::move(args));
    };
    QTest::newRow("empty answer") << reason(ReasonCode::EmptyAnswer)
                                  << QStringLiteral("応答が空です")
                                  << QStringLiteral("empty answer");
    // The server's "%2" must come out untouched, not be taken for a place to fill in.
    QTest::newRow("rate limited, the server's own line with a marker in it")
        << reason(ReasonCode::RateLimited, {QStringLiteral("Limit %2 exceeded")})
        << QStringLiteral("回数制限を受けました: Limit %2 exceeded")
        << QStringLiteral("rate limited: Limit %2 exceeded");
    QTest::newRow("reserved") << reason(ReasonCode::Reserved, {QStringLiteral("reserved"),
                                                               QStringLiteral("Reserved name")})
                              << QStringLiteral("登録できない名前です（reserved）: Reserved name")
                              << QStringLiteral("reserved: Reserved name");
    QTest::newRow("other name") << reason(ReasonCode::OtherName, {QStringLiteral("shop.net")})
                                << QStringLiteral("レコードは別の名前のものです: shop.net")
                                << QStringLiteral("the record is of another name: shop.net");
    // 10000 ms divides evenly by 1000, so it is shown as 10 s; the 250 ms of the next row does not
    // and keeps its unit.
    QTest::newRow("connect timeout in seconds")
        << reason(ReasonCode::ConnectTimeout, {QStringLiteral("10000")})
        << QStringLiteral("10 秒以内に接続できませんでした")
        << QStringLiteral("connect timed out after 10 s");
    QTest::newRow("answer timeout in milliseconds")
        << reason(ReasonCode::AnswerTimeout, {QStringLiteral("250")})
        << QStringLiteral("250 ミリ秒以内に応答が揃いませんでした")
        << QStringLiteral("no complete answer within 250 ms");
    QTest::newRow("host not found")
        << reason(ReasonCode::HostNotFound, {QStringLiteral("whois.example")})
        << QStringLiteral("ホストが見つかりません: whois.example")
        << QStringLiteral("host not found: whois.example");
    QTest::newRow("RDAP timeout") << reason(ReasonCode::RdapTimeout, {QStringLiteral("12000")})
                                  << QStringLiteral("12 秒以内に応答が揃いませんでした")
                                  << QStringLiteral("no complete answer within 12 s");
    // 1048576 is 1024 × 1024 bytes, a whole MiB; the 512 of the next row falls short of one and is
    // shown in bytes.
    QTest::newRow("answer too large, MiB")
        << reason(ReasonCode::AnswerTooLarge, {QStringLiteral("1048576")})
        << QStringLiteral("応答が 1 MiB を超えています")
        << QStringLiteral("answer larger than 1 MiB");
    QTest::newRow("answer too large, bytes")
        << reason(ReasonCode::AnswerTooLarge, {QStringLiteral("512")})
        << QStringLiteral("応答が 512 バイト を超えています")
        << QStringLiteral("answer larger than 512 bytes");
    QTest::newRow("TLS failure: the library's words in parentheses")
        << reason(ReasonCode::TlsFailure, {QStringLiteral("The certificate has expired")})
        << QStringLiteral("TLS のエラー（The certificate has expired）")
        << QStringLiteral("TLS failure: The certificate has expired");
    // With a second argument the title follows in parentheses. The two-step row at the end passes
    // the status alone, and there the parentheses are gone.
    QTest::newRow("HTTP status with its title")
        << reason(ReasonCode::HttpStatus, {QStringLiteral("503"), QStringLiteral("Down")})
        << QStringLiteral("HTTP 503 のエラー（Down）") << QStringLiteral("HTTP 503 (Down)");
    QTest::newRow("HTTP 429 with Retry-After")
        << reason(ReasonCode::HttpRateLimited, {QStringLiteral("30")})
        << QStringLiteral("回数制限を受けました: HTTP 429、Retry-After: 30")
        << QStringLiteral("rate limited: HTTP 429, Retry-After: 30");
    // No argument is passed, and the text then says that there was no content type.
    QTest::newRow("404 without a content type")
        << reason(ReasonCode::NotRdap404)
        << QStringLiteral("RDAP の応答ではない 404 です（Content-Type なし）")
        << QStringLiteral("404 that is not an RDAP answer (no content type)");
    // The Japanese sentence puts the second argument, the byte position, ahead of the first.
    QTest::newRow("not JSON, the arguments in another order")
        << reason(ReasonCode::NotJson, {QStringLiteral("illegal value"), QStringLiteral("7")})
        << QStringLiteral("応答が JSON ではありません: 7 バイト目で illegal value")
        << QStringLiteral("answer is not JSON: illegal value at byte 7");
    QTest::newRow("name refused by IDNA")
        << reason(ReasonCode::NameIdna, {QStringLiteral("disallowed code point")})
        << QStringLiteral("名前を受け付けません（IDNA2008: disallowed code point）")
        << QStringLiteral("name rejected: disallowed code point");
    // The single argument "com" gives a sentence that names both .com and .net.
    QTest::newRow("not directly under .com")
        << reason(ReasonCode::NotDirectlyUnder, {QStringLiteral("com")})
        << QStringLiteral(
               "名前を受け付けません: 登録できるのは .com または .net の直下の名前だけです")
        << QStringLiteral(
               "name rejected: only a name directly under .com or .net can be registered");
    // The argument has no dot; the text adds it.
    QTest::newRow("no such TLD") << reason(ReasonCode::NoSuchTld, {QStringLiteral("zzz")})
                                 << QStringLiteral("そのトップレベルドメインはありません: .zzz")
                                 << QStringLiteral("no such top-level domain: .zzz");
    // The word for "check" is in half-width katakana here, and the comparison is exact, so a
    // full-width spelling would fail.
    QTest::newRow("window closed") << reason(ReasonCode::WindowClosed)
                                   << QStringLiteral("ウィンドウが閉じられたためﾁｪｯｸを終えました")
                                   << QStringLiteral("check ended: the window was closed");
    // The joint is translated as well: "、" in Japanese, "; " in English.
    QTest::newRow("WHOIS then RDAP, each part in the language")
        << ErrorReason::twoSteps(ReasonCode::WhoisThenRdap, reason(ReasonCode::ConnectionRefused),
                                 reason(ReasonCode::HttpStatus, {QStringLiteral("500")}))
        << QStringLiteral("WHOIS: 接続を拒否されました、RDAP: HTTP 500 のエラー")
        << QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500");
}

void TestReasonText::reasons() {
    QFETCH(ErrorReason, reason);
    QFETCH(QString, japanese);
    QFETCH(QString, english);
    Japanese back;
    QCOMPARE(ReasonText(reason), japanese);
    QCOMPARE(reason.text(), english);  // what Save and Copy write, whatever the language
    // The English text was compared above while Japanese was still installed, which shows that
    // text() does not follow the language. From here on both functions must agree.
    InstallTranslations(UiLanguage::English);
    QCOMPARE(ReasonText(reason), english);
}

// A reason read back from a record that keeps its text only stays as it was written.
void TestReasonText::reasonWithoutCodeKeepsItsText() {
    const QString english = QStringLiteral("connect timed out after 10 s");
    // The second argument is the stored text, used when the reason has no code. Without it, as on
    // the next line, the result is empty.
    QCOMPARE(ReasonText(ErrorReason(), english), english);
    QCOMPARE(ReasonText(ErrorReason()), QString());
    CheckResult result;
    result.strDomain = "shop.com";
    result.nResult = RESULT_TIMEOUT;
    // Written directly, without setReason, so the result has text but no code, as one read from
    // such a record would.
    result.strReason = english;
    ResultListModel model;
    model.AppendRow(result);
    // The tooltip is HTML, so it is turned back into plain text before it is compared.
    QCOMPARE(
        QTextDocumentFragment::fromHtml(model.data(model.index(0, 3), Qt::ToolTipRole).toString())
            .toPlainText(),
        english);
}

void TestReasonText::tooltipAndAnswerView_data() {
    QTest::addColumn<UiLanguage>("language");
    // The column is an int, so the rows cast their verdicts: Qt Test requires the type of the data
    // to match the column.
    QTest::addColumn<int>("verdict");
    QTest::addColumn<ErrorReason>("reason");
    QTest::addColumn<QString>("shown");
    const ErrorReason timeout(ReasonCode::AnswerTimeout, {QStringLiteral("2000")});
    // The "<b>" shows whether the tooltip escapes the server's text. Taken as markup, it would
    // vanish from the plain text and the comparison would fail.
    const ErrorReason refused(ReasonCode::Refused, {QStringLiteral("Query refused <b>")});
    QTest::newRow("TIMEOUT, Japanese") << UiLanguage::Japanese << int(RESULT_TIMEOUT) << timeout
                                       << QStringLiteral("2 秒以内に応答が揃いませんでした");
    QTest::newRow("TIMEOUT, English") << UiLanguage::English << int(RESULT_TIMEOUT) << timeout
                                      << QStringLiteral("no complete answer within 2 s");
    QTest::newRow("ERROR, Japanese") << UiLanguage::Japanese << int(RESULT_ERROR) << refused
                                     << QStringLiteral("拒否されました: Query refused <b>");
    QTest::newRow("ERROR, English") << UiLanguage::English << int(RESULT_ERROR) << refused
                                    << QStringLiteral("refused: Query refused <b>");
}

void TestReasonText::tooltipAndAnswerView() {
    QFETCH(UiLanguage, language);
    QFETCH(int, verdict);
    QFETCH(ErrorReason, reason);
    QFETCH(QString, shown);
    Japanese back;
    // The language is set before the model and the dialog are built, so this case does not cover a
    // switch while they are open.
    InstallTranslations(language);
    const CheckResult result = ErrorResult(reason, verdict);
    ResultListModel model;
    model.AppendRow(result);
    QCOMPARE(
        QTextDocumentFragment::fromHtml(model.data(model.index(0, 3), Qt::ToolTipRole).toString())
            .toPlainText(),
        shown);
    CAnswerDlg answer(result);
    const auto *label = answer.findChild<QLabel *>(QStringLiteral("reason"));
    QVERIFY(label);
    // The label's text is compared as it stands, without the HTML conversion used for the tooltip,
    // so "<b>" must be there literally.
    QCOMPARE(label->text(), shown);
    // Save and Copy write the companion's English, whatever the window's language.
    QCOMPARE(model.result(0).strReason, reason.text());
}

// A check the watch list keeps with its reason's code, and the unreachable notice of three such
// checks in a row, say the reason in the window's language; a reason kept as English text
// alone (an older list's) stays as it was kept.
void TestReasonText::watchHistoryAndNotice() {
    Japanese back;
    const ErrorReason refused(ReasonCode::Refused, {QStringLiteral("Query refused")});
    WatchCheck coded;
    coded.time = QDateTime(QDate(2027, 1, 3), QTime(4, 0), Qt::UTC);
    coded.nResult = RESULT_ERROR;
    coded.errorReason = refused;
    // The check carries the reason twice, as a code and as English text. The copy made below drops
    // the code and keeps the text, which gives the older form.
    coded.reason = refused.text();
    WatchCheck english = coded;
    english.errorReason = ErrorReason();
    WatchHistoryModel history;
    // The labels are left blank because only cells are read here.
    history.setHeaderLabels({QString(), QString(), QString(), QString(), QString()});
    history.setRows({WatchHistoryEntry{1, coded, false}, WatchHistoryEntry{2, english, false}});
    const QModelIndex codedCell = history.index(0, WatchHistoryModel::ColReason);
    const QModelIndex englishCell = history.index(1, WatchHistoryModel::ColReason);
    QCOMPARE(history.data(codedCell).toString(), QStringLiteral("拒否されました: Query refused"));
    QCOMPARE(history.data(englishCell).toString(), QStringLiteral("refused: Query refused"));

    WatchState state;
    QList<WatchEvent> events;
    // The state returned by one evaluation goes into the next, since that is how the run of
    // failures is counted. Passing a fresh state each time would never get past the first failure.
    for (int i = 0; i < kWatchUnreachableAfter; ++i) {
        const WatchEvaluation next = EvaluateWatchCheck(state, coded, coded.time);
        events += next.events;
        state = next.state;
    }
    // The whole run gives one event, so the failures before the last one report nothing. This
    // check also protects the events[0] below, as it leaves the case when the list is empty.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].kind, WatchEventKind::Unreachable);
    QCOMPARE(WatchNoticeFor(QStringLiteral("shop.com"), events[0]).body,
             QStringLiteral("拒否されました: Query refused"));
    InstallTranslations(UiLanguage::English);
    // The same event, not evaluated again, now reads in English: the notice is worded when it is
    // asked for, not when the event arises.
    QCOMPARE(WatchNoticeFor(QStringLiteral("shop.com"), events[0]).body,
             QStringLiteral("refused: Query refused"));
}

// The words of the reasons and of the watch list's errors are spelt as everywhere else in the
// window: a katakana word in full width there is never written in half width elsewhere, nor
// the other way round.
void TestReasonText::oneSpellingPerWord() {
    QFile file(QStringLiteral(FELDARIN_TS_PATH));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context;
    QHash<QString, QSet<QString>> spellings;  // a word in full width: the forms it is written in
    QSet<QString> ours;                       // the words of the reasons and the errors
    // Matches a run of full-width katakana with the long vowel mark, or a run of half-width
    // katakana with its sound marks. Kanji, hiragana and the middle dot end a word, and a word
    // mixing both widths is found as two.
    const QRegularExpression word(
        QStringLiteral("[\\x{30A1}-\\x{30FA}\\x{30FC}]+|[\\x{FF66}-\\x{FF9F}]+"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            // In a Qt translation file the name of a context comes before its messages, so this
            // value holds for the sources that follow until the next name.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            const QString source = xml.readElementText();
            for (const QRegularExpressionMatch &match : word.globalMatch(source)) {
                // NFKC turns half-width katakana into full width and joins the sound marks, so
                // ﾁｪｯｸ and チェック share the key チェック while the set keeps each form as it was
                // written.
                const QString full = match.captured().normalized(QString::NormalizationForm_KC);
                spellings[full].insert(match.captured());
                // Words from other contexts are recorded as spellings but not added to the list to
                // check, so two spellings of a word that these two contexts do not use pass.
                if (context == QLatin1String("ReasonTexts") ||
                    context == QLatin1String("WatchErrorTexts"))
                    ours.insert(full);
            }
        }
    }
    // The loop also ends on a parse error, so without this check a damaged file would look like
    // one read to its end.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // If the context names no longer matched, the set would be empty and the loop below would pass
    // without checking a word.
    QVERIFY(ours.contains(QStringLiteral("ウォッチリスト")));
    // A word used here in full width and elsewhere in half width has two forms in its set, and the
    // failure message prints both.
    for (const QString &full : std::as_const(ours))
        QVERIFY2(spellings.value(full).size() == 1,
                 qPrintable(QStringList(spellings.value(full).values()).join(QLatin1Char(' '))));
}

// Creates the QApplication that the dialog needs, then runs the cases.
QTEST_MAIN(TestReasonText)
#include "tst_reasontext.moc"
