#include "ui/watchscheduler.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/watcherrortext.h"
#include "watch/watchevents.h"

WatchScheduler::WatchScheduler(WatchStore &store, Planner planner, NameCheckSettings settings,
                               QObject *parent)
    : QObject(parent),
      m_store(store),
      m_clock([] { return QDateTime::currentDateTimeUtc(); }),
      m_lanes(1, 0),
      m_runner(store, m_lanes, std::move(planner), std::move(settings)) {
    m_runner.setRunningMax(kRunningMax);
    m_runner.setClock([this] { return m_clock(); });
    connect(&m_runner, &WatchRunner::settled, this, &WatchScheduler::OnSettled);
    // A renewal that fails has met the store's trouble: the list may have been refused.
    connect(&m_runner, &WatchRunner::renewalFailed, this, &WatchScheduler::CheckRefused);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WatchScheduler::Look);
}

WatchScheduler::~WatchScheduler() {
    if (m_fileCheck) {
        // It cannot be stopped midway; it only reads, and ends with the file.
        m_fileCheck->wait();
        delete m_fileCheck;
    }
    m_runner.giveBack();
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
        m_runner.giveBack();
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
    // The runner renews the claims while they wait their turn: a window that dies frees them
    // a lease after its last renewal, however long the list.
    const qint64 names = static_cast<qint64>(m_store.list().size());
    const QList<WatchClaim> claims =
        m_store.claim(m_clock(), static_cast<int>(std::min<qint64>(names, 1000000)),
                      WatchStore::Claiming::All, m_runner.leaseSeconds());
    CheckRefused();
    m_runner.add(claims);
}

void WatchScheduler::CheckRefused() {
    if (m_refusalTold || m_store.openError() == WatchStore::OpenError::None)
        return;
    m_refusalTold = true;
    // The refusal, in the window's language: a call since (a claim given back) may have gone well.
    emit listRefused(WatchErrorText(m_store.refusal(), m_store.path()));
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
    if (!m_runner.isIdle())
        return;
    const QList<WatchClaim> claims = m_store.claim(
        m_clock(), kClaimBatch, WatchStore::Claiming::DueOnly, m_runner.leaseSeconds());
    CheckRefused();
    if (!m_store.isOpen())
        return;
    if (claims.isEmpty()) {
        Schedule();
        return;
    }
    m_runner.add(claims);
}

// A name due in two minutes gives a wait of 120000 ms. One already due gives zero or less, raised
// to 10 seconds, and one due tomorrow is cut to 5 minutes.
void WatchScheduler::Schedule() {
    const QDateTime next = m_store.nextDue();
    qint64 ms = kLookMaxMs;
    // Called when nothing could be claimed: a name due already is another's for now.
    if (next.isValid())
        ms = std::clamp<qint64>(m_clock().msecsTo(next), kHeldElsewhereMs, kLookMaxMs);
    m_timer.start(static_cast<int>(ms));
}

void WatchScheduler::OnSettled(const WatchRunner::Settled &settled) {
    if (settled.outcome == WatchRunner::Outcome::Failed) {
        CheckRefused();
    } else if (settled.outcome == WatchRunner::Outcome::Written) {
        emit nameChecked(settled.claim.requestAscii);
        if (!settled.events.isEmpty())
            emit eventsFound(settled.claim.typed, settled.events);
    }
    if (m_runner.isIdle())
        LookSoon();
}
