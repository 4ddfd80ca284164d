// The results list as a user reads it: the answer view, tooltips, the elided name, copying,
// saving and clearing, and what adding a row repaints. Rows are handed to the window directly.

#include <unistd.h>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "check/rowformat.h"
#include "check/rowtext.h"
#include "support/testoverrides.h"
#include "tests/ui/modalwatch.h"
#include "text/codepage.h"
#include "ui/answerdlg.h"
#include "ui/domaincheckdlg.h"
#include "ui/fontnames.h"
#include "ui/resultitemdelegate.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"

namespace {

// No test here runs a check; should one start all the same, a .com/.net or .jp name stays on
// loopback, at a port that nothing serves.
PlanOverrides LoopbackOnly() {
    return WhoisOverrides({"127.0.0.1", 9}, {"127.0.0.1", 9});
}

// An answer of the .jp registry as it reads today, with its aligned columns.
const QString kJpAnswer = QStringLiteral(
    "[ JPRS database provides information on network administration. Its use is    ]\n"
    "[ restricted to network administration purposes.                              ]\n"
    "\n"
    "Domain Information: [ドメイン情報]\n"
    "[Domain Name]                   FELDARIN.JP\n"
    "\n"
    "[登録者名]                      株式会社フェルダリン\n"
    "[Registrant]                    Feldarin K.K.\n"
    "\n"
    "[Name Server]                   ns1.feldarin.jp\n"
    "[状態]                          Active\n"
    "[最終更新]                      2026/01/01 01:05:03 (JST)\n");

// Builds a finished row by hand, so a test controls each field. The domain goes through code page
// 932, while the answer is kept twice: the raw bytes in strReceived and their recoded form in
// strResponse. The record stays empty, so tests that need a registrar or an expiry date set it
// afterwards.
CheckResult Result(const QString &domain, int verdict, const QByteArray &received = {},
                   const QString &reason = {}) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = Cp932FromUnicode(domain);
    result.strReceived = received;
    result.strResponse = RecodeUtf8Response(received);
    result.strReason = reason;
    // The condition groups as (MATCH or NO MATCH) ? 1 : 6, because || binds tighter than the
    // conditional. RESULT_TIMEOUT and RESULT_ERROR therefore get 6 attempts.
    result.nAttempts = verdict == RESULT_MATCH || verdict == RESULT_NO_MATCH ? 1 : 6;
    // A fixed time, since copyRows and accessibleTable expect the literal text 14:03:07.
    result.stTime = QDateTime(QDate(2026, 5, 20), QTime(14, 3, 7));
    return result;
}

// Tooltips are rich text. Parsing one as HTML gives back the characters a user sees: escaped
// markup returns as literal text, while markup that was not escaped would vanish and fail the
// comparison. A null variant gives an empty string.
QString PlainOf(const QVariant &richText) {
    return QTextDocumentFragment::fromHtml(richText.toString()).toPlainText();
}

// Finds the views through the object tree, so it counts only those that have the window as an
// ancestor. A view that has been deleted drops out by itself.
QList<CAnswerDlg *> AnswerViews(CDomainCheckDlg &dlg) {
    return dlg.findChildren<CAnswerDlg *>();
}

// A right click on a row, as the list receives it, and the action chosen by its mnemonic.
void ChooseFromMenu(CDomainCheckDlg &dlg, int row, Qt::Key mnemonic, QStringList *items = nullptr) {
    ResultListView *list = dlg.m_listResult;
    const QPoint spot = list->visualRect(dlg.m_modelResult->index(row, 1)).center();
    // The left click comes first so that the row is selected when the menu opens. It also replaces
    // any earlier selection, which makes this helper unfit for tests that act on several rows.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot);
    // The watch is set up before the right click is sent, so that it is in place when the menu
    // opens. The entries are read before the key is pressed, because the key ends the menu.
    ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
        if (items) {
            for (const QAction *action : w->actions())
                items->append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        // The mnemonic is the letter after & in the entry's text, so Qt::Key_V picks the entry
        // that contains (&V). Escape leaves without choosing.
        QTest::keyClick(w, mnemonic);
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot, list->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(list->viewport(), &click);
    // A failure here returns from this helper only, not from the calling test. Waiting for
    // gaveUp() as well ends the wait early when no menu appeared.
    QTRY_VERIFY(menu.ran() || menu.gaveUp());
}

// What one cell draws, on its own.
QImage PaintCell(CDomainCheckDlg &dlg, int row, int column) {
    // Calls the delegate directly, without the view's own painting. Two cells can then be compared
    // pixel by pixel, whatever their place in the list.
    ResultListView *list = dlg.m_listResult;
    const QModelIndex index = dlg.m_modelResult->index(row, column);
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    // Only the cell's size is taken from the list. The rectangle is moved to the origin, so rows
    // at different heights give images that can be compared.
    option.rect = QRect(QPoint(0, 0), list->visualRect(index).size());
    option.widget = list;
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without the fill, two cells that draw the same could
    // still compare as different.
    image.fill(Qt::white);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, index);
    return image;
}

// Counts the list's paints and the area they cover.
struct PaintWatch : QObject {
    // The union of the regions of the paint events seen so far. Painting the same area twice does
    // not enlarge it, so it tells where the list painted, and the counter tells how often.
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent *>(event)->region();
        }
        // False passes the event on, so the list still paints while it is watched.
        return false;
    }
};

}  // namespace

// Qt Test runs the private slots as tests, in the order declared. A slot whose name ends in _data
// fills a table first, and the slot without that ending then runs once for each row of it.
// cleanup() runs after each of those runs, including failed and skipped ones.
class TestResultList : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void answerViewShowsWholeAnswer_data();
    void answerViewShowsWholeAnswer();
    void answerViewOpens_data();
    void answerViewOpens();
    void answerViewsStayOpenTogether();
    void answerCellKeepsWhatItCanShow_data();
    void answerCellKeepsWhatItCanShow();
    void answerShownWhole_data();
    void answerShownWhole();
    void answerToolTip_data();
    void answerToolTip();
    void verdictToolTipGivesReason_data();
    void verdictToolTipGivesReason();
    void verdictToolTipGivesWarning_data();
    void verdictToolTipGivesWarning();
    void domainCellElidesInTheMiddle();
    void newRowRepaintsOnlyItsStrip();
    void contextMenuItems();
    void copyRows_data();
    void copyRows();
    void copyAnswer();
    void saveList_data();
    void saveList();
    void failedSave_data();
    void failedSave();
    void failedSaveMessageBox();
    void clearRestartsNumbering();
    void domainColumnTellsNamesApart();
    void domainColumnDragAndFit();
    void accessibleTable();
    void answerViewAccessibleValues();
    void cutAnswerSaysWhere_data();
    void cutAnswerSaysWhere();
    void dialogsFitTheScreen();
};

void TestResultList::cleanup() {
    // The hooks are static, and the message box hooks of saveList and failedSave capture locals of
    // the test by reference. They must not stay in place once that test has returned.
    CDomainCheckDlg::ResetHooks();
    // A modal window left by a failed test would block the tests after it. The limit of ten keeps
    // a window that refuses to close from holding the loop forever.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
        QApplication::activeModalWidget()->close();
}

void TestResultList::answerViewShowsWholeAnswer_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");

    // Not every build of Qt has this encoder. Without it the row gets an empty answer, which the
    // test takes as the sign to skip.
    QStringEncoder jis("ISO-2022-JP");
    const QByteArray jisAnswer = jis.isValid() ? QByteArray(jis.encode(kJpAnswer)) : QByteArray();
    // This row and the next two carry the same text in three encodings, so all of them expect the
    // same string. A wrong guess at the encoding shows up as garbled Japanese in the comparison.
    QTest::newRow("UTF-8, as the .jp registry answers today")
        << kJpAnswer.toUtf8() << int(RESULT_MATCH) << QString() << kJpAnswer;
    QTest::newRow("ISO-2022-JP, as it answered before 2015")
        << jisAnswer << int(RESULT_MATCH) << QString() << kJpAnswer;
    QTest::newRow("code page 932")
        << Cp932FromUnicode(kJpAnswer) << int(RESULT_MATCH) << QString() << kJpAnswer;
    // Each CR LF pair must come out as one line end. A view that treated the two characters
    // separately would show an extra blank line after each line.
    QTest::newRow("CR LF line ends are lines")
        << QByteArray("No match for \"FELDARIN.NET\".\r\n>>> Last update <<<\r\n")
        << int(RESULT_NO_MATCH) << QString()
        << QStringLiteral("No match for \"FELDARIN.NET\".\n>>> Last update <<<\n");
    QTest::newRow("ERROR: the notice, and the reason beside it")
        << QByteArray("Your connection limit exceeded. Please slow down and try again later.\r\n")
        << int(RESULT_ERROR) << QStringLiteral("the answer is not a record: Your connection")
        << QStringLiteral(
               "Your connection limit exceeded. Please slow down and try again later.\n");
}

void TestResultList::answerViewShowsWholeAnswer() {
    QFETCH(QByteArray, received);
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    if (received.isEmpty())
        QSKIP("no ISO-2022-JP encoder in this Qt");

    CDomainCheckDlg dlg(LoopbackOnly());
    // A row with another name and answer comes first. Should the view open row 0 instead of row 1,
    // the text and the domain would both be wrong.
    dlg.AddResultRow(Result(QStringLiteral("feldarin.jp"), RESULT_NO_MATCH, "No match!!\n"));
    dlg.AddResultRow(Result(QStringLiteral("フェルダリン.jp"), verdict, received, reason));
    // The pointer is guarded because the view deletes itself after it is closed. The QPointer then
    // turns null, which the last check of this test waits for.
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(1);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QVERIFY(!view->isModal());

    QCOMPARE(view->answerView()->toPlainText(), expected);
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("domain"))->text(),
             QStringLiteral("フェルダリン.jp"));
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("verdict"))->text(),
             QString::fromLatin1(VerdictText(verdict)));
    // The label for the reason exists only when there is one to show. A missing label is read as
    // an empty string, so the rows without a reason pass through the same comparison.
    auto *reasonLabel = view->findChild<QLabel *>(QStringLiteral("reason"));
    QCOMPARE(reasonLabel ? reasonLabel->text() : QString(), reason);

    // Read-only, selectable and copyable, in a fixed-pitch font.
    QPlainTextEdit *text = view->answerView();
    QVERIFY(text->isReadOnly());
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(SetsTextInCells(text->font()));
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::NoWrap);
    text->selectAll();
    text->copy();
    // Qt marks the paragraph ends of a selection with U+2029. They are turned into line feeds
    // here, so that the text can be compared with the expected one whichever mark the clipboard
    // holds.
    QCOMPARE(QApplication::clipboard()->text().replace(QChar::ParagraphSeparator, u'\n'), expected);

    // Esc closes it, and a closed view is gone.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The key goes to the text, not to the dialog. This shows that Esc closes the view even while
    // the answer has the focus, as it does when a user has just selected something.
    QTest::keyClick(text, Qt::Key_Escape);
    QTRY_VERIFY(!view);
}

void TestResultList::answerViewOpens_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("double click") << QStringLiteral("double click");
    QTest::newRow("context menu") << QStringLiteral("menu");
    QTest::newRow("context-menu key") << QStringLiteral("key");
}

void TestResultList::answerViewOpens() {
    QFETCH(QString, how);
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    // The window must be active, not just visible, because one of the three ways depends on
    // keyboard focus.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.com"), RESULT_NO_MATCH, "No match\r\n"));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.jp"), RESULT_MATCH, kJpAnswer.toUtf8()));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.net"), RESULT_NO_MATCH, "No match\r\n"));
    ResultListView *list = dlg.m_listResult;
    // The rows are flushed before any rectangle is read, because the spot computed next must be
    // where row 1 is really laid out.
    list->FlushNewRows();
    // Row 1 is the middle one of three, and both neighbours hold a different answer. A click that
    // lands one row off opens a view whose text fails the check below.
    const QPoint spot = list->visualRect(dlg.m_modelResult->index(1, 2)).center();

    if (how == QLatin1String("double click")) {
        // A double click as the window system delivers it: press and release, then the
        // second press as a double click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spot);
        // This adds further clicks to the one above. The test still expects exactly one view, so a
        // list that opened a view for each click would fail.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, spot);
    } else if (how == QLatin1String("menu")) {
        ChooseFromMenu(dlg, 1, Qt::Key_V);
    } else {
        // The keyboard's way: move to the row, then the context-menu key. Enter is CHECK's.
        list->setFocus();
        // Starting on row 0 and pressing Down reaches row 1 by keyboard alone. The menu must then
        // follow the current row, as no mouse click has chosen one.
        list->setCurrentIndex(dlg.m_modelResult->index(0, 0));
        QTest::keyClick(list, Qt::Key_Down);
        ModalWatch menu(ModalWatch::Popup(), [](QWidget *w) { QTest::keyClick(w, Qt::Key_V); });
        const QPoint at = list->visualRect(list->currentIndex()).center();
        // A keyboard context-menu event carries a position too. The centre of the current cell is
        // given here, so position and current row agree.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &key);
        QTRY_VERIFY(menu.ran());
    }
    // Waits because the view may open only after the event loop has run. Comparing the count with
    // 1 also catches a second view for the same request.
    QTRY_COMPARE(AnswerViews(dlg).size(), 1);
    CAnswerDlg *view = AnswerViews(dlg).first();
    QCOMPARE(view->findChild<QLabel *>(QStringLiteral("domain"))->text(),
             QStringLiteral("feldarin.jp"));
    QCOMPARE(view->answerView()->toPlainText(), kJpAnswer);
    QVERIFY(view->isVisible());
    // Nothing modal: the window goes on taking input beside the view.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestResultList::answerViewsStayOpenTogether() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.com"), RESULT_NO_MATCH, "No match\r\n"));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.jp"), RESULT_MATCH, kJpAnswer.toUtf8()));
    // Both views are opened before either is checked, so a second call that reused or closed the
    // first view would be noticed.
    QPointer<CAnswerDlg> first = dlg.OnShowAnswer(0);
    QPointer<CAnswerDlg> second = dlg.OnShowAnswer(1);
    QVERIFY(first && second);
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(first->answerView()->toPlainText(), QStringLiteral("No match\n"));
    QCOMPARE(second->answerView()->toPlainText(), kJpAnswer);
    // The close box closes one; the other stays.
    first->close();
    QTRY_VERIFY(!first);
    QVERIFY(second && second->isVisible());
    QVERIFY(dlg.OnShowAnswer(2) == nullptr);  // no such row
}

void TestResultList::answerCellKeepsWhatItCanShow_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("cell");

    // The CR LF at the end becomes a single ⏎ mark, not two.
    QTest::newRow("short answer, whole")
        << QByteArray("No match for \"X.COM\".\r\n") << QStringLiteral("No match for \"X.COM\".⏎");
    QByteArray record = "   Domain Name: X.COM\r\n";
    // Adds lines of 33 bytes until the answer has at least 1 << 20 bytes, which is 1048576. The
    // record is far longer than the cell, so most of it must be left out.
    while (record.size() < (1 << 20))
        record += "   Name Server: NS1.EXAMPLE.NET\r\n";
    QString expected = QStringLiteral("   Domain Name: X.COM⏎");
    // Builds the expected text as the cell would show it, with ⏎ for each line end, until it
    // reaches the limit. The cut afterwards brings it to exactly kMaxCellChars.
    while (expected.size() < ResultListModel::kMaxCellChars)
        expected += QStringLiteral("   Name Server: NS1.EXAMPLE.NET⏎");
    expected.truncate(ResultListModel::kMaxCellChars);
    QTest::newRow("1 MiB answer, cut to what the column can show") << record << expected;

    const QString kanji = QString(1500, QChar(0x6F22));  // 漢, two bytes each in code page 932
    // The 1500 characters take 3000 bytes in code page 932. The limit counts characters and not
    // bytes, so the cell must hold as many kanji as it would hold letters.
    QTest::newRow("two-byte characters, cut between characters")
        << Cp932FromUnicode(kanji) << kanji.left(ResultListModel::kMaxCellChars);
    // Each line feed gives its own mark. A run of them is not folded into one, so 3000 breaks
    // still fill the cell to its limit.
    QTest::newRow("only line breaks")
        << QByteArray(3000, '\n') << QString(ResultListModel::kMaxCellChars, QChar(0x23CE));
    // One unit of UTF-16, then characters of two: the cell ends before the pair it cannot
    // hold whole.
    const QString emoji =
        QStringLiteral("a") + QString(1500, u'x').replace(u'x', QStringLiteral(u"\U0001F600"));
    // The text is one unit followed by pairs, so a whole number of characters always has an odd
    // length: 1, 3, 5 and so on. kMaxCellChars must be even for this expectation to hold, as the
    // last whole pair then ends one unit before the limit.
    QTest::newRow("emoji, cut between characters")
        << emoji.toUtf8() << emoji.left(ResultListModel::kMaxCellChars - 1);
}

void TestResultList::answerCellKeepsWhatItCanShow() {
    QFETCH(QByteArray, response);
    QFETCH(QString, cell);
    CDomainCheckDlg dlg(LoopbackOnly());
    CheckResult result = Result(QStringLiteral("x.com"), RESULT_MATCH, response);
    // Result() has recoded the answer for this field. It is set back to the raw bytes here, so
    // both fields start out with exactly the bytes of the data row.
    result.strResponse = response;
    dlg.AddResultRow(result);
    QCOMPARE(dlg.m_modelResult->cellText(0, 4), cell);
    // The row keeps the answer once, as received; the list text lives on only in its cell.
    QCOMPARE(dlg.m_modelResult->result(0).strReceived, response);
    QVERIFY(dlg.m_modelResult->result(0).strResponse.isEmpty());
}

// Rows as a check finishes them: the cell, its tooltip and the answer view show the characters
// the registry sent, while a taken .jp name's answer keeps its conversion to one line, and the
// list's code page 932 text (the companion's --as-listed) stays what it was.
void TestResultList::answerShownWhole_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("part");  // shown whole in the cell, the tooltip and the view
    QTest::addColumn<QString>("listed");

    // The letters ü and ß do not exist in code page 932, so the listed text has a question mark
    // for each. The cell, the tooltip and the view must still show them.
    QTest::newRow("taken .de, UTF-8") << QStringLiteral("mueller-strasse.de") << int(RESULT_MATCH)
                                      << QStringLiteral(
                                             u"Domain: mueller-strasse.de\nStatus: connect\n"
                                             u"Registrar: Müller Straße GmbH\n")
                                             .toUtf8()
                                      << QStringLiteral(
                                             u"Domain: mueller-strasse.de⏎Status: connect⏎"
                                             u"Registrar: Müller Straße GmbH⏎")
                                      << QStringLiteral(u"Registrar: Müller Straße GmbH")
                                      << QStringLiteral(
                                             u"Domain: mueller-strasse.de\nStatus: connect\n"
                                             u"Registrar: M?ller Stra?e GmbH\n");
    // Both 𠮷 and the emoji take two units in UTF-16 but become one question mark each in the
    // listed text. The dash is not lost there but changed from U+2014 to U+2015, while 野家 stays as
    // it is.
    QTest::newRow("free .com, characters beyond code page 932")
        << QStringLiteral("feldarin.com") << int(RESULT_NO_MATCH)
        << QStringLiteral(u"No match for \"FELDARIN.COM\". \U00020BB7野家 \U0001F600 —\n").toUtf8()
        << QStringLiteral(u"No match for \"FELDARIN.COM\". \U00020BB7野家 \U0001F600 —⏎")
        << QStringLiteral(u"\U00020BB7野家 \U0001F600 —")
        << QStringLiteral(u"No match for \"FELDARIN.COM\". ?野家 ? ―\n");

    // A taken .jp record is converted by putting two spaces where each line ended, the last line
    // included. The converted text therefore has no line ends left, and the cell shows no ⏎ marks.
    const QString record =
        QStringLiteral(u"[Domain Name] FELDARIN.JP\n[登録者名] 株式会社フェルダリン\n");
    const QString converted =
        QStringLiteral(u"[Domain Name] FELDARIN.JP  [登録者名] 株式会社フェルダリン  ");
    QStringEncoder jis("ISO-2022-JP");
    // Here the row is left out when the encoder is missing, whereas answerViewShowsWholeAnswer
    // keeps its row and skips it.
    if (jis.isValid()) {
        QTest::newRow("taken .jp, ISO-2022-JP: converted to one line")
            << QStringLiteral("feldarin.jp") << int(RESULT_MATCH) << QByteArray(jis.encode(record))
            << converted << QStringLiteral(u"株式会社フェルダリン") << converted;
    }
    // The conversion goes by the last label of the name, so a .co.jp name is treated like any
    // other .jp name.
    QTest::newRow("taken .co.jp, UTF-8: converted to one line")
        << QStringLiteral("feldarin.co.jp") << int(RESULT_MATCH) << record.toUtf8() << converted
        << QStringLiteral(u"株式会社フェルダリン") << converted;
    // The verdict matters as well as the ending. With RESULT_NO_MATCH the same registry's answer
    // keeps its lines, and the cell marks them with ⏎.
    QTest::newRow("free .jp, UTF-8: lines kept")
        << QStringLiteral("feldarin.jp") << int(RESULT_NO_MATCH)
        << QStringLiteral(u"No match!!\n検索結果はありません\n").toUtf8()
        << QStringLiteral(u"No match!!⏎検索結果はありません⏎")
        << QStringLiteral(u"検索結果はありません")
        << QStringLiteral(u"No match!!\n検索結果はありません\n");
}

void TestResultList::answerShownWhole() {
    QFETCH(QString, name);
    QFETCH(int, verdict);
    QFETCH(QByteArray, received);
    QFETCH(QString, cell);
    QFETCH(QString, part);
    QFETCH(QString, listed);

    // The plan and the outcome are filled by hand and passed through FinishCheckResult, unlike the
    // ready-made rows of Result(). This way the conversion done at the end of a check is part of
    // what is tested.
    CheckPlan plan;
    plan.typed = plan.shown = name;
    plan.sent = name.toLatin1();
    // Takes what follows the last dot: feldarin.co.jp gives jp, and mueller-strasse.de gives de.
    // The names in the table are plain ASCII, so toLatin1 above loses nothing.
    plan.tld = plan.publicSuffix = name.mid(name.lastIndexOf(u'.') + 1);
    LookupOutcome outcome;
    outcome.nResult = LookupVerdictOfResult(verdict);
    outcome.received = received;
    outcome.bConnected = true;
    const CheckResult result = FinishCheckResult(plan, outcome, 1, AnswerSource::Whois);
    QCOMPARE(MakeOutputRow(1, result, ResponseText::AsListed).response, listed);

    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.AddResultRow(result);
    const QModelIndex index = dlg.m_modelResult->index(0, 4);
    QCOMPARE(index.data().toString(), cell);
    // What the list showed before: the code page 932 text, one line. The .jp registry's
    // answers show as they did; others lose nothing now.
    QCOMPARE(cell == OneLineCellText(listed), plan.tld == QLatin1String("jp"));
    // The tooltip may cut lines and add text of its own, so only the chosen part is looked for,
    // not the whole answer.
    QVERIFY(PlainOf(index.data(Qt::ToolTipRole)).contains(part));
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    QVERIFY(view->answerView()->toPlainText().contains(part));
    // What is saved and copied is the answer as received, as before.
    QVERIFY(MakeOutputRow(1, dlg.m_modelResult->result(0)).response.contains(part));
    view->close();
}

void TestResultList::answerToolTip_data() {
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("saysMore");

    // The blank line in the middle is kept, as it counts as one of the three lines. The line end
    // after the last line is dropped and does not leave an empty line in the tooltip.
    QTest::newRow("three lines, all of them")
        << QByteArray("No match for \"X.COM\".\r\n\r\n>>> Last update <<<\r\n")
        << QStringLiteral("No match for \"X.COM\".\n\n>>> Last update <<<") << false;
    QByteArray many;
    QStringList first20;
    // Fills the answer with 25 numbered lines and collects the first 20 of them separately as the
    // expected text.
    for (int i = 1; i <= 25; ++i) {
        many += "line " + QByteArray::number(i) + '\n';
        if (i <= 20)
            first20.append(QStringLiteral("line %1").arg(i));
    }
    QTest::newRow("25 lines: the first 20") << many << first20.join(u'\n') << true;
    QTest::newRow("exactly 20 lines: nothing left out")
        << many.left(many.indexOf("line 21")) << first20.join(u'\n') << false;
    const QByteArray longLine = QByteArray(300, 'a') + "\nb";
    // The hint is due for a line cut in width as well, even though the answer has only two lines.
    // The cut applies to the one line, so the short line after it is still shown.
    QTest::newRow("a long line is cut to 120 characters")
        << longLine << QString(120, u'a') + QStringLiteral("\nb") << true;
    // The answer must be escaped before it becomes part of a rich-text tooltip. Otherwise the tags
    // would act as markup and be missing from the text that PlainOf returns.
    QTest::newRow("markup in the answer stays text")
        << QByteArray("<b>bold</b> &amp; <img src=x>\n")
        << QStringLiteral("<b>bold</b> &amp; <img src=x>") << false;
    QTest::newRow("Japanese and emoji from UTF-8")
        << QStringLiteral("[状態] Active 😀\n[登録者名] 𠮷野家\n").toUtf8()
        << QStringLiteral("[状態] Active 😀\n[登録者名] 𠮷野家") << false;
    QTest::newRow("lone CR ends a line too")
        << QByteArray("one\rtwo\r") << QStringLiteral("one\ntwo") << false;
}

void TestResultList::answerToolTip() {
    QFETCH(QByteArray, received);
    QFETCH(QString, shown);
    QFETCH(bool, saysMore);
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_MATCH, received));
    const QString tip = PlainOf(dlg.m_modelResult->index(0, 4).data(Qt::ToolTipRole));
    // The hint is compared character by character, half-width kana included. It stands on its own
    // line below the shown text, and only when something was left out.
    const QString hint = QStringLiteral("…全文はﾀﾞﾌﾞﾙｸﾘｯｸで表示");
    QCOMPARE(tip, saysMore ? shown + u'\n' + hint : shown);
}

void TestResultList::verdictToolTipGivesReason_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("answerCell");

    // The last column is empty for the failed verdicts although the test hands an answer to each
    // row. A failed check leaves its answer cell blank.
    QTest::newRow("ERROR") << int(RESULT_ERROR) << QStringLiteral("the connection was refused")
                           << QString();
    QTest::newRow("TIMEOUT") << int(RESULT_TIMEOUT)
                             << QStringLiteral("no answer within the time limit") << QString();
    QTest::newRow("ERROR with markup in the answer's first line")
        << int(RESULT_ERROR) << QStringLiteral("the answer is not a record: <b>Sorry</b>")
        << QString();
    QTest::newRow("MATCH has none")
        << int(RESULT_MATCH) << QString() << QStringLiteral("Domain Name: X.COM⏎");
}

void TestResultList::verdictToolTipGivesReason() {
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    QFETCH(QString, answerCell);
    CDomainCheckDlg dlg(LoopbackOnly());
    // The same answer is given whatever the verdict. This shows that the verdict, and not a
    // missing answer, decides whether the answer cell has text.
    dlg.AddResultRow(Result(QStringLiteral("x.com"), verdict, "Domain Name: X.COM\n", reason));
    const QVariant tip = dlg.m_modelResult->index(0, 3).data(Qt::ToolTipRole);
    // Without a reason the model must return a null value rather than an empty string, so an
    // absent tooltip can be told from a blank one.
    QCOMPARE(tip.isNull(), reason.isEmpty());
    QCOMPARE(PlainOf(tip), reason);
    // The row's texts stay as they were.
    QCOMPARE(dlg.m_modelResult->cellText(0, 3), QString::fromLatin1(VerdictText(verdict)));
    QCOMPARE(dlg.m_modelResult->cellText(0, 4), answerCell);
}

// A name that mixes scripts was checked all the same: its verdict's tooltip says so, after the
// reason or the expiry date.
void TestResultList::verdictToolTipGivesWarning_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expires");
    QTest::addColumn<QString>("tip");

    // The first letter of the label is Cyrillic а, U+0430, and the rest is Latin. Retyping it from
    // a Latin keyboard would change the text, and the name below would no longer mix scripts.
    const QString warning = QStringLiteral(u"the label аpple mixes scripts (Cyrillic, Latin)");
    QTest::newRow("NO MATCH") << int(RESULT_NO_MATCH) << QString() << QString() << warning;
    // The expiry date comes first, on a line of its own with its Japanese label, and the warning
    // follows on the next line.
    QTest::newRow("MATCH, after the expiry date")
        << int(RESULT_MATCH) << QString() << QStringLiteral("2030-05-31")
        << QStringLiteral(u"有効期限 2030-05-31\n") + warning;
    QTest::newRow("ERROR, after the reason")
        << int(RESULT_ERROR) << QStringLiteral("the connection was refused") << QString()
        << QStringLiteral("the connection was refused\n") + warning;
}

void TestResultList::verdictToolTipGivesWarning() {
    QFETCH(int, verdict);
    QFETCH(QString, reason);
    QFETCH(QString, expires);
    QFETCH(QString, tip);
    CDomainCheckDlg dlg(LoopbackOnly());
    CheckResult result =
        Result(QStringLiteral(u"аpple.com"), verdict, "Domain Name: XN--PPLE-43D.COM\n", reason);
    // Result() sets neither a warning nor an expiry date, so both are filled in here. An empty
    // date is passed for the rows that expect no expiry line.
    result.strWarning = QStringLiteral(u"the label аpple mixes scripts (Cyrillic, Latin)");
    result.record.expires = expires;
    dlg.AddResultRow(result);
    QCOMPARE(PlainOf(dlg.m_modelResult->index(0, 3).data(Qt::ToolTipRole)), tip);
}

void TestResultList::domainCellElidesInTheMiddle() {
    CDomainCheckDlg dlg(LoopbackOnly());
    const QString middle = QStringLiteral("averyveryverylongnamethatcannotfit");
    // The first two names differ only near the end, co against ne. The third has the first one's
    // ends and differs only in the case of its middle part.
    const QStringList names = {
        QStringLiteral("taken-") + middle + QStringLiteral("example.co.jp"),
        QStringLiteral("taken-") + middle + QStringLiteral("example.ne.jp"),
        QStringLiteral("taken-") + middle.toUpper() + QStringLiteral("example.co.jp")};
    for (const QString &name : names)
        dlg.AddResultRow(Result(name, RESULT_NO_MATCH, "No match!!\n"));
    // The comparisons below mean something only if the name does not fit its column. This check
    // fails first should the font or the starting width ever leave room for the whole name.
    QVERIFY(QFontMetrics(dlg.m_listResult->font()).horizontalAdvance(names.first()) >
            dlg.m_listResult->columnWidth(2));

    // Names that differ only in their suffix look different; names that differ only in the
    // middle look the same: the suffix shows, the middle gives way.
    const QImage coJp = PaintCell(dlg, 0, 2);
    QVERIFY(coJp != PaintCell(dlg, 1, 2));
    QCOMPARE(coJp, PaintCell(dlg, 2, 2));
    // A name longer than any cell can show keeps both its ends; copies take it whole.
    const QString huge = QStringLiteral("taken-") + QString(5000, u'x') + QStringLiteral(".co.jp");
    CheckResult typed = Result(QStringLiteral("?.co.jp"), RESULT_ERROR, {},
                               QStringLiteral("longer than 1022 bytes"));
    // The name as typed is kept apart from strDomain, which holds only ?.co.jp here. The checks
    // below show that both the cell and the copied row take the typed name when there is one.
    typed.strTypedDomain = huge;
    dlg.AddResultRow(typed);
    const QString cell = dlg.m_modelResult->cellText(3, 2);
    // 5012 characters go in, and what remains is the limit plus one. Unlike an answer cell, which
    // keeps only its beginning, this cell has to hold both a start and an end.
    QCOMPARE(cell.size(), ResultListModel::kMaxCellChars + 1);
    QVERIFY(cell.startsWith(QStringLiteral("taken-xxx")));
    QVERIFY(cell.endsWith(QStringLiteral("xxx.co.jp")));
    QCOMPARE(MakeOutputRow(4, dlg.m_modelResult->result(3)).domain, huge);

    // The answer column still keeps its beginning.
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_MATCH, QByteArray(3000, 'a') + 'b'));
    // The two answers differ only in their last byte, the 3001st. The cells must look the same, as
    // a cell that elided in the middle would show the b and the c. Their rows are 4 and 5, after
    // the three names and the long one.
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_MATCH, QByteArray(3000, 'a') + 'c'));
    QCOMPARE(PaintCell(dlg, 4, 4), PaintCell(dlg, 5, 4));
}

void TestResultList::newRowRepaintsOnlyItsStrip() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ResultListView *list = dlg.m_listResult;
    for (int i = 0; i < 3; ++i)
        dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_NO_MATCH, "No match\n"));
    // Lets the paints caused by opening the window and by the first three rows finish, so that the
    // watch installed next does not count them.
    QTest::qWait(50);

    PaintWatch watch;
    list->viewport()->installEventFilter(&watch);
    QByteArray big = "Domain Name: X.COM\n";
    // Pads the answer to exactly 1048576 bytes, so the single row is as heavy as a 1 MiB answer
    // makes it.
    big += QByteArray((1 << 20) - big.size(), 'x');
    dlg.AddResultRow(Result(QStringLiteral("big.com"), RESULT_MATCH, big));
    QTRY_VERIFY(watch.paints > 0);
    // Waits a little longer after the first paint. A late second paint outside the new row is then
    // included in the region that is compared.
    QTest::qWait(50);
    // Spans the new row from its first cell to its last and clips it to the viewport, since
    // nothing outside the viewport is painted. The comparison is exact: painting too much fails,
    // and so does painting too little.
    const QRect strip = list->visualRect(dlg.m_modelResult->index(3, 0))
                            .united(list->visualRect(dlg.m_modelResult->index(3, 4)))
                            .intersected(list->viewport()->rect());
    QCOMPARE(watch.painted, QRegion(strip));

    // What was painted bit by bit is what a full repaint draws.
    for (int i = 0; i < 40; ++i)
        dlg.AddResultRow(Result(QStringLiteral("y.net"), RESULT_NO_MATCH, "No match\n"));
    // The list now has 44 rows, more than it can show, and it is expected to have scrolled to
    // follow the new ones.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    QTest::qWait(50);
    const QImage incremental = list->viewport()->grab().toImage();
    list->viewport()->repaint();
    QCOMPARE(list->viewport()->grab().toImage(), incremental);
}

void TestResultList::contextMenuItems() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_NO_MATCH, "No match\n"));
    dlg.m_listResult->FlushNewRows();
    QStringList items;
    // Escape closes the menu without running an entry, after its texts have been collected.
    ChooseFromMenu(dlg, 0, Qt::Key_Escape, &items);
    // The order and the letters after & are both fixed here. Other tests choose entries by V, C,
    // R, S and L, so changing a letter breaks them as well.
    QCOMPARE(items,
             (QStringList{QStringLiteral("ﾚｽﾎﾟﾝｽを表示(&V)..."), QStringLiteral("-"),
                          QStringLiteral("選択した行をｺﾋﾟｰ(&C)"),
                          QStringLiteral("ﾚｽﾎﾟﾝｽをｺﾋﾟｰ(&R)"), QStringLiteral("-"),
                          QStringLiteral("一覧を保存(&S)..."), QStringLiteral("一覧をｸﾘｱ(&L)"),
                          QStringLiteral("-"), QStringLiteral("ウォッチリストに追加(&T)"),
                          QStringLiteral("-"), QStringLiteral("ウォッチリスト(&W)…"),
                          QStringLiteral("FELDARIN のﾊﾞｰｼﾞｮﾝ情報(&A)...")}));
}

void TestResultList::copyRows_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QList<int>>("rows");
    QTest::newRow("Ctrl+click two rows, Ctrl+C")
        << QStringLiteral("ctrl-click") << QList<int>{0, 2};
    QTest::newRow("Ctrl+A, Ctrl+C") << QStringLiteral("select all") << QList<int>{0, 1, 2};
    QTest::newRow("Shift+click a range, context menu")
        << QStringLiteral("menu") << QList<int>{1, 2};
}

void TestResultList::copyRows() {
    QFETCH(QString, how);
    QFETCH(QList<int>, rows);
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The results are kept in a list so that the expected text can be made from the same data the
    // rows were filled with.
    const QList<CheckResult> results = {
        Result(QStringLiteral("feldarin.com"), RESULT_MATCH,
               "   Domain Name: FELDARIN.COM\r\n   Registrar: Example\r\n"),
        Result(QStringLiteral("フェルダリン.jp"), RESULT_MATCH, kJpAnswer.toUtf8()),
        Result(QStringLiteral("feldarin.net"), RESULT_ERROR, "Query rate limit exceeded\r\n",
               QStringLiteral("the answer is not a record: Query rate limit exceeded")),
    };
    for (const CheckResult &result : results)
        dlg.AddResultRow(result);
    ResultListView *list = dlg.m_listResult;
    list->FlushNewRows();
    list->setFocus();
    // The position is worked out at each call, not once, so it follows the layout as it is at that
    // moment.
    const auto rowSpot = [&](int row) {
        return list->visualRect(dlg.m_modelResult->index(row, 1)).center();
    };

    // Clears what an earlier test may have copied. Otherwise old text could pass for the result of
    // this one.
    QApplication::clipboard()->clear();
    if (how == QLatin1String("ctrl-click")) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowSpot(0));
        // The Ctrl+click adds row 2 and leaves row 1 unselected, so the copied text must skip the
        // row in between.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowSpot(2));
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    } else if (how == QLatin1String("select all")) {
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    } else {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowSpot(1));
        // The Shift+click extends the selection from row 1 to row 2. ChooseFromMenu cannot be used
        // after this, because its left click would reduce the selection to a single row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowSpot(2));
        ModalWatch menu(ModalWatch::Popup(), [](QWidget *w) { QTest::keyClick(w, Qt::Key_C); });
        const QPoint spot = rowSpot(2);
        QContextMenuEvent click(QContextMenuEvent::Mouse, spot,
                                list->viewport()->mapToGlobal(spot));
        QApplication::sendEvent(list->viewport(), &click);
        QTRY_VERIFY(menu.ran());
    }

    // The companion's TSV for the same results, with the numbers the rows carry.
    QByteArray expected;
    // A copied row keeps the number it has in the list. Rows 1 and 2 are copied as 2 and 3 and are
    // not counted again from 1.
    for (const int row : rows)
        expected += FormatOutputRow(OutputFormat::Tsv, MakeOutputRow(row + 1, results.at(row)));
    QTRY_COMPARE(QApplication::clipboard()->text(), QString::fromUtf8(expected));
    QVERIFY(QApplication::clipboard()->text().startsWith(
        rows.first() == 0 ? QStringLiteral("1\t14:03:07\tfeldarin.com\tMATCH\t")
                          : QStringLiteral("2\t14:03:07\tフェルダリン.jp\tMATCH\t")));
    // One line feed for each copied row. The answers contain line ends of their own, and these
    // must not appear as real line feeds, or a row would break into several lines when pasted.
    QCOMPARE(QApplication::clipboard()->text().count(u'\n'), rows.size());
}

void TestResultList::copyAnswer() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.com"), RESULT_NO_MATCH, "No match\r\n"));
    dlg.AddResultRow(Result(QStringLiteral("feldarin.jp"), RESULT_MATCH, kJpAnswer.toUtf8()));
    dlg.m_listResult->FlushNewRows();
    QApplication::clipboard()->clear();
    // This entry copies the answer alone, as readable text with its lines kept, without the
    // number, time and name that the row copy puts before it.
    ChooseFromMenu(dlg, 1, Qt::Key_R);
    QTRY_COMPARE(QApplication::clipboard()->text(), kJpAnswer);
}

void TestResultList::saveList_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("file");
    // The filter is the position of the format in the dialog's list of types, and the format is
    // what the file must then contain. Reordering the types in the dialog means changing these
    // numbers too.
    QTest::newRow("TSV") << 0 << int(OutputFormat::Tsv) << QStringLiteral("list.tsv");
    QTest::newRow("CSV") << 1 << int(OutputFormat::Csv) << QStringLiteral("list.csv");
    QTest::newRow("JSON Lines") << 2 << int(OutputFormat::Json) << QStringLiteral("list.jsonl");
    // The name is typed without a suffix, so the chosen type has to supply it, and the file is
    // expected as list.jsonl.
    QTest::newRow("JSON Lines, suffix added")
        << 2 << int(OutputFormat::Json) << QStringLiteral("list");
}

void TestResultList::saveList() {
    QFETCH(int, filter);
    QFETCH(int, format);
    QFETCH(QString, file);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList messages;
    // Collects any error text in a list instead of opening a box. The list must still be empty at
    // the end, which shows that saving reported nothing.
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };

    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    const QList<CheckResult> results = {
        Result(QStringLiteral("feldarin.com"), RESULT_MATCH,
               "   Domain Name: FELDARIN.COM\r\n   Registrar: \"Example, Inc.\"\r\n"),
        Result(QStringLiteral("フェルダリン.jp"), RESULT_MATCH, kJpAnswer.toUtf8()),
        Result(QStringLiteral("feldarin.net"), RESULT_TIMEOUT, {},
               QStringLiteral("no answer within the time limit")),
    };
    for (const CheckResult &result : results)
        dlg.AddResultRow(result);

    QString title;
    // Set up before the menu is used, because choosing the entry opens the modal dialog. The menu
    // has a watch of its own inside ChooseFromMenu, and each waits for its own kind of window.
    ModalWatch save(ModalWatch::Modal<QFileDialog>(), [&](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        title = dialog->windowTitle();
        // The format chosen from the dialog's list of types, as a user does.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        // The object names used here belong to the file dialog drawn by Qt. A native dialog of the
        // platform has no such child widgets. A failed check returns only from this lambda, not
        // from the test.
        QVERIFY(types);
        QCOMPARE(types->currentIndex(), 0);
        // Starting at type 0, one press of Down moves one type on, so two presses reach JSON
        // Lines.
        for (int i = 0; i < filter; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        QCOMPARE(types->currentIndex(), filter);
        dialog->setDirectory(dir.path());
        // The name typed into the dialog's name box, as a user does.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // A name already in the box would otherwise be joined with the typed one. The typed name
        // is relative to the temporary folder set above.
        name->clear();
        QTest::keyClicks(name, file);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. It is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->accept();  // as the dialog's Save button does
    });
    ChooseFromMenu(dlg, 0, Qt::Key_S);
    QTRY_VERIFY(save.ran());
    QCOMPARE(title, QStringLiteral("一覧を保存"));

    QByteArray expected;
    for (int row = 0; row < results.size(); ++row)
        expected += FormatOutputRow(OutputFormat(format), MakeOutputRow(row + 1, results.at(row)));
    // Only the row without a dot in its name needs the suffix added to find the file.
    const QString path = file.contains(u'.') ? dir.filePath(file) : dir.filePath(file + ".jsonl");
    QFile saved(path);
    // Waits for the file to appear. On failure the message lists what the folder does contain,
    // which shows a file saved under another name.
    QTRY_VERIFY2(saved.exists(), qPrintable(QDir(dir.path()).entryList().join(u' ')));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
    QCOMPARE(messages, QStringList());
    // Only the file itself: no temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

void TestResultList::failedSave_data() {
    QTest::addColumn<QString>("where");
    QTest::newRow("folder that cannot be written") << QStringLiteral("read-only");
    QTest::newRow("folder that is a file") << QStringLiteral("file");
    QTest::newRow("folder that does not exist") << QStringLiteral("missing");
}

void TestResultList::failedSave() {
    QFETCH(QString, where);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
    if (where == QLatin1String("read-only")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QFile::setPermissions(dir.filePath(QStringLiteral("locked")),
                              QFile::ReadOwner | QFile::ExeOwner);
        // Root may write despite the permissions, so the save would succeed and the case would
        // prove nothing.
        if (::geteuid() == 0)
            QSKIP("permissions do not hold for root");
        path = dir.filePath(QStringLiteral("locked/list.tsv"));
    } else if (where == QLatin1String("file")) {
        // Creates an ordinary file and then uses its name as a folder in the path. The system
        // refuses such a path whatever the permissions are, so this case works for root too.
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        path = dir.filePath(QStringLiteral("plain/list.tsv"));
    } else {
        path = dir.filePath(QStringLiteral("missing/list.tsv"));
    }

    QStringList messages;
    QList<QWidget *> parents;
    // Records the parent window along with the text, so the test can check that the message
    // belongs to the window the user was working in.
    CDomainCheckDlg::s_messageBox = [&](QWidget *parent, const QString &text) {
        parents.append(parent);
        messages.append(text);
    };
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_NO_MATCH, "No match\n"));
    QVERIFY(!dlg.SaveList(path, OutputFormat::Tsv));

    // One failure gives one message. Its beginning and the path are fixed below, while the text
    // after the path may differ, as the three cases fail for different causes.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(QStringLiteral("一覧を保存できませんでした。\n") + path),
             qPrintable(messages.first()));
    QCOMPARE(parents, QList<QWidget *>{&dlg});
    QVERIFY(!QFileInfo::exists(path));
    // Nothing half-written anywhere under the folder.
    QStringList left;
    for (const QFileInfo &info : QDir(dir.path()).entryInfoList(QDir::Files | QDir::Hidden))
        left.append(info.fileName());
    // In the second case the ordinary file was put there by the test itself, so it is the one name
    // that may remain.
    QCOMPARE(left,
             where == QLatin1String("file") ? QStringList{QStringLiteral("plain")} : QStringList());
}

void TestResultList::failedSaveMessageBox() {
    // The real message box opens over the window and leaves the event loop to it.
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_NO_MATCH, "No match\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/list.csv"));
    // SaveList returns while the box is still open, so the checks that follow can run without a
    // watch. A box with its own event loop would hold the test at this line.
    QVERIFY(!dlg.SaveList(path, OutputFormat::Csv));
    QMessageBox *box = dlg.findChild<QMessageBox *>();
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QVERIFY(box->text().startsWith(QStringLiteral("一覧を保存できませんでした。")));
    // The text contains a path, which may hold characters such as < or &. As plain text they are
    // shown as they are and not read as markup.
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // The box deletes itself once it is dismissed. The guarded pointer turns null at that moment,
    // which shows that no closed boxes pile up under the window.
    QPointer<QMessageBox> guard(box);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!guard);
}

void TestResultList::clearRestartsNumbering() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    for (int i = 0; i < 3; ++i)
        dlg.AddResultRow(Result(QStringLiteral("x.com"), RESULT_NO_MATCH, "No match\n"));
    dlg.m_listResult->FlushNewRows();
    // The menu is opened on the middle row, yet the entry clears the whole list and not just that
    // row.
    ChooseFromMenu(dlg, 1, Qt::Key_L);
    QTRY_COMPARE(dlg.m_modelResult->rowCount(), 0);
    dlg.AddResultRow(Result(QStringLiteral("y.com"), RESULT_NO_MATCH, "No match\n"));
    // The number is padded to five characters, here four spaces and the digit. It starts again at
    // 1 and does not go on with 4 after the three cleared rows.
    QCOMPARE(dlg.m_modelResult->cellText(0, 0), QStringLiteral("    1"));
    QCOMPARE(dlg.m_modelResult->cellText(0, 2), QStringLiteral("y.com"));
}

void TestResultList::domainColumnTellsNamesApart() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ResultListView *list = dlg.m_listResult;
    // The columns start as they always have.
    QCOMPARE(list->columnWidth(2), qMax(80, list->HeadWidth(2)));
    dlg.AddResultRow(Result(QStringLiteral("taken280.com"), RESULT_MATCH, "Domain Name: X\n"));
    dlg.AddResultRow(Result(QStringLiteral("taken283.com"), RESULT_MATCH, "Domain Name: Y\n"));
    // The column gets its new width when the waiting rows are flushed, so the flush has to come
    // before the widths are read.
    list->FlushNewRows();
    // Wide enough for either name whole, so the two cells draw differently.
    QVERIFY(!list->IsCellCut(dlg.m_modelResult->index(0, 2)));
    QVERIFY(!list->IsCellCut(dlg.m_modelResult->index(1, 2)));
    QVERIFY(PaintCell(dlg, 0, 2) != PaintCell(dlg, 1, 2));
    // Kept to compare with the width after the long name has arrived.
    const int fitted = list->columnWidth(2);
    QVERIFY(fitted >= list->fontMetrics().horizontalAdvance(QStringLiteral("taken283.com")));

    // A whole name no list could show: the column takes the room there is, the cell is cut,
    // and its tooltip gives the name whole; a name shown whole has no tooltip.
    const QString longName = QStringLiteral("taken-") + QString(120, u'x') + QStringLiteral(".com");
    // The name has 130 characters: 6 in front, 120 in the middle and 4 at the end.
    dlg.AddResultRow(Result(longName, RESULT_MATCH, "Domain Name: Z\n"));
    list->FlushNewRows();
    QVERIFY(list->columnWidth(2) > fitted);
    // The right edge of the column meets the right edge of the viewport exactly. The column grows
    // as far as it can without pushing itself out of sight.
    QCOMPARE(list->header()->sectionPosition(2) + list->columnWidth(2), list->viewport()->width());
    QVERIFY(list->IsCellCut(dlg.m_modelResult->index(2, 2)));
    // Asks for the tooltip of a name cell by sending the help event directly, so there is no hover
    // delay to wait for. An earlier tooltip is hidden first, and since it may take a moment to go,
    // the text returned could otherwise be the old one.
    const auto tipAt = [&](int row) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
            return QStringLiteral("(the last tooltip stayed)");
        const QRect cell = list->visualRect(dlg.m_modelResult->index(row, 2));
        QHelpEvent help(QEvent::ToolTip, cell.center(),
                        list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? PlainOf(QToolTip::text()) : QString();
    };
    QCOMPARE(tipAt(2), longName);
    QCOMPARE(tipAt(1), QString());
}

void TestResultList::domainColumnDragAndFit() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    ResultListView *list = dlg.m_listResult;
    dlg.AddResultRow(Result(QStringLiteral("taken280.com"), RESULT_MATCH, "Domain Name: X\n"));
    list->FlushNewRows();
    QHeaderView *header = list->header();
    const int fitted = list->columnWidth(2);
    // The fitted width is never less than the heading needs, even when the names are short.
    QCOMPARE(fitted, qMax(list->HeadWidth(2), list->WidestName()));

    // The column's right edge dragged 40 pixels to the right, as a user does.
    QWidget *grip = header->viewport();
    // The last pixel inside the column, close enough to the border for the header to take a press
    // there as the start of a resize.
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(edge, y));
    // Moves in four steps of 10 pixels. The events are built by hand so that they carry the left
    // button as held down, because the header drops the drag when a move arrives with no button
    // pressed.
    for (int dx = 10; dx <= 40; dx += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + dx, y),
                         grip->mapToGlobal(QPointF(edge + dx, y)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grip, &move);
    }
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(edge + 40, y));
    // The width must follow the pointer exactly: from edge to edge + 40 is 40 pixels more, with no
    // snapping back to the fitted width.
    QCOMPARE(list->columnWidth(2), fitted + 40);

    // A double click on the edge fits the column to its names again.
    const int moved = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    QTest::mouseDClick(grip, Qt::LeftButton, {}, QPoint(moved, y));
    QCOMPARE(list->columnWidth(2), fitted);
}

void TestResultList::accessibleTable() {
    // Switched on before the window is built, as if a screen reader were already running when the
    // program starts.
    QAccessible::setActive(true);
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.AddResultRow(Result(QStringLiteral("taken280.com"), RESULT_MATCH, "Domain Name: X\n"));
    dlg.AddResultRow(
        Result(QStringLiteral("free.com"), RESULT_NO_MATCH, "No match for FREE.COM\n"));
    dlg.m_listResult->FlushNewRows();

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(dlg.m_listResult);
    QVERIFY(list);
    QCOMPARE(list->role(), QAccessible::Table);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("結果一覧"));
    QAccessibleTableInterface *table = list->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->columnDescription(2), QStringLiteral("ドメイン"));
    QCOMPARE(table->columnDescription(3), QStringLiteral("結果"));

    // What a reader says of each cell of the second row.
    QStringList cells;
    // Reads the cells through the accessibility interface, as a reader does. Each cell must name
    // the list itself as its parent, or a reader could not find its way back to the table.
    for (int column = 0; column < 5; ++column) {
        QAccessibleInterface *cell = table->cellAt(1, column);
        QVERIFY(cell);
        QCOMPARE(cell->role(), QAccessible::Cell);
        QCOMPARE(cell->parent(), list);
        cells.append(cell->text(QAccessible::Name));
    }
    // The number is spoken as plain 2, without the padding that the cell's own text has.
    QCOMPARE(cells,
             (QStringList{"2", "14:03:07", "free.com", "NO MATCH", "No match for FREE.COM⏎"}));
    QAccessibleTableCellInterface *verdict = table->cellAt(0, 3)->tableCellInterface();
    QVERIFY(verdict);
    QCOMPARE(verdict->rowIndex(), 0);
    QCOMPARE(verdict->columnIndex(), 3);
    QCOMPARE(verdict->columnHeaderCells().size(), 1);
    QCOMPARE(verdict->columnHeaderCells().first()->text(QAccessible::Name), QStringLiteral("結果"));
    QCOMPARE(verdict->columnHeaderCells().first()->role(), QAccessible::ColumnHeader);
    QCOMPARE(table->cellAt(0, 3)->text(QAccessible::Name), QStringLiteral("MATCH"));
    // The children a reader walks: the heads, then the cells row by row.
    QCOMPARE(list->childCount(), 15);
    // The five heads come first and then five cells for each row, 15 in all for two rows. A cell's
    // place is 5 + row * 5 + column, so row 0, column 3 is child 8, and row 1, column 2 is child
    // 12.
    QCOMPARE(list->child(5 + 3), table->cellAt(0, 3));
    QCOMPARE(list->indexOfChild(table->cellAt(1, 2)), 12);

    // The selection, both ways.
    dlg.m_listResult->selectionModel()->select(
        dlg.m_modelResult->index(1, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The selection was made in the view, and the table interface must report it. Further down it
    // is changed through the interface and read from the view.
    QCOMPARE(table->selectedRows(), QList<int>{1});
    QVERIFY(table->isRowSelected(1));
    QVERIFY(table->cellAt(1, 2)->state().selected);
    QVERIFY(!table->cellAt(0, 2)->state().selected);
    QCOMPARE(table->selectedCellCount(), 5);
    // selectRow adds to the selection and does not replace it, so two rows are selected
    // afterwards.
    QVERIFY(table->selectRow(0));
    QCOMPARE(dlg.m_listResult->selectionModel()->selectedRows().size(), 2);
    QVERIFY(table->unselectRow(1));
    QCOMPARE(table->selectedRows(), QList<int>{0});

    // New rows come in; a cleared list has none.
    dlg.AddResultRow(Result(QStringLiteral("taken283.com"), RESULT_MATCH, "Domain Name: Y\n"));
    // The interface fetched at the start is still in use. It must read the row count from the
    // model each time and not keep a count of its own.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->cellAt(2, 2)->text(QAccessible::Name), QStringLiteral("taken283.com"));
    dlg.OnClearList();
    QCOMPARE(table->rowCount(), 0);
    // A cell outside the table gives null, so a reader that asks for a row just cleared gets no
    // stale cell.
    QCOMPARE(table->cellAt(0, 2), nullptr);
}

void TestResultList::answerViewAccessibleValues() {
    QAccessible::setActive(true);
    CDomainCheckDlg dlg(LoopbackOnly());
    CheckResult taken = Result(QStringLiteral("feldarin.com"), RESULT_MATCH, "Domain Name: X\n");
    // Result() leaves the record empty, so the fields that the view should show are set here.
    taken.record.registrar = QStringLiteral("Example Registrar, Inc.");
    taken.record.status = {QStringLiteral("clientTransferProhibited")};
    dlg.AddResultRow(taken);
    dlg.AddResultRow(Result(QStringLiteral("feldarin.net"), RESULT_TIMEOUT, {},
                            QStringLiteral("no answer within the time limit")));
    // For each row, the object names of the value labels and the field name a reader should hear
    // with each. The first row has record fields and no reason, the second a reason and no record.
    const QList<QPair<int, QList<QPair<QString, QString>>>> views = {
        {0,
         {{"domain", "ドメイン"},
          {"verdict", "結果"},
          {"registrar", "ﾚｼﾞｽﾄﾗ"},
          {"status", "ｽﾃｰﾀｽ"}}},
        {1, {{"domain", "ドメイン"}, {"verdict", "結果"}, {"reason", "理由"}}},
    };
    for (const auto &[row, fields] : views) {
        QPointer<CAnswerDlg> view = dlg.OnShowAnswer(row);
        QVERIFY(view);
        for (const auto &[objectName, fieldName] : fields) {
            auto *value = view->findChild<QLabel *>(objectName);
            QVERIFY2(value, qPrintable(objectName));
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(value);
            QVERIFY(iface);
            // A reader says the value, and the field's name as its label.
            QCOMPARE(iface->text(QAccessible::Name), value->text());
            // Each value has exactly one label relation. With none, a reader would speak the value
            // without saying what it is, and with two the name would be ambiguous.
            const auto labels = iface->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.first().first->text(QAccessible::Name), fieldName);
        }
        // Deleted directly rather than closed, so the view is gone before the next one opens,
        // without waiting for the event loop.
        delete view.data();
    }
}

void TestResultList::cutAnswerSaysWhere_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("cut");
    // Taken from the default configuration, so the two sizes follow the limit if it changes. The
    // text of the note states 1 MiB in words and would have to be changed by hand.
    const int cap = int(WhoisConfig().maxResponseBytes);
    // An answer that fills the limit exactly counts as cut. One byte less means that the answer
    // ended by itself.
    QTest::newRow("at the 1 MiB cap") << cap << true;
    QTest::newRow("a byte below it") << cap - 1 << false;
}

void TestResultList::cutAnswerSaysWhere() {
    QFETCH(int, size);
    QFETCH(bool, cut);
    QByteArray received;
    for (int line = 0; received.size() < size; ++line)
        received += "   Name Server: NS" + QByteArray::number(line) + ".EXAMPLE.COM\r\n";
    // Cuts to the exact size, which can fall in the middle of a line. The loop above only
    // guarantees that there are at least that many bytes.
    received.truncate(size);
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.AddResultRow(Result(QStringLiteral("long.com"), RESULT_MATCH, received));
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    const QString text = view->answerView()->toPlainText();
    // A last line without a line feed still counts as a line. For example, "a\nb" has one line
    // feed but gives 2, while "a\n" gives 1.
    const qsizetype lines = received.count('\n') + (received.endsWith('\n') ? 0 : 1);
    // The numbers are written in the way of the current locale, so the test formats them with
    // QLocale too and does not fix the digit grouping.
    const QString note =
        QStringLiteral(
            "[ここで切れています: 答えは最初の %1 バイト (1 MiB、%2 行目まで) だけを"
            "受け取りました。それより後は届いていても表示されません]")
            .arg(QLocale().toString(int(WhoisConfig().maxResponseBytes)),
                 QLocale().toString(int(lines)));
    // One check for both cases: the note must end the text when the answer was cut and must be
    // absent when it was not.
    QCOMPARE(text.endsWith(note), cut);
    QVERIFY(text.startsWith(QStringLiteral("   Name Server: NS0.EXAMPLE.COM\n")));
    delete view.data();
}

void TestResultList::dialogsFitTheScreen() {
    // A record longer than the screen is high (the offscreen screen is 800 x 600).
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CheckResult taken = Result(QStringLiteral("feldarin.com"), RESULT_MATCH, "Domain Name: X\n");
    taken.record.registrar = QStringLiteral("Example Registrar, Inc.");
    taken.record.created = QStringLiteral("2001-01-01T00:00:00Z");
    taken.record.expires = QStringLiteral("2031-01-01T00:00:00Z");
    // Thirty status values and thirty name servers make the view taller than the test screen.
    for (int i = 0; i < 30; ++i) {
        taken.record.status.append(QStringLiteral("clientStatus%1").arg(i));
        taken.record.nameservers.append(QStringLiteral("ns%1.example.com").arg(i));
    }
    dlg.AddResultRow(taken);
    const QRect screen = dlg.screen()->availableGeometry();
    {
        // A view made without the window shows the height the record asks for. If it already
        // fitted the screen, the check at the end would pass without proving anything.
        CAnswerDlg unbounded(taken);
        QVERIFY2(unbounded.height() > screen.height(), "the record must be taller than the screen");
    }
    // The window at the screen's right edge: no side has room for the view.
    dlg.move(screen.right() - dlg.frameGeometry().width(), screen.top());
    QPointer<CAnswerDlg> view = dlg.OnShowAnswer(0);
    QVERIFY(view);
    // The frame is part of what must fit, and its size is dependable only once the window is on
    // the screen.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // The whole frame must lie inside the available area, so both the size and the position are
    // tested. On failure the message gives them as x,y widthxheight.
    QVERIFY2(screen.contains(view->frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(view->frameGeometry().x())
                            .arg(view->frameGeometry().y())
                            .arg(view->frameGeometry().width())
                            .arg(view->frameGeometry().height())));
    delete view.data();
}

// Creates the QApplication that the widgets need and runs the slots. The generated moc file is
// included at the end because a class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestResultList)
#include "tst_resultlist.moc"
