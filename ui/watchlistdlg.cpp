/*
 * Shows the watch list in three lists: the names, the history of the current name and the recent
 * events. Showing the dialog reads everything from the store through Refresh(), events first,
 * because they decide which names are marked as changed. A check reported by the scheduler goes
 * through OnNameChecked(), which updates the rows concerned and falls back to reading all names.
 * Rows are replaced between KeepPlace() and RestorePlace(), so selection, current row and scroll
 * position survive, and m_filling silences the selection handlers meanwhile. Store failures
 * collect in m_failure and appear in the status label.
 */
#include "ui/watchlistdlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelection>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "ui/reasontext.h"
#include "ui/watcherrortext.h"
#include "ui/watcheventmodel.h"
#include "ui/watchhistorymodel.h"
#include "ui/watchnamemodel.h"
#include "ui/watchscheduler.h"

namespace {

// Events found up to this long before the newest listed are read again after a background
// check: another process may write an event stamped before it, its transaction having waited
// for the file (10 s at most) behind ours.
constexpr qint64 kEventOverlapSeconds = 60;
// Beyond this many names to read again one by one, reading the whole list costs less.
constexpr qsizetype kNamesReadAlone = 100;

// Builds a flat list out of a tree view. Uniform row heights spare the view from measuring each
// row, and let RestorePlace() take one row's height for that of the others.
QTreeView *MakeList(QWidget *parent, const char *id, QAbstractItemModel *model) {
    auto *list = new QTreeView(parent);
    list->setObjectName(QLatin1String(id));
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setModel(model);
    list->header()->setStretchLastSection(true);
    return list;
}

// Where a list stands, by the keys of its rows, so that it stands there again once its rows
// have been replaced.
template <typename Model>
struct ListPlace {
    using Key = typename Model::KeyType;
    QList<Key> selected;
    std::optional<Key> current;
    std::optional<Key> top;  // the first row in sight
    int topRow = -1;
    bool atTop = true;  // scrolled to the top, where rows that come in are to be seen
    int scroll = 0;
    int rowStep = 0;  // the scroll bar's steps for one row
};

// Must run before the model's rows are replaced, since it turns row numbers into keys through the
// model as it stands. Keys still find their rows after a sort, an insertion or a removal.
template <typename Model>
ListPlace<Model> KeepPlace(const QTreeView *view, const Model &model) {
    ListPlace<Model> place;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        place.selected.append(model.keyAt(index.row()));
    const QModelIndex current = view->currentIndex();
    if (current.isValid())
        place.current = model.keyAt(current.row());
    // Invalid when the list is empty; top then stays unset and RestorePlace() leaves the scroll
    // bar alone.
    const QModelIndex top = view->indexAt(QPoint(0, 0));
    if (top.isValid()) {
        place.top = model.keyAt(top.row());
        place.topRow = top.row();
        // The scroll bar counts rows when scrolling by item and pixels otherwise, so one row is
        // worth one step or its height.
        place.rowStep = view->verticalScrollMode() == QAbstractItemView::ScrollPerItem
                            ? 1
                            : view->visualRect(top).height();
    }
    place.scroll = view->verticalScrollBar()->value();
    place.atTop = place.scroll == view->verticalScrollBar()->minimum();
    return place;
}

// After a reset, selects the rows selected before and makes the current row current again;
// after any change, brings the row that was first in sight back to the top, unless the list
// was scrolled to the top.
template <typename Model>
void RestorePlace(QTreeView *view, const Model &model, const ListPlace<Model> &place,
                  bool wasReset) {
    // A reset model makes the selection model drop its selection and current row, so both are
    // rebuilt from the keys. Without a reset they have followed their rows already.
    if (wasReset) {
        QList<int> rows;
        rows.reserve(place.selected.size());
        for (const auto &key : place.selected) {
            const int row = model.rowOf(key);
            // A key whose row is gone gives -1 and drops out of the selection.
            if (row >= 0)
                rows.append(row);
        }
        std::sort(rows.begin(), rows.end());
        // One range a run of rows: a call for every row costs the selection model dearly.
        QItemSelection selection;
        const int lastColumn = model.columnCount() - 1;
        // Gathers neighbouring rows, which is why they were sorted: rows 2, 3, 4 and 7 become the
        // ranges 2 to 4 and 7 to 7.
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype end = i + 1;
            while (end < rows.size() && rows.at(end) == rows.at(end - 1) + 1)
                ++end;
            selection.append(QItemSelectionRange(model.index(rows.at(i), 0),
                                                 model.index(rows.at(end - 1), lastColumn)));
            i = end;
        }
        if (!selection.isEmpty())
            view->selectionModel()->select(selection, QItemSelectionModel::Select);
        const int current = place.current ? model.rowOf(*place.current) : -1;
        // NoUpdate moves the current row without touching the selection restored just above.
        if (current >= 0)
            view->selectionModel()->setCurrentIndex(model.index(current, 0),
                                                    QItemSelectionModel::NoUpdate);
    }
    if (!place.top || place.atTop)
        return;
    const int top = model.rowOf(*place.top);
    // The first row in sight kept its number and nothing was reset, so the view already stands
    // right.
    if (top == place.topRow && !wasReset)
        return;
    // The scroll range must fit the new rows before the bar is set.
    view->doItemsLayout();
    // Shifts by whole rows and so keeps a partly scrolled one: with rows of 20 pixels, row 10 on
    // top and the bar at 205, three rows inserted above give 205 + 3 * 20 = 265. If the top row is
    // gone the old value is used, which the bar limits to its range.
    view->verticalScrollBar()->setValue(
        top >= 0 ? place.scroll + (top - place.topRow) * place.rowStep : place.scroll);
}

}  // namespace

// A span whose two ends read the same is written once, otherwise as both ends with two dots
// between; without a forecast the text is empty.
QString WatchForecastText(const std::optional<DropForecast> &drop) {
    if (!drop)
        return QString();
    const QString from = drop->from.toString(Qt::ISODate);
    const QString to = drop->to.toString(Qt::ISODate);
    return from == to ? from : from + QStringLiteral("..") + to;
}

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

QString WatchLookalikeKindText(const QString &kindName) {
    struct KindText {
        const char *name;
        const char *text;
    };
    // QT_TRANSLATE_NOOP only marks the texts for the translation tools. The table keeps them
    // untranslated and tr() looks them up at each call, so a static table does not fix the
    // language.
    static const KindText kTexts[] = {
        {"omission", QT_TRANSLATE_NOOP("CWatchListDlg", "脱字")},
        {"repetition", QT_TRANSLATE_NOOP("CWatchListDlg", "重複")},
        {"transposition", QT_TRANSLATE_NOOP("CWatchListDlg", "入れ替え")},
        {"replacement", QT_TRANSLATE_NOOP("CWatchListDlg", "置き換え")},
        {"insertion", QT_TRANSLATE_NOOP("CWatchListDlg", "挿入")},
        {"bitsquatting", QT_TRANSLATE_NOOP("CWatchListDlg", "ビット反転")},
        {"hyphenation", QT_TRANSLATE_NOOP("CWatchListDlg", "ハイフン")},
        {"vowel-swap", QT_TRANSLATE_NOOP("CWatchListDlg", "母音違い")},
        {"plural", QT_TRANSLATE_NOOP("CWatchListDlg", "複数形")},
        {"homoglyph", QT_TRANSLATE_NOOP("CWatchListDlg", "似た文字")},
        {"tld-swap", QT_TRANSLATE_NOOP("CWatchListDlg", "TLD 違い")},
    };
    for (const KindText &k : kTexts) {
        if (kindName == QLatin1String(k.name))
            return CWatchListDlg::tr(k.text);
    }
    return kindName;  // a kind of a later program: its own name
}

// Composes the notice in layers: the kind chooses the summary, then the body, and after that the
// forecast, lookalike group, registrar and registration date are appended where the event has
// them. A first check returns at once with both texts empty.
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
            // For this kind oldValue holds the number of days left. tr() fills in %n and picks the
            // plural form by it, then arg() puts in the name; text that is no number counts as 0.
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
    // What the two values mean depends on the kind. An unreachable name has its failure text in
    // newValue, and an expiry has its day count in the summary already, so only newValue is left
    // to tell. The others show the old value, an arrow and the new one.
    if (event.kind == WatchEventKind::Unreachable)
        notice.body = ReasonText(event.reason, event.newValue);
    else if (event.kind == WatchEventKind::Expiry)
        notice.body = event.newValue;
    else
        notice.body = CWatchListDlg::tr("%1 → %2").arg(event.oldValue, event.newValue);
    const QString forecast = WatchForecastText(event.drop);
    if (!forecast.isEmpty())
        notice.body += QLatin1Char('\n') + CWatchListDlg::tr("削除の見込み: %1").arg(forecast);
    // A lookalike's notice names its group, and what the record says of who registered it.
    if (!event.group.isEmpty())
        notice.summary += CWatchListDlg::tr(" (%1 の類似名、%2)")
                              .arg(event.group, WatchLookalikeKindText(event.groupKind));
    if (!event.registrar.isEmpty())
        notice.body += QLatin1Char('\n') + CWatchListDlg::tr("ﾚｼﾞｽﾄﾗ: %1").arg(event.registrar);
    if (!event.created.isEmpty())
        notice.body += QLatin1Char('\n') + CWatchListDlg::tr("登録日: %1").arg(event.created);
    return notice;
}

// Keeps a reference to the store, which must therefore outlive the dialog; the scheduler may be
// null, which disables checking now. The dialog deletes itself on close, so it has to be created
// with new. No rows are read here: that waits for showEvent().
CWatchListDlg::CWatchListDlg(WatchStore &store, WatchScheduler *scheduler, QWidget *pParent)
    : QDialog(pParent),
      m_store(store),
      m_scheduler(scheduler),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    setObjectName(QStringLiteral("IDD_WATCH_LIST"));
    setWindowTitle(tr("ウォッチリスト"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_modelNames = new WatchNameModel(this);
    m_modelNames->setHeaderLabels({tr("名前"), tr("結果"), tr("有効期限"), tr("ｽﾃｰﾀｽ"),
                                   tr("削除の見込み"), tr("次回ﾁｪｯｸ"), tr("類似名のｸﾞﾙｰﾌﾟ")});
    m_listNames = MakeList(this, "IDC_WATCH_NAMES", m_modelNames);
    m_listNames->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listNames->setAccessibleName(tr("ウォッチリストの名前"));
    m_listNames->setAccessibleDescription(
        tr("名前ごとに、最後の結果、有効期限、ｽﾃｰﾀｽ、削除の見込み、次回ﾁｪｯｸ、類似名のｸﾞﾙｰﾌﾟ"));

    m_modelHistory = new WatchHistoryModel(this);
    m_modelHistory->setHeaderLabels(
        {tr("時刻"), tr("結果"), tr("有効期限"), tr("ｽﾃｰﾀｽ"), tr("理由")});
    m_listHistory = MakeList(this, "IDC_WATCH_HISTORY", m_modelHistory);
    m_listHistory->setAccessibleName(tr("履歴"));
    m_modelEvents = new WatchEventModel(this);
    m_modelEvents->setHeaderLabels(
        {tr("時刻"), tr("名前"), tr("ｲﾍﾞﾝﾄ"), tr("変更前"), tr("変更後")});
    m_listEvents = MakeList(this, "IDC_WATCH_EVENTS", m_modelEvents);
    m_listEvents->setAccessibleName(tr("ｲﾍﾞﾝﾄ"));
    m_listEvents->setAccessibleDescription(tr("最近 30 日のｲﾍﾞﾝﾄ、新しいものに印"));

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(m_listHistory, tr("履歴(&H)"));
    m_tabs->addTab(m_listEvents, tr("ｲﾍﾞﾝﾄ(&E)"));

    m_btnRemove = new QPushButton(tr("削除(&D)"), this);
    m_btnRemove->setObjectName(QStringLiteral("IDC_WATCH_REMOVE"));
    m_btnRemove->setAccessibleDescription(tr("選択した名前をウォッチリストから外します"));
    m_btnCheckNow = new QPushButton(tr("今すぐﾁｪｯｸ(&N)"), this);
    m_btnCheckNow->setObjectName(QStringLiteral("IDC_WATCH_CHECK_NOW"));
    m_btnCheckNow->setAccessibleDescription(tr("ウォッチリストの名前をすべて今すぐ調べます"));
    m_btnCheckNow->setEnabled(m_scheduler != nullptr);
    auto *btnClose = new QPushButton(tr("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("IDCANCEL"));
    m_labelStatus = new QLabel(this);
    m_labelStatus->setObjectName(QStringLiteral("IDC_WATCH_STATUS"));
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
    // Connected after MakeList() has set the model, because setModel() gives the view a new
    // selection model. While m_filling is set the current row may move only because rows are being
    // replaced; the code that set the flag sees to the history afterwards.
    connect(m_listNames->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            FillHistory();
    });
    connect(m_listNames->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            m_btnRemove->setEnabled(m_listNames->selectionModel()->hasSelection());
    });
    if (m_scheduler)
        connect(m_scheduler, &WatchScheduler::nameChecked, this, &CWatchListDlg::OnNameChecked);
    m_btnRemove->setEnabled(false);
}

// The clock gives the present from which the event list's days are counted back, so tests or
// callers can set another time. It must hold a callable function, as calling an empty one throws.
void CWatchListDlg::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

// Columns are fitted after Refresh(), since their widths come from the rows. Qt also sends a show
// event when a minimised window is restored, which reads the lists again.
void CWatchListDlg::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    Refresh();
    for (QTreeView *view : {m_listNames, m_listHistory, m_listEvents})
        FitColumns(view);
}

void CWatchListDlg::FitColumns(QTreeView *view) {
    // Every column but the last, which stretches, as wide as the rows in sight need: times
    // with their hours and minutes, expiry and status whole. Never narrower than it is.
    QHeaderView *header = view->header();
    for (int column = 0; column + 1 < header->count(); ++column) {
        // Remembers the width because fitting may shrink the column: one of 100 pixels whose
        // contents need 60 goes back to 100, while one that needs 140 stays at 140.
        const int before = header->sectionSize(column);
        view->resizeColumnToContents(column);
        if (header->sectionSize(column) < before)
            header->resizeSection(column, before);
    }
}

void CWatchListDlg::Refresh() {
    // Forgets the failures of earlier passes, so the status label tells of this one.
    m_failure = WatchStore::Error();
    // The events first: they say which names changed.
    FillEvents();
    FillNames();
    FillHistory();
}

// Takes in one finished check without reading the whole list. It finds the name, reads the events
// since shortly before the newest listed, merges them, and then sets just the rows of the names
// concerned. Names it cannot place in the list make it read all of them again.
void CWatchListDlg::OnNameChecked(const QByteArray &requestAscii) {
    m_failure = WatchStore::Error();
    const std::optional<WatchedName> checked = m_store.find(requestAscii);
    NoteFailure(m_store.error());
    const QDateTime horizon = m_clock().addDays(-kEventDays);
    // With no events listed, the whole span of days is read.
    QDateTime since = horizon;
    if (m_modelEvents->rowCount() > 0) {
        // Listed newest first. The check's own events are stamped by the clock of the process
        // that wrote them, which need not be the one of the newest listed.
        QDateTime newest = m_modelEvents->rowAt(0).stored.time;
        if (checked && checked->lastChecked.isValid())
            newest = std::min(newest, checked->lastChecked);
        // With the newest event at 12:00:00 and the check stamped 11:58:00, reading starts at
        // 11:57:00. It does not go back past the horizon, beyond which events are not listed.
        since = std::max(horizon, newest.addSecs(-kEventOverlapSeconds));
    }
    // The names of events new to the list, some perhaps checked by another process.
    const QList<WatchStoredEvent> events = m_store.events(since);
    NoteFailure(m_store.error());
    QSet<QByteArray> concerned = ShowEvents(events, true);
    // This name was read above; leaving it in would read it and set its row a second time.
    concerned.remove(requestAscii);

    bool whole =
        !checked || m_modelNames->rowOf(requestAscii) < 0 || concerned.size() > kNamesReadAlone;
    QList<WatchedName> names;
    if (checked)
        names.append(*checked);
    // Ends as soon as one name calls for the whole list, as the rows gathered so far are then not
    // used.
    for (auto it = concerned.cbegin(); !whole && it != concerned.cend(); ++it) {
        std::optional<WatchedName> name = m_store.find(*it);
        NoteFailure(m_store.error());
        // A name the store no longer returns, or one without a row yet, cannot be handled by
        // replacing a single row.
        whole = !name || m_modelNames->rowOf(*it) < 0;
        if (name)
            names.append(std::move(*name));
    }
    if (whole) {
        // Gone, new, or the store failed: the whole list, as it is now.
        FillNames();
        FillHistory();
        return;
    }
    m_filling = true;
    for (WatchedName &name : names) {
        // Looked up before the name is moved into the row, which may leave its requestAscii empty.
        const bool marked = m_changedNames.contains(name.requestAscii);
        m_modelNames->setRow(WatchNameRow{std::move(name), marked});
    }
    m_filling = false;
    ShowStatus();
    // The history is read again only when the name it shows was checked or has new events.
    const QByteArray current = CurrentRequest();
    if (current == requestAscii || concerned.contains(current))
        FillHistory();
}

// The key of the current name, or an empty array when no row is current; FillHistory() takes the
// empty one as no name.
QByteArray CWatchListDlg::CurrentRequest() const {
    const QModelIndex current = m_listNames->currentIndex();
    return current.isValid() ? m_modelNames->keyAt(current.row()) : QByteArray();
}

// Replaces all rows of the name list. The marks come from m_changedNames, so ShowEvents() has to
// have run first for new changes to show. Callers fill the history afterwards, because the handler
// that would do it is silenced here.
void CWatchListDlg::FillNames() {
    QList<WatchedName> names = m_store.list();
    NoteFailure(m_store.error());
    QList<WatchNameRow> rows;
    rows.reserve(names.size());
    for (WatchedName &name : names) {
        // Changed since the dialog was opened or since its events were last shown.
        const bool marked = m_changedNames.contains(name.requestAscii);
        rows.append(WatchNameRow{std::move(name), marked});
    }
    const auto place = KeepPlace(m_listNames, *m_modelNames);
    m_filling = true;
    // True when the model was reset rather than changed row by row, which decides how much
    // RestorePlace() has to rebuild.
    const bool wasReset = m_modelNames->setRows(std::move(rows));
    RestorePlace(m_listNames, *m_modelNames, place, wasReset);
    m_filling = false;
    ShowStatus();
}

// Brings the Remove button and the label up to date, also making up for selection changes missed
// while m_filling was set. A refusal by the store comes before a noted failure, and either one
// replaces the count of names.
void CWatchListDlg::ShowStatus() {
    m_btnRemove->setEnabled(m_listNames->selectionModel()->hasSelection());
    // A list refused stays refused until it is opened again.
    const WatchStore::Error &failure = m_store.refusal().isError() ? m_store.refusal() : m_failure;
    m_labelStatus->setText(failure.isError() ? WatchErrorText(failure, m_store.path())
                                             : tr("%n 件", nullptr, m_modelNames->rowCount()));
}

// Keeps the first failure of a pass, so later ones that may follow from it do not hide it.
// Refresh() and OnNameChecked() clear it when they start.
void CWatchListDlg::NoteFailure(const WatchStore::Error &error) {
    if (!error.isError() || m_failure.isError())
        return;
    m_failure = error;
    ShowStatus();
}

void CWatchListDlg::FillHistory() {
    const QByteArray request = CurrentRequest();
    QList<WatchHistoryEntry> entries;
    // With no current name the entries stay empty, which clears the history list.
    if (!request.isEmpty()) {
        entries = m_store.history(request);
        NoteFailure(m_store.error());
    }
    if (request != m_historyRequest) {
        // Another name's checks: from the top.
        m_historyRequest = request;
        // Neither selection nor scroll position is carried over, since they belonged to the other
        // name's checks.
        m_modelHistory->resetRows(std::move(entries));
        if (isVisible())
            FitColumns(m_listHistory);
        return;
    }
    // Still the same name, so the reader's place in its history is kept while new checks come in.
    const auto place = KeepPlace(m_listHistory, *m_modelHistory);
    const bool wasReset = m_modelHistory->setRows(std::move(entries));
    RestorePlace(m_listHistory, *m_modelHistory, place, wasReset);
}

void CWatchListDlg::FillEvents() {
    const QList<WatchStoredEvent> events = m_store.events(m_clock().addDays(-kEventDays));
    NoteFailure(m_store.error());
    ShowEvents(events, false);
}

// Lists events given oldest first and returns the names they concern. With merge set, events
// already listed are skipped and the rest join the rows there; otherwise the given events replace
// the list. On the way it records which events are new and which names to mark.
QSet<QByteArray> CWatchListDlg::ShowEvents(const QList<WatchStoredEvent> &events, bool merge) {
    QSet<QByteArray> concerned;
    QList<qint64> shownNow;
    QList<WatchEventRow> rows;
    rows.reserve(events.size());
    // Newest first, as the history.
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const WatchStoredEvent &stored = *it;
        // The time span read overlaps what is listed, so the id keeps an event from appearing
        // twice, and its name from counting as concerned again.
        if (merge && m_modelEvents->rowOf(stored.id) >= 0)
            continue;
        if (!stored.shown) {
            shownNow.append(stored.id);
            // Remembered here because the store is told below that the event was shown: on the
            // next reading it no longer counts as new there, yet its row stays marked in this
            // dialog.
            m_newEvents.insert(stored.id);
            // A first check has nothing to differ from, so it does not mark its name as changed.
            if (stored.event.kind != WatchEventKind::First)
                m_changedNames.insert(stored.requestAscii);
        }
        concerned.insert(stored.requestAscii);
        rows.append(WatchEventRow{stored, m_newEvents.contains(stored.id)});
    }
    if (merge) {
        if (rows.isEmpty())
            return concerned;
        // Those listed before, but for any now out of the dialog's days.
        const QDateTime horizon = m_clock().addDays(-kEventDays);
        // The id settles events of the same time, so their order does not vary between readings.
        const auto newerFirst = [](const WatchEventRow &a, const WatchEventRow &b) {
            return a.stored.time > b.stored.time ||
                   (a.stored.time == b.stored.time && a.stored.id > b.stored.id);
        };
        // Usually all newer than those listed, which then follow them as they are.
        const bool newer =
            m_modelEvents->rowCount() == 0 || newerFirst(rows.constLast(), m_modelEvents->rowAt(0));
        for (const WatchEventRow &row : m_modelEvents->rows()) {
            if (row.stored.time >= horizon)
                rows.append(row);
        }
        // Sorting is needed only when an event came in late: if the list starts at 12:00 and the
        // oldest new event is from 11:59, appending the old rows would leave them out of order.
        if (!newer)
            std::sort(rows.begin(), rows.end(), newerFirst);
    }
    const auto place = KeepPlace(m_listEvents, *m_modelEvents);
    const bool wasReset = m_modelEvents->setRows(std::move(rows));
    RestorePlace(m_listEvents, *m_modelEvents, place, wasReset);
    // Events read while the dialog is not visible stay unshown in the store. They are reported
    // only after their rows are in the list.
    if (!shownNow.isEmpty() && isVisible()) {
        m_store.markShown(shownNow);
        NoteFailure(m_store.error());
    }
    return concerned;
}

// Collects the keys of the selected names at once, because rows may move or change while the
// question is open. A question still open keeps a second one from being asked.
void CWatchListDlg::OnRemove() {
    QList<QByteArray> requests;
    for (const QModelIndex &index : m_listNames->selectionModel()->selectedRows())
        requests.append(m_modelNames->keyAt(index.row()));
    if (requests.isEmpty() || m_removeQuestion)
        return;
    // A name's whole history goes with it: the question says how much.
    qsizetype checks = 0;
    for (const QByteArray &request : std::as_const(requests))
        checks += m_store.history(request).size();
    const auto names = static_cast<int>(requests.size());
    QString text =
        requests.size() == 1
            ? tr("%1 をウォッチリストから削除しますか?")
                  .arg(m_modelNames->rowAt(m_modelNames->rowOf(requests.first())).name.typed)
            : tr("%n 件の名前をウォッチリストから削除しますか?", nullptr, names);
    text += QLatin1Char('\n') + tr("記録されたﾁｪｯｸ %n 回分の履歴も一緒に削除されます。", nullptr,
                                   static_cast<int>(checks));
    auto *box = new QMessageBox(QMessageBox::Question, windowTitle(), text,
                                QMessageBox::Yes | QMessageBox::Cancel, this);
    box->setObjectName(QStringLiteral("IDD_WATCH_REMOVE_QUESTION"));
    // Shows the name as it is, without reading it as rich text.
    box->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Yes)->setText(tr("削除(&D)"));
    box->button(QMessageBox::Cancel)->setText(tr("キャンセル"));
    // Pressing Enter on the question cancels, since the removal takes the history along.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The keys are captured by value, as the answer comes after this function has returned. The
    // names removed are thus those the question was about, whatever is selected by then.
    connect(box, &QMessageBox::finished, this, [this, box, requests] {
        // Answered: the next Remove asks again, though the box is deleted only later.
        m_removeQuestion = nullptr;
        if (box->standardButton(box->clickedButton()) == QMessageBox::Yes)
            RemoveNames(requests);
    });
    m_removeQuestion = box;
    // Without a loop of its own, as the dialog itself: background checks go on meanwhile.
    box->open();
}

// Removes the names, then reads all lists again, whether or not the removal succeeded, so they
// show what the store holds now.
void CWatchListDlg::RemoveNames(const QList<QByteArray> &requests) {
    m_store.remove(requests);
    // Copied before Refresh(), whose own store calls replace the store's error and which clears
    // m_failure.
    const WatchStore::Error removal = m_store.error();
    // Without this a name added again while the dialog is open would come back marked for its old
    // changes.
    for (const QByteArray &request : std::as_const(requests))
        m_changedNames.remove(request);
    Refresh();
    NoteFailure(removal);  // told even when the lists were read again without one
}

// Changes no list itself: rows are updated as nameChecked reaches OnNameChecked().
void CWatchListDlg::OnCheckNow() {
    if (m_scheduler)
        m_scheduler->checkAllNow();
}
