#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <limits>
#include <map>
#include <memory>

// The lanes to the servers: hands out room for connections, at most `jobs` open at once to
// each server and, with an interval, two starts to one server at least that far apart.
// Servers are told apart by the key the caller gives (ServerLaneKey), so two registries served
// by one host share its limits, and a WHOIS server never shares a lane with an RDAP service.
// Waiting requests of a server go in the order of their rows, which puts the retry of a name
// before the first attempt of every later name. The window, which checks one name at a time,
// uses lanes without limits (Unlimited()), in which every request starts at once.
class ServerLanes : public QObject {
    Q_OBJECT
public:
    using Start = std::function<void()>;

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
    // A connection that start() began has ended.
    void release(const QByteArray &server);
    // Drops every waiting request; nothing is started any more.
    void stop();

    // Requests waiting, over all servers.
    int waitingCount() const;

private:
    struct Server {
        int running = 0;
        QElapsedTimer lastStart;  // invalid until the first start
        std::multimap<quint64, Start> waiting;
        QTimer intervalTimer;
    };

    Server &ServerFor(const QByteArray &key);
    void Pump(Server &server);

    const int m_jobs;
    const int m_intervalMs;
    std::function<bool()> m_startAllowed;
    quint64 m_startLimit = std::numeric_limits<quint64>::max();
    std::map<QByteArray, std::unique_ptr<Server>> m_servers;
    bool m_stopped = false;
};

class QUrl;

// The lane key of a WHOIS server ("host:port") and of an RDAP service ("https://host:port"),
// the latter never equal to the former since it carries a scheme.
QByteArray WhoisLaneKey(const QByteArray &host, quint16 port);
QByteArray RdapLaneKey(const QUrl &base);
