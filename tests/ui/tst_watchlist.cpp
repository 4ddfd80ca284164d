// The window's watch list: the dialog over a list in a temporary file, adding names from the
// results list's menu, the background re-checks against a fake WHOIS server, and the
// notifications of what they find.

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "check/domaincheck.h"
#include "gen/lookalikes.h"
#include "support/fakewhoisserver.h"
#include "support/testoverrides.h"
#include "tests/ui/modalwatch.h"
#include "tests/watch/watchfiles.h"
#include "text/codepage.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"
#include "ui/watchlistdlg.h"
#include "ui/watchnamemodel.h"
#include "ui/watchscheduler.h"
#include "watch/watchnotifier.h"
#include "watch/watchstore.h"

// Drives the main window and its watch list dialog against a real SQLite list file. A typical test
// fills the file through a WatchStore of its own, has the window open it with OpenWatchList, acts
// on the widgets, and compares their texts and the store with what should follow. Background
// checks run from the event loop, so a test that wants none holds the scheduler straight after
// opening, and one that wants them points the window at a fake WHOIS server on loopback. init and
// cleanup set and drop static hooks that catch notifications and message boxes. Expected texts are
// Japanese, and a test that installs another language has to put Japanese back.
Q_DECLARE_METATYPE(WatchEventKind)
Q_DECLARE_METATYPE(UiLanguage)

namespace {

using Script = FakeWhoisServer::Script;
using Behaviour = FakeWhoisServer::Behaviour;

// The reply names SHOP.COM whatever name was asked for. The tests still expect NO MATCH from it
// for busy.com, blog.com and the numbered names, so it can serve as the server's default answer.
const QByteArray kFree = "No match for domain \"SHOP.COM\".\r\n";
// A registry record for a registered name, with the name in upper case: shop.com gives SHOP.COM.
// Its expiry, status code and registrar are the values Check() puts in a recorded match. Keep the
// two alike: the "taken, still taken" row of notifiesThroughSeam goes from one to the other and
// expects no notice, and a differing value would be a change to tell.
QByteArray Taken(const QByteArray &name) {
    return "   Domain Name: " + name.toUpper() +
           "\r\n   Registrar: Example Registrar\r\n"
           "   Registry Expiry Date: 2027-08-13T04:00:00Z\r\n"
           "   Domain Status: clientTransferProhibited https://icann.org/epp\r\n";
}

// .com/.net and .jp on loopback; every name free unless scripted otherwise.
struct Registry {
    // In these tests the Registry is declared before the dialog that uses it, so the server is
    // destroyed after the dialog and is still there for the checks the dialog has under way.
    FakeWhoisServer server;
    PlanOverrides servers;
    WhoisConfig config;

    // Call this before servers or config is handed to a dialog: until then servers holds no
    // loopback endpoint and config has its default timeouts.
    bool Start() {
        if (!server.start())
            return false;
        // The answer for a name without a script of its own. setScriptFor() overrides it for one
        // name, and tests change such scripts while the server runs.
        server.setScript(Script{Behaviour::AnswerAndClose, kFree});
        // One server stands in for both registries, so its connection count covers both.
        // RequestsFor() tells the names apart.
        servers = WhoisOverrides(server.endpoint(), server.endpoint());
        // Longer than the longest scripted delay, 600 ms, so a delayed answer is still taken as an
        // answer and not as a timeout. A script that stays silent keeps its check under way for up
        // to this long.
        config.answerTimeoutMs = 3000;
        config.connectTimeoutMs = 3000;
        return true;
    }
    // How often the server was asked for exactly this name. The line end is part of the
    // comparison, so a longer name that merely begins the same, such as shop.com.example for
    // shop.com, is not counted.
    int RequestsFor(const QByteArray &name) const {
        int n = 0;
        // The conditional binds looser than the two comparisons and tighter than the assignment,
        // so each request adds one or nothing, whichever of the two line ends it has.
        for (const QByteArray &request : server.requests())
            n += request.startsWith(name + "\r\n") || request.startsWith(name + '\n') ? 1 : 0;
        return n;
    }
};

// An addition whose typed text and request are the same, which holds for the plain ASCII names
// used here. The interval is left unset, so the name gets the store's default of one day;
// notifiesThroughSeam gives 3600 seconds in that place instead.
WatchAddition Name(const QByteArray &request) {
    return WatchAddition{QString::fromLatin1(request), request, std::nullopt, std::nullopt};
}

// A check result as the store takes it. Registration details are filled in for a match alone; with
// another verdict they stay empty, which is why the dialog's expiry, status and registrar cells
// are expected blank for such names.
WatchCheck Check(const QDateTime &time, int verdict) {
    WatchCheck check;
    check.time = time;
    check.nResult = verdict;
    if (verdict == RESULT_MATCH) {
        check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
        check.fields.status = {QStringLiteral("clientTransferProhibited")};
        check.fields.registrar = QStringLiteral("Example Registrar");
    }
    return check;
}

// Records one check of a watched name, as another process would.
bool RecordCheck(WatchStore &store, const QByteArray &request, const WatchCheck &check) {
    // Claiming::All takes names that are not due as well. Without it a second check of the same
    // name could not be recorded soon after the first: shop.com checked at noon is next due a day
    // later, yet dialogRemovesNames records another check one hour on. The limit of 1000 lies well
    // above the longest list made here.
    for (const WatchClaim &claim : store.claim(check.time, 1000, WatchStore::Claiming::All)) {
        if (claim.requestAscii == request) {
            // The check's own time is passed as the present, so the next check is counted from it.
            // A check recorded for two days ago with the default interval leaves the name due
            // since yesterday.
            if (!store.record(claim, check, check.time))
                return false;
        } else {
            // The claim took the other names too. They are given back at once, or neither the next
            // call nor the window's scheduler could claim them.
            store.release(claim);
        }
    }
    // True means that no record() failed. A name that was not among the claims is passed over
    // without an error.
    return true;
}

// A results row with a name, a verdict and the present time, and no response text. The domain is
// converted to code page 932 bytes, the form CheckResult keeps it in.
CheckResult Row(const QString &domain, int verdict) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = Cp932FromUnicode(domain);
    result.stTime = QDateTime::currentDateTime();
    return result;
}

// One column's data as text, top to bottom, whether or not the rows are in sight. With
// Qt::FontRole it tells marked rows from plain ones: a font turns into a non-empty description,
// and a cell without a font of its own gives an empty string. The tests count those empty strings.
QStringList Column(const QTreeView *list, int column, int role = Qt::DisplayRole) {
    QStringList texts;
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data(role).toString());
    return texts;
}

// The row whose first cell ends with the name (marked or not); invalid when none.
QModelIndex RowNamed(const QTreeView *list, const QString &name) {
    const QAbstractItemModel *model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // Matching the end lets the same call find "shop.com" and, once marked, "● shop.com". The
        // first match wins, so two names in one test must not end alike: "shop.com" would also
        // find "myshop.com".
        if (index.data().toString().endsWith(name))
            return index;
    }
    return QModelIndex();
}

// A cell without a font of its own yields a default QFont, which is not bold, so unmarked rows
// need no special case. An invalid index has no data and reads as not bold too.
bool Bold(const QModelIndex &index) {
    return index.data(Qt::FontRole).value<QFont>().bold();
}

// selectedRows() lists rows selected across their whole width, in an order that depends on how the
// selection came about. Sorting makes the result comparable with a fixed list.
QStringList SelectedNames(const QTreeView *list, int column = 0) {
    QStringList names;
    for (const QModelIndex &index : list->selectionModel()->selectedRows(column))
        names.append(index.data().toString());
    names.sort();
    return names;
}

// The first row in sight.
QString TopName(const QTreeView *list, int column = 0) {
    // The point is in the viewport's coordinates, so this is the row at the top after scrolling,
    // not the model's first row. The step to a sibling picks the asked column in that row. With no
    // row there the index is invalid and the text empty.
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    return top.sibling(top.row(), column).data().toString();
}

// Adds the row to the selection and keeps what was selected before, so two calls select two rows.
// The current row does not move, and the history list follows the current row, not the selection.
void SelectRow(QTreeView *list, const QModelIndex &index) {
    list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QString StatusText(const CWatchListDlg *watch) {
    return watch->findChild<QLabel *>(QStringLiteral("IDC_WATCH_STATUS"))->text();
}

// name-00.com, name-01.com, ...: the list's order is theirs.
QByteArray Numbered(int n) {
    // Two digits keep the alphabetical order equal to the numeric one: 7 gives name-07.com, which
    // sorts before name-10.com. A number of three digits would break this, as name-100.com falls
    // between name-10.com and name-11.com.
    return "name-" + QByteArray::number(n).rightJustified(2, '0') + ".com";
}

// The most that two digits can number, 00 to 99. Tests rely on a name's number being its row, as
// with row 30 for name-30.com, and on the list being long enough to scroll.
constexpr int kManyNames = 100;

// A list of kManyNames numbered names, not due for a day; their events shown before.
bool WriteManyNames(const QString &path, const QDateTime &now) {
    WatchStore store;
    if (!store.open(path))
        return false;
    QList<WatchAddition> names;
    for (int n = 0; n < kManyNames; ++n)
        names.append(Name(Numbered(n)));
    // The store closes when the function returns, so the window later opens the file afresh. With
    // the first check a day off, opening the list starts none, and a test that wants them has to
    // ask for them.
    return store.add(names, now.addDays(1));
}

// Three names selected, the middle one current, and the list scrolled down to name-18.
void PlaceInList(QTreeView *names) {
    for (const char *name : {"name-20.com", "name-22.com", "name-25.com"})
        SelectRow(names, RowNamed(names, QLatin1String(name)));
    // NoUpdate moves the current row without touching the selection. The view's own
    // setCurrentIndex would select name-22.com and could drop the other two.
    names->selectionModel()->setCurrentIndex(RowNamed(names, QStringLiteral("name-22.com")),
                                             QItemSelectionModel::NoUpdate);
    // Scrolling comes last because a view may scroll by itself to bring a new current row into
    // sight, which would undo an earlier position.
    names->scrollTo(RowNamed(names, QStringLiteral("name-18.com")),
                    QAbstractItemView::PositionAtTop);
}

// The seam's stand-in: keeps what the window sends.
class RecordingNotifier final : public WatchNotifier {
public:
    // The list is borrowed and has to outlive the notifier. That holds here: it is a member of the
    // test object, while the notifier is a child of a dialog that lives inside one test function.
    RecordingNotifier(QList<WatchNotification> *to, QObject *parent)
        : WatchNotifier(parent), m_sent(to) {}
    void send(const WatchNotification &notification) override { m_sent->append(notification); }
    // send() has finished by the time it returns, so nothing is ever waiting.
    int pendingCount() const override { return 0; }
    QString errorString() const override { return QString(); }

private:
    QList<WatchNotification> *m_sent;
};

}  // namespace

// One object serves every test in turn, so what a test leaves in its members would reach the next;
// init() sets them afresh. Qt Test calls a slot ending in _data first and then runs the slot of
// the same name once for each row, with QFETCH reading the columns by name and type.
class TestWatchList : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void notices_data();
    void notices();
    void dialogListsNames();
    void dialogRemovesNames();
    void dialogShowsHistory();
    void dialogMarksNewEvents();
    void backgroundChecksKeepPlace();
    void backgroundCheckShowsOtherProcess();
    void refreshKeepsPlace_data();
    void refreshKeepsPlace();
    void addFromContextMenu();
    void lookalikesFromContextMenu();
    void lookalikeNotices();
    void goodAddAfterFailedOneTold();
    void failedRemoveTold();
    void dueNameCheckedInBackground();
    void noBackgroundCheckDuringCheck();
    void checkUnderWayGivenBackAtCheck();
    void notifiesThroughSeam_data();
    void notifiesThroughSeam();
    void storeErrorInWindowLanguage_data();
    void storeErrorInWindowLanguage();
    void englishTexts();
    void damagedListToldOnce();
    void fileReadInBackground();
    void refusedNameMakesNoFile_data();
    void refusedNameMakesNoFile();
    void dialogColumnsShowWholeTimes();

private:
    // One folder for the whole run, removed with the test object. Tests stay apart inside it by
    // their file names.
    QTemporaryDir m_dir;
    QString m_path;
    QList<WatchNotification> m_sent;
};

// Qt Test runs this before each test function and again before each of its data rows.
void TestWatchList::init() {
    QVERIFY(m_dir.isValid());
    // The name comes from the test function alone, so the data rows of one test share a path, and
    // the removal below is what gives the second row an empty start.
    m_path = m_dir.filePath(
        QStringLiteral("watch-%1.sqlite").arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(m_path);
    m_sent.clear();
    // A static hook, so it has to be in place before the test builds its dialog. The notifier
    // becomes the dialog's child and goes with it, while what it was sent stays in m_sent for the
    // test to read.
    CDomainCheckDlg::s_makeNotifier = [this](CDomainCheckDlg *dlg) {
        return new RecordingNotifier(&m_sent, dlg);
    };
    // A message box no test expects becomes a failure that carries its text. QFAIL returns from
    // the lambda only, so the test function itself runs on to its next check. Tests that do expect
    // messages replace this hook with one that collects them.
    CDomainCheckDlg::s_messageBox = [](QWidget *, const QString &text) { QFAIL(qPrintable(text)); };
}

// Runs after failed tests too. The hooks may hold references to a finished test's local variables,
// such as its messages list, so they must not last into the next test.
void TestWatchList::cleanup() {
    CDomainCheckDlg::ResetHooks();
}

void TestWatchList::notices_data() {
    QTest::addColumn<WatchEventKind>("kind");
    QTest::addColumn<QString>("oldValue");
    QTest::addColumn<QString>("newValue");
    QTest::addColumn<bool>("withDrop");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // The first check of a name only sets its baseline, so both texts are expected empty although
    // the event carries a new value.
    QTest::newRow("first: no notice") << WatchEventKind::First << ""
                                      << "MATCH" << false << ""
                                      << "";
    QTest::newRow("freed") << WatchEventKind::Freed << "MATCH"
                           << "NO MATCH" << false << "shop.com が空きになりました"
                           << "MATCH → NO MATCH";
    QTest::newRow("taken") << WatchEventKind::Taken << "NO MATCH"
                           << "MATCH" << false << "shop.com が登録されました"
                           << "NO MATCH → MATCH";
    // The one row with a drop forecast: its dates make a second line of the body, under the change
    // of status.
    QTest::newRow("status with forecast")
        << WatchEventKind::Status << "ok"
        << "redemptionperiod" << true << "shop.com のｽﾃｰﾀｽが変わりました"
        << "ok → redemptionperiod\n削除の見込み: 2026-06-01..2026-06-06";
    // An expiry event uses its two values differently from the others: the old value is the number
    // of days left and goes into the summary, and the new value is the date and makes the whole
    // body. There is no "old → new" line.
    QTest::newRow("expiry") << WatchEventKind::Expiry << "7"
                            << "2026-06-01T00:00:00Z" << false << "shop.com の有効期限まであと 7 日"
                            << "2026-06-01T00:00:00Z";
    QTest::newRow("renewed") << WatchEventKind::Renewed << "2026-06-01"
                             << "2027-06-01" << false << "shop.com の有効期限が延びました"
                             << "2026-06-01 → 2027-06-01";
    QTest::newRow("registrar") << WatchEventKind::Registrar << "A"
                               << "B" << false << "shop.com のﾚｼﾞｽﾄﾗが変わりました"
                               << "A → B";
    // The reason for the failure travels in the new value and is the whole body, again without an
    // arrow.
    QTest::newRow("unreachable") << WatchEventKind::Unreachable << ""
                                 << "connection refused" << false << "shop.com を確認できません"
                                 << "connection refused";
}

void TestWatchList::notices() {
    QFETCH(WatchEventKind, kind);
    QFETCH(QString, oldValue);
    QFETCH(QString, newValue);
    QFETCH(bool, withDrop);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    WatchEvent event;
    event.kind = kind;
    event.oldValue = oldValue;
    event.newValue = newValue;
    // The forecast is optional in the event. Leaving it unset for the other rows shows that the
    // body then has no forecast line.
    if (withDrop)
        event.drop = DropForecast{QDate(2026, 6, 1), QDate(2026, 6, 6)};
    const WatchNotification notice = WatchNoticeFor(QStringLiteral("shop.com"), event);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
}

void TestWatchList::dialogListsNames() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // The inner scope closes this store before the window opens the same file.
        WatchStore store;
        QVERIFY(store.open(m_path));
        // Added out of order on purpose: the dialog has to sort them into blog.net, cafe.jp,
        // late.net, shop.com. cafe.jp gets no check below, so its row shows what a name never
        // checked looks like.
        QVERIFY(store.add({Name("shop.com"), Name("blog.net"), Name("cafe.jp"), Name("late.net")},
                          now));
        WatchCheck taken = Check(now, RESULT_MATCH);
        taken.fields.drop = DropForecast{QDate(2027, 9, 17), QDate(2027, 10, 2)};
        QVERIFY(RecordCheck(store, "shop.com", taken));
        QVERIFY(RecordCheck(store, "blog.net", Check(now, RESULT_NO_MATCH)));
        WatchCheck late = Check(now, RESULT_TIMEOUT);
        late.reason = QStringLiteral("no answer in time");
        QVERIFY(RecordCheck(store, "late.net", late));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    // cafe.jp is still due at this moment, and this dialog was given no loopback server. Checks
    // start from the event loop, so holding the scheduler before the loop next runs keeps a query
    // from going out.
    QVERIFY(dlg.OpenWatchList(m_path));
    // Not due again for a day: nothing checks them here.
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(watch);
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QVERIFY(!watch->isModal());
    // By name, each with what its last check found.
    QCOMPARE(Column(watch->m_listNames, 0),
             (QStringList{"blog.net", "cafe.jp", "late.net", "shop.com"}));
    // Read in name order: blog.net free, cafe.jp never checked and so blank, late.net timed out,
    // shop.com taken. Only the match carries details, so the next columns are filled in the last
    // row alone.
    QCOMPARE(Column(watch->m_listNames, 1), (QStringList{"NO MATCH", "", "TIMEOUT", "MATCH"}));
    QCOMPARE(Column(watch->m_listNames, 2), (QStringList{"", "", "", "2027-08-13T04:00:00Z"}));
    QCOMPARE(Column(watch->m_listNames, 3), (QStringList{"", "", "", "clientTransferProhibited"}));
    QCOMPARE(Column(watch->m_listNames, 4), (QStringList{"", "", "", "2027-09-17..2027-10-02"}));
    // Why a check failed, on its verdict.
    QCOMPARE(Column(watch->m_listNames, 1, Qt::ToolTipRole),
             (QStringList{"", "", "no answer in time", ""}));
    // The check was recorded at now with the default interval of a day. The store works in UTC
    // while the dialog shows local time to the minute, so the expected text is converted the same
    // way.
    const QString nextDay =
        now.addDays(1).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    const QModelIndex shop = RowNamed(watch->m_listNames, "shop.com");
    QCOMPARE(shop.sibling(shop.row(), 5).data().toString(), nextDay);
    // Only baselines: nothing is marked.
    QCOMPARE(Column(watch->m_listNames, 0, Qt::FontRole), QStringList(4, QString()));
    QCOMPARE(StatusText(watch), QStringLiteral("4 件"));
    // Opened again, the same dialog comes forward.
    QCOMPARE(dlg.OnWatchList(), watch);
}

void TestWatchList::dialogRemovesNames() {
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        // Two days back leaves room for a second check of shop.com an hour after the first that
        // still lies in the past.
        const QDateTime checked = QDateTime::currentDateTimeUtc().addDays(-2);
        QVERIFY(store.add({Name("shop.com"), Name("blog.net"), Name("cafe.jp")}, checked));
        // Two checks of shop.com and one of cafe.jp go with them; blog.net's stays.
        QVERIFY(RecordCheck(store, "shop.com", Check(checked, RESULT_MATCH)));
        // Brings shop.com to two checks. With the one of cafe.jp the question below has to speak
        // of 3 checks; the fourth belongs to blog.net, which is not selected.
        QVERIFY(RecordCheck(store, "shop.com", Check(checked.addSecs(3600), RESULT_MATCH)));
        QVERIFY(RecordCheck(store, "cafe.jp", Check(checked, RESULT_NO_MATCH)));
        QVERIFY(RecordCheck(store, "blog.net", Check(checked, RESULT_MATCH)));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    auto *remove = watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_REMOVE"));
    QVERIFY(!remove->isEnabled());
    QCOMPARE(StatusText(watch), QStringLiteral("3 件"));
    SelectRow(watch->m_listNames, RowNamed(watch->m_listNames, "shop.com"));
    SelectRow(watch->m_listNames, RowNamed(watch->m_listNames, "cafe.jp"));
    QVERIFY(remove->isEnabled());

    // Asked first, with what goes: Cancel keeps everything, Remove removes.
    const auto ask = [&] {
        // The question does not block: the click returns with the box open, and the test can then
        // inspect and answer it. The lambda gives null when no box came up.
        QTest::mouseClick(remove, Qt::LeftButton);
        QMessageBox *box = watch->removeQuestion();
        return box && box->isVisible() ? box : nullptr;
    };
    QMessageBox *box = ask();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("2 件の名前をウォッチリストから削除しますか?\n"
                                         "記録されたﾁｪｯｸ 3 回分の履歴も一緒に削除されます。"));
    // Cancel is the default, so pressing Enter by reflex deletes nothing.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    QVERIFY(!watch->removeQuestion());
    // Both the store and the visible list are checked, since either could change without the
    // other.
    QCOMPARE(dlg.watchStore()->list().size(), 3);
    QCOMPARE(Column(watch->m_listNames, 0).size(), 3);
    // Cancel left the two rows selected, so the same question comes again without selecting
    // anything anew.
    box = ask();
    QVERIFY(box);
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    QCOMPARE(Column(watch->m_listNames, 0), QStringList{"blog.net"});
    // Removing a name takes its recorded checks with it, and those of the name that stays are
    // untouched.
    QCOMPARE(dlg.watchStore()->history("shop.com").size(), 0);
    QCOMPARE(dlg.watchStore()->history("blog.net").size(), 1);
    QCOMPARE(StatusText(watch), QStringLiteral("1 件"));
    // Nothing left selected to remove.
    QVERIFY(!remove->isEnabled());
    QList<QByteArray> left;
    for (const WatchedName &name : dlg.watchStore()->list())
        left.append(name.requestAscii);
    QCOMPARE(left, QList<QByteArray>{"blog.net"});
    // One name is named.
    SelectRow(watch->m_listNames, RowNamed(watch->m_listNames, "blog.net"));
    box = ask();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("blog.net をウォッチリストから削除しますか?\n"
                                         "記録されたﾁｪｯｸ 1 回分の履歴も一緒に削除されます。"));
    // Escape has to count as Cancel: the question goes away and the name is still in the store
    // afterwards.
    QTest::keyClick(box, Qt::Key_Escape);
    QTRY_VERIFY(!watch->removeQuestion());
    QCOMPARE(dlg.watchStore()->list().size(), 1);
}

void TestWatchList::dialogShowsHistory() {
    // Three checks follow at this time and one and two days later, so the last falls at about the
    // present and their order in time is plain.
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net")}, first));
        QVERIFY(RecordCheck(store, "shop.com", Check(first, RESULT_NO_MATCH)));
        WatchCheck failed = Check(first.addDays(1), RESULT_TIMEOUT);
        failed.reason = QStringLiteral("no answer in time");
        QVERIFY(RecordCheck(store, "shop.com", failed));
        QVERIFY(RecordCheck(store, "shop.com", Check(first.addDays(2), RESULT_MATCH)));
        QVERIFY(RecordCheck(store, "blog.net", Check(first, RESULT_MATCH)));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    // The history list shows the checks of the current name, so making a row current is what fills
    // it. Moving to blog.net below must replace shop.com's three checks with its single one.
    watch->m_listNames->setCurrentIndex(RowNamed(watch->m_listNames, "shop.com"));
    // The newest check first.
    QCOMPARE(Column(watch->m_listHistory, 1), (QStringList{"MATCH", "TIMEOUT", "NO MATCH"}));
    QCOMPARE(Column(watch->m_listHistory, 4), (QStringList{"", "no answer in time", ""}));
    // The newest check is the match, the only one of the three with an expiry date.
    QCOMPARE(Column(watch->m_listHistory, 2).constFirst(), QStringLiteral("2027-08-13T04:00:00Z"));
    watch->m_listNames->setCurrentIndex(RowNamed(watch->m_listNames, "blog.net"));
    QCOMPARE(Column(watch->m_listHistory, 1), QStringList{"MATCH"});
}

void TestWatchList::dialogMarksNewEvents() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 oldEvent = 0;
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net"), Name("old.com")}, now));
        // Long ago: out of the dialog's 30 days.
        QVERIFY(RecordCheck(store, "old.com", Check(now.addDays(-40), RESULT_MATCH)));
        QVERIFY(RecordCheck(store, "shop.com", Check(now.addDays(-3), RESULT_MATCH)));
        QVERIFY(RecordCheck(store, "blog.net", Check(now.addDays(-3), RESULT_MATCH)));
        // From 31 days ago on, this finds the first-check events of shop.com and blog.net, 3 days
        // old. The one of old.com is 40 days old and falls outside.
        const QList<WatchStoredEvent> before = store.events(now.addDays(-31));
        QCOMPARE(before.size(), 2);
        // Shown before: the baselines.
        oldEvent = before.constFirst().id;
        QVERIFY(store.markShown({before.at(0).id, before.at(1).id}));
        // Free after having been registered: a real change, and the only event in the dialog's
        // period not yet shown.
        QVERIFY(RecordCheck(store, "shop.com", Check(now.addDays(-1), RESULT_NO_MATCH)));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));

    // Newest first; the new one marked, those shown before not.
    QCOMPARE(Column(watch->m_listEvents, 1), (QStringList{"shop.com", "blog.net", "shop.com"}));
    // The kinds in the same order: freed for the newest, then the two first checks.
    QCOMPARE(Column(watch->m_listEvents, 2), (QStringList{"空き", "初回", "初回"}));
    QCOMPARE(Column(watch->m_listEvents, 3).constFirst(), QStringLiteral("MATCH"));
    QCOMPARE(Column(watch->m_listEvents, 4).constFirst(), QStringLiteral("NO MATCH"));
    QList<bool> marked;
    for (int row = 0; row < watch->m_listEvents->model()->rowCount(); ++row)
        marked.append(Bold(watch->m_listEvents->model()->index(row, 0)));
    QCOMPARE(marked, (QList<bool>{true, false, false}));
    // Every cell of the row is bold.
    QVERIFY(Bold(watch->m_listEvents->model()->index(0, 4)));
    // The mark is a text prefix as well as the bold font, so a test comparing cell texts has to
    // allow for it.
    QVERIFY(Column(watch->m_listEvents, 0).constFirst().startsWith(QStringLiteral("● ")));
    QVERIFY(!Column(watch->m_listEvents, 0).constLast().startsWith(QStringLiteral("●")));
    // The changed name is marked in the list, the others not.
    const QModelIndex shop = RowNamed(watch->m_listNames, "shop.com");
    // The name's mark covers its whole row, here tried on the first cell and on the next-check
    // column.
    QVERIFY(Bold(shop));
    QVERIFY(Bold(shop.sibling(shop.row(), 5)));
    QCOMPARE(shop.data().toString(), QStringLiteral("● shop.com"));
    QVERIFY(!Bold(RowNamed(watch->m_listNames, "blog.net")));
    QCOMPARE(RowNamed(watch->m_listNames, "blog.net").data().toString(),
             QStringLiteral("blog.net"));
    QVERIFY(!Bold(RowNamed(watch->m_listNames, "old.com")));

    // Listed, so shown: in the store for every other reader, and unmarked in a new dialog.
    bool allShown = true;
    // Listing the events has already marked them as shown in the store, while the open dialog
    // keeps its bold rows. The mark tells what was new when the dialog listed it, not what the
    // store says now.
    for (const WatchStoredEvent &event : dlg.watchStore()->events(now.addDays(-31)))
        allShown = allShown && event.shown;
    QVERIFY(allShown);
    QVERIFY(oldEvent > 0);
    watch->close();
    // Asking again while the old dialog exists brings that one forward with its marks. The test
    // therefore waits until it is gone before opening another.
    QTRY_VERIFY(!dlg.findChild<CWatchListDlg *>());
    watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QCOMPARE(watch->m_listEvents->model()->rowCount(), 3);
    QVERIFY(!Bold(watch->m_listEvents->model()->index(0, 0)));
    QVERIFY(!Bold(RowNamed(watch->m_listNames, "shop.com")));
}

// The background checks of every name, with the list scrolled and some names selected: each
// row is brought up to date where it is, and the user's place is kept.
void TestWatchList::backgroundChecksKeepPlace() {
    Registry registry;
    QVERIFY(registry.Start());
    // The one name whose answer differs: the other 99 get the server's default reply and are free.
    registry.server.setScriptFor(Numbered(30),
                                 Script{Behaviour::AnswerAndClose, Taken(Numbered(30))});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(WriteManyNames(m_path, now));
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        // Free when last looked at, and that seen before: the check to come finds it taken.
        QVERIFY(RecordCheck(store, Numbered(30), Check(now.addSecs(-60), RESULT_NO_MATCH)));
        const QList<WatchStoredEvent> before = store.events(now.addDays(-1));
        QCOMPARE(before.size(), 1);
        QVERIFY(store.markShown({before.constFirst().id}));
    }
    // The dialog gets the fake server, but the scheduler stays held until the selection, the
    // scroll position and the spies are in place.
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QTreeView *names = watch->m_listNames;
    QTreeView *events = watch->m_listEvents;
    PlaceInList(names);
    QCOMPARE(TopName(names), QStringLiteral("name-18.com"));
    const int scrolled = names->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    QCOMPARE(watch->m_listHistory->model()->rowCount(), 0);
    QCOMPARE(events->model()->rowCount(), 1);
    // The only event so far, at row 0. The events found later go in above it, and it must stay the
    // current one.
    events->setCurrentIndex(events->model()->index(0, 0));
    // A persistent index follows its row through insertions and updates but becomes invalid when
    // the model is reset. Together with the reset counter it proves the rows were updated where
    // they are.
    const QPersistentModelIndex current = names->currentIndex();
    // The spies have to exist before the scheduler is let go, or early signals would go uncounted.
    QSignalSpy resets(names->model(), &QAbstractItemModel::modelReset);
    QSignalSpy checked(dlg.watchScheduler(), &WatchScheduler::nameChecked);

    // Letting go alone would check nothing, as no name is due for about a day. The button asks for
    // every name regardless of when it is due.
    dlg.watchScheduler()->setHeld(false);
    QTest::mouseClick(watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_CHECK_NOW")),
                      Qt::LeftButton);
    // A hundred round trips to the server can take longer than the macro's usual five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(checked.count(), kManyNames, 30000);

    QStringList verdicts(kManyNames, QStringLiteral("NO MATCH"));
    // Row 30 is name-30.com because the numbered names sort in numeric order.
    verdicts[30] = QStringLiteral("MATCH");
    QCOMPARE(Column(names, 1), verdicts);
    const QModelIndex taken = RowNamed(names, QStringLiteral("name-30.com"));
    QCOMPARE(taken.data().toString(), QStringLiteral("● name-30.com"));
    QVERIFY(Bold(taken));
    // An empty text here is a cell without a font of its own, so 99 rows are unmarked. A first
    // check marks its entry in the events list, but not the name itself.
    QCOMPARE(Column(names, 0, Qt::FontRole).count(QString()), kManyNames - 1);
    // Updated in place, not rebuilt.
    QCOMPARE(resets.count(), 0);
    QVERIFY(current.isValid());
    QCOMPARE(SelectedNames(names), (QStringList{"name-20.com", "name-22.com", "name-25.com"}));
    QCOMPARE(names->currentIndex().data().toString(), QStringLiteral("name-22.com"));
    QCOMPARE(TopName(names), QStringLiteral("name-18.com"));
    // The exact scroll value is compared too: the rows were only updated, so the bar must not have
    // moved at all.
    QCOMPARE(names->verticalScrollBar()->value(), scrolled);
    QVERIFY(watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_REMOVE"))->isEnabled());
    // The current name's history has its check.
    QCOMPARE(Column(watch->m_listHistory, 1), QStringList{"NO MATCH"});

    // The new events above the one shown before, each marked; the list, at its top, shows
    // them; the event that was current still is.
    QCOMPARE(events->model()->rowCount(), kManyNames + 1);
    const QStringList kinds = Column(events, 2);
    // One event of a name being taken, for name-30.com. The 100 first checks are the 99 found now
    // and the earlier one of name-30.com, which makes 101 events in all.
    QCOMPARE(kinds.count(QStringLiteral("登録")), 1);
    QCOMPARE(kinds.count(QStringLiteral("初回")), kManyNames);
    // Only the event shown before the checks is unmarked.
    QCOMPARE(Column(events, 0, Qt::FontRole).count(QString()), 1);
    // The 100 new events pushed it down from row 0 to row 100.
    QCOMPARE(events->currentIndex().row(), kManyNames);
    QVERIFY(!Bold(events->currentIndex()));
    // A list standing at its top stays there and shows the newest events, even though the current
    // row has moved out of sight below.
    QCOMPARE(events->indexAt(QPoint(0, 0)).row(), 0);
    QStringList times = Column(events, 0);
    // The mark goes first, so that the times can be compared as text: written year first with
    // fixed widths, they sort as they follow in time. Several checks fall in the same minute, so
    // equal neighbours are allowed.
    times.replaceInStrings(QStringLiteral("● "), QString());
    for (qsizetype i = 1; i < times.size(); ++i)
        QVERIFY2(times.at(i - 1) >= times.at(i), "newest first");
    bool allShown = true;
    for (const WatchStoredEvent &event : dlg.watchStore()->events(now.addDays(-1)))
        allShown = allShown && event.shown;
    QVERIFY(allShown);
}

// While the window checks a name, the companion records another's: the window's check brings
// the other's event and its row too.
void TestWatchList::backgroundCheckShowsOtherProcess() {
    Registry registry;
    QVERIFY(registry.Start());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net")}, now));
        // Two days old, so with the default interval blog.net is overdue until the other store's
        // check below moves it on.
        QVERIFY(RecordCheck(store, "blog.net", Check(now.addDays(-2), RESULT_MATCH)));
        QVERIFY(store.markShown({store.events(now.addDays(-3)).constFirst().id}));
    }
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    watch->m_listNames->setCurrentIndex(RowNamed(watch->m_listNames, "blog.net"));
    QCOMPARE(Column(watch->m_listNames, 1), (QStringList{"MATCH", ""}));
    QCOMPARE(Column(watch->m_listHistory, 1), QStringList{"MATCH"});
    {
        // A second store on the same file plays the other process. Its check also sets blog.net's
        // next one a day from now, which leaves shop.com as the only name due when the scheduler
        // is let go, and so the single check expected.
        WatchStore other;
        QVERIFY(other.open(m_path));
        QVERIFY(RecordCheck(other, "blog.net",
                            Check(QDateTime::currentDateTimeUtc(), RESULT_NO_MATCH)));
    }
    QSignalSpy checked(dlg.watchScheduler(), &WatchScheduler::nameChecked);
    dlg.watchScheduler()->setHeld(false);
    QTRY_COMPARE(checked.count(), 1);
    // The signal's first argument is the request of the name checked.
    QCOMPARE(checked.constFirst().constFirst().toByteArray(), QByteArray("shop.com"));

    // blog.net was freed and is marked, though the window did not check it itself. shop.com had
    // its first check, a baseline, and stays plain.
    QCOMPARE(Column(watch->m_listNames, 0), (QStringList{"● blog.net", "shop.com"}));
    QCOMPARE(Column(watch->m_listNames, 1), (QStringList{"NO MATCH", "NO MATCH"}));
    QVERIFY(Bold(RowNamed(watch->m_listNames, "blog.net")));
    QCOMPARE(Column(watch->m_listEvents, 1).mid(0, 2), (QStringList{"shop.com", "blog.net"}));
    // From the newest: the first check of shop.com, blog.net becoming free, and the first check of
    // blog.net.
    QCOMPARE(Column(watch->m_listEvents, 2), (QStringList{"初回", "空き", "初回"}));
    // blog.net is the current name, so its history has to be read again even though the check that
    // just ended was for shop.com.
    QCOMPARE(Column(watch->m_listHistory, 1), (QStringList{"NO MATCH", "MATCH"}));
}

void TestWatchList::refreshKeepsPlace_data() {
    QTest::addColumn<QList<int>>("removed");
    QTest::addColumn<QList<QByteArray>>("added");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("selected");
    // The changes fall on both sides of the first row in sight: 5 and 6 go and name-000.com comes
    // in after name-00.com, so name-18.com moves from row 18 to row 17, while 21 and name-23a.com
    // change rows further down between the selected ones.
    QTest::newRow("a few come and go")
        << QList<int>{5, 6, 21} << QList<QByteArray>{"name-000.com", "name-23a.com"} << false
        << QStringList{"name-20.com", "name-22.com", "name-25.com"};
    // The rows are then read anew; the dialog selects by name again.
    QList<int> scattered;
    // The odd numbers but 25 make 49 names. Number 25 is spared because it is selected and has to
    // stay so.
    for (int n = 1; n < kManyNames; n += 2) {
        if (n != 25)
            scattered.append(n);
    }
    // The fiftieth name to go is a selected one: the selection must lose name-20.com and keep the
    // other two. Numbers 18 and 22 are even and stay, as the first row in sight and the current
    // row.
    scattered.append(20);
    QTest::newRow("many scattered go") << scattered << QList<QByteArray>{"name-000.com"} << true
                                       << QStringList{"name-22.com", "name-25.com"};
}

// Names added and removed by another process, then the dialog refreshed, as the window does
// after it adds names: what is left of the selection, the current row and the first row in
// sight stay.
void TestWatchList::refreshKeepsPlace() {
    QFETCH(QList<int>, removed);
    QFETCH(QList<QByteArray>, added);
    QFETCH(bool, reset);
    QFETCH(QStringList, selected);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVERIFY(WriteManyNames(m_path, now));
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QTreeView *names = watch->m_listNames;
    PlaceInList(names);
    QSignalSpy resets(names->model(), &QAbstractItemModel::modelReset);

    // This store is a second connection to the open list, so the dialog knows nothing of its
    // changes until Refresh().
    WatchStore other;
    QVERIFY(other.open(m_path));
    QList<QByteArray> gone;
    for (int n : std::as_const(removed))
        gone.append(Numbered(n));
    // remove() returns how many names it took out, so a number that was not in the list would fail
    // here.
    QCOMPARE(other.remove(gone), removed.size());
    QList<WatchAddition> additions;
    for (const QByteArray &name : std::as_const(added))
        additions.append(Name(name));
    QVERIFY(other.add(additions, now.addDays(1)));
    watch->Refresh();

    // The store's own order is the expected one, which also settles where the added names belong.
    QStringList expected;
    for (const WatchedName &name : other.list())
        expected.append(name.typed);
    QCOMPARE(Column(names, 0), expected);
    // 100 - 3 + 2 = 99 names in the first row, 100 - 50 + 1 = 51 in the second.
    QCOMPARE(StatusText(watch),
             QStringLiteral("%1 件").arg(kManyNames - removed.size() + added.size()));
    // Tells the two ways of refreshing apart: a few changes are made row by row, many scattered
    // ones reset the model. A reset clears the view's selection, so the results below are the same
    // only because the dialog restores them by name.
    QCOMPARE(resets.count(), reset ? 1 : 0);
    QCOMPARE(SelectedNames(names), selected);
    QCOMPARE(names->currentIndex().data().toString(), QStringLiteral("name-22.com"));
    // The position is kept by name: rows above it came and went, so the same scroll value would
    // show another row.
    QCOMPARE(TopName(names), QStringLiteral("name-18.com"));
    QVERIFY(watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_REMOVE"))->isEnabled());
}

void TestWatchList::addFromContextMenu() {
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Row(QStringLiteral("shop.com"), RESULT_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("blog.com"), RESULT_NO_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("shop.com"), RESULT_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("cafe.jp"), RESULT_NO_MATCH));
    // New results are gathered before they reach the model. Flushing puts them there now, so the
    // row indexes below are valid.
    dlg.m_listResult->FlushNewRows();
    // Rows 1 to 3 selected: shop.com twice, once watched.
    QItemSelectionModel *selection = dlg.m_listResult->selectionModel();
    for (int row = 0; row < 3; ++row)
        selection->select(dlg.m_modelResult->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QStringList items;
    // Set up before the menu is asked for, because an open menu runs an event loop of its own and
    // the code after the event may not run until it closes. The callback gets the popup once it is
    // open.
    ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
        auto *popup = static_cast<QMenu *>(w);
        for (QAction *action : popup->actions()) {
            items.append(action->text());
            if (action->objectName() == QLatin1String("IDM_WATCH_ADD")) {
                // This returns from the callback alone when it fails, so the popup is then left to
                // the watch to deal with.
                QVERIFY(action->isEnabled());
                popup->setActiveAction(action);
            }
        }
        // Pressed after the loop, so the texts of all entries are collected before the menu closes
        // with the chosen one.
        QTest::keyClick(w, Qt::Key_Return);
    });
    // The first row's second cell, in the viewport's coordinates; the event carries the same point
    // in screen coordinates as well. That row is part of the selection, which the menu then acts
    // on.
    const QPoint spot = dlg.m_listResult->visualRect(dlg.m_modelResult->index(0, 1)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot,
                            dlg.m_listResult->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(dlg.m_listResult->viewport(), &click);
    QTRY_VERIFY(menu.ran() || menu.gaveUp());
    QVERIFY(menu.ran());
    QVERIFY(items.contains(QStringLiteral("ウォッチリストに追加(&T)")));
    QVERIFY(items.contains(QStringLiteral("ウォッチリスト(&W)…")));

    // The selection holds shop.com twice and blog.com once, which makes two names. cafe.jp is in
    // the results but was not selected.
    QTRY_COMPARE(dlg.watchStore()->list().size(), 2);
    const QList<WatchedName> names = dlg.watchStore()->list();
    QCOMPARE(names.at(0).requestAscii, QByteArray("blog.com"));
    QCOMPARE(names.at(1).requestAscii, QByteArray("shop.com"));
    for (const WatchedName &name : names) {
        // Names added from the menu get the default interval and have no check yet, as the
        // scheduler is held.
        QCOMPARE(name.intervalSeconds, kWatchDefaultIntervalSeconds);
        QVERIFY(!name.lastChecked.isValid());
    }
}

namespace {

// The entries of the results list's menu opened on a row, by object name; `pick` is chosen.
QStringList MenuOnRow(CDomainCheckDlg &dlg, int row, const char *pick = nullptr) {
    QStringList names;
    ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
        auto *popup = static_cast<QMenu *>(w);
        for (QAction *action : popup->actions()) {
            names.append(action->objectName());
            // Makes the entry active without triggering it, so the loop can go on collecting
            // names. The key pressed afterwards triggers it.
            if (pick && action->objectName() == QLatin1String(pick))
                popup->setActiveAction(action);
        }
        // Without a name to pick, the menu is closed and nothing is chosen, which makes the call a
        // mere look at the entries.
        if (pick)
            QTest::keyClick(w, Qt::Key_Return);
        else
            popup->close();
    });
    const QPoint spot = dlg.m_listResult->visualRect(dlg.m_modelResult->index(row, 1)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot,
                            dlg.m_listResult->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(dlg.m_listResult->viewport(), &click);
    // Waits for the popup's callback to have run. When no menu came, the text returned is the name
    // of no entry, so a test expecting one fails with it.
    if (!QTest::qWaitFor([&] { return menu.ran() || menu.gaveUp(); }) || !menu.ran())
        return {QStringLiteral("no menu")};
    return names;
}

}  // namespace

// A taken row's menu offers to watch its name's lookalikes: the question says how many names
// that adds, of which kinds, leaving out one watched already; Cancel adds nothing, Add adds the
// group.
void TestWatchList::lookalikesFromContextMenu() {
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The TLD swap goes over the ticked suffixes: here .net alone.
    for (const char *box : {"IDC_COM", "IDC_JP", "IDC_CO_JP", "IDC_NE_JP"}) {
        // These boxes are unticked so that .net is the one suffix left, the same as swapTlds
        // below. If the two differ, the window offers other names than the test expects.
        auto *check = dlg.findChild<QCheckBox *>(QLatin1String(box));
        QVERIFY2(check, box);
        check->setChecked(false);
    }
    dlg.AddResultRow(Row(QStringLiteral("blog.com"), RESULT_NO_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("shop.com"), RESULT_MATCH));
    dlg.m_listResult->FlushNewRows();

    // What the window is to offer: the maker's lookalikes, but for one watched already.
    LookalikeOptions options;
    options.swapTlds = {QStringLiteral("net")};
    // The expected names come from the same maker as the window's, so the test holds when the
    // maker's rules change and checks only what the window does with them.
    const QList<Lookalike> made = MakeLookalikes(QStringLiteral("shop.com"), options);
    // Makes sure there is a second name to watch beforehand and at least one more left to offer.
    QVERIFY(made.size() > 2);
    const Lookalike watched = made.at(1);
    QVERIFY(
        dlg.watchStore()->add({Name(watched.name.toLatin1())}, QDateTime::currentDateTimeUtc()));
    // How many names of each kind the window should offer, without the one watched already. The
    // map is ordered by the kind's number, which is also the order of the question's lines.
    QMap<int, int> perKind;
    for (const Lookalike &lookalike : made) {
        if (lookalike.name != watched.name)
            ++perKind[int(lookalike.kind)];
    }
    // The last comparison of the test counts the TLD swaps in the dialog. Without one here it
    // would compare nothing with nothing.
    QVERIFY(perKind.contains(int(LookalikeKind::TldSwap)));

    // Row 0 is a free name: it can be watched itself, but its lookalikes are not offered.
    QVERIFY(!MenuOnRow(dlg, 0).contains(QStringLiteral("IDM_WATCH_LOOKALIKES")));
    QVERIFY(MenuOnRow(dlg, 0).contains(QStringLiteral("IDM_WATCH_ADD")));
    // Opens the menu on the taken row, picks the entry and waits for the question. The question
    // does not block, so the test can read and answer it after this returns.
    const auto ask = [&] {
        return MenuOnRow(dlg, 1, "IDM_WATCH_LOOKALIKES")
                   .contains(QStringLiteral("IDM_WATCH_LOOKALIKES")) &&
               QTest::qWaitFor([&] { return dlg.lookalikeQuestion() != nullptr; }) &&
               dlg.lookalikeQuestion()->isVisible();
    };
    QVERIFY(ask());
    QMessageBox *box = dlg.lookalikeQuestion();
    QStringList lines = box->text().split(QLatin1Char('\n'));
    // Taking the first and last lines off leaves one line per kind between them, for the
    // comparison with expected.
    QCOMPARE(lines.takeFirst(),
             QStringLiteral("shop.com の類似名 %1 件をウォッチリストに追加しますか?")
                 .arg(made.size() - 1));
    QCOMPARE(lines.takeLast(), QStringLiteral("すでにウォッチしている 1 件はそのままです。"));
    QStringList expected;
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it) {
        expected.append(QStringLiteral("%1: %2 件")
                            .arg(WatchLookalikeKindText(LookalikeKindName(LookalikeKind(it.key()))))
                            .arg(it.value()));
    }
    QCOMPARE(lines, expected);
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));

    box->button(QMessageBox::Cancel)->click();
    QTRY_VERIFY(!dlg.lookalikeQuestion());
    // Only the name watched beforehand: Cancel added nothing.
    QCOMPARE(dlg.watchStore()->list().size(), 1);
    QVERIFY(!box->isVisible());

    QVERIFY(ask());
    dlg.lookalikeQuestion()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(!dlg.lookalikeQuestion());
    const QList<WatchedName> group = dlg.watchStore()->listGroup(QStringLiteral("shop.com"));
    // One less than were made, since the name watched already stays outside the group.
    QCOMPARE(group.size(), made.size() - 1);
    for (const WatchedName &name : group) {
        QVERIFY(!name.groupKind.isEmpty());
        QVERIFY(name.typed != watched.name);
    }
    // Adding the group must not draw in a name the user had added alone.
    QCOMPARE(dlg.watchStore()->find(watched.name.toLatin1())->group, QString());
    // The dialog shows the group beside each of its names.
    CWatchListDlg *list = dlg.OnWatchList();
    QVERIFY(list);
    const QStringList groups = Column(list->m_listNames, WatchNameModel::ColGroup);
    // The one blank cell belongs to the name watched on its own; the others show their group and
    // kind.
    QCOMPARE(groups.count(QString()), 1);
    QCOMPARE(groups.count(QStringLiteral("shop.com (%1)")
                              .arg(WatchLookalikeKindText(QStringLiteral("tld-swap")))),
             perKind.value(int(LookalikeKind::TldSwap)));
}

// A lookalike's notice names its group and kind, and what the record says of who registered it.
void TestWatchList::lookalikeNotices() {
    WatchEvent taken;
    taken.kind = WatchEventKind::Taken;
    taken.oldValue = QStringLiteral("NO MATCH");
    taken.newValue = QStringLiteral("MATCH");
    taken.group = QStringLiteral("shop.com");
    taken.groupKind = QStringLiteral("omission");
    taken.registrar = QStringLiteral("Example Registrar");
    taken.created = QStringLiteral("2026-05-01T10:00:00Z");
    // The registrar and the creation date each add a line to the body, under the change of
    // verdict.
    WatchNotification notice = WatchNoticeFor(QStringLiteral("shp.com"), taken);
    QCOMPARE(notice.summary, QStringLiteral("shp.com が登録されました (shop.com の類似名、脱字)"));
    QCOMPARE(notice.body, QStringLiteral("NO MATCH → MATCH\nﾚｼﾞｽﾄﾗ: Example Registrar\n"
                                         "登録日: 2026-05-01T10:00:00Z"));
    // A name in no group says nothing of one.
    taken.group.clear();
    // The registrar and the date stay set, so what changes in the summary comes from the group
    // alone.
    taken.groupKind.clear();
    notice = WatchNoticeFor(QStringLiteral("shp.com"), taken);
    QCOMPARE(notice.summary, QStringLiteral("shp.com が登録されました"));
}

// A failed add (the disk full) is told; the good add after it, and the dialog that lists the
// names then, tell no failure.
void TestWatchList::goodAddAfterFailedOneTold() {
    QStringList messages;
    // Takes the place of the hook from init(), which would fail the test at the first message. The
    // capture is by reference, so cleanup() has to drop it before another test runs.
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    // Enough names that they cannot all fit in the pages the new file already has. One or two
    // might fit, and then the add would not fail.
    for (int n = 0; n < 300; ++n)
        dlg.AddResultRow(Row(QStringLiteral("name-%1.com").arg(n), RESULT_NO_MATCH));
    dlg.m_listResult->FlushNewRows();
    dlg.m_listResult->selectAll();
    // The file may not grow past the pages it has, as on a full disk.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA max_page_count=1")));
    // SQLite does not lower the page limit below the file's present size, so the 1 set above means
    // no growth at all. The add fails as a whole: one message for 300 names, and an empty list
    // after it.
    dlg.OnWatchAdd();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QLatin1String("database or disk is full")),
             qPrintable(messages[0]));
    QVERIFY(dlg.watchStore()->list().isEmpty());

    // Raises the limit again so that the file can grow. It is a setting of the connection, so it
    // has to be changed on the window's open list and not through a second store.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA max_page_count=1073741823")));
    dlg.m_listResult->clearSelection();
    // Row 7 holds name-7.com; these names are not padded with zeros.
    dlg.m_listResult->selectionModel()->select(
        dlg.m_modelResult->index(7, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    dlg.OnWatchAdd();
    // Still the one message from before: the earlier failure must not be told again by an add that
    // went well.
    QCOMPARE(messages.size(), 1);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(watch);
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QCOMPARE(Column(watch->m_listNames, 0), QStringList{"name-7.com"});
    QCOMPARE(StatusText(watch), QStringLiteral("1 件"));
}

// A remove that fails is told in the dialog's status, though the lists are read again after it;
// the remove that goes well after it tells the count.
void TestWatchList::failedRemoveTold() {
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net")}, QDateTime::currentDateTimeUtc()));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    // The selection is cleared first, because a failed remove leaves its row selected. The result
    // says whether the question came up, not whether the remove succeeded.
    const auto removeConfirmed = [&](const char *name) {
        watch->m_listNames->clearSelection();
        SelectRow(watch->m_listNames, RowNamed(watch->m_listNames, QLatin1String(name)));
        watch->OnRemove();
        QMessageBox *box = watch->removeQuestion();
        if (box)
            QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
        return box != nullptr;
    };
    // SQLite refuses every write, as to a file made read-only under it.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA query_only=1")));
    // The question comes before the write, so it is asked here too. The failure shows only after
    // Yes.
    QVERIFY(removeConfirmed("shop.com"));
    QVERIFY2(StatusText(watch).contains(QLatin1String("attempt to write a readonly database")),
             qPrintable(StatusText(watch)));
    // The names are still in the store, so both rows must still be listed.
    QCOMPARE(Column(watch->m_listNames, 0), (QStringList{"blog.net", "shop.com"}));

    // Allows writes again on the same connection; like the limit on the file's size, this setting
    // belongs to the connection and not to the file.
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA query_only=0")));
    QVERIFY(removeConfirmed("shop.com"));
    QCOMPARE(Column(watch->m_listNames, 0), QStringList{"blog.net"});
    // The count takes the place of the error text.
    QCOMPARE(StatusText(watch), QStringLiteral("1 件"));
}

void TestWatchList::dueNameCheckedInBackground() {
    Registry registry;
    QVERIFY(registry.Start());
    // Slow enough to type while the check is under way.
    registry.server.setScriptFor("shop.com",
                                 Script{Behaviour::DelayThenAnswer, Taken("shop.com"), 600});
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com")}, QDateTime::currentDateTimeUtc()));
    }
    CDomainCheckDlg dlg(registry.servers, registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    // Nothing is checked inside the call: the check runs from the event loop.
    QCOMPARE(registry.server.connectionCount(), 0);
    // The wait runs the event loop, which starts the check. The answer comes 600 ms after the
    // request, and the checks that follow are made within that time.
    QTRY_COMPARE(registry.RequestsFor("shop.com"), 1);

    // The window takes input while the answer is awaited, and no row is added for it.
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    QTest::keyClicks(edit, QStringLiteral("typed"));
    QCOMPARE(edit->text(), QStringLiteral("typed"));
    // A check is recorded when its answer has come, not when it starts.
    QVERIFY(dlg.watchStore()->history("shop.com").isEmpty());
    QCOMPARE(dlg.watchScheduler()->runningCount(), 1);
    // A second process finds it claimed.
    WatchStore other;
    QVERIFY(other.open(m_path));
    // The name is due, so an empty result can only come from the window's claim on it.
    QVERIFY(other.claim(QDateTime::currentDateTimeUtc(), 10).isEmpty());

    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    const WatchedName name = *dlg.watchStore()->find("shop.com");
    QCOMPARE(name.nLastResult, int(RESULT_MATCH));
    QCOMPARE(name.expires, QStringLiteral("2027-08-13T04:00:00Z"));
    // A day ahead by the default interval; an hour is enough to show that the next check was moved
    // and leaves room for slow runs.
    QVERIFY(name.nextDue > QDateTime::currentDateTimeUtc().addSecs(3600));
    // Background checks write to the watch list and add no row to the results.
    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    // The record is written before the check is wholly over, so the running count is waited for
    // separately.
    QTRY_COMPARE(dlg.watchScheduler()->runningCount(), 0);
    // Checked once, and not again until due.
    QTest::qWait(100);
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
}

void TestWatchList::noBackgroundCheckDuringCheck() {
    Registry registry;
    QVERIFY(registry.Start());
    // The answer takes 500 ms, which leaves time for the timers below to fire while the CHECK
    // waits.
    registry.server.setScriptFor("busy.com", Script{Behaviour::DelayThenAnswer, kFree, 500});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        // Due an hour from now, on the test's clock.
        QVERIFY(store.add({Name("shop.com")}, now.addSecs(3600)));
    }
    CDomainCheckDlg dlg(registry.servers, registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    QDateTime clock = now;
    // The scheduler reads the time through this function, so giving clock another value moves its
    // time on at once.
    dlg.watchScheduler()->setClock([&clock] { return clock; });
    // Time for a check that should not happen to show itself.
    QTest::qWait(50);
    QCOMPARE(registry.RequestsFor("shop.com"), 0);

    // The name comes due while the CHECK waits for its answer.
    int requestsDuringCheck = -1;
    bool heldDuringCheck = false;
    // At 100 ms the clock jumps two hours, past the name's due time of one hour, and the scheduler
    // is told to look. At 300 ms the requests are counted. The answer to the CHECK comes at 500
    // ms, so both happen while it waits.
    QTimer::singleShot(100, &dlg, [&] {
        clock = now.addSecs(7200);
        dlg.watchScheduler()->start();
        QTimer::singleShot(200, &dlg, [&] {
            requestsDuringCheck = registry.RequestsFor("shop.com");
            heldDuringCheck = dlg.watchScheduler()->isHeld();
        });
    });
    dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"))->setText(QStringLiteral("busy.com"));
    // Returns when the CHECK is over but lets events run meanwhile, which is how the timers set
    // above get their turn.
    dlg.OnCheck();
    QCOMPARE(dlg.m_modelResult->rowCount(), 1);
    QCOMPARE(requestsDuringCheck, 0);
    QVERIFY(heldDuringCheck);
    QCOMPARE(registry.RequestsFor("shop.com"), 0);
    // Once the CHECK is over, the due name is checked.
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    // Held back, not lost: exactly one request goes out afterwards.
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
}

void TestWatchList::checkUnderWayGivenBackAtCheck() {
    Registry registry;
    QVERIFY(registry.Start());
    // With no answer ever coming, the check stays under way until something cuts it off or its 3
    // second timeout passes.
    registry.server.setScriptFor("shop.com", Script{Behaviour::Silent, {}});
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com")}, QDateTime::currentDateTimeUtc()));
    }
    CDomainCheckDlg dlg(registry.servers, registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    QTRY_COMPARE(registry.RequestsFor("shop.com"), 1);
    WatchStore other;
    QVERIFY(other.open(m_path));
    QList<WatchClaim> claimedDuringCheck;
    int openDuringCheck = -1;
    // Fires 50 ms into the CHECK, whose own answer takes 300 ms, so it sees the state while the
    // CHECK is running.
    QTimer::singleShot(50, &dlg, [&] {
        // The background check is cut off and its name due again for anyone.
        openDuringCheck = registry.server.openConnectionCount();
        // A claim succeeds only on a name that is due and not claimed, so getting shop.com here
        // proves that the window gave it back. The claim is kept on purpose for the part below.
        claimedDuringCheck = other.claim(QDateTime::currentDateTimeUtc(), 10);
    });
    registry.server.setScriptFor("blog.com", Script{Behaviour::DelayThenAnswer, kFree, 300});
    dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"))->setText(QStringLiteral("blog.com"));
    dlg.OnCheck();
    QCOMPARE(openDuringCheck, 1);  // the CHECK's own connection alone
    QCOMPARE(claimedDuringCheck.size(), 1);
    QCOMPARE(claimedDuringCheck.constFirst().requestAscii, QByteArray("shop.com"));
    // Nothing was written for the check cut off.
    QVERIFY(dlg.watchStore()->history("shop.com").isEmpty());
    // While the other process holds it, the window leaves it alone; once given back, it is
    // checked again.
    QTest::qWait(100);
    // The one request is the check that was cut off.
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
    // The script changes before the claim is released, so the next check cannot meet the silent
    // server.
    registry.server.setScriptFor("shop.com", Script{Behaviour::AnswerAndClose, kFree});
    QVERIFY(other.release(claimedDuringCheck.constFirst()));
    // The release was made through another store, so the scheduler is told to look at the list
    // again.
    dlg.watchScheduler()->start();
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    QCOMPARE(dlg.watchStore()->find("shop.com")->nLastResult, int(RESULT_NO_MATCH));
}

void TestWatchList::notifiesThroughSeam_data() {
    // A verdict recorded earlier, against which the check now is compared. The column after it
    // says what the server answers now.
    QTest::addColumn<int>("before");  // -1: never checked
    QTest::addColumn<bool>("takenNow");
    QTest::addColumn<QStringList>("summaries");
    QTest::newRow("first check: the baseline, no notice") << -1 << true << QStringList();
    QTest::newRow("taken, then free")
        << int(RESULT_MATCH) << false << QStringList{"shop.com が空きになりました"};
    QTest::newRow("free, then taken")
        << int(RESULT_NO_MATCH) << true << QStringList{"shop.com が登録されました"};
    QTest::newRow("taken, still taken") << int(RESULT_MATCH) << true << QStringList();
}

void TestWatchList::notifiesThroughSeam() {
    QFETCH(int, before);
    QFETCH(bool, takenNow);
    QFETCH(QStringList, summaries);
    Registry registry;
    QVERIFY(registry.Start());
    // Free is the server's default answer, so a script is needed only for the taken case.
    if (takenNow)
        registry.server.setScriptFor("shop.com",
                                     Script{Behaviour::AnswerAndClose, Taken("shop.com")});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com")}, now.addDays(-2)));
        if (before >= 0) {
            QVERIFY(RecordCheck(store, "shop.com", Check(now.addDays(-2), before)));
            // Due again now.
            QVERIFY(store.add(
                {WatchAddition{QStringLiteral("shop.com"), "shop.com", 3600, std::nullopt}},
                now.addDays(-2)));
        }
    }
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    // The earlier record, where there is one, and the check made now.
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), before >= 0 ? 2 : 1);
    // The notices are read only when no check is running any more, so one sent at the end of the
    // check is not missed.
    QTRY_COMPARE(dlg.watchScheduler()->runningCount(), 0);
    QStringList sent;
    for (const WatchNotification &notice : std::as_const(m_sent)) {
        sent.append(notice.summary);
        QVERIFY(!notice.body.isEmpty());
    }
    QCOMPARE(sent, summaries);
}

// The dialog, the menu items and the notices in English where the user's language is not
// Japanese.
// The dialog's failure of one call in the window's language, what SQLite said in its own words
// in parentheses after the sentence, and nothing of the companion's English beside Japanese.
void TestWatchList::storeErrorInWindowLanguage_data() {
    QTest::addColumn<UiLanguage>("language");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("Japanese") << UiLanguage::Japanese
                              << QStringLiteral("ここでは読むことしかできません");
    QTest::newRow("English") << UiLanguage::English << QStringLiteral("it may only be read here");
}

void TestWatchList::storeErrorInWindowLanguage() {
    QFETCH(UiLanguage, language);
    QFETCH(QString, sentence);
    InstallTranslations(language);
    // A failed QVERIFY or QCOMPARE returns from the function at once, so the language is put back
    // by a destructor. Declared before the dialog, it runs after the dialog is gone.
    struct Back {
        ~Back() { InstallTranslations(UiLanguage::Japanese); }
    } back;
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com")}, QDateTime::currentDateTimeUtc()));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QVERIFY(ExecuteOnOpenList(QStringLiteral("PRAGMA query_only=1")));
    SelectRow(watch->m_listNames, RowNamed(watch->m_listNames, QLatin1String("shop.com")));
    watch->OnRemove();
    QMessageBox *box = watch->removeQuestion();
    QVERIFY(box);
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    // The message shows the path with the platform's own separators, so the expected text has to
    // as well.
    const QString file = QDir::toNativeSeparators(m_path);
    // The whole status text is built and compared for equality. A search for the sentence would
    // not notice a second one in the other language beside it.
    const QString expected =
        language == UiLanguage::Japanese
            ? QStringLiteral(
                  "ウォッチリストのファイル %1: %2 (attempt to write a readonly database)")
                  .arg(file, sentence)
            : QStringLiteral("watch list file %1: %2 (attempt to write a readonly database)")
                  .arg(file, sentence);
    QCOMPARE(StatusText(watch), expected);
}

void TestWatchList::englishTexts() {
    InstallTranslations(UiLanguage::English);
    struct Back {
        ~Back() { InstallTranslations(UiLanguage::Japanese); }
    } back;
    WatchEvent expiry;
    expiry.kind = WatchEventKind::Expiry;
    // An expiry event keeps the days left in its old value. 1 takes the singular "day", and 30
    // below the plural.
    expiry.oldValue = QStringLiteral("1");
    expiry.newValue = QStringLiteral("2026-06-01");
    QCOMPARE(WatchNoticeFor(QStringLiteral("shop.com"), expiry).summary,
             QStringLiteral("shop.com expires in 1 day"));
    expiry.oldValue = QStringLiteral("30");
    QCOMPARE(WatchNoticeFor(QStringLiteral("shop.com"), expiry).summary,
             QStringLiteral("shop.com expires in 30 days"));
    WatchEvent freed;
    freed.kind = WatchEventKind::Freed;
    QCOMPARE(WatchNoticeFor(QStringLiteral("shop.com"), freed).summary,
             QStringLiteral("shop.com is free now"));

    CDomainCheckDlg dlg{PlanOverrides()};
    // The list is new and empty, so no name is due and the scheduler need not be held.
    QVERIFY(dlg.OpenWatchList(m_path));
    // Collected from the results list first and then from the window, and the expected texts stand
    // in that order.
    QStringList items;
    for (const QAction *action : dlg.m_listResult->actions()) {
        if (action->objectName().startsWith(QLatin1String("IDM_WATCH")))
            items.append(action->text());
    }
    for (const QAction *action : dlg.actions()) {
        if (action->objectName().startsWith(QLatin1String("IDM_WATCH")))
            items.append(action->text());
    }
    QCOMPARE(items, (QStringList{"Add to Wa&tch List", "Watch Its Loo&kalikes…", "&Watch List…"}));
    WatchEvent taken;
    taken.kind = WatchEventKind::Taken;
    taken.group = QStringLiteral("shop.com");
    taken.groupKind = QStringLiteral("omission");
    QCOMPARE(WatchNoticeFor(QStringLiteral("shp.com"), taken).summary,
             QStringLiteral("shp.com has been registered (a lookalike of shop.com, omission)"));
    CWatchListDlg *watch = dlg.OnWatchList();
    QCOMPARE(watch->windowTitle(), QStringLiteral("Watch List"));
    QCOMPARE(watch->m_listNames->model()->headerData(5, Qt::Horizontal).toString(),
             QStringLiteral("Next check"));
    QCOMPARE(watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_CHECK_NOW"))->text(),
             QStringLiteral("Check &Now"));
}

// A list whose names are sound opens; the damage elsewhere is found before the first
// background write, told once, and the file left as it was.
void TestWatchList::damagedListToldOnce() {
    QVERIFY(WriteListWithDamagedAnswers(m_path, 5));  // checked long ago: every name is due
    // Read before the window touches the file, to compare with what is there once the dialog is
    // gone.
    const QByteArray before = FileBytes(m_path);
    QStringList messages;
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };
    Registry registry;
    QVERIFY(registry.Start());
    {
        CDomainCheckDlg dlg(registry.servers, registry.config);
        QVERIFY(dlg.OpenWatchList(m_path));
        // The damage is found while the event loop runs, after OpenWatchList has already returned
        // true.
        QTRY_COMPARE(messages.size(), 1);
        // In the window's language, SQLite's own words in parentheses after the sentence.
        QVERIFY2(messages[0].contains(QStringLiteral("壊れています。そのままにしてあります (")) &&
                     !messages[0].contains(QLatin1String("left as it is")),
                 qPrintable(messages[0]));
        // Even a direct request to check every name must neither ask a server nor bring up the
        // message a second time.
        dlg.watchScheduler()->checkAllNow();
        QTest::qWait(50);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(registry.server.connectionCount(), 0);
    }
    // Compared after the inner scope has destroyed the dialog and closed its store, so a write
    // made on closing, or a file left beside the list, would be seen too.
    QCOMPARE(FileBytes(m_path), before);
    QCOMPARE(SideFiles(m_path), QStringList());
}

// The window has the whole file read in a thread of its own when it opens the list, so that
// its first write does not read it on the window's thread.
void TestWatchList::fileReadInBackground() {
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(store.add({Name("shop.com"), Name("blog.com")}, now));
        // Both names were added as due now, so a plain claim takes them. Recording a check moves
        // their next one a day on, and the window then has nothing to ask the server.
        for (const WatchClaim &claim : store.claim(now, 10)) {
            WatchCheck check;
            check.time = now;
            check.nResult = RESULT_NO_MATCH;
            QVERIFY(store.record(claim, check, now));
        }
    }
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.servers, registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    QVERIFY(!dlg.watchStore()->isFileChecked());  // not inside the call
    // The flag turns true when the thread's result arrives, which needs the event loop.
    QTRY_VERIFY(dlg.watchStore()->isFileChecked());
    QVERIFY(dlg.watchStore()->errorString().isEmpty());
    QCOMPARE(registry.server.connectionCount(), 0);  // none was due
}

void TestWatchList::refusedNameMakesNoFile_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<QByteArray>>("watched");  // empty: no list file at all
    QTest::newRow("one below a registered name")
        << QStringList{"www.example.com"} << QList<QByteArray>{};
    QTest::newRow("one refused beside one watched")
        << QStringList{"www.example.com", "shop.com"} << QList<QByteArray>{"shop.com"};
}

void TestWatchList::refusedNameMakesNoFile() {
    QFETCH(QStringList, names);
    QFETCH(QList<QByteArray>, watched);
    // The program's own window, whose list is made at its first use, in a data folder of
    // the test's own.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Set before defaultPath() is asked for and before the window makes its list, since both have
    // to end up in the temporary folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    struct Back {
        QByteArray old;
        ~Back() { qputenv("XDG_DATA_HOME", old); }
    } back{oldData};
    const QString path = WatchStore::defaultPath();
    // Stops the test if the folder was not taken up; going on would work on the user's own watch
    // list.
    QVERIFY(path.startsWith(data.path()));
    QStringList messages;
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };

    // Built without overrides and without OpenWatchList, so the list is made when it is first
    // needed.
    CDomainCheckDlg dlg;
    for (const QString &name : std::as_const(names))
        dlg.AddResultRow(Row(name, RESULT_ERROR));
    dlg.m_listResult->selectAll();
    dlg.OnWatchAdd();

    // Why, as the companion says it, and a file only for a name that can be watched.
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().startsWith(
                 QStringLiteral("次の名前はウォッチリストに追加できません。\nwww.example.com: ")),
             qPrintable(messages.first()));
    // One line break: the heading and a single refused name. In the second row this shows that
    // shop.com is not reported as refused.
    QCOMPARE(messages.first().count(u'\n'), 1);
    // In the first row nothing can be watched, so the attempt must leave no file behind at all.
    QCOMPARE(QFileInfo::exists(path), !watched.isEmpty());
    if (!watched.isEmpty()) {
        QList<QByteArray> requests;
        for (const WatchedName &name : dlg.watchStore()->list())
            requests.append(name.requestAscii);
        QCOMPARE(requests, watched);
    }
}

void TestWatchList::dialogColumnsShowWholeTimes() {
    // Both names are overdue by the time the list is opened, so the scheduler is held to keep the
    // rows as recorded.
    const QDateTime checked = QDateTime::currentDateTimeUtc().addDays(-2);
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        // A name longer than a header text, so the first column has to be sized by its contents.
        QVERIFY(store.add({Name("a-rather-long-name-to-watch.com"), Name("blog.net")}, checked));
        QVERIFY(
            RecordCheck(store, "a-rather-long-name-to-watch.com", Check(checked, RESULT_MATCH)));
        QVERIFY(RecordCheck(store, "blog.net", Check(checked, RESULT_MATCH)));
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    // Fills the history list, which would otherwise have no rows to measure.
    watch->m_listNames->setCurrentIndex(RowNamed(watch->m_listNames, "blog.net"));

    // Every cell but the stretched last column's whole: the times with hours and minutes.
    const QRegularExpression time(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d"));
    int times = 0;
    for (QTreeView *list : {watch->m_listNames, watch->m_listHistory, watch->m_listEvents}) {
        const QAbstractItemModel *model = list->model();
        QVERIFY(model->rowCount() > 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            // Stops before the last column, which takes whatever width is left and may cut its
            // text.
            for (int column = 0; column + 1 < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                const QString text = index.data().toString();
                times += time.match(text).hasMatch() ? 1 : 0;
                // Set up the way the view would draw the cell. Marked rows are bold and need more
                // width than the list's plain font suggests, so the cell's own font is used where
                // it has one.
                QStyleOptionViewItem option;
                option.initFrom(list);
                option.font = index.data(Qt::FontRole).isValid()
                                  ? index.data(Qt::FontRole).value<QFont>()
                                  : list->font();
                option.fontMetrics = QFontMetrics(option.font);
                // The width the delegate asks for includes its margins, so a column as wide as
                // this shows the text without an ellipsis.
                const int needed = list->itemDelegate()->sizeHint(option, index).width();
                QVERIFY2(list->columnWidth(column) >= needed,
                         qPrintable(QStringLiteral("%1: %2 < %3")
                                        .arg(text)
                                        .arg(list->columnWidth(column))
                                        .arg(needed)));
            }
        }
    }
    // Guards the loop itself: if the times were missing or written differently, the widths could
    // all be right and the test would still prove nothing about them.
    QVERIFY(times >= 2);  // the history's and the events' times

    // The dialog never opens past the screen's edges or larger than it.
    const QRect screen = dlg.screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so these have to be on the screen
    // too.
    QVERIFY(screen.contains(watch->frameGeometry()));
}

QTEST_MAIN(TestWatchList)
#include "tst_watchlist.moc"
