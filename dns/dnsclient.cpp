#include "dns/dnsclient.h"

#include "dns/datagrambatch.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace {

enum class Stage : quint8 { Udp, Tcp, Finished };

// Datagrams sent in one turn of the event loop at most: between bursts the loop reads the
// answers already in, so that a socket's receive buffer (about 200 KB on Linux, some 150
// answers) does not overflow while thousands of queries start at once.
constexpr int kSendBurst = 64;

// TCP exchanges open at once at most; more truncated answers wait their turn, so that a burst
// of them cannot use up the process's file descriptors. Each exchange is bounded in time.
constexpr int kMaxTcpExchanges = 32;

// The ticket is a serial number above the query's id, so that cancel() finds the query by its
// id and a stale ticket of a reused id does not match.
quint16 TicketId(quint64 ticket) {
    return static_cast<quint16>(ticket & 0xffff);
}

bool IsIpv4(const QHostAddress &address) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return true;
    bool mapped = false;
    address.toIPv4Address(&mapped);
    return mapped;
}

QString ServerText(const DnsServerAddress &server) {
    const QString host = server.address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(server.address.toString())
                             : server.address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(server.port);
}

}  // namespace

// One query in flight. It is in at most one wait list at a time (the send queue, the wait for
// its UDP try, the wait for its TCP exchange); the lists are intrusive and each holds equal
// waits, so that appending keeps it in deadline order and one timer serves them all.
struct DnsQueryState;

struct DnsWaitList {
    DnsQueryState *head = nullptr;
    DnsQueryState *tail = nullptr;
    qint64 waitMs = 0;
    bool timed = true;  // false: a queue whose members wait for a turn, not for a deadline
};

struct DnsQueryState {
    DnsQueryState *prev = nullptr;
    DnsQueryState *next = nullptr;
    DnsWaitList *list = nullptr;
    qint64 deadlineMs = 0;
    quint64 ticket = 0;
    DnsClient::Done done;
    QList<DnsServerAddress> servers;  // shared with the caller's list, not copied
    QByteArray name;
    QTcpSocket *tcp = nullptr;
    QString error;  // the last failure: the result's error when no answer comes
    int first = 0;  // servers[first] got the first try
    int sent = 0;
    int tcpServer = 0;  // the index of the server whose truncated answer is asked over TCP
    quint16 id = 0;
    DnsType type = DnsType::Ns;
    quint8 attempt = 0;     // the UDP try last sent or about to be (0: the first)
    quint32 triesSent = 0;  // bit k: try k went out (a failed write leaves it clear)
    Stage stage = Stage::Udp;
    bool sending = false;  // in the send queue (first try, retry, or a failed write)

    const DnsServerAddress &server(int index) const { return servers.at(index); }
    int serverIndex(int attemptNumber) const {
        return static_cast<int>((first + attemptNumber) % servers.size());
    }
};

struct DnsClient::Private {
    DnsClient *q = nullptr;
    DnsQuerySettings settings;
    DatagramBatchSocket *udp4 = nullptr;
    DatagramBatchSocket *udp6 = nullptr;
    // The datagrams of this turn, sent together once the send queue's burst is taken, with
    // the tickets of their queries.
    std::vector<OutgoingDatagram> outgoing4, outgoing6;
    std::vector<quint64> outgoingTickets4, outgoingTickets6;
    QHash<quint16, DnsQueryState *> queries;
    // Done callbacks of queries refused before they had an id (every id in use).
    QHash<quint64, Done> refused;
    std::vector<DnsWaitList> udpWaits;  // one per try: udpTimeoutMs, twice that, ...
    DnsWaitList tcpWait;
    DnsWaitList tcpQueue;  // truncated answers waiting for a TCP exchange of their own
    int tcpOpen = 0;
    DnsWaitList sendQueue;  // waitMs 0: sent from the event loop, kSendBurst a turn
    QTimer timer;
    qint64 timerDueMs = -1;
    QElapsedTimer clock;
    quint64 serial = 0;
    // Queries ended whose done waits for the event loop (deliverFinished()).
    std::vector<std::pair<quint64, DnsQueryResult>> finished;
    bool deliveryPosted = false;

    qint64 now() const { return clock.elapsed(); }

    void link(DnsQueryState *s, DnsWaitList *list) {
        unlink(s);
        s->list = list;
        s->deadlineMs = now() + list->waitMs;
        s->prev = list->tail;
        s->next = nullptr;
        if (list->tail)
            list->tail->next = s;
        else
            list->head = s;
        list->tail = s;
        if (list->timed)
            arm(s->deadlineMs);
    }

    void unlink(DnsQueryState *s) {
        DnsWaitList *list = s->list;
        if (!list)
            return;
        (s->prev ? s->prev->next : list->head) = s->next;
        (s->next ? s->next->prev : list->tail) = s->prev;
        s->prev = s->next = nullptr;
        s->list = nullptr;
    }

    void arm(qint64 dueMs) {
        if (timer.isActive() && timerDueMs <= dueMs)
            return;
        timerDueMs = dueMs;
        timer.start(static_cast<int>(std::max<qint64>(0, dueMs - now())));
    }

    void rearm() {
        qint64 due = -1;
        auto consider = [&due](const DnsWaitList &list) {
            if (list.head && (due < 0 || list.head->deadlineMs < due))
                due = list.head->deadlineMs;
        };
        consider(sendQueue);
        consider(tcpWait);
        for (const DnsWaitList &list : udpWaits)
            consider(list);
        timer.stop();
        timerDueMs = -1;
        if (due >= 0)
            arm(due);
    }

    DnsQueryState *find(quint64 ticket) const {
        DnsQueryState *s = queries.value(TicketId(ticket));
        return s && s->ticket == ticket ? s : nullptr;
    }

    DatagramBatchSocket *udpFor(const QHostAddress &address, QString *error) {
        const bool v4 = IsIpv4(address);
        DatagramBatchSocket *&socket = v4 ? udp4 : udp6;
        if (socket && socket->isBound())
            return socket;
        if (socket)
            socket->deleteLater();
        socket = new DatagramBatchSocket(q);
        // One ephemeral port, picked at random by the system, for all of this family's
        // queries; the id and the server's address and port are checked on every answer.
        // The receive buffer is capped by the system (net.core.rmem_max); more room helps a
        // burst of answers. An ICMP error (port unreachable from one server) says nothing of
        // the other queries, which keep waiting on the same socket: the query that caused it is
        // retried or times out as a lost one would.
        if (!socket->bind(v4, 1 << 20, error)) {
            *error = QStringLiteral("UDP socket not bound: %1").arg(*error);
            socket->deleteLater();
            socket = nullptr;
            return nullptr;
        }
        DatagramBatchSocket *bound = socket;
        QObject::connect(bound, &DatagramBatchSocket::readyRead, q,
                         [this, bound] { readUdp(bound); });
        return socket;
    }

    // Queues the query's try for this turn's batch of its address family (flushSends()).
    void sendUdp(DnsQueryState *s) {
        s->sending = false;
        const DnsServerAddress &server = s->server(s->serverIndex(s->attempt));
        QString error;
        if (!udpFor(server.address, &error)) {
            // Not sent: the next try goes out at once (or the query ends) rather than waiting.
            s->error = error;
            retryOrGiveUp(s);
            return;
        }
        const bool v4 = IsIpv4(server.address);
        OutgoingDatagram out;
        out.wire = DnsQueryWire(s->name, s->type, s->id);
        out.to = v4 ? QHostAddress(server.address.toIPv4Address()) : server.address;
        out.port = server.port;
        (v4 ? outgoing4 : outgoing6).push_back(std::move(out));
        (v4 ? outgoingTickets4 : outgoingTickets6).push_back(s->ticket);
    }

    void flushSends() {
        flushSends(udp4, outgoing4, outgoingTickets4);
        flushSends(udp6, outgoing6, outgoingTickets6);
    }

    void flushSends(DatagramBatchSocket *socket, std::vector<OutgoingDatagram> &outgoing,
                    std::vector<quint64> &tickets) {
        if (outgoing.empty())
            return;
        if (socket) {
            socket->send(outgoing);
        } else {
            for (OutgoingDatagram &out : outgoing)
                out.error = QStringLiteral("UDP socket not bound");
        }
        for (size_t i = 0; i < outgoing.size(); ++i) {
            DnsQueryState *s = find(tickets[i]);
            if (!s || s->stage != Stage::Udp)
                continue;
            if (outgoing[i].sent) {
                ++s->sent;
                s->triesSent |= 1u << s->attempt;
                link(s, &udpWaits[s->attempt]);
                continue;
            }
            // Not sent: the next try goes out next turn (or the query ends) rather than waiting.
            s->error = QStringLiteral("%1: %2").arg(
                ServerText(s->server(s->serverIndex(s->attempt))), outgoing[i].error);
            retryOrGiveUp(s);
        }
        outgoing.clear();
        tickets.clear();
    }

    void retryOrGiveUp(DnsQueryState *s) {
        if (static_cast<size_t>(s->attempt) + 1 < udpWaits.size()) {
            ++s->attempt;
            s->sending = true;
            link(s, &sendQueue);
            return;
        }
        DnsQueryResult result;
        result.answer.detail = s->error;
        result.error = s->error;
        result.server = s->server(s->serverIndex(s->attempt));
        finish(s, result);
    }

    void expire(DnsQueryState *s) {
        unlink(s);
        if (s->stage == Stage::Tcp) {
            failTcp(s, QStringLiteral("no whole answer within %1 ms").arg(settings.tcpTimeoutMs));
        } else if (s->sending) {
            sendUdp(s);
        } else {
            s->error = QStringLiteral("no answer from %1 within %2 ms")
                           .arg(ServerText(s->server(s->serverIndex(s->attempt))))
                           .arg(udpWaits[s->attempt].waitMs);
            retryOrGiveUp(s);
        }
    }

    void onTimer() {
        timerDueMs = -1;
        const qint64 t = now();
        int sends = 0;
        while (sendQueue.head && sends < kSendBurst) {
            ++sends;
            expire(sendQueue.head);
        }
        flushSends();
        for (DnsWaitList *list : waitLists()) {
            while (list->head && list->head->deadlineMs <= t)
                expire(list->head);
        }
        rearm();
        // The rest of the send queue goes out after the loop has read what came in.
        if (sendQueue.head)
            arm(now());
    }

    std::vector<DnsWaitList *> waitLists() {
        std::vector<DnsWaitList *> lists;
        lists.reserve(udpWaits.size() + 1);
        for (DnsWaitList &list : udpWaits)
            lists.push_back(&list);
        lists.push_back(&tcpWait);
        return lists;
    }

    // Which of the servers asked so far (each try went to the next one) sent this datagram; a
    // late answer to an earlier try is as good as one to the last.
    int triedServer(const DnsQueryState *s, const QHostAddress &from, quint16 port) const {
        for (int k = 0; k <= s->attempt; ++k) {
            if (!(s->triesSent & (1u << k)))
                continue;
            const int index = s->serverIndex(k);
            const DnsServerAddress &server = s->server(index);
            if (server.port == port &&
                from.isEqual(server.address, QHostAddress::ConvertV4MappedToIPv4))
                return index;
        }
        return -1;
    }

    void readUdp(DatagramBatchSocket *socket) {
        for (;;) {
            const std::vector<IncomingDatagram> &batch = socket->receive();
            if (batch.empty())
                break;
            for (const IncomingDatagram &in : batch)
                readDatagram(in);
        }
    }

    void readDatagram(const IncomingDatagram &in) {
        // Anything that is not the answer of a query waiting for it, from the server it
        // asked, is dropped, and the query keeps waiting: an unchecked peer cannot answer.
        // An answer longer than the room for one is dropped as one over maxAnswerBytes is.
        if (!in.whole || in.size < 12 || in.size > settings.maxAnswerBytes)
            return;
        const quint16 id = qFromBigEndian<quint16>(in.data);
        DnsQueryState *s = queries.value(id);
        if (!s || s->stage != Stage::Udp)
            return;
        const int index = triedServer(s, in.from, in.port);
        if (index < 0)
            return;
        const DelegationAnswer answer =
            ReadDelegationAnswer(QByteArray::fromRawData(in.data, static_cast<qsizetype>(in.size)),
                                 s->name, s->type, s->id);
        if (answer.kind == DelegationKind::Malformed)
            return;
        if (answer.kind == DelegationKind::Truncated) {
            startTcp(s, index);
            return;
        }
        DnsQueryResult result;
        result.answer = answer;
        result.answered = true;
        result.server = s->server(index);
        finish(s, result);
    }

    void startTcp(DnsQueryState *s, int index) {
        s->stage = Stage::Tcp;
        s->tcpServer = index;
        if (tcpOpen >= kMaxTcpExchanges)
            link(s, &tcpQueue);
        else
            openTcp(s);
    }

    void openTcp(DnsQueryState *s) {
        ++tcpOpen;
        link(s, &tcpWait);
        const quint64 ticket = s->ticket;
        auto *socket = new QTcpSocket(q);
        s->tcp = socket;
        // The length prefix and the longest answer taken; more is not read from the system.
        socket->setReadBufferSize(settings.maxAnswerBytes + 2);
        QObject::connect(socket, &QTcpSocket::connected, q, [this, ticket] {
            DnsQueryState *st = find(ticket);
            if (!st || !st->tcp)
                return;
            const QByteArray wire = DnsQueryWire(st->name, st->type, st->id);
            QByteArray framed(2, '\0');
            qToBigEndian<quint16>(static_cast<quint16>(wire.size()), framed.data());
            framed += wire;
            st->tcp->write(framed);
            ++st->sent;
        });
        QObject::connect(socket, &QTcpSocket::readyRead, q, [this, ticket] {
            if (DnsQueryState *st = find(ticket))
                readTcp(st);
        });
        auto failed = [this, ticket] {
            DnsQueryState *st = find(ticket);
            if (!st || !st->tcp || readTcp(st))
                return;
            failTcp(st, st->tcp->errorString());
        };
        QObject::connect(socket, &QTcpSocket::errorOccurred, q, failed);
        QObject::connect(socket, &QTcpSocket::disconnected, q, failed);
        const DnsServerAddress &server = s->server(s->tcpServer);
        socket->connectToHost(server.address, server.port);
    }

    // Reads the TCP answer once it is whole; true when the query ended.
    bool readTcp(DnsQueryState *s) {
        QTcpSocket *socket = s->tcp;
        if (!socket || s->stage != Stage::Tcp)
            return true;
        if (socket->bytesAvailable() < 2)
            return false;
        char prefix[2];
        socket->peek(prefix, 2);
        const int length = qFromBigEndian<quint16>(prefix);
        if (length < 12 || length > settings.maxAnswerBytes) {
            failTcp(s, QStringLiteral("an answer of %1 bytes").arg(length));
            return true;
        }
        if (socket->bytesAvailable() < 2 + length)
            return false;
        socket->skip(2);
        const QByteArray wire = socket->read(length);
        const DelegationAnswer answer = ReadDelegationAnswer(wire, s->name, s->type, s->id);
        if (answer.kind == DelegationKind::Malformed || answer.kind == DelegationKind::Truncated) {
            failTcp(s, QStringLiteral("answer not read: %1").arg(answer.detail));
            return true;
        }
        DnsQueryResult result;
        result.answer = answer;
        result.answered = true;
        result.server = s->server(s->tcpServer);
        finish(s, result);
        return true;
    }

    // A truncated answer that TCP could not complete: no answer at all, for the caller.
    void failTcp(DnsQueryState *s, const QString &why) {
        DnsQueryResult result;
        result.answer.kind = DelegationKind::Truncated;
        result.answer.detail = QStringLiteral("TC");
        result.error = QStringLiteral("truncated answer; TCP to %1: %2")
                           .arg(ServerText(s->server(s->tcpServer)), why);
        result.server = s->server(s->tcpServer);
        finish(s, result);
    }

    void dropTcp(DnsQueryState *s) {
        if (!s->tcp)
            return;
        QTcpSocket *socket = s->tcp;
        s->tcp = nullptr;
        QObject::disconnect(socket, nullptr, q, nullptr);
        socket->abort();
        socket->deleteLater();
        --tcpOpen;
        while (tcpOpen < kMaxTcpExchanges && tcpQueue.head)
            openTcp(tcpQueue.head);
    }

    // Ends a query; its done is called from the event loop unless it is cancelled first.
    void finish(DnsQueryState *s, DnsQueryResult result) {
        unlink(s);
        dropTcp(s);
        s->stage = Stage::Finished;
        s->sending = false;
        result.sent = s->sent;
        // One event of the loop delivers every query ended before it runs: a burst of
        // answers costs one wake-up of the loop, not one each.
        finished.push_back({s->ticket, std::move(result)});
        if (!deliveryPosted) {
            deliveryPosted = true;
            QMetaObject::invokeMethod(
                q, [this] { deliverFinished(); }, Qt::QueuedConnection);
        }
    }

    void deliverFinished() {
        deliveryPosted = false;
        std::vector<std::pair<quint64, DnsQueryResult>> batch;
        batch.swap(finished);
        const QPointer<DnsClient> alive(q);
        for (const auto &[ticket, result] : batch) {
            // A done may start queries, cancel them (those are not called), or delete the
            // client (then the rest are dropped with it).
            deliver(ticket, result);
            if (!alive)
                return;
        }
    }

    void deliver(quint64 ticket, const DnsQueryResult &result) {
        DnsQueryState *s = find(ticket);
        if (!s || s->stage != Stage::Finished)
            return;
        const Done done = std::move(s->done);
        queries.remove(s->id);
        delete s;
        if (done)
            done(result);
    }

    void drop(DnsQueryState *s) {
        unlink(s);
        dropTcp(s);
        queries.remove(s->id);
        delete s;
    }
};

DnsClient::DnsClient(DnsQuerySettings settings, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    settings.udpTimeoutMs = std::max(1, settings.udpTimeoutMs);
    settings.udpRetries = std::clamp(settings.udpRetries, 0, 16);
    settings.tcpTimeoutMs = std::max(1, settings.tcpTimeoutMs);
    settings.maxAnswerBytes = std::clamp(settings.maxAnswerBytes, 12, 65535);
    d->settings = settings;
    d->udpWaits.resize(static_cast<size_t>(settings.udpRetries) + 1);
    qint64 wait = settings.udpTimeoutMs;
    for (DnsWaitList &list : d->udpWaits) {
        list.waitMs = wait;
        wait = std::min<qint64>(wait * 2, 24 * 3600 * 1000);
    }
    d->tcpWait.waitMs = settings.tcpTimeoutMs;
    d->tcpQueue.timed = false;
    d->timer.setSingleShot(true);
    // Never early: a coarse timer may fire 5 % before its time, and a wait is a lower bound.
    d->timer.setTimerType(Qt::PreciseTimer);
    connect(&d->timer, &QTimer::timeout, this, [this] { d->onTimer(); });
    d->clock.start();
}

DnsClient::~DnsClient() {
    d->timer.stop();
    for (DatagramBatchSocket *socket : {d->udp4, d->udp6}) {
        if (socket)
            QObject::disconnect(socket, nullptr, this, nullptr);
    }
    for (DnsQueryState *s : std::as_const(d->queries)) {
        if (s->tcp)
            QObject::disconnect(s->tcp, nullptr, this, nullptr);
        delete s;
    }
    d->queries.clear();
}

quint64 DnsClient::query(const QList<DnsServerAddress> &servers, int first,
                         const QByteArray &nameAce, DnsType type, Done done) {
    const quint64 serial = ++d->serial;
    if (d->queries.size() >= 65536) {
        // Every id is in use: refused, still through the event loop.
        const quint64 ticket = serial << 16;
        d->refused.insert(ticket, std::move(done));
        QMetaObject::invokeMethod(
            this,
            [this, ticket] {
                const Done refusedDone = d->refused.take(ticket);
                DnsQueryResult result;
                result.error = QStringLiteral("too many queries in flight");
                if (refusedDone)
                    refusedDone(result);
            },
            Qt::QueuedConnection);
        return ticket;
    }
    // Unpredictable ids: with the random port they are what an off-path forger must guess.
    quint16 id = 0;
    do {
        id = static_cast<quint16>(QRandomGenerator::system()->generate() & 0xffff);
    } while (d->queries.contains(id));

    auto *s = new DnsQueryState;
    s->ticket = (serial << 16) | id;
    s->id = id;
    s->done = std::move(done);
    s->servers = servers;
    s->name = nameAce;
    s->type = type;
    d->queries.insert(id, s);

    QString error;
    if (servers.isEmpty())
        error = QStringLiteral("no server to ask");
    else if (DnsQueryWire(nameAce, type, id).isEmpty())
        error = QStringLiteral("not a name that can be asked");
    if (!error.isEmpty()) {
        DnsQueryResult result;
        result.error = error;
        result.answer.detail = error;
        d->finish(s, result);
        return s->ticket;
    }
    const qsizetype size = servers.size();
    s->first = static_cast<int>(((first % size) + size) % size);
    s->sending = true;
    d->link(s, &d->sendQueue);
    return s->ticket;
}

void DnsClient::cancel(quint64 ticket) {
    if (d->refused.remove(ticket))
        return;
    if (DnsQueryState *s = d->find(ticket))
        d->drop(s);
}

int DnsClient::inFlight() const {
    return static_cast<int>(d->queries.size() + d->refused.size());
}
