/*
 * Decides, for a plan about to be checked, whether to refresh the cached bootstrap in the
 * background. The tests that need no cache read come first, and m_nextLook carries the wait from
 * one call to the next.
 */
#include "registry/bootstrapupkeep.h"

#include <algorithm>

#include "registry/bootstrapcache.h"
#include "registry/checkplan.h"

bool PlanUsesIanaBootstrap(const CheckPlan &plan) {
    return std::any_of(plan.steps.cbegin(), plan.steps.cend(), [](const PlanStep &step) {
        return step.protocol == PlanProtocol::Rdap && step.fromIanaBootstrap;
    });
}

bool BootstrapLookIsDue(const QDateTime &nextLook, const QDateTime &now) {
    // A clock gone back by more than the wait also looks again, as the copy's age would.
    return !nextLook.isValid() || now >= nextLook ||
           now.secsTo(nextLook) > qMax(kBootstrapMaxAgeSeconds, kBootstrapRetrySeconds);
}

BootstrapUpkeep::BootstrapUpkeep(QObject *parent) : QObject(parent) {}

BootstrapUpkeep::~BootstrapUpkeep() {
    abort();
}

bool BootstrapUpkeep::noteCheck(const CheckPlan &plan) {
    if (isRunning() || !PlanUsesIanaBootstrap(plan))
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (!BootstrapLookIsDue(m_nextLook, now))
        return false;
    // Resolved once and kept, so the age is read from the same directory the refresh writes to.
    if (m_directory.isEmpty())
        m_directory = BootstrapCacheDirectory();
    const QDateTime fetched = ReadBootstrapCacheState(m_directory).fetched;
    if (!BootstrapCacheIsStale(fetched, now)) {
        m_nextLook = fetched.addSecs(kBootstrapMaxAgeSeconds + 1);
        return false;
    }
    // Set before the outcome is known and not changed by it, so a failed or aborted refresh also
    // waits the full 3600 seconds.
    m_nextLook = now.addSecs(kBootstrapRetrySeconds);
    // The job is made once and reused: it keeps the network given before the first refresh, while
    // the settings below are passed again each time.
    if (!m_refresh) {
        m_refresh = new BootstrapRefresh(m_network, this);
        connect(m_refresh, &BootstrapRefresh::finished, this, &BootstrapUpkeep::finished);
    }
    m_refresh->setUrl(m_url);
    m_refresh->setCacheDirectory(m_directory);
    m_refresh->setExtraCaCertificates(m_extraCa);
    m_refresh->start();
    ++m_started;
    return true;
}

void BootstrapUpkeep::abort() {
    if (m_refresh)
        m_refresh->abort();
}
