#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <limits>
#include <map>
#include <memory>

// Hands out connections to WHOIS servers: at most `jobs` open at once to each server and,
// with an interval, two starts to one server at least that far apart. Servers are told apart
// by the key the caller gives (host and port), so two registries served by one host share its
// limits. Waiting requests of a server go in the order of their rows, which puts the retry of
// a name before the first attempt of every later name.
class ServerScheduler : public QObject {
    Q_OBJECT
public:
    using Start = std::function<void()>;

    ServerScheduler(int jobs, int intervalMs, QObject *parent = nullptr);
    ~ServerScheduler() override;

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
