// The window's watch list: the dialog over a list in a temporary file, adding names from the
// results list's menu, the background re-checks against a fake WHOIS server, and the
// notifications of what they find.

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "check/domaincheck.h"
#include "support/fakewhoisserver.h"
#include "tests/ui/modalwatch.h"
#include "tests/watch/watchfiles.h"
#include "text/codepage.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"
#include "ui/resultlistview.h"
#include "ui/uilanguage.h"
#include "ui/watchlistdlg.h"
#include "ui/watchscheduler.h"
#include "watch/watchnotifier.h"
#include "watch/watchstore.h"

Q_DECLARE_METATYPE(WatchEventKind)

namespace {

using Script = FakeWhoisServer::Script;
using Behaviour = FakeWhoisServer::Behaviour;

const QByteArray kFree = "No match for domain \"SHOP.COM\".\r\n";
QByteArray Taken(const QByteArray &name) {
    return "   Domain Name: " + name.toUpper() +
           "\r\n   Registrar: Example Registrar\r\n"
           "   Registry Expiry Date: 2027-08-13T04:00:00Z\r\n"
           "   Domain Status: clientTransferProhibited https://icann.org/epp\r\n";
}

// .com/.net and .jp on loopback; every name free unless scripted otherwise.
struct Registry {
    FakeWhoisServer server;
    WhoisConfig config;

    bool Start() {
        if (!server.start())
            return false;
        server.setScript(Script{Behaviour::AnswerAndClose, kFree});
        config.servers.comNet = server.endpoint();
        config.servers.jp = server.endpoint();
        config.answerTimeoutMs = 3000;
        config.connectTimeoutMs = 3000;
        return true;
    }
    int RequestsFor(const QByteArray &name) const {
        int n = 0;
        for (const QByteArray &request : server.requests())
            n += request.startsWith(name + "\r\n") || request.startsWith(name + '\n') ? 1 : 0;
        return n;
    }
};

WatchAddition Name(const char *request) {
    return WatchAddition{QString::fromLatin1(request), QByteArray(request), std::nullopt,
                         std::nullopt};
}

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
    for (const WatchClaim &claim : store.claim(check.time, 1000, WatchStore::Claiming::All)) {
        if (claim.requestAscii == request) {
            if (!store.record(claim, check, check.time))
                return false;
        } else {
            store.release(claim);
        }
    }
    return true;
}

CheckResult Row(const QString &domain, int verdict) {
    CheckResult result;
    result.nResult = verdict;
    result.strDomain = Cp932FromUnicode(domain);
    result.stTime = QDateTime::currentDateTime();
    return result;
}

QStringList Column(const QTreeWidget *list, int column) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(column));
    return texts;
}

QTreeWidgetItem *ItemNamed(const QTreeWidget *list, const QString &name) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (item->text(0).endsWith(name))
            return item;
    }
    return nullptr;
}

// The seam's stand-in: keeps what the window sends.
class RecordingNotifier final : public WatchNotifier {
public:
    RecordingNotifier(QList<WatchNotification> *to, QObject *parent)
        : WatchNotifier(parent), m_sent(to) {}
    void send(const WatchNotification &notification) override { m_sent->append(notification); }
    int pendingCount() const override { return 0; }
    QString errorString() const override { return QString(); }

private:
    QList<WatchNotification> *m_sent;
};

}  // namespace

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
    void addFromContextMenu();
    void dueNameCheckedInBackground();
    void noBackgroundCheckDuringCheck();
    void checkUnderWayGivenBackAtCheck();
    void notifiesThroughSeam_data();
    void notifiesThroughSeam();
    void englishTexts();
    void damagedListToldOnce();
    void fileReadInBackground();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QList<WatchNotification> m_sent;
};

void TestWatchList::init() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(
        QStringLiteral("watch-%1.sqlite").arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(m_path);
    m_sent.clear();
    CDomainCheckDlg::s_makeNotifier = [this](CDomainCheckDlg *dlg) {
        return new RecordingNotifier(&m_sent, dlg);
    };
    CDomainCheckDlg::s_messageBox = [](QWidget *, const QString &text) { QFAIL(qPrintable(text)); };
}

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
    QTest::newRow("first: no notice") << WatchEventKind::First << ""
                                      << "MATCH" << false << ""
                                      << "";
    QTest::newRow("freed") << WatchEventKind::Freed << "MATCH"
                           << "NO MATCH" << false << "shop.com が空きになりました"
                           << "MATCH → NO MATCH";
    QTest::newRow("taken") << WatchEventKind::Taken << "NO MATCH"
                           << "MATCH" << false << "shop.com が登録されました"
                           << "NO MATCH → MATCH";
    QTest::newRow("status with forecast")
        << WatchEventKind::Status << "ok"
        << "redemptionperiod" << true << "shop.com のｽﾃｰﾀｽが変わりました"
        << "ok → redemptionperiod\n削除予測: 2026-06-01..2026-06-06";
    QTest::newRow("expiry") << WatchEventKind::Expiry << "7"
                            << "2026-06-01T00:00:00Z" << false << "shop.com の有効期限まであと 7 日"
                            << "2026-06-01T00:00:00Z";
    QTest::newRow("renewed") << WatchEventKind::Renewed << "2026-06-01"
                             << "2027-06-01" << false << "shop.com の有効期限が延びました"
                             << "2026-06-01 → 2027-06-01";
    QTest::newRow("registrar") << WatchEventKind::Registrar << "A"
                               << "B" << false << "shop.com のﾚｼﾞｽﾄﾗが変わりました"
                               << "A → B";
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
    if (withDrop)
        event.drop = DropForecast{QDate(2026, 6, 1), QDate(2026, 6, 6)};
    const WatchNotification notice = WatchNoticeFor(QStringLiteral("shop.com"), event);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body, body);
}

void TestWatchList::dialogListsNames() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net"), Name("cafe.jp")}, now));
        WatchCheck taken = Check(now, RESULT_MATCH);
        taken.fields.drop = DropForecast{QDate(2027, 9, 17), QDate(2027, 10, 2)};
        QVERIFY(RecordCheck(store, "shop.com", taken));
        QVERIFY(RecordCheck(store, "blog.net", Check(now, RESULT_NO_MATCH)));
    }
    CDomainCheckDlg dlg(Registry().config);
    QVERIFY(dlg.OpenWatchList(m_path));
    // Not due again for a day: nothing checks them here.
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(watch);
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QVERIFY(!watch->isModal());
    // By name, each with what its last check found.
    QCOMPARE(Column(watch->m_listNames, 0), (QStringList{"blog.net", "cafe.jp", "shop.com"}));
    QCOMPARE(Column(watch->m_listNames, 1), (QStringList{"NO MATCH", "", "MATCH"}));
    QCOMPARE(Column(watch->m_listNames, 2), (QStringList{"", "", "2027-08-13T04:00:00Z"}));
    QCOMPARE(Column(watch->m_listNames, 3), (QStringList{"", "", "clientTransferProhibited"}));
    QCOMPARE(Column(watch->m_listNames, 4), (QStringList{"", "", "2027-09-17..2027-10-02"}));
    const QString nextDay =
        now.addDays(1).toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
    QCOMPARE(ItemNamed(watch->m_listNames, "shop.com")->text(5), nextDay);
    // Opened again, the same dialog comes forward.
    QCOMPARE(dlg.OnWatchList(), watch);
}

void TestWatchList::dialogRemovesNames() {
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com"), Name("blog.net"), Name("cafe.jp")},
                          QDateTime::currentDateTimeUtc().addDays(1)));
    }
    CDomainCheckDlg dlg(Registry().config);
    QVERIFY(dlg.OpenWatchList(m_path));
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    auto *remove = watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_REMOVE"));
    QVERIFY(!remove->isEnabled());
    ItemNamed(watch->m_listNames, "shop.com")->setSelected(true);
    ItemNamed(watch->m_listNames, "cafe.jp")->setSelected(true);
    QVERIFY(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(Column(watch->m_listNames, 0), QStringList{"blog.net"});
    QList<QByteArray> left;
    for (const WatchedName &name : dlg.watchStore()->list())
        left.append(name.requestAscii);
    QCOMPARE(left, QList<QByteArray>{"blog.net"});
}

void TestWatchList::dialogShowsHistory() {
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
    CDomainCheckDlg dlg(Registry().config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    watch->m_listNames->setCurrentItem(ItemNamed(watch->m_listNames, "shop.com"));
    // The newest check first.
    QCOMPARE(Column(watch->m_listHistory, 1), (QStringList{"MATCH", "TIMEOUT", "NO MATCH"}));
    QCOMPARE(Column(watch->m_listHistory, 4), (QStringList{"", "no answer in time", ""}));
    QCOMPARE(Column(watch->m_listHistory, 2).constFirst(), QStringLiteral("2027-08-13T04:00:00Z"));
    watch->m_listNames->setCurrentItem(ItemNamed(watch->m_listNames, "blog.net"));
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
        const QList<WatchStoredEvent> before = store.events(now.addDays(-31));
        QCOMPARE(before.size(), 2);
        // Shown before: the baselines.
        oldEvent = before.constFirst().id;
        QVERIFY(store.markShown({before.at(0).id, before.at(1).id}));
        QVERIFY(RecordCheck(store, "shop.com", Check(now.addDays(-1), RESULT_NO_MATCH)));
    }
    CDomainCheckDlg dlg(Registry().config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    CWatchListDlg *watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));

    // Newest first; the new one marked, those shown before not.
    QCOMPARE(Column(watch->m_listEvents, 1), (QStringList{"shop.com", "blog.net", "shop.com"}));
    QCOMPARE(Column(watch->m_listEvents, 2), (QStringList{"空き", "初回", "初回"}));
    QCOMPARE(Column(watch->m_listEvents, 3).constFirst(), QStringLiteral("MATCH"));
    QCOMPARE(Column(watch->m_listEvents, 4).constFirst(), QStringLiteral("NO MATCH"));
    QList<bool> marked;
    for (int i = 0; i < watch->m_listEvents->topLevelItemCount(); ++i)
        marked.append(watch->m_listEvents->topLevelItem(i)->font(0).bold());
    QCOMPARE(marked, (QList<bool>{true, false, false}));
    QVERIFY(watch->m_listEvents->topLevelItem(0)->text(0).startsWith(QStringLiteral("●")));
    // The changed name is marked in the list, the others not.
    QVERIFY(ItemNamed(watch->m_listNames, "shop.com")->font(0).bold());
    QVERIFY(!ItemNamed(watch->m_listNames, "blog.net")->font(0).bold());
    QVERIFY(!ItemNamed(watch->m_listNames, "old.com")->font(0).bold());

    // Listed, so shown: in the store for every other reader, and unmarked in a new dialog.
    bool allShown = true;
    for (const WatchStoredEvent &event : dlg.watchStore()->events(now.addDays(-31)))
        allShown = allShown && event.shown;
    QVERIFY(allShown);
    QVERIFY(oldEvent > 0);
    watch->close();
    QTRY_VERIFY(!dlg.findChild<CWatchListDlg *>());
    watch = dlg.OnWatchList();
    QVERIFY(QTest::qWaitForWindowExposed(watch));
    QCOMPARE(watch->m_listEvents->topLevelItemCount(), 3);
    QVERIFY(!watch->m_listEvents->topLevelItem(0)->font(0).bold());
    QVERIFY(!ItemNamed(watch->m_listNames, "shop.com")->font(0).bold());
}

void TestWatchList::addFromContextMenu() {
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    dlg.watchScheduler()->setHeld(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.AddResultRow(Row(QStringLiteral("shop.com"), RESULT_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("blog.com"), RESULT_NO_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("shop.com"), RESULT_MATCH));
    dlg.AddResultRow(Row(QStringLiteral("cafe.jp"), RESULT_NO_MATCH));
    dlg.m_listResult->FlushNewRows();
    // Rows 1 to 3 selected: shop.com twice, once watched.
    QItemSelectionModel *selection = dlg.m_listResult->selectionModel();
    for (int row = 0; row < 3; ++row)
        selection->select(dlg.m_modelResult->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);

    QStringList items;
    ModalWatch menu(ModalWatch::Popup(), [&](QWidget *w) {
        auto *popup = static_cast<QMenu *>(w);
        for (QAction *action : popup->actions()) {
            items.append(action->text());
            if (action->objectName() == QLatin1String("IDM_WATCH_ADD")) {
                QVERIFY(action->isEnabled());
                popup->setActiveAction(action);
            }
        }
        QTest::keyClick(w, Qt::Key_Return);
    });
    const QPoint spot = dlg.m_listResult->visualRect(dlg.m_modelResult->index(0, 1)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, spot,
                            dlg.m_listResult->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(dlg.m_listResult->viewport(), &click);
    QTRY_VERIFY(menu.ran() || menu.gaveUp());
    QVERIFY(menu.ran());
    QVERIFY(items.contains(QStringLiteral("ウォッチリストに追加")));
    QVERIFY(items.contains(QStringLiteral("ウォッチリスト…")));

    QTRY_COMPARE(dlg.watchStore()->list().size(), 2);
    const QList<WatchedName> names = dlg.watchStore()->list();
    QCOMPARE(names.at(0).requestAscii, QByteArray("blog.com"));
    QCOMPARE(names.at(1).requestAscii, QByteArray("shop.com"));
    for (const WatchedName &name : names) {
        QCOMPARE(name.intervalSeconds, kWatchDefaultIntervalSeconds);
        QVERIFY(!name.lastChecked.isValid());
    }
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
    CDomainCheckDlg dlg(registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    // Nothing is checked inside the call: the check runs from the event loop.
    QCOMPARE(registry.server.connectionCount(), 0);
    QTRY_COMPARE(registry.RequestsFor("shop.com"), 1);

    // The window takes input while the answer is awaited, and no row is added for it.
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    QTest::keyClicks(edit, QStringLiteral("typed"));
    QCOMPARE(edit->text(), QStringLiteral("typed"));
    QVERIFY(dlg.watchStore()->history("shop.com").isEmpty());
    QCOMPARE(dlg.watchScheduler()->runningCount(), 1);
    // A second process finds it claimed.
    WatchStore other;
    QVERIFY(other.open(m_path));
    QVERIFY(other.claim(QDateTime::currentDateTimeUtc(), 10).isEmpty());

    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    const WatchedName name = *dlg.watchStore()->find("shop.com");
    QCOMPARE(name.nLastResult, int(RESULT_MATCH));
    QCOMPARE(name.expires, QStringLiteral("2027-08-13T04:00:00Z"));
    QVERIFY(name.nextDue > QDateTime::currentDateTimeUtc().addSecs(3600));
    QCOMPARE(dlg.m_modelResult->rowCount(), 0);
    QTRY_COMPARE(dlg.watchScheduler()->runningCount(), 0);
    // Checked once, and not again until due.
    QTest::qWait(100);
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
}

void TestWatchList::noBackgroundCheckDuringCheck() {
    Registry registry;
    QVERIFY(registry.Start());
    registry.server.setScriptFor("busy.com", Script{Behaviour::DelayThenAnswer, kFree, 500});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        // Due an hour from now, on the test's clock.
        QVERIFY(store.add({Name("shop.com")}, now.addSecs(3600)));
    }
    CDomainCheckDlg dlg(registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    QDateTime clock = now;
    dlg.watchScheduler()->setClock([&clock] { return clock; });
    QTest::qWait(50);
    QCOMPARE(registry.RequestsFor("shop.com"), 0);

    // The name comes due while the CHECK waits for its answer.
    int requestsDuringCheck = -1;
    bool heldDuringCheck = false;
    QTimer::singleShot(100, &dlg, [&] {
        clock = now.addSecs(7200);
        dlg.watchScheduler()->start();
        QTimer::singleShot(200, &dlg, [&] {
            requestsDuringCheck = registry.RequestsFor("shop.com");
            heldDuringCheck = dlg.watchScheduler()->isHeld();
        });
    });
    dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"))->setText(QStringLiteral("busy.com"));
    dlg.OnCheck();
    QCOMPARE(dlg.m_modelResult->rowCount(), 1);
    QCOMPARE(requestsDuringCheck, 0);
    QVERIFY(heldDuringCheck);
    QCOMPARE(registry.RequestsFor("shop.com"), 0);
    // Once the CHECK is over, the due name is checked.
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
}

void TestWatchList::checkUnderWayGivenBackAtCheck() {
    Registry registry;
    QVERIFY(registry.Start());
    registry.server.setScriptFor("shop.com", Script{Behaviour::Silent, {}});
    {
        WatchStore store;
        QVERIFY(store.open(m_path));
        QVERIFY(store.add({Name("shop.com")}, QDateTime::currentDateTimeUtc()));
    }
    CDomainCheckDlg dlg(registry.config);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QVERIFY(dlg.OpenWatchList(m_path));
    QTRY_COMPARE(registry.RequestsFor("shop.com"), 1);
    WatchStore other;
    QVERIFY(other.open(m_path));
    QList<WatchClaim> claimedDuringCheck;
    int openDuringCheck = -1;
    QTimer::singleShot(50, &dlg, [&] {
        // The background check is cut off and its name due again for anyone.
        openDuringCheck = registry.server.openConnectionCount();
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
    QCOMPARE(registry.RequestsFor("shop.com"), 1);
    registry.server.setScriptFor("shop.com", Script{Behaviour::AnswerAndClose, kFree});
    QVERIFY(other.release(claimedDuringCheck.constFirst()));
    dlg.watchScheduler()->start();
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), 1);
    QCOMPARE(dlg.watchStore()->find("shop.com")->nLastResult, int(RESULT_NO_MATCH));
}

void TestWatchList::notifiesThroughSeam_data() {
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
    CDomainCheckDlg dlg(registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    QTRY_COMPARE(dlg.watchStore()->history("shop.com").size(), before >= 0 ? 2 : 1);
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
void TestWatchList::englishTexts() {
    InstallTranslations(UiLanguage::English);
    struct Back {
        ~Back() { InstallTranslations(UiLanguage::Japanese); }
    } back;
    WatchEvent expiry;
    expiry.kind = WatchEventKind::Expiry;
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

    CDomainCheckDlg dlg(Registry().config);
    QVERIFY(dlg.OpenWatchList(m_path));
    QStringList items;
    for (const QAction *action : dlg.m_listResult->actions()) {
        if (action->objectName().startsWith(QLatin1String("IDM_WATCH")))
            items.append(action->text());
    }
    for (const QAction *action : dlg.actions()) {
        if (action->objectName().startsWith(QLatin1String("IDM_WATCH")))
            items.append(action->text());
    }
    QCOMPARE(items, (QStringList{"Add to Watch &List", "&Watch List…"}));
    CWatchListDlg *watch = dlg.OnWatchList();
    QCOMPARE(watch->windowTitle(), QStringLiteral("Watch List"));
    QCOMPARE(watch->m_listNames->headerItem()->text(5), QStringLiteral("Next check"));
    QCOMPARE(watch->findChild<QPushButton *>(QStringLiteral("IDC_WATCH_CHECK_NOW"))->text(),
             QStringLiteral("Check &Now"));
}

QTEST_MAIN(TestWatchList)
// A list whose names are sound opens; the damage elsewhere is found before the first
// background write, told once, and the file left as it was.
void TestWatchList::damagedListToldOnce() {
    QVERIFY(WriteListWithDamagedAnswers(m_path, 5));  // checked long ago: every name is due
    const QByteArray before = FileBytes(m_path);
    QStringList messages;
    CDomainCheckDlg::s_messageBox = [&](QWidget *, const QString &text) { messages.append(text); };
    Registry registry;
    QVERIFY(registry.Start());
    {
        CDomainCheckDlg dlg(registry.config);
        QVERIFY(dlg.OpenWatchList(m_path));
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QLatin1String("damaged")) &&
                     messages[0].contains(QLatin1String("left as it is")),
                 qPrintable(messages[0]));
        dlg.watchScheduler()->checkAllNow();
        QTest::qWait(50);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(registry.server.connectionCount(), 0);
    }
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
        for (const WatchClaim &claim : store.claim(now, 10)) {
            WatchCheck check;
            check.time = now;
            check.nResult = RESULT_NO_MATCH;
            QVERIFY(store.record(claim, check, now));
        }
    }
    Registry registry;
    QVERIFY(registry.Start());
    CDomainCheckDlg dlg(registry.config);
    QVERIFY(dlg.OpenWatchList(m_path));
    QVERIFY(!dlg.watchStore()->isFileChecked());  // not inside the call
    QTRY_VERIFY(dlg.watchStore()->isFileChecked());
    QVERIFY(dlg.watchStore()->errorString().isEmpty());
    QCOMPARE(registry.server.connectionCount(), 0);  // none was due
}

#include "tst_watchlist.moc"
