/*
 * Takes one name through the steps of its plan and reports a single result. start() opens a run
 * and RunStep() begins a step; WhenRoom() queues it in the server's lane, and the granted callback
 * launches the WHOIS or RDAP request. The outcome handler gives the room back first, then counts
 * the attempt and either queues a retry or hands over to EndStep(), which finishes or runs the
 * second step. m_generation ties the waiting callbacks to their run: abort() and Finish() both
 * raise it, so a callback left over from an earlier run goes no further.
 */
#include "check/namecheckjob.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "check/serverlanes.h"
#include "rdap/rdaplookup.h"

NameCheckJob::NameCheckJob(CheckPlan plan, const NameCheckSettings &settings, ServerLanes &lanes,
                           quint64 order, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent),
      m_plan(std::move(plan)),
      m_settings(settings),
      m_lanes(lanes),
      m_order(order),
      m_network(network) {
    // Lets a CheckResult travel through a queued connection of finished().
    qRegisterMetaType<CheckResult>();
}

NameCheckJob::~NameCheckJob() {
    // May give room back to m_lanes, so the lanes must outlive the job.
    abort();
}

void NameCheckJob::start() {
    // A second start() drops the run in progress, and the raised generation shuts out its
    // callbacks.
    abort();
    m_running = true;
    m_attempts = 0;
    m_firstOutcome = LookupOutcome();
    m_move = PlanMove::Finish;
    // One object serves the whole run and goes with each lane request, so the pauses of retries
    // and of both steps count towards the same bound.
    m_pauses = std::make_shared<NamePauses>();
    // The plan's name goes out as it is: only a host name in its ASCII form may, so that nothing
    // in it can end a request line or reach a URL as more than a path segment.
    const bool sendable =
        !m_plan.sent.isEmpty() && std::all_of(m_plan.sent.cbegin(), m_plan.sent.cend(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '.';
        });
    if (m_plan.isRejected() || m_plan.steps.isEmpty() || !sendable) {
        // Certain before anything connects: no attempt, and the report still comes from the
        // event loop.
        const quint64 generation = m_generation;
        // The job is the context object, so the queued call is dropped if the job is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // An abort() or a new start() may have come between queuing and running.
                if (generation != m_generation || !m_running)
                    return;
                CheckPlan plan = m_plan;
                // A reason the plan brought along is kept. Without one, a plan that has steps got
                // here because its name cannot be sent, and a plan without steps because nobody
                // can be asked: a tld of "xx" is then reported as ".xx".
                if (plan.reason.isNull() && !plan.steps.isEmpty())
                    plan.reason = ErrorReason(ReasonCode::NameInvalid);
                if (plan.reason.isNull())
                    plan.reason =
                        ErrorReason(ReasonCode::NoLookupService, {QLatin1Char('.') + plan.tld});
                Finish(RejectedCheckResult(plan));
            },
            Qt::QueuedConnection);
        return;
    }
    RunStep(0);
}

void NameCheckJob::abort() {
    ++m_generation;
    // Cleared before the transactions are stopped, so that the handlers ignore an outcome that
    // still arrives.
    m_running = false;
    if (m_whois)
        m_whois->abort();
    if (m_rdap)
        m_rdap->abort();
    Release();
}

void NameCheckJob::RunStep(int index) {
    // The step's counters start afresh, while m_attempts runs on over both steps.
    m_step = index;
    m_stepAttempts = 0;
    m_stepConnected = false;
    if (m_plan.steps.at(index).protocol == PlanProtocol::Whois)
        AttemptWhois();
    else
        LookUpRdap();
}

void NameCheckJob::WhenRoom(const QByteArray &lane, std::function<void()> send) {
    const quint64 generation = m_generation;
    // The request may outlive the job in the lane's queue.
    const QPointer<NameCheckJob> self(this);
    // Held apart from the job: when the job is gone, the callback must still return the room it
    // was granted.
    ServerLanes &lanes = m_lanes;
    lanes.request(
        lane, m_order,
        [self, &lanes, lane, generation, send = std::move(send)] {
            if (!self || generation != self->m_generation || !self->m_running) {
                // Aborted or gone while waiting: the room goes back at once.
                lanes.release(lane);
                return;
            }
            // Noted before send(), so that the outcome, or an abort(), finds the room to give
            // back.
            self->m_heldLane = lane;
            send();
        },
        [self, generation](int pauseSeconds) {
            if (self && generation == self->m_generation && self->m_running)
                self->EndPaused(pauseSeconds);
        },
        m_pauses);
}

void NameCheckJob::EndPaused(int pauseSeconds) {
    // The lane's pause would take the name past the time it may spend paused: no verdict.
    LookupOutcome paused;
    paused.nResult = RESULT_ERROR;
    paused.reason = ErrorReason(ReasonCode::ServerPause, {QString::number(pauseSeconds)});
    // Marked as rate limited although this request was never sent; m_attempts reports just the
    // attempts made before it.
    paused.bRateLimited = true;
    const AnswerSource source = m_plan.steps.at(m_step).protocol == PlanProtocol::Rdap
                                    ? AnswerSource::Rdap
                                    : AnswerSource::Whois;
    Finish(FinishCheckResult(m_plan, paused, m_attempts, source));
}

void NameCheckJob::Release(const LookupOutcome *outcome) {
    if (m_heldLane.isEmpty())
        return;
    // Emptied before the lane is told, so a further Release() finds nothing and the room goes back
    // once.
    const QByteArray lane = std::move(m_heldLane);
    m_heldLane.clear();
    if (outcome)
        m_lanes.release(lane, LaneAnswerOf(*outcome), outcome->nRetryAfterSeconds);
    else
        m_lanes.release(lane);
}

void NameCheckJob::AttemptWhois() {
    if (!m_whois) {
        // Made once and started again for each retry, so finished() is connected a single time.
        m_whois = std::make_unique<WhoisTransaction>(m_settings.whois);
        connect(m_whois.get(), &WhoisTransaction::finished, this, &NameCheckJob::OnWhoisOutcome);
    }
    const PlanStep &step = m_plan.steps.at(m_step);
    // A retry waits for room like any first attempt.
    WhenRoom(WhoisLaneKey(step.host, step.port), [this] {
        const PlanStep &current = m_plan.steps.at(m_step);
        m_whois->start(WhoisEndpoint{current.host, current.port}, m_plan.sent, m_plan.tld);
    });
}

void NameCheckJob::OnWhoisOutcome(const LookupOutcome &outcome) {
    // Must come before a retry, which asks for room anew and would overwrite m_heldLane.
    Release(&outcome);
    if (!m_running)
        return;
    ++m_attempts;
    ++m_stepAttempts;
    // One connected attempt marks the whole step: refused, connected, refused still gives true,
    // and MoveAfterStep() then rules out the fallback.
    m_stepConnected = m_stepConnected || outcome.bConnected;
    if (WantsAnotherStepAttempt(PlanProtocol::Whois, outcome, m_stepAttempts,
                                m_settings.maxAttempts, m_settings.retryRateLimited)) {
        AttemptWhois();
        return;
    }
    EndStep(outcome, m_stepConnected);
}

void NameCheckJob::LookUpRdap() {
    if (!m_rdap) {
        m_rdap = std::make_unique<RdapLookup>(m_settings.rdap, m_network);
        connect(m_rdap.get(), &RdapLookup::finished, this, &NameCheckJob::OnRdapOutcome);
    }
    WhenRoom(RdapLaneKey(m_plan.steps.at(m_step).rdapBase),
             [this] { m_rdap->start(m_plan.steps.at(m_step).rdapBase, m_plan.sent); });
}

void NameCheckJob::OnRdapOutcome(const LookupOutcome &outcome) {
    Release(&outcome);
    if (!m_running)
        return;
    // A look-up refused before its request went out asked nobody.
    if (!m_rdap->requestUrl().isEmpty())
        ++m_attempts;
    // Raised even when no request went out, unlike m_attempts: it feeds the retry decision, not
    // the report.
    ++m_stepAttempts;
    m_stepConnected = m_stepConnected || outcome.bConnected;
    // A 429 is asked again once the lane's pause is over.
    if (WantsAnotherStepAttempt(PlanProtocol::Rdap, outcome, m_stepAttempts, m_settings.maxAttempts,
                                m_settings.retryRateLimited)) {
        LookUpRdap();
        return;
    }
    EndStep(outcome, m_stepConnected);
}

void NameCheckJob::EndStep(const LookupOutcome &last, bool anyConnected) {
    const PlanProtocol protocol = m_plan.steps.at(m_step).protocol;
    const AnswerSource source =
        protocol == PlanProtocol::Rdap ? AnswerSource::Rdap : AnswerSource::Whois;
    if (m_step > 0) {
        // The second step's answer is final; when it settles nothing, the reason tells what
        // each protocol said.
        CheckResult result = FinishCheckResult(m_plan, last, m_attempts, source);
        if (!IsSettled(last.nResult)) {
            // After Confirm the first outcome was a NO MATCH, not a failure, so a fixed text
            // stands in for its reason.
            ErrorReason first =
                m_move == PlanMove::Confirm ? UnconfirmedNotFoundPart() : m_firstOutcome.reason;
            result.setReason(
                StepsReason(m_plan.steps.at(0).protocol, std::move(first), last.reason));
        }
        Finish(result);
        return;
    }
    m_move = MoveAfterStep(m_plan, m_step, last.nResult, anyConnected);
    switch (m_move) {
        case PlanMove::Fallback:
        case PlanMove::Confirm:
            // Kept before RunStep() goes on, because the final reason may have to quote it.
            m_firstOutcome = last;
            RunStep(m_step + 1);
            return;
        case PlanMove::Unconfirmed: {
            LookupOutcome unconfirmed = last;
            // The 404 came in as NO MATCH; turned into ERROR, it cannot pass for a verdict.
            unconfirmed.nResult = RESULT_ERROR;
            unconfirmed.reason = UnconfirmedNotFoundReason();
            Finish(FinishCheckResult(m_plan, unconfirmed, m_attempts, source));
            return;
        }
        case PlanMove::Finish:
            break;
    }
    Finish(FinishCheckResult(m_plan, last, m_attempts, source));
}

void NameCheckJob::Finish(const CheckResult &result) {
    // The run is closed before the signal, so a directly connected slot sees isRunning() false and
    // may call start() again.
    m_running = false;
    ++m_generation;
    emit finished(result);
}
