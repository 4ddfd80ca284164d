#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <limits>

#include "check/checkresult.h"
#include "check/namecheckjob.h"
#include "watch/watchnotifier.h"
#include "watch/watchstore.h"

class QNetworkAccessManager;
class ServerLanes;

// Checks claimed watch-list names and writes what each check found, for both front ends: the
// companion's `watch run` and the window's background re-checks. Each claim is planned when its
// turn comes, checked by a NameCheckJob through the lanes given (which pace the connections to
// each server), and its check written with its events in one transaction. Every claim the
// runner holds, waiting or under way, is renewed while it holds it, so no other process takes a
// name this one is still checking, however long the list. Which names to claim, and when, is
// the front end's.
class WatchRunner : public QObject {
    Q_OBJECT
public:
    using Planner = std::function<CheckPlan(const QString &typed)>;
    using Clock = std::function<QDateTime()>;
    // Called with each plan before its check starts; returns the network its RDAP look-ups
    // share (null: each makes its own).
    using BeforeCheck = std::function<QNetworkAccessManager *(const CheckPlan &plan)>;
    using NoticeFor =
        std::function<WatchNotification(const QString &typedName, const WatchEvent &event)>;

    static constexpr int kUnlimited = std::numeric_limits<int>::max();

    // How one claim ended.
    enum class Outcome {
        Written,  // the check and its events are in the store
        Dropped,  // nothing written: see `dropped`
        Failed,   // the store could not write it (see `error`); the name was given back
    };
    struct Settled {
        WatchClaim claim;
        CheckResult result;
        QDateTime time;  // the check's time, on the runner's clock
        Outcome outcome = Outcome::Written;
        WatchStore::Dropped dropped = WatchStore::Dropped::No;
        QList<WatchEvent> events;  // found by a written check, in the order they happened
        QString error;
    };

    // store must be open and outlive the runner; so must lanes.
    WatchRunner(WatchStore &store, ServerLanes &lanes, Planner planner, NameCheckSettings settings,
                QObject *parent = nullptr);
    // Gives back every claim still held.
    ~WatchRunner() override;

    // UTC; the system clock unless set. Checks are written, and claims renewed, at its times.
    void setClock(Clock clock);
    QDateTime now() const { return m_clock(); }
    // The lease the front end claims with; the runner renews its claims to it, a third of it
    // before it would run out. The store's default unless set.
    void setLeaseSeconds(qint64 seconds);
    qint64 leaseSeconds() const { return m_leaseSeconds; }
    // Checks under way at once; the others wait their turn in the order given. Unlimited
    // unless set: the lanes alone pace them.
    void setRunningMax(int count) { m_runningMax = count; }
    void setBeforeCheck(BeforeCheck beforeCheck) { m_beforeCheck = std::move(beforeCheck); }
    // Where every event found is sent, with its text; none unless set.
    void setNotifier(WatchNotifier *notifier, NoticeFor noticeFor = WatchNotificationFor);

    // Takes claims made with leaseSeconds() and starts their checks, as many as may run; each
    // reports from the event loop, never from inside this call.
    void add(const QList<WatchClaim> &claims);
    // Ends every check under way and gives every claim back, due as it was; nothing more is
    // reported for them.
    void giveBack();

    int runningCount() const { return static_cast<int>(m_running.size()); }
    int queuedCount() const { return static_cast<int>(m_queue.size()); }
    bool isIdle() const { return m_running.isEmpty() && m_queue.isEmpty(); }

signals:
    // One claim has ended; isIdle() already tells whether any is left.
    void settled(const WatchRunner::Settled &settled);
    // Renewing the claims failed; they may lapse. errorString says why.
    void renewalFailed(const QString &errorString);

private:
    void StartNext();
    void OnFinished(NameCheckJob *job, const CheckResult &result);
    void Renew();
    void UpdateRenewal();

    WatchStore &m_store;
    ServerLanes &m_lanes;
    Planner m_planner;
    const NameCheckSettings m_settings;
    Clock m_clock;
    BeforeCheck m_beforeCheck;
    WatchNotifier *m_notifier = nullptr;
    NoticeFor m_noticeFor;
    qint64 m_leaseSeconds = kWatchDefaultLeaseSeconds;
    int m_runningMax = kUnlimited;
    QTimer m_renewal;
    QList<WatchClaim> m_queue;
    QHash<NameCheckJob *, WatchClaim> m_running;  // found at once however many run
    quint64 m_order = 0;
};
