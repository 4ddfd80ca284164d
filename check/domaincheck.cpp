#include "check/domaincheck.h"

#include <QEventLoop>
#include <QPointer>

DomainChecker::DomainChecker(PlanOverrides overrides, WhoisConfig whois, RdapConfig rdap,
                             QObject *parent)
    : QObject(parent), m_overrides(std::move(overrides)), m_lanes(ServerLanes::kUnlimited, 0) {
    qRegisterMetaType<CheckResult>();
    m_settings.whois = std::move(whois);
    m_settings.rdap = std::move(rdap);
    // Attempts follow each other without a pause, so an answer that said "rate limited" ends
    // the name: quick retries on a registry that asked for less are how a client gets blocked.
    m_settings.retryRateLimited = false;
    m_lanes.setPauseRules(LanePauseRules::Never());
    m_planner = [this](const QString &typed) { return Plan(typed); };
    // A new copy in the cache is read at the next plan; the checks under way keep theirs.
    connect(&m_upkeep, &BootstrapUpkeep::finished, this, [this](BootstrapRefresh::Outcome outcome) {
        if (outcome == BootstrapRefresh::Outcome::Updated && !m_registriesGiven)
            m_registries.reset();
    });
}

DomainChecker::~DomainChecker() {
    CloseSocket();
}

void DomainChecker::setOverrides(PlanOverrides overrides) {
    m_overrides = std::move(overrides);
}

void DomainChecker::setRegistryData(RegistryData registries) {
    m_registries = std::move(registries);
    m_registriesGiven = true;
}

CheckPlan DomainChecker::Plan(const QString &typed) {
    if (!m_registries)
        m_registries = RegistryData::withCachedBootstrap(m_upkeep.cacheDirectory());
    CheckPlan plan = PlanCheck(typed, *m_registries, m_overrides, CheckProtocol::Auto);
    // Without the fallback, WHOIS alone answers where it comes first (.com/.net).
    if (!m_rdapFallback && plan.steps.size() > 1 &&
        plan.steps.constFirst().protocol == PlanProtocol::Whois)
        plan.steps.resize(1);
    return plan;
}

void DomainChecker::setPlanner(Planner planner) {
    m_planner = std::move(planner);
}

CheckResult DomainChecker::CheckTypedDomain(const QString &typed) {
    return CheckPlanned(m_planner(typed));
}

CheckResult DomainChecker::CheckPlanned(const CheckPlan &plan) {
    CheckResult result;
    bool done = false;
    QEventLoop loop;
    // The job belongs to the checker: destroying the checker inside the wait destroys the job,
    // which ends the wait.
    auto *job = new NameCheckJob(plan, m_settings, m_lanes, 0, nullptr, this);
    connect(job, &NameCheckJob::finished, &loop, [&](const CheckResult &finished) {
        result = finished;
        done = true;
        loop.quit();
    });
    connect(job, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QPointer<DomainChecker> alive(this);
    // A handler run by the wait may check another name: that check nests inside this one,
    // and this one is the running check again once it is done.
    NameCheckJob *const outerJob = m_running;
    QEventLoop *const outerLoop = m_loop;
    m_running = job;
    m_loop = &loop;
    // In the background, on the window's own loop: this wait does not wait for it.
    m_upkeep.noteCheck(plan);
    job->start();
    // finished() never comes from inside start(); every job ends by its own time limits.
    loop.exec();
    if (!alive) {
        result = CheckResult();
        result.setReason(ErrorReason(ReasonCode::WindowClosed));
        return result;
    }
    m_running = outerJob;
    m_loop = outerLoop;
    delete job;
    if (!done) {
        result.setReason(ErrorReason(ReasonCode::CheckAborted));
        return result;
    }
    emit resultReady(result);
    return result;
}

void DomainChecker::CloseSocket() {
    if (m_running)
        m_running->abort();
    if (m_loop)
        m_loop->quit();
}
