#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <memory>

#include "check/checkresult.h"
#include "check/checkrules.h"
#include "check/rdapfallback.h"
#include "rdap/rdapconfig.h"
#include "registry/checkplan.h"
#include "whois/whoistransaction.h"

class QNetworkAccessManager;
class RdapLookup;
class ServerLanes;
struct NamePauses;

// The limits of a check; where to ask comes from the plan.
struct NameCheckSettings {
    int maxAttempts = kMaxCheckAttempts;  // attempts per step (RDAP: after a 429 only)
    // Whether an answer that said "rate limited" is retried (WantsAnotherStepAttempt).
    bool retryRateLimited = true;
    // The answer and connect limits and the cap of a WHOIS answer.
    WhoisConfig whois;
    // The limits of an RDAP look-up and the authorities it trusts.
    RdapConfig rdap;
};

// The check of one typed name by its plan, for both front ends:
//   - a rejected plan ends at once (from the event loop), no attempt made;
//   - a WHOIS step makes attempts, each on a connection of its own, while the name is not
//     settled and fewer than maxAttempts were made;
//   - an RDAP step makes one look-up;
//   - the second step is asked when every attempt of the first failed before any answer could
//     come (the fallback), or to confirm an RDAP 404 that needs confirmation (MoveAfterStep).
// Before each connection the job waits for room in the server's lane (ServerLanes), and tells
// the lane afterwards what the server said of its limits; a window uses lanes that never wait.
// A name whose lane's pause would take it past the lanes' bound ends in ERROR "rate limited:
// the server asks to wait N s".
// finished() comes exactly once, always from the event loop, never from inside start(); abort()
// ends the check and reports nothing.
class NameCheckJob : public QObject {
    Q_OBJECT
public:
    // order is the name's row number, which orders the waiting requests of a lane. network is
    // shared by the RDAP look-ups when given (it must outlive the job); each look-up makes its
    // own otherwise.
    NameCheckJob(CheckPlan plan, const NameCheckSettings &settings, ServerLanes &lanes,
                 quint64 order = 0, QNetworkAccessManager *network = nullptr,
                 QObject *parent = nullptr);
    // A running job is aborted.
    ~NameCheckJob() override;

    void start();
    // Closes the running connection, drops a waiting request; finished() never comes.
    void abort();

    bool isRunning() const { return m_running; }
    const CheckPlan &plan() const { return m_plan; }

signals:
    void finished(const CheckResult &result);

private:
    void RunStep(int index);
    void WhenRoom(const QByteArray &lane, std::function<void()> send);
    void EndPaused(int pauseSeconds);
    void Release(const LookupOutcome *outcome = nullptr);
    void AttemptWhois();
    void OnWhoisOutcome(const LookupOutcome &outcome);
    void LookUpRdap();
    void OnRdapOutcome(const LookupOutcome &outcome);
    void EndStep(const LookupOutcome &last, bool anyConnected);
    void Finish(const CheckResult &result);

    const CheckPlan m_plan;
    const NameCheckSettings m_settings;
    ServerLanes &m_lanes;
    const quint64 m_order;
    QNetworkAccessManager *const m_network;
    std::unique_ptr<WhoisTransaction> m_whois;  // made when a WHOIS step first runs
    std::unique_ptr<RdapLookup> m_rdap;         // made when an RDAP step first runs

    int m_step = 0;
    int m_attempts = 0;      // over every step: WHOIS attempts and RDAP requests sent
    int m_stepAttempts = 0;  // attempts of the running step
    bool m_stepConnected = false;
    LookupOutcome m_firstOutcome;  // the last outcome of the first step, once a second runs
    PlanMove m_move = PlanMove::Finish;
    QByteArray m_heldLane;                 // the lane whose room is held, empty when none
    std::shared_ptr<NamePauses> m_pauses;  // what the name has spent paused
    quint64 m_generation = 0;
    bool m_running = false;
};
