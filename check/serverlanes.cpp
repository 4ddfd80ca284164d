/*
 * Queues connection requests per server and starts them as the limits allow. A request is stored
 * under its order, and Pump, the one place that runs start callbacks, takes it out when the job
 * count, the interval and any pause permit. The caller then reports the end through release, which
 * frees the place, works out the next pause and pumps again. A raised start limit and the lane's
 * wake timer lead to Pump too. Callbacks run synchronously and may call back in, so state is
 * settled before each one.
 */
#include "check/serverlanes.h"

#include <QUrl>
#include <algorithm>
#include <vector>

#include "check/checkrules.h"
#include "whois/whoistransaction.h"

int NextLanePauseMs(int previousMs, LaneAnswer answer, int retryAfterSeconds,
                    const LanePauseRules &rules) {
    switch (answer) {
        case LaneAnswer::None:
            return previousMs;
        case LaneAnswer::Answer:
            return 0;
        case LaneAnswer::LimitNotice:
            break;
    }
    if (retryAfterSeconds >= 0) {
        // Multiplied in 64 bits, since a large number of seconds would overflow an int before the
        // cap applies. With the default rules 5 s gives 5000 ms and 900 s gives 600000.
        const qint64 askedMs = qint64(retryAfterSeconds) * 1000;
        return static_cast<int>(std::min<qint64>(askedMs, rules.maxRetryAfterMs));
    }
    // Under the default rules, notices in a row give 2000, 4000, 8000, 16000, 32000 and then
    // 60000, as 64000 is over the cap. With Never() the result stays 0.
    if (previousMs <= 0)
        return std::min(rules.firstMs, rules.maxMs);
    return static_cast<int>(std::min<qint64>(qint64(previousMs) * 2, rules.maxMs));
}

bool NamePauseFits(qint64 spentMs, qint64 pauseMs, qint64 maxMs) {
    // Comparing with maxMs - pauseMs avoids a sum that could overflow. With a bound of 10000 and
    // 7000 spent, 3000 more fits and 3001 does not.
    return maxMs < 0 || pauseMs <= 0 || (pauseMs <= maxMs && spentMs <= maxMs - pauseMs);
}

LaneAnswer LaneAnswerOf(const LookupOutcome &outcome) {
    // Tested first, because a notice may arrive as received bytes and would otherwise count as an
    // answer and reset the pause.
    if (outcome.bRateLimited)
        return LaneAnswer::LimitNotice;
    if (IsSettled(outcome.nResult) || !outcome.received.isEmpty())
        return LaneAnswer::Answer;
    return LaneAnswer::None;
}

ServerLanes::ServerLanes(int jobs, int intervalMs, QObject *parent)
    : QObject(parent), m_jobs(jobs), m_intervalMs(intervalMs) {
    m_clock.start();
}

ServerLanes::~ServerLanes() = default;

void ServerLanes::setStartAllowed(std::function<bool()> allowed) {
    m_startAllowed = std::move(allowed);
}

void ServerLanes::setStartLimit(quint64 maxOrder) {
    const bool raised = maxOrder > m_startLimit;
    m_startLimit = maxOrder;
    if (!raised)
        return;
    // A start callback may add a server during this loop. Inserting into a std::map leaves its
    // iterators valid, and entries are never erased.
    for (auto &entry : m_servers)
        Pump(*entry.second);
}

void ServerLanes::request(const QByteArray &server, quint64 order, Start start) {
    // Without a refuse callback and a pause count, CountPause passes the request over, so it waits
    // out any pause.
    request(server, order, std::move(start), Refuse(), nullptr);
}

void ServerLanes::request(const QByteArray &server, quint64 order, Start start, Refuse refuse,
                          std::shared_ptr<NamePauses> pauses) {
    if (m_stopped)
        return;
    Server &s = ServerFor(server);
    // Requests with equal order keep their order of arrival; a lower order goes ahead of those
    // already queued.
    s.waiting.emplace(order, Waiter{std::move(start), std::move(refuse), std::move(pauses)});
    Pump(s);
}

void ServerLanes::release(const QByteArray &server, LaneAnswer answer, int retryAfterSeconds) {
    Server &s = ServerFor(server);
    if (s.running > 0)
        --s.running;
    s.pauseMs = NextLanePauseMs(s.pauseMs, answer, retryAfterSeconds, m_pauseRules);
    // Only a notice begins or extends a pause. After None, pauseMs is kept just as the base for
    // the next doubling, and an Answer resets it without ending a pause still running.
    if (answer == LaneAnswer::LimitNotice && s.pauseMs > 0) {
        // A pause already running for an earlier notice is never cut short.
        if (!s.paused.isValid())
            s.paused.start();
        // The end is on the clock of the first notice, which is not restarted: a pause ending at
        // 2000 and a notice at 500 asking 4000 give 4500.
        s.pauseEndMs = std::max(s.pauseEndMs, s.paused.elapsed() + s.pauseMs);
    }
    Pump(s);
}

void ServerLanes::setPauseRules(const LanePauseRules &rules) {
    m_pauseRules = rules;
}

int ServerLanes::pauseMs(const QByteArray &server) const {
    const auto found = m_servers.find(server);
    return found == m_servers.end() ? 0 : found->second->pauseMs;
}

void ServerLanes::stop() {
    // Final, as nothing clears the flag. Waiting requests go without their refuse being called,
    // and the Server entries stay because Pump may be holding a reference to one.
    m_stopped = true;
    for (auto &entry : m_servers) {
        entry.second->wakeTimer.stop();
        entry.second->waiting.clear();
    }
}

int ServerLanes::waitingCount() const {
    int count = 0;
    for (const auto &entry : m_servers)
        count += static_cast<int>(entry.second->waiting.size());
    return count;
}

ServerLanes::Server &ServerLanes::ServerFor(const QByteArray &key) {
    std::unique_ptr<Server> &slot = m_servers[key];
    if (!slot) {
        slot = std::make_unique<Server>();
        Server *const s = slot.get();
        s->wakeTimer.setSingleShot(true);
        s->wakeTimer.setTimerType(Qt::PreciseTimer);
        // The raw pointer stays good because each Server is held by unique_ptr and never removed
        // from the map.
        connect(&s->wakeTimer, &QTimer::timeout, this, [this, s] { Pump(*s); });
    }
    return *slot;
}

void ServerLanes::Pump(Server &s) {
    // All conditions are read again on each turn, since callbacks can change them. Looking at the
    // front is enough: if its order is past the limit, so are all behind it.
    while (!m_stopped && s.running < m_jobs && !s.waiting.empty() &&
           s.waiting.begin()->first <= m_startLimit) {
        // Asked only when a request is otherwise due to be looked at, and a single no stops every
        // lane for good.
        if (m_startAllowed && !m_startAllowed()) {
            stop();
            return;
        }
        qint64 waitMs = 0;
        if (m_intervalMs > 0 && s.lastStart.isValid())
            waitMs = m_intervalMs - s.lastStart.elapsed();
        if (s.paused.isValid()) {
            const qint64 pauseLeft = s.pauseEndMs - s.paused.elapsed();
            if (pauseLeft > 0) {
                // The refused may have asked again meanwhile: the lane is looked at anew.
                if (CountPause(s, pauseLeft))
                    continue;
                waitMs = std::max(waitMs, pauseLeft);
            } else {
                // Both are reset together: the next notice starts the clock from zero, and an old
                // end left here would win the max in release.
                s.paused.invalidate();
                s.pauseEndMs = 0;
            }
        }
        if (waitMs > 0) {
            // Started anew, as a pause begun meanwhile may end later than the interval.
            s.wakeTimer.start(static_cast<int>(waitMs));
            return;
        }
        // Taken out, counted and timed before it runs, since start may call request or release for
        // this lane. A nested Pump then sees the place as used and cannot start the same request
        // twice.
        const auto first = s.waiting.begin();
        const Start start = std::move(first->second.start);
        s.waiting.erase(first);
        ++s.running;
        s.lastStart.start();
        start();
    }
}

// Counts the pause against every name waiting in the lane; those it would take past the bound
// are dropped and refused. True when any was.
bool ServerLanes::CountPause(Server &s, qint64 pauseLeftMs) {
    if (m_maxNamePauseMs < 0)
        return false;
    const qint64 now = m_clock.elapsed();
    const qint64 end = now + pauseLeftMs;
    // Rounded up, so 2001 ms is reported as 3 seconds and a short pause never as 0.
    const int seconds = static_cast<int>((pauseLeftMs + 999) / 1000);
    std::vector<Refuse> refused;
    for (auto it = s.waiting.begin(); it != s.waiting.end();) {
        NamePauses *const pauses = it->second.pauses.get();
        if (!pauses || !it->second.refuse) {
            ++it;
            continue;
        }
        // A pause is counted once for a name, however often the lane is looked at.
        const qint64 more = std::max<qint64>(0, end - std::max(now, pauses->countedUntilMs));
        // The whole remaining pause is charged in advance. If pauses are counted until 5000 and at
        // 3000 one is seen ending at 6000, only 1000 is added. A refused request leaves spentMs as
        // it was.
        if (NamePauseFits(pauses->spentMs, more, m_maxNamePauseMs)) {
            pauses->spentMs += more;
            pauses->countedUntilMs = std::max(pauses->countedUntilMs, end);
            ++it;
            continue;
        }
        refused.push_back(std::move(it->second.refuse));
        it = s.waiting.erase(it);
    }
    // Out of the queue first: a refusal may end its name and start others.
    for (const Refuse &refuse : refused)
        refuse(seconds);
    return !refused.empty();
}

QByteArray WhoisLaneKey(const QByteArray &host, quint16 port) {
    return host + ':' + QByteArray::number(port);
}

QByteArray RdapLaneKey(const QUrl &base) {
    // The scheme's default port is filled in, so a base that spells out 443 shares its lane with
    // one that omits it. The path is not part of the key.
    const bool http = base.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    return base.scheme().toLower().toLatin1() + "://" + base.host().toLatin1() + ':' +
           QByteArray::number(base.port(http ? 80 : 443));
}
