#include "cli/namecheck.h"

#include "check/checkrules.h"
#include "cli/serverscheduler.h"

NameCheck::NameCheck(QByteArray domain, QByteArray server, quint64 order, const WhoisConfig &config,
                     int maxAttempts, ServerScheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_domain(std::move(domain)),
      m_server(std::move(server)),
      m_order(order),
      m_maxAttempts(maxAttempts),
      m_scheduler(scheduler),
      m_transaction(config) {
    connect(&m_transaction, &WhoisTransaction::finished, this, &NameCheck::OnOutcome);
}

NameCheck::~NameCheck() {
    abort();
}

void NameCheck::start() {
    Attempt();
}

void NameCheck::abort() {
    m_aborted = true;
    m_transaction.abort();
    if (m_connectionHeld) {
        m_connectionHeld = false;
        m_scheduler.release(m_server);
    }
}

void NameCheck::Attempt() {
    // A retry waits for room at the server like any first attempt.
    m_scheduler.request(m_server, m_order, [this] {
        if (m_aborted) {
            m_scheduler.release(m_server);
            return;
        }
        m_connectionHeld = true;
        m_transaction.start(m_domain);
    });
}

void NameCheck::OnOutcome(const WhoisOutcome &outcome) {
    ++m_attempts;
    if (m_connectionHeld) {
        m_connectionHeld = false;
        m_scheduler.release(m_server);
    }
    if (m_aborted)
        return;
    if (WantsAnotherAttempt(outcome.nResult, m_attempts, m_maxAttempts)) {
        Attempt();
        return;
    }
    emit finished(FinishCheckResult(m_domain, outcome, m_attempts));
}
