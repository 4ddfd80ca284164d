#include "ui/watchscheduler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "watch/watchevents.h"

WatchScheduler::WatchScheduler(WatchStore &store, Planner planner, NameCheckSettings settings,
                               QObject *parent)
    : QObject(parent),
      m_store(store),
      m_planner(std::move(planner)),
      m_settings(std::move(settings)),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_lanes(1, 0) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WatchScheduler::Look);
}

WatchScheduler::~WatchScheduler() {
    if (m_fileCheck) {
        // It cannot be stopped midway; it only reads, and ends with the file.
        m_fileCheck->wait();
        delete m_fileCheck;
    }
    GiveBack();
}

void WatchScheduler::setClock(Clock clock) {
    m_clock = std::move(clock);
}

void WatchScheduler::start() {
    m_started = true;
    StartFileCheck();
    LookSoon();
}

void WatchScheduler::StartFileCheck() {
    if (m_fileCheck || !m_store.isOpen() || m_store.isFileChecked())
        return;
    auto result = std::make_shared<WatchStore::FileCheck>();
    m_fileCheck = QThread::create(
        [path = m_store.path(), result] { *result = WatchStore::checkWholeFile(path); });
    connect(m_fileCheck, &QThread::finished, this, [this, result] { OnFileChecked(*result); });
    m_fileCheck->start(QThread::LowPriority);
}

void WatchScheduler::OnFileChecked(const WatchStore::FileCheck &check) {
    m_fileCheck->wait();
    delete m_fileCheck;
    m_fileCheck = nullptr;
    m_store.acceptFileCheck(check);
    CheckRefused();
    if (std::exchange(m_checkAllAfterFileCheck, false))
        checkAllNow();
    LookSoon();
}

void WatchScheduler::setHeld(bool held) {
    if (held == m_held)
        return;
    m_held = held;
    if (held) {
        m_timer.stop();
        GiveBack();
    } else {
        LookSoon();
    }
}

void WatchScheduler::checkAllNow() {
    if (m_held || !m_store.isOpen())
        return;
    if (m_fileCheck) {
        m_checkAllAfterFileCheck = true;
        return;
    }
    // Long enough for the whole queue at a slow server's pace; a name left claimed by a window
    // that died is free again once it ends.
    const qint64 names = static_cast<qint64>(m_store.list().size());
    const qint64 lease = std::min<qint64>(kWatchDefaultLeaseSeconds + names * 60, 86400);
    const QList<WatchClaim> claims =
        m_store.claim(m_clock(), static_cast<int>(std::min<qint64>(names, 1000000)),
                      WatchStore::Claiming::All, lease);
    CheckRefused();
    m_queue += claims;
    StartNext();
}

void WatchScheduler::CheckRefused() {
    if (m_refusalTold || m_store.openError() == WatchStore::OpenError::None)
        return;
    m_refusalTold = true;
    // The refusal's own words: a call since (a claim given back) may have gone well.
    emit listRefused(m_store.refusal().text);
}

void WatchScheduler::LookSoon() {
    if (!m_started || m_held)
        return;
    // From the event loop: the caller's own handling ends first.
    m_timer.start(0);
}

void WatchScheduler::Look() {
    // While the file is read, nothing is claimed: a claim is a write, which would wait.
    if (m_held || !m_store.isOpen() || m_fileCheck)
        return;
    if (m_queue.isEmpty() && m_running.isEmpty()) {
        m_queue = m_store.claim(m_clock(), kClaimBatch);
        CheckRefused();
        if (!m_store.isOpen())
            return;
        if (m_queue.isEmpty()) {
            Schedule();
            return;
        }
    }
    StartNext();
}

void WatchScheduler::Schedule() {
    const QDateTime next = m_store.nextDue();
    qint64 ms = kLookMaxMs;
    // Called when nothing could be claimed: a name due already is another's for now.
    if (next.isValid())
        ms = std::clamp<qint64>(m_clock().msecsTo(next), kHeldElsewhereMs, kLookMaxMs);
    m_timer.start(static_cast<int>(ms));
}

void WatchScheduler::StartNext() {
    while (!m_held && m_running.size() < kRunningMax && !m_queue.isEmpty()) {
        const WatchClaim claim = m_queue.takeFirst();
        auto *job =
            new NameCheckJob(m_planner(claim.typed), m_settings, m_lanes, m_order++, nullptr, this);
        connect(job, &NameCheckJob::finished, this,
                [this, job](const CheckResult &result) { OnFinished(job, result); });
        m_running.append(Running{claim, job});
        job->start();
    }
}

void WatchScheduler::OnFinished(NameCheckJob *job, const CheckResult &result) {
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [job](const Running &r) { return r.job == job; });
    if (it == m_running.end())
        return;
    const WatchClaim claim = it->claim;
    m_running.erase(it);
    job->deleteLater();

    const std::optional<QList<WatchEvent>> events =
        m_store.record(claim, WatchCheckFrom(result, result.record), m_clock());
    if (!events) {
        m_store.release(claim);
        CheckRefused();
    } else {
        emit nameChecked(claim.requestAscii);
        if (!events->isEmpty())
            emit eventsFound(claim.typed, *events);
    }
    if (m_queue.isEmpty() && m_running.isEmpty())
        LookSoon();
    else
        StartNext();
}

void WatchScheduler::GiveBack() {
    for (const Running &running : std::as_const(m_running)) {
        running.job->abort();
        delete running.job;
        m_store.release(running.claim);
    }
    m_running.clear();
    for (const WatchClaim &claim : std::as_const(m_queue))
        m_store.release(claim);
    m_queue.clear();
}
