#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>

#include "watch/watchnotifier.h"
#include "watch/watchstore.h"

class QLabel;

class QPushButton;
class QTabWidget;
class QTreeView;
class WatchEventModel;
class WatchHistoryModel;
class WatchNameModel;
class WatchScheduler;

// The word the window uses for an event's kind.
QString WatchEventKindText(WatchEventKind kind);
// A lookalike kind's name ("omission", …) as the window says it.
QString WatchLookalikeKindText(const QString &kindName);
// What the window tells the desktop of an event, in the UI language; the baseline (`first`)
// is no change and gives an empty notice.
WatchNotification WatchNoticeFor(const QString &typed, const WatchEvent &event);
// A forecast of when a name may come free: "FROM" or "FROM..TO", empty without one.
QString WatchForecastText(const std::optional<DropForecast> &drop);

// The watch-list dialog (non-modal): each watched name with its last verdict, expiry, status,
// forecast and next check; removing names, checking them now, and the history of the current
// name; below, the events of the last 30 days, those not shown before marked, and the names
// they concern marked in the list. Events are marked shown in the store once listed here.
class CWatchListDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kEventDays = 30;

    // scheduler may be null: the dialog then cannot check names now.
    CWatchListDlg(WatchStore &store, WatchScheduler *scheduler, QWidget *pParent = nullptr);

    // Reads the list, the current name's history and the events again. Rows that stay keep
    // their selection, the current row its place and the lists their scroll positions.
    void Refresh();
    // Asks whether to remove the selected names, naming the checks that go with them; removes
    // them once the user says so. Returns at once.
    void OnRemove();
    // The question OnRemove asks; null when none is open.
    QMessageBox *removeQuestion() const { return m_removeQuestion; }
    // Checks every watched name now, in the background.
    void OnCheckNow();

    // UTC; the system clock unless set.
    void setClock(std::function<QDateTime()> clock);

    QTreeView *m_listNames = nullptr;
    QTreeView *m_listHistory = nullptr;
    QTreeView *m_listEvents = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // After a background check of one name: the events from shortly before the newest listed
    // are read, and the rows of the names they and the check concern, not the whole list.
    void OnNameChecked(const QByteArray &requestAscii);
    void FillNames();
    void FillHistory();
    void FillEvents();
    // Lists the events read (oldest first), with those listed before when `merge`; those not
    // shown before are marked, and marked shown in the store. Returns the names the events
    // new to the list concern.
    QSet<QByteArray> ShowEvents(const QList<WatchStoredEvent> &events, bool merge);
    void ShowStatus();
    // Keeps the failure of the store's last call, if any, for the status to show.
    void NoteFailure(const WatchStore::Error &error);
    QByteArray CurrentRequest() const;
    void RemoveNames(const QList<QByteArray> &requests);
    // Widens the columns of view to what they show.
    static void FitColumns(QTreeView *view);

    WatchStore &m_store;
    WatchScheduler *m_scheduler;
    std::function<QDateTime()> m_clock;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_labelStatus = nullptr;
    QPushButton *m_btnRemove = nullptr;
    QPushButton *m_btnCheckNow = nullptr;
    WatchNameModel *m_modelNames = nullptr;
    WatchHistoryModel *m_modelHistory = nullptr;
    WatchEventModel *m_modelEvents = nullptr;
    // The name whose checks the history lists.
    QByteArray m_historyRequest;
    // While the lists' rows are replaced: the views' signals then say nothing new.
    bool m_filling = false;
    // Events first listed while this dialog is open: they stay marked until it closes.
    QSet<qint64> m_newEvents;
    // The names those events concern.
    QSet<QByteArray> m_changedNames;
    QPointer<QMessageBox> m_removeQuestion;
    // The first failure of the store's calls since the lists were last read: a call that fails
    // is told until they are read again, and a reading that succeeds clears it.
    WatchStore::Error m_failure;
};
