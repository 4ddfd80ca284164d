#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <limits>
#include <map>
#include <memory>

struct LookupOutcome;

// What an exchange told a lane of its server's limits.
enum class LaneAnswer {
    None,         // nothing came back (refused, unreachable, silent): the pace stays as it is
    Answer,       // an answer that is not a limit notice: back to the normal pace
    LimitNotice,  // the server said it is limiting this client (WHOIS notice, RDAP 429)
};

// How long a lane waits after its server's limit notices.
struct LanePauseRules {
    int firstMs = 2000;            // after a notice that names no time
    int maxMs = 60000;             // the doubling stops here
    int maxRetryAfterMs = 600000;  // a time the server names is honoured up to this

    // Rules under which a lane never waits, for the window.
    static LanePauseRules Never() { return {0, 0, 0}; }
};

// The lane's pause after an exchange, from its pause after the previous one (0: none):
// - a limit notice naming a time (retryAfterSeconds >= 0): that time, at most maxRetryAfterMs;
// - one naming none: firstMs the first time, then twice the previous pause, at most maxMs;
// - an answer that is not a limit notice: 0;
// - no answer: the previous pause.
int NextLanePauseMs(int previousMs, LaneAnswer answer, int retryAfterSeconds,
                    const LanePauseRules &rules);

// What one name has spent waiting out its lanes' pauses, over all its attempts; shared by
// the name's requests (ServerLanes::request).
struct NamePauses {
    qint64 spentMs = 0;
    qint64 countedUntilMs = -1;  // the end of the pauses already counted, on the lanes' clock
};

// Whether a name that has spent spentMs paused may wait pauseMs more when one name may spend
// at most maxMs paused (negative: no bound).
bool NamePauseFits(qint64 spentMs, qint64 pauseMs, qint64 maxMs);

// What a finished attempt tells its lane: a limit notice, an answer (a verdict, or bytes
// received), or nothing.
LaneAnswer LaneAnswerOf(const LookupOutcome &outcome);

// The lanes to the servers: hands out room for connections, at most `jobs` open at once to
// each server and, with an interval, two starts to one server at least that far apart. After
// a limit notice the server's lane starts nothing until its pause (NextLanePauseMs) is over.
// Servers are told apart by the key the caller gives (ServerLaneKey), so two registries served
// by one host share its limits, and a WHOIS server never shares a lane with an RDAP service.
// Waiting requests of a server go in the order of their rows, which puts the retry of a name
// before the first attempt of every later name. With a bound on the time one name may spend
// paused (setMaxNamePauseMs), a request that could start only past it is refused instead, as
// soon as the pause is known. The window, which checks one name at a time, uses lanes without
// limits (Unlimited()), in which every request starts at once.
class ServerLanes : public QObject {
    Q_OBJECT
public:
    using Start = std::function<void()>;
    // The request is dropped: its lane's pause, of this many seconds, would take its name past
    // the bound.
    using Refuse = std::function<void(int pauseSeconds)>;

    ServerLanes(int jobs, int intervalMs, QObject *parent = nullptr);
    ~ServerLanes() override;

    // Lanes in which every request starts inside request(): no limit and no interval.
    static constexpr int kUnlimited = std::numeric_limits<int>::max();

    // Nothing starts while this says no: a signal to stop may come between two events.
    void setStartAllowed(std::function<bool()> allowed);
    // Only requests whose order is at most maxOrder start; the others wait until it rises.
    // Memory waits for a slow reader this way, while the rows it waits for still go on.
    void setStartLimit(quint64 maxOrder);

    // Runs start once a connection to server may begin, inside this call when one may begin
    // now. Each start must be followed by one release() for the same server.
    void request(const QByteArray &server, quint64 order, Start start);
    // The same, for a name whose pauses are counted in pauses: refuse runs in place of start
    // (inside this call, or later) when the lane's pause would take them past the bound.
    void request(const QByteArray &server, quint64 order, Start start, Refuse refuse,
                 std::shared_ptr<NamePauses> pauses);
    // The most time one name may spend paused, over all its attempts; negative (the default):
    // no bound.
    void setMaxNamePauseMs(qint64 ms) { m_maxNamePauseMs = ms; }
    // A connection that start() began has ended; answer and retryAfterSeconds (-1: no time
    // named) say what it told of the server's limits.
    void release(const QByteArray &server, LaneAnswer answer = LaneAnswer::None,
                 int retryAfterSeconds = -1);
    // The pauses after limit notices; the defaults unless set.
    void setPauseRules(const LanePauseRules &rules);
    // Drops every waiting request; nothing is started any more.
    void stop();

    // Requests waiting, over all servers.
    int waitingCount() const;
    // The pause of a server's lane after its last exchange, 0 when it keeps the normal pace.
    int pauseMs(const QByteArray &server) const;

private:
    struct Waiter {
        Start start;
        Refuse refuse;
        std::shared_ptr<NamePauses> pauses;
    };
    struct Server {
        int running = 0;
        QElapsedTimer lastStart;  // invalid until the first start
        std::multimap<quint64, Waiter> waiting;
        QTimer wakeTimer;       // the end of the interval or of the pause
        int pauseMs = 0;        // the pause after the last limit notice, 0 once it is over
        QElapsedTimer paused;   // since the notice that began the pause
        qint64 pauseEndMs = 0;  // on paused's clock
    };

    Server &ServerFor(const QByteArray &key);
    void Pump(Server &server);
    bool CountPause(Server &server, qint64 pauseLeftMs);

    const int m_jobs;
    const int m_intervalMs;
    LanePauseRules m_pauseRules;
    std::function<bool()> m_startAllowed;
    quint64 m_startLimit = std::numeric_limits<quint64>::max();
    qint64 m_maxNamePauseMs = -1;
    QElapsedTimer m_clock;  // the clock of NamePauses::countedUntilMs
    std::map<QByteArray, std::unique_ptr<Server>> m_servers;
    bool m_stopped = false;
};

class QUrl;

// The lane key of a WHOIS server ("host:port") and of an RDAP service ("https://host:port"),
// the latter never equal to the former since it carries a scheme.
QByteArray WhoisLaneKey(const QByteArray &host, quint16 port);
QByteArray RdapLaneKey(const QUrl &base);
