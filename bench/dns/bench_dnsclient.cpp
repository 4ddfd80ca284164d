// DnsClient on loopback: the heap a query in flight costs, and the pace of queries answered by
// a server in a thread of its own. Run by hand; see README.md.
#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <atomic>
#include <cstdio>
#include <thread>

#include "dns/dnsclient.h"

namespace {

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Spins the event loop for ms milliseconds.
void Spin(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QByteArray Name(int i) {
    return "name" + QByteArray::number(i) + ".example";
}

// Heap bytes per query in flight: count queries to a server that never reads, all sent and
// waiting for their answers, with a done that holds one pointer as the lane's does.
void MeasureMemory(int count) {
    QUdpSocket silent;
    silent.bind(QHostAddress(QHostAddress::LocalHost), 0);
    const QList<DnsServerAddress> servers = {{silent.localAddress(), silent.localPort()}};
    DnsQuerySettings settings;
    settings.udpTimeoutMs = 600000;
    int calls = 0;
    auto *client = new DnsClient(settings);
    Spin(10);
    const size_t before = HeapInUse();
    QList<quint64> tickets;
    tickets.reserve(count);
    const size_t ticketsBytes = HeapInUse() - before;
    for (int i = 0; i < count; ++i)
        tickets.append(client->query(servers, i, Name(i), DnsType::Ns,
                                     [&calls](const DnsQueryResult &) { ++calls; }));
    Spin(200 + count / 20);  // every datagram out, 64 a turn
    const size_t during = HeapInUse();
    for (quint64 ticket : std::as_const(tickets))
        client->cancel(ticket);
    Spin(10);
    const size_t after = HeapInUse();
    std::printf("%7d in flight: %6.0f bytes a query (%zu KB in all); after cancel(): %+lld KB\n",
                count, double(during - before - ticketsBytes) / count,
                (during - before - ticketsBytes) / 1024,
                (static_cast<long long>(after) - static_cast<long long>(before) -
                 static_cast<long long>(ticketsBytes)) /
                    1024);
    delete client;
}

// A server in a thread of its own that answers every query at once with NXDOMAIN: the query
// itself with QR and the rcode set, its question and OPT record kept.
class EchoServer {
public:
    EchoServer() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        timeval tv{0, 100000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        m_thread = std::thread([this] { run(); });
    }
    ~EchoServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }
    long answered() const { return m_answered; }

private:
    void run() {
        unsigned char buffer[2048];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t size = ::recvfrom(m_fd, buffer, sizeof buffer, 0,
                                            reinterpret_cast<sockaddr *>(&from), &length);
            if (size < 12)
                continue;
            buffer[2] |= 0x80;
            buffer[3] = static_cast<unsigned char>((buffer[3] & 0xf0) | 3);
            ::sendto(m_fd, buffer, static_cast<size_t>(size), 0,
                     reinterpret_cast<sockaddr *>(&from), length);
            ++m_answered;
        }
    }
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_answered{0};
    std::thread m_thread;
};

// total queries with at most window in flight (0: all at once).
void MeasurePace(int total, int window) {
    EchoServer server;
    const QList<DnsServerAddress> servers = {
        {QHostAddress(QHostAddress::LocalHost), server.port()}};
    DnsQuerySettings settings;
    settings.udpTimeoutMs = 1000;
    DnsClient client(settings);
    int started = 0;
    int done = 0;
    int answered = 0;
    int sent = 0;
    std::function<void()> more;
    auto finished = [&](const DnsQueryResult &result) {
        ++done;
        answered += result.answered ? 1 : 0;
        sent += result.sent;
        more();
    };
    more = [&] {
        while (started < total && (window == 0 || started - done < window)) {
            client.query(servers, 0, Name(started), DnsType::Ns, finished);
            ++started;
        }
    };
    QElapsedTimer clock;
    clock.start();
    more();
    while (done < total)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%6d queries, %5s in flight: %.2f s, %6.0f answers/s, %d answered, %d sent\n",
                total, window ? QByteArray::number(window).constData() : "all", seconds,
                total / seconds, answered, sent);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::printf("Heap of queries in flight (malloc's bytes in use):\n");
    for (int count : {1000, 10000, 50000})
        MeasureMemory(count);
    std::printf("Pace against a loopback server that answers at once:\n");
    const int total = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    for (int window : {100, 1000, 0})
        MeasurePace(total, window);
    return 0;
}
