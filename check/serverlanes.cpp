#include "check/serverlanes.h"

#include <QUrl>

ServerLanes::ServerLanes(int jobs, int intervalMs, QObject *parent)
    : QObject(parent), m_jobs(jobs), m_intervalMs(intervalMs) {}

ServerLanes::~ServerLanes() = default;

void ServerLanes::setStartAllowed(std::function<bool()> allowed) {
    m_startAllowed = std::move(allowed);
}

void ServerLanes::setStartLimit(quint64 maxOrder) {
    const bool raised = maxOrder > m_startLimit;
    m_startLimit = maxOrder;
    if (!raised)
        return;
    for (auto &entry : m_servers)
        Pump(*entry.second);
}

void ServerLanes::request(const QByteArray &server, quint64 order, Start start) {
    if (m_stopped)
        return;
    Server &s = ServerFor(server);
    s.waiting.emplace(order, std::move(start));
    Pump(s);
}

void ServerLanes::release(const QByteArray &server) {
    Server &s = ServerFor(server);
    if (s.running > 0)
        --s.running;
    Pump(s);
}

void ServerLanes::stop() {
    m_stopped = true;
    for (auto &entry : m_servers) {
        entry.second->intervalTimer.stop();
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
        s->intervalTimer.setSingleShot(true);
        s->intervalTimer.setTimerType(Qt::PreciseTimer);
        connect(&s->intervalTimer, &QTimer::timeout, this, [this, s] { Pump(*s); });
    }
    return *slot;
}

void ServerLanes::Pump(Server &s) {
    while (!m_stopped && s.running < m_jobs && !s.waiting.empty() &&
           s.waiting.begin()->first <= m_startLimit) {
        if (m_startAllowed && !m_startAllowed()) {
            stop();
            return;
        }
        if (m_intervalMs > 0 && s.lastStart.isValid()) {
            const qint64 since = s.lastStart.elapsed();
            if (since < m_intervalMs) {
                if (!s.intervalTimer.isActive())
                    s.intervalTimer.start(static_cast<int>(m_intervalMs - since));
                return;
            }
        }
        const auto first = s.waiting.begin();
        const Start start = std::move(first->second);
        s.waiting.erase(first);
        ++s.running;
        s.lastStart.start();
        start();
    }
}

QByteArray WhoisLaneKey(const QByteArray &host, quint16 port) {
    return host + ':' + QByteArray::number(port);
}

QByteArray RdapLaneKey(const QUrl &base) {
    const bool http = base.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    return base.scheme().toLower().toLatin1() + "://" + base.host().toLatin1() + ':' +
           QByteArray::number(base.port(http ? 80 : 443));
}
