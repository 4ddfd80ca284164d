#include "check/domaincheck.h"

#include <QEventLoop>
#include <QPointer>

#include "check/serverplan.h"

DomainChecker::DomainChecker(WhoisConfig config, QObject *parent)
    : QObject(parent), m_servers(config.servers), m_lanes(ServerLanes::kUnlimited, 0) {
    qRegisterMetaType<CheckResult>();
    m_settings.whois = std::move(config);
    // Attempts follow each other without a pause, so an answer that said "rate limited" ends
    // the name: quick retries on a registry that asked for less are how a client gets blocked.
    m_settings.retryRateLimited = false;
    m_lanes.setPauseRules(LanePauseRules::Never());
    m_planner = [this](const QString &typed) {
        return PlanFromServerTable(typed, m_servers, m_rdap ? &*m_rdap : nullptr);
    };
}

DomainChecker::~DomainChecker() {
    CloseSocket();
}

void DomainChecker::setRdapFallback(RdapConfig config) {
    m_settings.rdap = config;
    m_rdap = std::move(config);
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
    m_running = job;
    m_loop = &loop;
    job->start();
    // finished() never comes from inside start(); every job ends by its own time limits.
    loop.exec();
    if (!alive) {
        result = CheckResult();
        result.strReason = QStringLiteral("check ended: the window was closed");
        return result;
    }
    m_running = nullptr;
    m_loop = nullptr;
    delete job;
    if (!done) {
        result.strReason = QStringLiteral("check aborted");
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
