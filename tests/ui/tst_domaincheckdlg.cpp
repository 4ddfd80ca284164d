// The checker window as it opens, its results list and its About box.

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <numeric>

#include "check/checkresult.h"
#include "support/testoverrides.h"
#include "tests/ui/modalwatch.h"
#include "text/codepage.h"
#include "ui/aboutdlg.h"
#include "ui/dialogunits.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"

// Lets QVariant hold the enum, which addColumn and QFETCH in menuLettersUnique need. It has to
// stand outside the unnamed namespace and before the first use.
Q_DECLARE_METATYPE(UiLanguage)

namespace {

// The order in which Tab visits the controls, beginning with the one focused on opening. The list
// comes before the suffix boxes although it lies below them in the window.
const char *const kTabOrder[] = {"IDC_DOMAIN", "IDC_CHECK", "IDC_RESULT_LIST", "IDC_COM",
                                 "IDC_NET",    "IDC_JP",    "IDC_CO_JP",       "IDC_NE_JP"};
// Listed from left to right; geometryFollowsTemplate relies on this order when it compares
// neighbours.
const char *const kSuffixBoxes[] = {"IDC_COM", "IDC_NET", "IDC_JP", "IDC_CO_JP", "IDC_NE_JP"};

// Finds a control by object name and type. A missing name or a control of another type ends the
// whole test program through qFatal, so callers use the result without a null check.
template <typename T>
T *Control(QWidget &dlg, const char *id) {
    auto *control = dlg.findChild<T *>(QLatin1String(id));
    if (!control)
        qFatal("no control %s", id);
    return control;
}

// No test here runs a check; should one start all the same, a .com/.net or .jp name stays on
// loopback, at a port that nothing serves.
PlanOverrides LoopbackOnly() {
    return WhoisOverrides({"127.0.0.1", 9}, {"127.0.0.1", 9});
}

// Builds a finished result without running a check. The time is fixed, and its one-digit hour,
// minute and second show whether the TIME column pads with zeros: 07:09:04. The typed name stays
// unset unless a test fills it in.
CheckResult Result(const QByteArray &domain, int verdict, const QByteArray &response = {}) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = domain;
    result.strResponse = response;
    result.strReceived = response;
    result.stTime = QDateTime(QDate(2005, 5, 20), QTime(7, 9, 4));
    return result;
}

}  // namespace

// Tests that need a window build their own CDomainCheckDlg, so no rows or settings carry over from
// one to the next. They put results in directly through AddResultRow, send key, mouse and close
// events as a user would cause them, and then compare the controls with the dialog's public
// members. A function whose name ends in _data supplies the rows for the function of the same
// name.
class TestDomainCheckDlg : public QObject {
    Q_OBJECT
private slots:
    void dialogUnits_data();
    void dialogUnits();
    void templateFont();
    void templateFontFallback_data();
    void templateFontFallback();
    void freshWindow();
    void tabOrder();
    void geometryFollowsTemplate();
    void dataExchange();
    void resultColumns();
    void rowsCarryConsecutiveNumbers();
    void rowCells();
    void answerStaysOneLine();
    void newRowIsScrolledIntoView();
    void aboutBox_data();
    void aboutBox();
    void closeAsksFirst_data();
    void closeAsksFirst();
    void menuLettersUnique_data();
    void menuLettersUnique();
    void focusMarks();
};

// Horizontal values are scaled by baseX / 4 and vertical ones by baseY / 8. Width and height are
// scaled by themselves, not taken from scaled edges: in the first row the width is 203 * 6 / 4 =
// 304.5 -> 305, while the edges would give 315 - 11 = 304.
void TestDomainCheckDlg::dialogUnits_data() {
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("dlu");
    QTest::addColumn<QRect>("pixels");
    // MulDiv rounds halves up: 7 * 6 / 4 = 10.5 -> 11, 255 * 13 / 8 = 414.375 -> 414.
    QTest::newRow("6x12 halves round up")
        << 6 << 12 << QRect(7, 7, 203, 255) << QRect(11, 11, 305, 383);
    // Fractions on both sides of one half: 7 * 7 / 4 = 12.25 -> 12, 41 * 13 / 8 = 66.625 -> 67,
    // 189 * 7 / 4 = 330.75 -> 331, 207 * 13 / 8 = 336.375 -> 336.
    QTest::newRow("7x13") << 7 << 13 << QRect(7, 41, 189, 207) << QRect(12, 67, 331, 336);
    // Four units across and eight down make exactly one base unit each way, and zero stays zero.
    QTest::newRow("origin") << 8 << 16 << QRect(0, 0, 4, 8) << QRect(0, 0, 8, 16);
}

void TestDomainCheckDlg::dialogUnits() {
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, dlu);
    QFETCH(QRect, pixels);
    QCOMPARE(DialogUnits(baseX, baseY).ToPixels(dlu), pixels);
}

void TestDomainCheckDlg::templateFont() {
    const QFont font = DialogUnits::TemplateFont();
    QCOMPARE(font.pointSize(), 9);
    // QFontInfo tells which font was really matched, whereas QFont would only repeat the requested
    // name. The test therefore needs IPAPGothic installed.
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("IPAPGothic"));

    // Base units come from the letters' average advance and the font's height, and grow with
    // the font.
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    QCOMPARE(units.baseY(), metrics.height());
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    // baseX is a whole number and the average is not, so half a pixel is the most that rounding to
    // nearest can cost: an average of 5.6 accepts 6 but not 5.
    QVERIFY2(qAbs(units.baseX() - average) <= 0.5, qPrintable(QString::number(average)));
    QFont larger = font;
    larger.setPointSize(18);
    const DialogUnits largerUnits(larger);
    QVERIFY(largerUnits.baseX() > units.baseX());
    QVERIFY(largerUnits.baseY() > units.baseY());
}

// The rows vary the position of an installed family in the list, down to a list that offers none.
// The third row puts IPAGothic before IPAPGothic, so a lookup that preferred the usual font over
// the list order would fail.
void TestDomainCheckDlg::templateFontFallback_data() {
    const QString missing = QStringLiteral("No Such Font FELDARIN");
    const QString ipaP = QStringLiteral("IPAPGothic");
    const QString ipa = QStringLiteral("IPAGothic");  // installed with IPAPGothic
    QTest::addColumn<QStringList>("families");
    QTest::addColumn<QString>("used");  // empty: the platform's default font

    QTest::newRow("first installed") << QStringList{ipaP, missing} << ipaP;
    QTest::newRow("missing one skipped") << QStringList{missing, ipaP} << ipaP;
    QTest::newRow("list order, not a favourite") << QStringList{missing, ipa, ipaP} << ipa;
    QTest::newRow("none installed") << QStringList{missing} << QString();
    QTest::newRow("empty list") << QStringList() << QString();
}

// The font really used is the first installed family, and the base units are those of that
// font (IPAGothic, IPAPGothic and the default font give three different sets here).
void TestDomainCheckDlg::templateFontFallback() {
    QFETCH(QStringList, families);
    QFETCH(QString, used);

    const QFont font = DialogUnits::TemplateFont(families);
    const QString family = QFontInfo(font).family();
    QCOMPARE(font.pointSize(), 9);
    if (used.isEmpty()) {
        // With nothing usable in the list, the result has to be the family that a plain QFont
        // resolves to. The next check makes sure that this is not one of the requested names after
        // all.
        QCOMPARE(family, QFontInfo(QFont()).family());
        QVERIFY(!families.contains(family));
    } else {
        QCOMPARE(family, used);
    }
    // The reference font is built from the expected family alone, without TemplateFont, so the
    // base units below are compared with an independent value.
    QFont reference(used.isEmpty() ? QFont().family() : used);
    reference.setPointSize(9);
    const DialogUnits units(font);
    const DialogUnits expected(reference);
    QCOMPARE(units.baseX(), expected.baseX());
    QCOMPARE(units.baseY(), expected.baseY());
}

void TestDomainCheckDlg::freshWindow() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    // QApplication::focusWidget() is null until the window is active, so the focus check below
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    QCOMPARE(dlg.windowTitle(), QStringLiteral("FELDARIN"));
    // The template size is 203 by 255 dialog units, converted with the window's own font; base
    // units of 6 by 12 would give 305 by 383 pixels. Equal minimum and maximum sizes mean that the
    // user cannot resize the window.
    const QSize size = DialogUnits(dlg.font()).ToPixels(QSize(203, 255));
    QCOMPARE(dlg.size(), size);
    QCOMPARE(dlg.minimumSize(), size);
    QCOMPARE(dlg.maximumSize(), size);
    const Qt::WindowFlags flags = dlg.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!dlg.windowIcon().isNull());

    // Centred on the screen.
    const QRect screen = dlg.screen()->availableGeometry();
    // The distance is the horizontal plus the vertical offset, so 2 and 2 pixels pass while 3 and
    // 2 fail. The frame is included, since it is the whole window that is centred.
    QVERIFY2((dlg.frameGeometry().center() - screen.center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(dlg.x()).arg(dlg.y())));

    auto *edit = Control<QLineEdit>(dlg, "IDC_DOMAIN");
    QCOMPARE(QApplication::focusWidget(), edit);
    QVERIFY(edit->text().isEmpty());
    for (const char *id : kSuffixBoxes)
        QVERIFY2(Control<QCheckBox>(dlg, id)->isChecked(), id);

    auto *check = Control<QPushButton>(dlg, "IDC_CHECK");
    QCOMPARE(dlg.m_btnCheck, check);
    QCOMPARE(check->text(), QStringLiteral("CHECK"));
    QVERIFY(check->isEnabled());
    // As the default button of a dialog, it is also pressed by Enter in the name box.
    QVERIFY(check->isDefault());

    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    const QList<QLabel *> labels = dlg.findChildren<QLabel *>();
    // Being the only label, it can be fetched without an object name, as geometryFollowsTemplate
    // does.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first()->text(), QStringLiteral("ドメイン名 or 英数字入力"));
}

void TestDomainCheckDlg::tabOrder() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QStringList seen;
    // One step more than there are controls: the name is recorded before each Tab, so eight
    // controls need a ninth reading to show that the focus has come back to the first.
    for (size_t i = 0; i <= std::size(kTabOrder); ++i) {
        seen.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QStringList expected;
    for (const char *id : kTabOrder)
        expected.append(QLatin1String(id));
    expected.append(expected.first());  // and round again
    QCOMPARE(seen, expected);
}

// The window is not shown here, so the positions must already be set when the constructor returns.
void TestDomainCheckDlg::geometryFollowsTemplate() {
    CDomainCheckDlg dlg(LoopbackOnly());
    const QRect edit = Control<QLineEdit>(dlg, "IDC_DOMAIN")->geometry();
    const QRect check = dlg.m_btnCheck->geometry();
    const QRect list = dlg.m_listResult->geometry();
    const QRect label = dlg.findChild<QLabel *>()->geometry();

    // The tall button spans the name row and the row of boxes below it.
    QCOMPARE(check.top(), edit.top());
    QVERIFY(check.left() > label.right());
    QVERIFY(label.left() > edit.right());
    // Lets the first box start at any x from 0 on; after that each box must begin to the right of
    // the one before it.
    int previousRight = -1;
    for (const char *id : kSuffixBoxes) {
        const QRect box = Control<QCheckBox>(dlg, id)->geometry();
        QVERIFY2(box.top() > edit.bottom(), id);
        // The centre is compared instead of the lower edge, so a box may reach a little below the
        // button.
        QVERIFY2(box.center().y() <= check.bottom(), id);
        QVERIFY2(box.left() > previousRight, id);
        previousRight = box.right();
        QVERIFY2(box.right() < check.left(), id);
    }

    // The list fills the rest, with the same margin on every side.
    QVERIFY(list.top() > check.bottom());
    QCOMPARE(list.left(), edit.left());
    const int margin = edit.left();
    QVERIFY(margin > 0);
    // QRect::right() is the last column inside the rectangle, hence the - 1. In a window 305 wide
    // with a margin of 11, a list ending at column 293 leaves 304 - 293 - 11 = 0. One pixel is
    // allowed for rounding.
    QVERIFY(qAbs(dlg.width() - 1 - list.right() - margin) <= 1);
    QVERIFY(qAbs(dlg.height() - 1 - list.bottom() - margin) <= 1);
    QVERIFY(qAbs(check.right() - list.right()) <= 1);
    QVERIFY(list.height() > dlg.height() * 3 / 4);
}

void TestDomainCheckDlg::dataExchange() {
    CDomainCheckDlg dlg(LoopbackOnly());
    auto *edit = Control<QLineEdit>(dlg, "IDC_DOMAIN");
    auto *net = Control<QCheckBox>(dlg, "IDC_NET");
    edit->setText(QStringLiteral("例え"));
    net->setChecked(false);
    QCOMPARE(dlg.m_strDomain, QString());  // members change only through data exchange
    QVERIFY(dlg.m_bNet);

    // True carries the controls into the members, false carries the members back into the
    // controls.
    QVERIFY(dlg.UpdateData(true));
    QCOMPARE(dlg.m_strDomain, QStringLiteral("例え"));
    QVERIFY(!dlg.m_bNet);
    // The boxes that were not touched keep their initial value through the exchange.
    QVERIFY(dlg.m_bCom && dlg.m_bJp && dlg.m_bCoJp && dlg.m_bNeJp);

    // Each of these differs from what its control now shows, so the checks below fail if nothing
    // is written back.
    dlg.m_strDomain.clear();
    dlg.m_bNet = true;
    dlg.m_bNeJp = false;
    QVERIFY(dlg.UpdateData(false));
    QVERIFY(edit->text().isEmpty());
    QVERIFY(net->isChecked());
    QVERIFY(!Control<QCheckBox>(dlg, "IDC_NE_JP")->isChecked());
}

void TestDomainCheckDlg::resultColumns() {
    CDomainCheckDlg dlg(LoopbackOnly());
    ResultListView *list = dlg.m_listResult;
    const QStringList headers = {QStringLiteral("No"), QStringLiteral("TIME"),
                                 QStringLiteral("ドメイン"), QStringLiteral("結果"),
                                 QStringLiteral("レスポンス")};
    const int widths[] = {40, 60, 80, 80, 2000};
    QCOMPARE(list->header()->count(), 5);
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(), headers.at(i));
        QCOMPARE(list->columnWidth(i), widths[i]);
        // Each column begins at the sum of the widths before it: 0, 40, 100, 180, 260. This also
        // fixes the order on screen, which the model's headers alone would not show.
        QCOMPARE(list->header()->sectionViewportPosition(i),
                 std::accumulate(widths, widths + i, 0));
    }
    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->header()->sectionsClickable());
}

void TestDomainCheckDlg::rowsCarryConsecutiveNumbers() {
    CDomainCheckDlg dlg(LoopbackOnly());
    // The verdicts alternate to show that the numbering does not depend on them. Twelve rows take
    // it past the step from one digit to two.
    for (int i = 0; i < 12; ++i)
        dlg.AddResultRow(Result("example.com", i % 2 ? RESULT_MATCH : RESULT_NO_MATCH, "x"));
    const ResultListModel *rows = dlg.m_modelResult;
    QCOMPARE(rows->rowCount(), 12);
    // The number is padded with spaces to five characters, so 1 and 10 line up on the right.
    QCOMPARE(rows->cellText(0, 0), QStringLiteral("    1"));
    QCOMPARE(rows->cellText(9, 0), QStringLiteral("   10"));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(rows->cellText(i, 0).trimmed().toInt(), i + 1);
}

void TestDomainCheckDlg::rowCells() {
    CDomainCheckDlg dlg(LoopbackOnly());
    const QString answer = QStringLiteral("[ドメイン名] 例え.JP [状態] Active");
    // Name and answer are handed over as CP932 bytes, and the cells must show them as Unicode
    // again.
    dlg.AddResultRow(Result(Cp932FromUnicode(QStringLiteral("例え.jp")), RESULT_MATCH,
                            Cp932FromUnicode(answer)));
    // A timeout row leaves the answer cell empty even though the result carries some text.
    dlg.AddResultRow(Result("example.net", RESULT_TIMEOUT, "late answer"));
    // CP932 has no Hangul, so the byte name holds question marks. The row has to show the typed
    // name instead whenever there is one.
    CheckResult typed = Result("??.com", RESULT_ERROR);
    typed.strTypedDomain = QStringLiteral("한국.com");
    dlg.AddResultRow(typed);

    const ResultListModel *rows = dlg.m_modelResult;
    const QStringList match = {QStringLiteral("    1"), QStringLiteral("07:09:04"),
                               QStringLiteral("例え.jp"), QStringLiteral("MATCH"), answer};
    const QStringList timeout = {QStringLiteral("    2"), QStringLiteral("07:09:04"),
                                 QStringLiteral("example.net"), QStringLiteral("TIMEOUT"),
                                 QString()};
    const QStringList error = {QStringLiteral("    3"), QStringLiteral("07:09:04"),
                               QStringLiteral("한국.com"), QStringLiteral("ERROR"), QString()};
    const QList<QStringList> expected = {match, timeout, error};
    for (int row = 0; row < 3; ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells.append(rows->cellText(row, column));
        QCOMPARE(cells, expected.at(row));
    }
    // The answer withheld from the timeout row must not appear as its tooltip either.
    QVERIFY(rows->index(1, 4).data(Qt::ToolTipRole).isNull());
}

void TestDomainCheckDlg::answerStaysOneLine() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Contains all three kinds of line break. CR LF counts as one break, so the four breaks give
    // four marks, and the leading spaces stay.
    const QByteArray answer = "   Domain Name: EXAMPLE.COM\r\n   Registrar: X\nNext\rLast\r\n";
    dlg.AddResultRow(Result("example.com", RESULT_MATCH, answer));
    dlg.AddResultRow(Result("example.net", RESULT_NO_MATCH, "No match for \"EXAMPLE.NET\"."));

    const QString cell = dlg.m_modelResult->cellText(0, 4);
    QVERIFY(!cell.contains(QLatin1Char('\n')));
    QVERIFY(!cell.contains(QLatin1Char('\r')));
    // Each break is shown, not dropped: the words stay apart.
    QCOMPARE(cell, QStringLiteral("   Domain Name: EXAMPLE.COM⏎   Registrar: X⏎Next⏎Last⏎"));
    const ResultListView *list = dlg.m_listResult;
    // The second row has no breaks and serves as the measure: an answer of several lines must not
    // make its row taller.
    QCOMPARE(list->visualRect(dlg.m_modelResult->index(0, 4)).height(),
             list->visualRect(dlg.m_modelResult->index(1, 4)).height());
    QCOMPARE(list->visualRect(dlg.m_modelResult->index(0, 4)).height(), list->rowHeight());
}

void TestDomainCheckDlg::newRowIsScrolledIntoView() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    ResultListView *list = dlg.m_listResult;
    // visualRect is relative to the viewport, so a row is in sight when it overlaps the range from
    // 0 to the viewport's height. A row that is partly cut off counts as shown.
    const auto lastRowShown = [&dlg, list] {
        const QRect rect =
            list->visualRect(dlg.m_modelResult->index(dlg.m_modelResult->rowCount() - 1, 0));
        return rect.isValid() && rect.bottom() >= 0 && rect.top() < list->viewport()->height();
    };
    // While the rows fit, the list does not move.
    dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match"));
    // Gives a delayed scroll the time to happen; without the wait the next check could pass too
    // early.
    QTest::qWait(50);
    QCOMPARE(list->verticalScrollBar()->value(), 0);
    for (int i = 0; i < 60; ++i)
        dlg.AddResultRow(Result("example.com", RESULT_NO_MATCH, "No match"));
    // Rows that come in within one frame are shown together at its end.
    QTRY_VERIFY(list->verticalScrollBar()->value() > 0);
    QVERIFY(lastRowShown());

    // Scrolled away, the list brings the next row back into sight, and keeps the sideways
    // position the user chose to read an answer.
    list->horizontalScrollBar()->setValue(300);
    list->verticalScrollBar()->setValue(0);
    // Makes sure that the last row is really out of sight, otherwise the check after the next row
    // would prove nothing.
    QVERIFY(!lastRowShown());
    dlg.AddResultRow(Result("example.net", RESULT_NO_MATCH, "No match"));
    QTRY_VERIFY(lastRowShown());
    QCOMPARE(list->horizontalScrollBar()->value(), 300);
}

// Both ways of opening the box are combined with both ways of closing it.
void TestDomainCheckDlg::aboutBox_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("withOk");
    QTest::newRow("context menu, OK") << true << true;
    QTest::newRow("context menu, Esc") << true << false;
    QTest::newRow("Alt+A, OK") << false << true;
    QTest::newRow("Alt+A, Esc") << false << false;
}

void TestDomainCheckDlg::aboutBox() {
    QFETCH(bool, fromMenu);
    QFETCH(bool, withOk);

    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));

    QStringList texts;
    QString caption;
    QPoint offCentre;
    bool hasPicture = false;
    // Neither QDialog::Accepted (1) nor Rejected (0), so a box that never finished cannot pass for
    // either.
    int result = -1;
    // Set up before the box is asked for, because the code that opens it may not return until the
    // box is closed.
    ModalWatch about(ModalWatch::Modal<CAboutDlg>(), [&](QWidget *w) {
        auto *box = static_cast<CAboutDlg *>(w);
        caption = box->windowTitle();
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            // A label with a pixmap is the picture; the others are collected as text, so the order
            // of the labels does not matter.
            if (label->pixmap().isNull())
                texts.append(label->text());
            else
                hasPicture = true;
        }
        offCentre = box->geometry().center() - dlg.geometry().center();
        // Connected before the box is dismissed below, since the click or key makes it emit
        // finished.
        connect(box, &QDialog::finished, box, [&result](int r) { result = r; });
        if (withOk)
            QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("IDOK")),
                              Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });

    if (fromMenu) {
        QStringList items;
        ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
            for (const QAction *action : w->actions())
                items.append(action->text());
            QTest::keyClick(w, Qt::Key_A);  // the item's mnemonic
        });
        // What a right click on the window, away from the controls, delivers.
        const QPoint spot(dlg.width() - 4, 4);
        QCOMPARE(dlg.childAt(spot), nullptr);
        QContextMenuEvent click(QContextMenuEvent::Mouse, spot, dlg.mapToGlobal(spot));
        QApplication::sendEvent(&dlg, &click);
        QTRY_VERIFY(menu.ran());
        // The outer parentheses are needed: without them the macro would take the comma between
        // the two strings as the start of another argument.
        QCOMPARE(items, (QStringList{QStringLiteral("ウォッチリスト(&W)…"),
                                     QStringLiteral("FELDARIN のﾊﾞｰｼﾞｮﾝ情報(&A)...")}));
    } else {
        QTest::keyClick(&dlg, Qt::Key_A, Qt::AltModifier);
    }
    QTRY_VERIFY(about.ran());
    QVERIFY(!about.gaveUp());

    QCOMPARE(caption, QStringLiteral("FELDARINのﾊﾞｰｼﾞｮﾝ情報"));
    QVERIFY(hasPicture);
    QVERIFY(texts.contains(QStringLiteral("FELDARIN Version 2005.05")));
    QCOMPARE(texts.size(), 2);
    QVERIFY2(offCentre.manhattanLength() <= 4,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    QCOMPARE(result, withOk ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QVERIFY(dlg.isVisible());
    // With no modal widget left, the checker window takes input again.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

// The named count is the rows neither saved nor copied. Three rows are added: copying one leaves 2
// to ask about, and saving them leaves 0, which closes the window without a question. Esc on the
// question keeps the window open, just as Cancel does.
void TestDomainCheckDlg::closeAsksFirst_data() {
    QTest::addColumn<QString>("rows");    // none, unsaved, one copied, saved
    QTest::addColumn<QString>("how");     // esc, close box
    QTest::addColumn<QString>("answer");  // to the question; empty: none is asked
    QTest::addColumn<int>("named");       // the count the question names
    QTest::addColumn<bool>("closes");
    QTest::newRow("no rows, Esc") << QStringLiteral("none") << QStringLiteral("esc")
                                  << QStringLiteral("") << 0 << true;
    QTest::newRow("no rows, close box")
        << QStringLiteral("none") << QStringLiteral("close") << QStringLiteral("") << 0 << true;
    QTest::newRow("unsaved, Esc, Quit") << QStringLiteral("unsaved") << QStringLiteral("esc")
                                        << QStringLiteral("quit") << 3 << true;
    QTest::newRow("unsaved, close box, Cancel")
        << QStringLiteral("unsaved") << QStringLiteral("close") << QStringLiteral("cancel") << 3
        << false;
    QTest::newRow("unsaved, Esc twice") << QStringLiteral("unsaved") << QStringLiteral("esc")
                                        << QStringLiteral("esc") << 3 << false;
    QTest::newRow("unsaved, Esc, Save") << QStringLiteral("unsaved") << QStringLiteral("esc")
                                        << QStringLiteral("save") << 3 << true;
    QTest::newRow("one copied, Esc, Quit")
        << QStringLiteral("copied") << QStringLiteral("esc") << QStringLiteral("quit") << 2 << true;
    QTest::newRow("saved, close box")
        << QStringLiteral("saved") << QStringLiteral("close") << QStringLiteral("") << 0 << true;
}

void TestDomainCheckDlg::closeAsksFirst() {
    QFETCH(QString, rows);
    QFETCH(QString, how);
    QFETCH(QString, answer);
    QFETCH(int, named);
    QFETCH(bool, closes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rows.tsv"));
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    if (rows != QLatin1String("none")) {
        for (const QByteArray name : {"a.com", "b.com", "c.com"})
            dlg.AddResultRow(Result(name, RESULT_NO_MATCH, "No match\n"));
    }
    if (rows == QLatin1String("copied")) {
        // Makes the middle row the current and selected one, so that OnCopyRows takes that row
        // alone.
        dlg.m_listResult->setCurrentIndex(dlg.m_modelResult->index(1, 0));
        dlg.OnCopyRows();
    } else if (rows == QLatin1String("saved")) {
        QVERIFY(dlg.SaveList(path, OutputFormat::Tsv));
    }

    const auto esc = [&dlg] {
        QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Escape);
    };
    if (how == QLatin1String("esc")) {
        esc();
    } else {
        QCloseEvent close;
        QApplication::sendEvent(dlg.windowHandle(), &close);
    }
    // The question does not hold up the key or close event: control is back here while the box is
    // still open. It can therefore be examined directly, without a ModalWatch.
    QMessageBox *box = dlg.closeQuestion();
    QCOMPARE(box != nullptr, !answer.isEmpty());
    if (box) {
        QVERIFY(dlg.isVisible());
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(),
                 QStringLiteral("保存もｺﾋﾟｰもしていない行が %1 行あります。閉じるとなくなります。")
                     .arg(named));
        QCOMPARE(box->button(QMessageBox::Save)->text(), QStringLiteral("保存(&S)..."));
        QCOMPARE(box->button(QMessageBox::Discard)->text(), QStringLiteral("終了(&Q)"));
        QCOMPARE(box->button(QMessageBox::Cancel)->text(), QStringLiteral("キャンセル"));
        // Declared outside the if so that the watch is still alive when the Save button is clicked
        // and the file dialog opens.
        std::unique_ptr<ModalWatch> save;
        if (answer == QLatin1String("save")) {
            save = std::make_unique<ModalWatch>(ModalWatch::Modal<QFileDialog>(), [&](QWidget *w) {
                auto *dialog = static_cast<QFileDialog *>(w);
                dialog->selectFile(path);
                // accept() is protected in QFileDialog but public in QDialog. The call is virtual,
                // so the file dialog's own version still runs.
                static_cast<QDialog *>(dialog)->accept();
            });
        }
        if (answer == QLatin1String("esc"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->button(answer == QLatin1String("quit")     ? QMessageBox::Discard
                                          : answer == QLatin1String("cancel") ? QMessageBox::Cancel
                                                                              : QMessageBox::Save),
                              Qt::LeftButton);
        if (save)
            QTRY_VERIFY(save->ran());
    }
    // Also covers the rows where the window must stay: closes is false there, and a window that is
    // still visible matches it.
    QTRY_COMPARE(!dlg.isVisible(), closes);
    // Closing only hides the window; its rows can still be read and compared with the saved file.
    QCOMPARE(dlg.m_modelResult->rowCount(), rows == QLatin1String("none") ? 0 : 3);
    if (answer == QLatin1String("save")) {
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), dlg.FormatRows(OutputFormat::Tsv, {0, 1, 2}));
    }
    if (!closes) {
        // Kept open, the window asks again at the next request.
        QVERIFY(!dlg.closeQuestion());
        esc();
        QVERIFY(dlg.closeQuestion());
        QTest::mouseClick(dlg.closeQuestion()->button(QMessageBox::Discard), Qt::LeftButton);
        QTRY_VERIFY(!dlg.isVisible());
    }
}

void TestDomainCheckDlg::menuLettersUnique_data() {
    QTest::addColumn<UiLanguage>("language");
    QTest::newRow("Japanese") << UiLanguage::Japanese;
    QTest::newRow("English") << UiLanguage::English;
}

// A letter used twice in one menu would no longer pick a single item. The language is installed
// before the window is built, so the texts read here are in that language.
void TestDomainCheckDlg::menuLettersUnique() {
    QFETCH(UiLanguage, language);
    InstallTranslations(language);
    // Restores Japanese for the following tests, also when a failed check returns early. Being
    // declared before the dialog, it is destroyed after it, so no open window sees the language
    // change.
    struct Back {
        ~Back() { InstallTranslations(UiLanguage::Japanese); }
    } back;
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Result("a.com", RESULT_NO_MATCH, "No match\n"));
    // New rows are gathered before they are shown; this puts the row into the list at once, before
    // its menu is opened.
    dlg.m_listResult->FlushNewRows();

    // The list's menu as it opens, and the window's own.
    emit dlg.m_listResult->customContextMenuRequested(QPoint(2, 2));
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    QMenu *listMenu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QList<QAction *> listActions = listMenu->actions();
    listMenu->close();
    const QList<QList<QAction *>> menus = {listActions, dlg.actions()};
    for (const QList<QAction *> &menu : menus) {
        QStringList letters;
        for (const QAction *action : menu) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            // A doubled ampersand is a literal one and marks no letter. It is replaced by two
            // characters so that positions stay the same: "A&&B(&C)" is searched as "A__B(&C)",
            // the mark is found at 5, and the letter C is read at 6 from the original text.
            const qsizetype amp = QString(text)
                                      .replace(QLatin1String("&&"), QLatin1String("__"))
                                      .indexOf(QLatin1Char('&'));
            QVERIFY2(amp >= 0 && amp + 1 < text.size(), qPrintable(text + " has no letter"));
            // Compared in upper case, because a mnemonic works the same for "w" and "W".
            const QString letter = text.mid(amp + 1, 1).toUpper();
            QVERIFY2(!letters.contains(letter), qPrintable(text + " shares its letter " + letter));
            letters.append(letter);
        }
        // An empty menu would pass the loop without a single comparison.
        QVERIFY(letters.size() >= 2);
    }
}

void TestDomainCheckDlg::focusMarks() {
    CDomainCheckDlg dlg(LoopbackOnly());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    auto *name = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    QTRY_COMPARE(QApplication::focusWidget(), name);
    // Taken while the name box has the focus, so both pictures show the unfocused state that the
    // later ones are compared with.
    const QImage checkPlain = dlg.m_btnCheck->grab().toImage();
    const QImage listPlain = dlg.m_listResult->grab().toImage();

    // Tab from the name box: CHECK, then the list, as the template orders them; each shows
    // that it has the focus.
    QTest::keyClick(name, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg.m_btnCheck);
    QVERIFY(dlg.m_btnCheck->grab().toImage() != checkPlain);
    QTest::keyClick(dlg.m_btnCheck, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg.m_listResult);
    QVERIFY(dlg.m_listResult->grab().toImage() != listPlain);
    // The mark must go away again: once the focus has moved on, the button has to match its first
    // picture exactly.
    QCOMPARE(dlg.m_btnCheck->grab().toImage(), checkPlain);
}

QTEST_MAIN(TestDomainCheckDlg)
#include "tst_domaincheckdlg.moc"
