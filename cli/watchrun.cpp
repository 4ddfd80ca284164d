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
    NameCheckSettings settings;
    settings.maxAttempts = options.attempts;
    // Unattended, a run may wait out long pauses; --max-pause bounds them when given.
    if (options.maxPauseSeconds >= 0)
        m_lanes.setMaxNamePauseMs(qint64(options.maxPauseSeconds) * 1000);
    settings.whois = options.config;
    settings.rdap = options.rdap;
    // As a batch: a given bootstrap file, or --no-refresh, never fetches one.
    if (options.refresh && options.bootstrapFile.isEmpty())
        m_upkeep = new BootstrapUpkeep(this);
    // A signal may come between two events, before the loop has heard of it.
    m_lanes.setStartAllowed([] { return StopSignals::received() == 0; });
    m_runner = new WatchRunner(
        m_store, m_lanes,
        [this](const QString &typed) {
            return PlanCheck(typed, m_options.registries, m_options.overrides, m_options.protocol);
        },
        settings, this);
    m_runner->setClock(WatchNow);
    m_runner->setBeforeCheck([this](const CheckPlan &plan) -> QNetworkAccessManager * {
        if (plan.isRejected())
            return nullptr;
        return RunNetworkFor(plan, m_network, m_upkeep, this);
    });
    if (m_notifier)
        m_runner->setNotifier(m_notifier);
    connect(m_runner, &WatchRunner::settled, this, &WatchRun::Settle);
    connect(m_runner, &WatchRunner::renewalFailed, this, &WriteError);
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
    if (m_upkeep)
        m_upkeep->abort();
    m_runner->giveBack();
}

void WatchRun::Begin() {
    if (m_ended)
        return;
    WatchHeld held;
    const QList<WatchClaim> claims = m_store.claim(m_runner->now(), std::numeric_limits<int>::max(),
                                                   m_what, m_runner->leaseSeconds(), &held);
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
    m_runner->add(claims);
    EndWhenDone();
}

void WatchRun::Settle(const WatchRunner::Settled &settled) {
    if (m_ended)
        return;
    const CheckResult &result = settled.result;
    if (result.nResult != RESULT_MATCH && result.nResult != RESULT_NO_MATCH)
        m_failed = true;
    switch (settled.outcome) {
        case WatchRunner::Outcome::Written:
            break;
        case WatchRunner::Outcome::Failed:
            WriteError(settled.error);
            m_failed = true;
            break;
        case WatchRunner::Outcome::Dropped:
            // A name removed meanwhile is no failure of the run; a claim lost to another run
            // is: this run did not hold its lease, and the other run's check is the one kept.
            if (settled.dropped == WatchStore::Dropped::NotHeld)
                m_failed = true;
            WriteError(
                QStringLiteral("%1: check dropped: %2")
                    .arg(settled.claim.typed, settled.dropped == WatchStore::Dropped::Removed
                                                  ? QStringLiteral("no longer watched")
                                                  : QStringLiteral("another run holds it now")));
            break;
    }
    for (const WatchEvent &event : settled.events) {
        if (!m_outputFailed && !m_sink(FormatWatchEventRow(m_options.format, settled.claim.typed,
                                                           settled.time, event))) {
            m_outputFailed = true;
            m_failed = true;
            WriteError(QStringLiteral("cannot write the output"));
        }
    }
    EndWhenDone();
}

void WatchRun::EndWhenDone() {
    if (m_ended || !m_runner->isIdle() || (m_notifier && m_notifier->pendingCount() > 0))
        return;
    m_ended = true;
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
