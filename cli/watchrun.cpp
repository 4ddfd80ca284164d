#include "cli/watchrun.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <limits>

#include "cli/checkrun.h"
#include "cli/stopsignals.h"
#include "cli/watchcommand.h"
#include "registry/bootstrapupkeep.h"
#include "registry/checkplan.h"
#include "watch/watchnotifier.h"

namespace {

// Renewed well before the lease ends, so a busy loop or a slow disk never lets it lapse.
constexpr int kRenewalMs = int(kWatchDefaultLeaseSeconds * 1000 / 3);

void WriteError(const QString &message) {
    const QByteArray line = "feldarin-cli: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

WatchRun::WatchRun(const CliOptions &options, WatchStore &store, WatchStore::Claiming what,
                   RowSink sink, WatchNotifier *notifier, QObject *parent)
    : QObject(parent),
      m_options(options),
      m_store(store),
      m_what(what),
      m_sink(std::move(sink)),
      m_notifier(notifier),
      m_lanes(options.jobs, options.intervalMs) {
    m_settings.maxAttempts = options.attempts;
    // Unattended, a run may wait out long pauses; --max-pause bounds them when given.
    if (options.maxPauseSeconds >= 0)
        m_lanes.setMaxNamePauseMs(qint64(options.maxPauseSeconds) * 1000);
    m_settings.whois = options.config;
    m_settings.rdap = options.rdap;
    // As a batch: a given bootstrap file, or --no-refresh, never fetches one.
    if (options.refresh && options.bootstrapFile.isEmpty())
        m_upkeep = new BootstrapUpkeep(this);
    // A signal may come between two events, before the loop has heard of it.
    m_lanes.setStartAllowed([] { return StopSignals::received() == 0; });
    if (m_notifier)
        connect(m_notifier, &WatchNotifier::settled, this, &WatchRun::EndWhenDone);
}

WatchRun::~WatchRun() {
    stop();
}

void WatchRun::start() {
    QMetaObject::invokeMethod(this, &WatchRun::Begin, Qt::QueuedConnection);
}

void WatchRun::stop() {
    if (m_ended)
        return;
    m_ended = true;
    m_lanes.stop();
    if (m_renewal)
        m_renewal->stop();
    if (m_upkeep)
        m_upkeep->abort();
    for (Pending &p : m_pending) {
        if (p.check) {
            p.check->abort();
            delete p.check;
            p.check = nullptr;
        }
        // A check cut short writes nothing: the name stays as the last written check left it.
        if (p.claim.nameId != 0)
            m_store.release(p.claim);
        p.claim.nameId = 0;
    }
    m_open = 0;
}

void WatchRun::Begin() {
    if (m_ended)
        return;
    WatchHeld held;
    const QList<WatchClaim> claims = m_store.claim(WatchNow(), std::numeric_limits<int>::max(),
                                                   m_what, kWatchDefaultLeaseSeconds, &held);
    if (claims.isEmpty() && !m_store.errorString().isEmpty()) {
        WriteError(m_store.errorString());
        m_failed = true;
    }
    // Held by a run that is still going, or by one that was killed or failed to write (a full
    // disk) before it could give them back: they wait for its lease.
    if (held.count > 0) {
        // Under --all a name held need not be due.
        WriteError(
            QStringLiteral("%1%2 name%3 held by another run until %4")
                .arg(held.count)
                .arg(m_what == WatchStore::Claiming::All ? QString() : QStringLiteral(" due"))
                .arg(held.count == 1 ? QStringLiteral(" is") : QStringLiteral("s are"))
                .arg(WatchTimeText(held.until)));
        if (claims.isEmpty())
            m_failed = true;
    }
    m_pending.reserve(claims.size());
    for (const WatchClaim &claim : claims)
        m_pending.append(Pending{claim, nullptr});
    m_open = m_pending.size();
    if (m_open > 0) {
        m_renewal = new QTimer(this);
        connect(m_renewal, &QTimer::timeout, this, &WatchRun::RenewClaims);
        m_renewal->start(kRenewalMs);
    }
    for (qsizetype i = 0; i < m_pending.size() && !m_ended; ++i) {
        // Planned again: the registry data or the options may send it elsewhere than last time.
        CheckPlan plan = PlanCheck(m_pending[i].claim.typed, m_options.registries,
                                   m_options.overrides, m_options.protocol);
        if (plan.isRejected()) {
            CheckResult rejected = RejectedCheckResult(plan);
            QMetaObject::invokeMethod(
                this, [this, i, rejected] { Settle(i, rejected); }, Qt::QueuedConnection);
            continue;
        }
        const bool asksRdap =
            std::any_of(plan.steps.cbegin(), plan.steps.cend(),
                        [](const PlanStep &step) { return step.protocol == PlanProtocol::Rdap; });
        if (asksRdap && !m_network) {
            m_network = new QNetworkAccessManager(this);
            if (m_upkeep)
                m_upkeep->setNetwork(m_network);
        }
        // The check goes on with the data it was planned with, whatever the refresh brings.
        if (m_upkeep)
            m_upkeep->noteCheck(plan);
        auto *const check =
            new NameCheckJob(std::move(plan), m_settings, m_lanes, quint64(i + 1), m_network, this);
        m_pending[i].check = check;
        connect(check, &NameCheckJob::finished, this,
                [this, i](const CheckResult &result) { Settle(i, result); });
        check->start();
    }
    EndWhenDone();
}

void WatchRun::Settle(qsizetype index, const CheckResult &result) {
    if (m_ended)
        return;
    Pending &p = m_pending[index];
    if (p.check) {
        p.check->deleteLater();
        p.check = nullptr;
    }
    if (result.nResult != RESULT_MATCH && result.nResult != RESULT_NO_MATCH)
        m_failed = true;
    const QDateTime now = WatchNow();
    WatchCheck check = WatchCheckFrom(result, result.record);
    check.time = now;  // on the watch list's clock, as every other time it keeps
    WatchStore::Dropped dropped = WatchStore::Dropped::No;
    const std::optional<QList<WatchEvent>> events = m_store.record(p.claim, check, now, &dropped);
    if (!events) {
        WriteError(m_store.errorString());
        m_store.release(p.claim);
        m_failed = true;
    } else if (dropped != WatchStore::Dropped::No) {
        // A name removed meanwhile is no failure of the run; a claim lost to another run is:
        // this run did not hold its lease, and the other run's check is the one kept.
        if (dropped == WatchStore::Dropped::NotHeld)
            m_failed = true;
        WriteError(QStringLiteral("%1: check dropped: %2")
                       .arg(p.claim.typed, dropped == WatchStore::Dropped::Removed
                                               ? QStringLiteral("no longer watched")
                                               : QStringLiteral("another run holds it now")));
    }
    p.claim.nameId = 0;
    --m_open;
    for (const WatchEvent &event : events.value_or(QList<WatchEvent>())) {
        if (!m_outputFailed &&
            !m_sink(FormatWatchEventRow(m_options.format, p.claim.typed, now, event))) {
            m_outputFailed = true;
            m_failed = true;
            WriteError(QStringLiteral("cannot write the output"));
        }
        if (m_notifier)
            m_notifier->send(WatchNotificationFor(p.claim.typed, event));
    }
    EndWhenDone();
}

void WatchRun::RenewClaims() {
    QList<WatchClaim> held;
    for (const Pending &p : m_pending) {
        if (p.claim.nameId != 0)
            held.append(p.claim);
    }
    if (!held.isEmpty() && !m_store.renew(held, WatchNow()))
        WriteError(m_store.errorString());
}

void WatchRun::EndWhenDone() {
    if (m_ended || m_open > 0 || (m_notifier && m_notifier->pendingCount() > 0))
        return;
    m_ended = true;
    if (m_renewal)
        m_renewal->stop();
    if (m_notifier && !m_notifier->errorString().isEmpty())
        WriteError(
            QStringLiteral("desktop notifications not sent: %1").arg(m_notifier->errorString()));
    if (!m_upkeep || !m_upkeep->isRunning()) {
        End();
        return;
    }
    // Every check is written: a refresh may finish within its grace, for the next run's sake,
    // as a batch's does. Its outcome never changes the exit status.
    auto *const grace = new QTimer(this);
    grace->setSingleShot(true);
    const auto done = [this, grace] {
        grace->stop();
        disconnect(m_upkeep, nullptr, this, nullptr);
        m_upkeep->abort();
        End();
    };
    connect(grace, &QTimer::timeout, this, done);
    connect(m_upkeep, &BootstrapUpkeep::finished, this, done);
    grace->start(CheckRun::kRefreshGraceMs);
}

void WatchRun::End() {
    emit finished(m_failed ? 1 : 0);
}
