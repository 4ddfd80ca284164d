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
#include "watch/watchrunner.h"
#include "watch/watchstore.h"

// The window's background re-checks of the watch list. Names that come due are claimed in the
// store (so that the companion's run never checks one at the same time) and checked by the
// watch runner, never in a nested loop: at most one connection at a time to each server, a few
// names under way at once. The runner renews the claims while the window holds them, as the
// companion's run does, so a long list checked in a window left open keeps its names. While
// held (a CHECK runs) nothing is checked: the checks under way are aborted and their names
// given back, due as they were.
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
    // The lease names are claimed with, and renewed to while they are checked; the store's
    // default unless set.
    void setLeaseSeconds(qint64 seconds) { m_runner.setLeaseSeconds(seconds); }
    // Looks at the list from the event loop, now and then whenever a name comes due. The
    // reading of the whole file that the first write waits for is done first, in a thread of
    // its own, so that the window does not wait for it.
    void start();
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // Claims every watched name not already under way, due or not, and checks it.
    void checkAllNow();

    int runningCount() const { return m_runner.runningCount(); }
    int queuedCount() const { return m_runner.queuedCount(); }

signals:
    // A check of the name was written to the store.
    void nameChecked(const QByteArray &requestAscii);
    // What that check found, in the order it happened.
    void eventsFound(const QString &typed, const QList<WatchEvent> &events);
    // The store refused the list after it was opened (found damaged before a write); nothing
    // more is checked. Sent once.
    void listRefused(const QString &reason);

private:
    void LookSoon();
    void Look();
    void OnSettled(const WatchRunner::Settled &settled);
    void Schedule();
    // After a call to the store: tells of a refusal once.
    void CheckRefused();
    void StartFileCheck();
    void OnFileChecked(const WatchStore::FileCheck &check);

    WatchStore &m_store;
    Clock m_clock;
    ServerLanes m_lanes;
    WatchRunner m_runner;
    QTimer m_timer;
    bool m_started = false;
    bool m_held = false;
    bool m_refusalTold = false;
    // The whole file's reading, while it runs.
    QThread *m_fileCheck = nullptr;
    bool m_checkAllAfterFileCheck = false;
};
