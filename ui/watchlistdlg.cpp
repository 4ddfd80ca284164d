/*
 * Shows the watched names, the current name's history and the recent events in three lists, and
 * words events for desktop notices. Refresh rereads everything from the store in a fixed order:
 * FillEvents collects the changed names that FillNames marks, and FillHistory needs the current
 * row that FillNames restores. It runs when the dialog is shown, after a removal and when the
 * scheduler reports a checked name. A row of the names list is tied to the store by the request
 * name in its item data, since its visible text may carry a mark.
 */
#include "ui/watchlistdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "check/rowtext.h"
#include "ui/watchscheduler.h"

namespace {

QString Verdict(int nResult) {
    return QString::fromLatin1(VerdictText(nResult));
}

QString LocalTime(const QDateTime &utc) {
    return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))
                         : QString();
}

QTreeWidget *MakeList(QWidget *parent, const char *id, const QStringList &heads) {
    auto *list = new QTreeWidget(parent);
    list->setObjectName(QLatin1String(id));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels(heads);
    list->header()->setStretchLastSection(true);
    return list;
}

// The request name of a row of the names list.
constexpr int kRequestRole = Qt::UserRole;

}  // namespace

// Two ends that print alike are written once, so a forecast for a single day does not read as a
// range.
QString WatchForecastText(const std::optional<DropForecast> &drop) {
    if (!drop)
        return QString();
    const QString from = drop->from.toString(Qt::ISODate);
    const QString to = drop->to.toString(Qt::ISODate);
    return from == to ? from : from + QStringLiteral("..") + to;
}

// There is no default case, so the compiler can warn when a kind is added without a word for it;
// the return at the end covers a value outside the enum.
QString WatchEventKindText(WatchEventKind kind) {
    switch (kind) {
        case WatchEventKind::First:
            return CWatchListDlg::tr("初回");
        case WatchEventKind::Freed:
            return CWatchListDlg::tr("空き");
        case WatchEventKind::Taken:
            return CWatchListDlg::tr("登録");
        case WatchEventKind::Status:
            return CWatchListDlg::tr("ｽﾃｰﾀｽ");
        case WatchEventKind::Expiry:
            return CWatchListDlg::tr("有効期限");
        case WatchEventKind::Renewed:
            return CWatchListDlg::tr("更新");
        case WatchEventKind::Registrar:
            return CWatchListDlg::tr("ﾚｼﾞｽﾄﾗ");
        case WatchEventKind::Unreachable:
            return CWatchListDlg::tr("接続不可");
    }
    return QString();
}

WatchNotification WatchNoticeFor(const QString &typed, const WatchEvent &event) {
    WatchNotification notice;
    switch (event.kind) {
        case WatchEventKind::First:
            return notice;
        case WatchEventKind::Freed:
            notice.summary = CWatchListDlg::tr("%1 が空きになりました").arg(typed);
            break;
        case WatchEventKind::Taken:
            notice.summary = CWatchListDlg::tr("%1 が登録されました").arg(typed);
            break;
        case WatchEventKind::Status:
            notice.summary = CWatchListDlg::tr("%1 のｽﾃｰﾀｽが変わりました").arg(typed);
            break;
        case WatchEventKind::Expiry:
            // For this kind oldValue holds the days left, not an earlier date: "30" gives "あと 30
            // 日". tr fills in %n and chooses the plural form, then arg puts the name in.
            notice.summary =
                CWatchListDlg::tr("%1 の有効期限まであと %n 日", nullptr, event.oldValue.toInt())
                    .arg(typed);
            break;
        case WatchEventKind::Renewed:
            notice.summary = CWatchListDlg::tr("%1 の有効期限が延びました").arg(typed);
            break;
        case WatchEventKind::Registrar:
            notice.summary = CWatchListDlg::tr("%1 のﾚｼﾞｽﾄﾗが変わりました").arg(typed);
            break;
        case WatchEventKind::Unreachable:
            notice.summary = CWatchListDlg::tr("%1 を確認できません").arg(typed);
            break;
    }
    // Neither of these kinds goes from one value to another, so newValue stands alone without the
    // arrow. The others fill both places in one arg call, so that a "%2" inside the old value is
    // not taken for a place to fill.
    if (event.kind == WatchEventKind::Expiry || event.kind == WatchEventKind::Unreachable)
        notice.body = event.newValue;
    else
        notice.body = CWatchListDlg::tr("%1 → %2").arg(event.oldValue, event.newValue);
    const QString forecast = WatchForecastText(event.drop);
    if (!forecast.isEmpty())
        notice.body += QLatin1Char('\n') + CWatchListDlg::tr("削除予測: %1").arg(forecast);
    return notice;
}

// Builds the widgets and their connections but reads nothing from the store: the lists stay empty
// until the first Refresh, so setClock can still be called before the dialog is shown. The store
// is kept by reference and must outlive the dialog.
CWatchListDlg::CWatchListDlg(WatchStore &store, WatchScheduler *scheduler, QWidget *pParent)
    : QDialog(pParent),
      m_store(store),
      m_scheduler(scheduler),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    setObjectName(QStringLiteral("IDD_WATCH_LIST"));
    setWindowTitle(tr("ｳｫｯﾁﾘｽﾄ"));
    // Closing destroys the dialog, so it must be created with new, and a plain pointer to it is no
    // longer valid afterwards. The marks kept in m_newEvents and m_changedNames end with it.
    setAttribute(Qt::WA_DeleteOnClose);

    m_listNames = MakeList(
        this, "IDC_WATCH_NAMES",
        {tr("名前"), tr("結果"), tr("有効期限"), tr("ｽﾃｰﾀｽ"), tr("削除予測"), tr("次回ﾁｪｯｸ")});
    // Several names can be selected for removal, while the history follows the current row alone.
    m_listNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listNames->setAccessibleName(tr("ｳｫｯﾁﾘｽﾄの名前"));
    m_listNames->setAccessibleDescription(
        tr("名前ごとに、最後の結果、有効期限、ｽﾃｰﾀｽ、削除予測、次回ﾁｪｯｸ"));

    m_listHistory = MakeList(this, "IDC_WATCH_HISTORY",
                             {tr("時刻"), tr("結果"), tr("有効期限"), tr("ｽﾃｰﾀｽ"), tr("理由")});
    m_listHistory->setAccessibleName(tr("履歴"));
    m_listEvents = MakeList(this, "IDC_WATCH_EVENTS",
                            {tr("時刻"), tr("名前"), tr("ｲﾍﾞﾝﾄ"), tr("変更前"), tr("変更後")});
    m_listEvents->setAccessibleName(tr("ｲﾍﾞﾝﾄ"));
    m_listEvents->setAccessibleDescription(tr("最近 30 日のｲﾍﾞﾝﾄ、新しいものに印"));

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(m_listHistory, tr("履歴(&H)"));
    m_tabs->addTab(m_listEvents, tr("ｲﾍﾞﾝﾄ(&E)"));

    m_btnRemove = new QPushButton(tr("削除(&D)"), this);
    m_btnRemove->setObjectName(QStringLiteral("IDC_WATCH_REMOVE"));
    m_btnRemove->setAccessibleDescription(tr("選択した名前をｳｫｯﾁﾘｽﾄから外します"));
    m_btnCheckNow = new QPushButton(tr("今すぐﾁｪｯｸ(&N)"), this);
    m_btnCheckNow->setObjectName(QStringLiteral("IDC_WATCH_CHECK_NOW"));
    m_btnCheckNow->setAccessibleDescription(tr("ｳｫｯﾁﾘｽﾄの名前をすべて今すぐ調べます"));
    m_btnCheckNow->setEnabled(m_scheduler != nullptr);
    auto *btnClose = new QPushButton(tr("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("IDCANCEL"));
    m_labelStatus = new QLabel(this);
    // The label also shows the store's error text, which must not be interpreted as markup.
    m_labelStatus->setTextFormat(Qt::PlainText);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnRemove);
    buttons->addWidget(m_btnCheckNow);
    buttons->addWidget(m_labelStatus, 1);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listNames, 3);
    layout->addLayout(buttons);
    layout->addWidget(m_tabs, 2);
    resize(640, 480);

    connect(m_btnRemove, &QPushButton::clicked, this, &CWatchListDlg::OnRemove);
    connect(m_btnCheckNow, &QPushButton::clicked, this, &CWatchListDlg::OnCheckNow);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(m_listNames, &QTreeWidget::currentItemChanged, this, &CWatchListDlg::FillHistory);
    connect(m_listNames, &QTreeWidget::itemSelectionChanged, this,
            [this] { m_btnRemove->setEnabled(!m_listNames->selectedItems().isEmpty()); });
    if (m_scheduler)
        connect(m_scheduler, &WatchScheduler::nameChecked, this, &CWatchListDlg::Refresh);
    m_btnRemove->setEnabled(false);
}

void CWatchListDlg::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

// Qt already counts the dialog as visible at this point, so the Refresh here also lets FillEvents
// mark the listed events as shown.
void CWatchListDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    Refresh();
}

void CWatchListDlg::Refresh() {
    // The events first: they say which names changed.
    FillEvents();
    FillNames();
    FillHistory();
}

QString CWatchListDlg::CurrentRequest() const {
    const QTreeWidgetItem *item = m_listNames->currentItem();
    return item ? item->data(0, kRequestRole).toString() : QString();
}

void CWatchListDlg::FillNames() {
    // The current row and the selection are noted before clear() destroys the items, and are found
    // again by request name. A name that has left the store in the meantime simply drops out of
    // both.
    const QString current = CurrentRequest();
    QSet<QString> selected;
    for (const QTreeWidgetItem *item : m_listNames->selectedItems())
        selected.insert(item->data(0, kRequestRole).toString());

    // Without the blocker, clearing and reselecting would refill the history from a half-built
    // list. As the signals stay off until the end of the method, the state of the remove button is
    // set by hand below, and Refresh calls FillHistory afterwards.
    const QSignalBlocker blocker(m_listNames);
    m_listNames->clear();
    const QList<WatchedName> names = m_store.list();
    QList<QTreeWidgetItem *> items;
    items.reserve(names.size());
    QTreeWidgetItem *currentItem = nullptr;
    for (const WatchedName &name : names) {
        // A name not checked yet has no verdict to show, so its result cell stays empty whatever
        // nLastResult holds.
        const bool checked = name.lastChecked.isValid();
        auto *item =
            new QTreeWidgetItem({name.typed, checked ? Verdict(name.nLastResult) : QString(),
                                 name.expires, name.status.join(QLatin1Char(' ')),
                                 WatchForecastText(name.drop), LocalTime(name.nextDue)});
        const QString request = QString::fromLatin1(name.requestAscii);
        item->setData(0, kRequestRole, request);
        if (!name.lastReason.isEmpty())
            item->setToolTip(1, name.lastReason);
        if (m_changedNames.contains(name.requestAscii)) {
            // Changed since the dialog was opened or since its events were last shown.
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < item->columnCount(); ++c)
                item->setFont(c, bold);
            item->setText(0, QStringLiteral("● ") + name.typed);
        }
        if (request == current)
            currentItem = item;
        items.append(item);
    }
    // The items go into the tree before the selection and the current row are restored, as both
    // belong to the view and not to a loose item.
    m_listNames->addTopLevelItems(items);
    // Only the few selected before: a call for every item costs the selection model dearly.
    if (!selected.isEmpty()) {
        for (QTreeWidgetItem *item : std::as_const(items)) {
            if (selected.contains(item->data(0, kRequestRole).toString()))
                item->setSelected(true);
        }
    }
    // NoUpdate moves the current row without touching the selection. The default would select this
    // row and drop the others restored above.
    if (currentItem)
        m_listNames->setCurrentItem(currentItem, 0, QItemSelectionModel::NoUpdate);
    m_btnRemove->setEnabled(!m_listNames->selectedItems().isEmpty());
    // An error of the store takes the place of the count, so a list that could not be read does
    // not pass for an empty one.
    m_labelStatus->setText(m_store.errorString().isEmpty()
                               ? tr("%n 件", nullptr, static_cast<int>(names.size()))
                               : m_store.errorString());
}

// Also runs as the slot for a change of the current row. Without a current row the list is left
// empty.
void CWatchListDlg::FillHistory() {
    m_listHistory->clear();
    const QString request = CurrentRequest();
    if (request.isEmpty())
        return;
    QList<QTreeWidgetItem *> items;
    for (const WatchHistoryEntry &entry : m_store.history(request.toLatin1())) {
        const WatchCheck &check = entry.check;
        items.append(new QTreeWidgetItem(
            {LocalTime(check.time), Verdict(check.nResult), check.fields.expires,
             check.fields.status.join(QLatin1Char(' ')), check.reason}));
    }
    m_listHistory->addTopLevelItems(items);
}

void CWatchListDlg::FillEvents() {
    m_listEvents->clear();
    // The clock is read at each fill, so the period moves along while the dialog is open: at noon
    // UTC on 31 May it starts at noon UTC on 1 May.
    const QList<WatchStoredEvent> events = m_store.events(m_clock().addDays(-kEventDays));
    QList<qint64> shownNow;
    QList<QTreeWidgetItem *> items;
    // Newest first, as the history.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const WatchStoredEvent &stored = *it;
        // Once marked shown in the store, the event no longer counts as new at the next fill. Its
        // id is therefore kept in m_newEvents, which decides the mark below.
        if (!stored.shown) {
            shownNow.append(stored.id);
            m_newEvents.insert(stored.id);
            // The first check of a name is listed as a new event but is no change, so it does not
            // mark the name.
            if (stored.event.kind != WatchEventKind::First)
                m_changedNames.insert(stored.requestAscii);
        }
        auto *item = new QTreeWidgetItem({LocalTime(stored.time), stored.typed,
                                          WatchEventKindText(stored.event.kind),
                                          stored.event.oldValue, stored.event.newValue});
        item->setData(0, Qt::UserRole, stored.id);
        if (m_newEvents.contains(stored.id)) {
            item->setText(0, QStringLiteral("● ") + item->text(0));
            QFont bold = item->font(0);
            bold.setBold(true);
            for (int c = 0; c < item->columnCount(); ++c)
                item->setFont(c, bold);
        }
        items.append(item);
    }
    m_listEvents->addTopLevelItems(items);
    // A Refresh while the dialog is hidden must not use up the events: they stay unshown in the
    // store and are marked as new when the dialog next appears.
    if (!shownNow.isEmpty() && isVisible())
        m_store.markShown(shownNow);
}

void CWatchListDlg::OnRemove() {
    // The names are copied out of the items first, because Refresh destroys the items.
    QList<QByteArray> requests;
    for (const QTreeWidgetItem *item : m_listNames->selectedItems())
        requests.append(item->data(0, kRequestRole).toString().toLatin1());
    if (requests.isEmpty())
        return;
    m_store.remove(requests);
    // Otherwise a name removed and then watched again while the dialog is open could come back
    // marked as changed.
    for (const QByteArray &request : std::as_const(requests))
        m_changedNames.remove(request);
    Refresh();
}

// Nothing is filled in here: each result arrives later through nameChecked, which calls Refresh.
void CWatchListDlg::OnCheckNow() {
    if (m_scheduler)
        m_scheduler->checkAllNow();
}
