/*
 * Checks claimed names, a limited number at once, and keeps their claims alive meanwhile. add()
 * queues claims, StartNext turns them into jobs, and OnFinished records each result, sends its
 * notices, refills the free slot and emits settled. A claim sits in m_queue or m_running until
 * then, and Renew extends both groups on a timer.
 */
#include "watch/watchrunner.h"

#include <algorithm>
#include <utility>

#include "check/serverlanes.h"
#include "watch/watchevents.h"

WatchRunner::WatchRunner(WatchStore &store, ServerLanes &lanes, Planner planner,
                         NameCheckSettings settings, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_lanes(lanes),
      m_planner(std::move(planner)),
      m_settings(std::move(settings)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }) {
    connect(&m_renewal, &QTimer::timeout, this, &WatchRunner::Renew);
}

WatchRunner::~WatchRunner() {
    giveBack();
}

void WatchRunner::setClock(Clock clock) {
    m_clock = std::move(clock);
}

void WatchRunner::setLeaseSeconds(qint64 seconds) {
    // At least one second, so the timer's interval cannot fall to 0. A running timer is stopped
    // first because UpdateRenewal leaves an active one alone.
    m_leaseSeconds = std::max<qint64>(seconds, 1);
    if (m_renewal.isActive()) {
        m_renewal.stop();
        UpdateRenewal();
    }
}

void WatchRunner::setNotifier(WatchNotifier *notifier, NoticeFor noticeFor) {
    m_notifier = notifier;
    m_noticeFor = std::move(noticeFor);
}

void WatchRunner::add(const QList<WatchClaim> &claims) {
    m_queue += claims;
    StartNext();
    UpdateRenewal();
}

void WatchRunner::giveBack() {
    // Emptied before the aborts, so a finished signal raised by one finds no entry in OnFinished
    // and records nothing.
    const QHash<NameCheckJob *, WatchClaim> running = std::exchange(m_running, {});
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        it.key()->abort();
        delete it.key();
        // A check cut short writes nothing: the name stays as the last written check left it.
        m_store.release(it.value());
    }
    for (const WatchClaim &claim : std::as_const(m_queue))
        m_store.release(claim);
    m_queue.clear();
    UpdateRenewal();
}

void WatchRunner::StartNext() {
    while (m_running.size() < m_runningMax && !m_queue.isEmpty()) {
        const WatchClaim claim = m_queue.takeFirst();
        // Planned when its turn comes: the registry data or the options may send it elsewhere
        // than last time. The check goes on with the plan it was given, whatever comes later.
        CheckPlan plan = m_planner(claim.typed);
        QNetworkAccessManager *const network = m_beforeCheck ? m_beforeCheck(plan) : nullptr;
        auto *const job =
            new NameCheckJob(std::move(plan), m_settings, m_lanes, ++m_order, network, this);
        // Connected and entered in m_running before start(), so even a job that finishes at once
        // is handled.
        connect(job, &NameCheckJob::finished, this,
                [this, job](const CheckResult &result) { OnFinished(job, result); });
        m_running.insert(job, claim);
        job->start();
    }
}

void WatchRunner::OnFinished(NameCheckJob *job, const CheckResult &result) {
    const auto it = m_running.constFind(job);
    if (it == m_running.cend())
        return;
    Settled settled;
    settled.claim = it.value();
    settled.result = result;
    m_running.erase(it);
    // The job is still emitting the signal handled here, so it cannot be deleted at once.
    job->deleteLater();

    settled.time = m_clock();
    WatchCheck check = WatchCheckFrom(result, result.record);
    check.time = settled.time;  // on the watch list's clock, as every other time it keeps
    const std::optional<QList<WatchEvent>> events =
        m_store.record(settled.claim, check, settled.time, &settled.dropped);
    if (!events) {
        settled.outcome = Outcome::Failed;
        // Read before release(), so the text is that of the failed record().
        settled.error = m_store.errorString();
        m_store.release(settled.claim);
    } else if (settled.dropped != WatchStore::Dropped::No) {
        settled.outcome = Outcome::Dropped;
    } else {
        settled.events = *events;
    }
    if (m_notifier) {
        for (const WatchEvent &event : std::as_const(settled.events)) {
            const WatchNotification notice = m_noticeFor(settled.claim.typed, event);
            // An empty summary means no notice for this event.
            if (!notice.summary.isEmpty())
                m_notifier->send(notice);
        }
    }
    StartNext();
    UpdateRenewal();
    // Sent last, when the next checks have started; this-> is needed because the local variable
    // hides the signal.
    emit this->settled(settled);
}

void WatchRunner::Renew() {
    QList<WatchClaim> held = m_queue;
    held.reserve(held.size() + m_running.size());
    for (const WatchClaim &claim : std::as_const(m_running))
        held.append(claim);
    // Waiting claims are renewed too, as their leases also run. A failure is only reported: the
    // checks go on.
    if (!held.isEmpty() && !m_store.renew(held, m_clock(), m_leaseSeconds))
        emit renewalFailed(m_store.errorString());
}

// An active timer is left alone, so frequent calls do not put the renewal off. A lease of 600
// seconds is renewed every 200000 ms; the interval is capped at one day, which also keeps it
// within an int.
void WatchRunner::UpdateRenewal() {
    if (isIdle()) {
        m_renewal.stop();
    } else if (!m_renewal.isActive()) {
        // Well before the lease ends, so a busy loop or a slow disk never lets it lapse.
        m_renewal.start(static_cast<int>(std::min<qint64>(m_leaseSeconds * 1000 / 3, 86400000)));
    }
}
