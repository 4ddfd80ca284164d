#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <functional>

#include "check/namecheckjob.h"
#include "check/serverlanes.h"
#include "watch/watchstore.h"

// The window's background re-checks of the watch list. Names that come due are claimed in the
// store (so that the companion's run never checks one at the same time) and checked by jobs,
// never in a nested loop: at most one connection at a time to each server, a few names under
// way at once. While held (a CHECK runs) nothing is checked: the checks under way are aborted
// and their names given back, due as they were.
class WatchScheduler : public QObject {
    Q_OBJECT
public:
    using Planner = std::function<CheckPlan(const QString &typed)>;
    using Clock = std::function<QDateTime()>;

    // Names checked at once; the lanes keep it to one connection per server.
    static constexpr int kRunningMax = 4;
    // Names claimed in one go while they come due.
    static constexpr int kClaimBatch = 8;
    // The longest wait between two looks at the list: the companion may add names meanwhile.
    static constexpr int kLookMaxMs = 5 * 60 * 1000;
    // The wait when names are due but held by another process: no busy polling of the file.
    static constexpr int kHeldElsewhereMs = 10 * 1000;

    WatchScheduler(WatchStore &store, Planner planner, NameCheckSettings settings,
                   QObject *parent = nullptr);
    // Gives back every name still claimed.
    ~WatchScheduler() override;

    // UTC; the system clock unless set.
    void setClock(Clock clock);
    // Looks at the list from the event loop, now and then whenever a name comes due. The
    // reading of the whole file that the first write waits for is done first, in a thread of
    // its own, so that the window does not wait for it.
    void start();
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // Claims every watched name not already under way, due or not, and checks it.
    void checkAllNow();

    int runningCount() const { return static_cast<int>(m_running.size()); }
    int queuedCount() const { return static_cast<int>(m_queue.size()); }

signals:
    // A check of the name was written to the store.
    void nameChecked(const QByteArray &requestAscii);
    // What that check found, in the order it happened.
    void eventsFound(const QString &typed, const QList<WatchEvent> &events);
    // The store refused the list after it was opened (found damaged before a write); nothing
    // more is checked. Sent once.
    void listRefused(const QString &reason);

private:
    struct Running {
        WatchClaim claim;
        NameCheckJob *job = nullptr;
    };

    void LookSoon();
    void Look();
    void StartNext();
    void OnFinished(NameCheckJob *job, const CheckResult &result);
    void GiveBack();
    void Schedule();
    // After a call to the store: tells of a refusal once.
    void CheckRefused();
    void StartFileCheck();
    void OnFileChecked(const WatchStore::FileCheck &check);

    WatchStore &m_store;
    Planner m_planner;
    const NameCheckSettings m_settings;
    Clock m_clock;
    ServerLanes m_lanes;
    QTimer m_timer;
    QList<WatchClaim> m_queue;
    QList<Running> m_running;
    quint64 m_order = 0;
    bool m_started = false;
    bool m_held = false;
    bool m_refusalTold = false;
    // The whole file's reading, while it runs.
    QThread *m_fileCheck = nullptr;
    bool m_checkAllAfterFileCheck = false;
};
