// Times one RDAP look-up of a .com name on loopback, plain HTTP, against a server in a thread
// of its own that answers at once with a domain record of the registry's shape: with a network
// manager of its own for every look-up, as the window's fallback makes it, and with one manager
// shared by every look-up, as the companion shares it.
//
// bench_lookup [runs]   (default 300)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "outcome/verdict.h"
#include "rdap/rdaplookup.h"
#include "support/stats.h"

namespace {

// A record of the size and shape the registry answers with (about 2.5 KB).
const char kRecord[] =
    R"({"objectClassName":"domain","handle":"2336799_DOMAIN_COM-VRSN","ldhName":"EXAMPLE.COM",)"
    R"("links":[{"value":"https://rdap.registry.example/com/v1/domain/EXAMPLE.COM","rel":"self",)"
    R"("href":"https://rdap.registry.example/com/v1/domain/EXAMPLE.COM","type":"application/rdap+json"}],)"
    R"("status":["client delete prohibited","client transfer prohibited","client update prohibited"],)"
    R"("entities":[{"objectClassName":"entity","handle":"9999","roles":["registrar"],)"
    R"("publicIds":[{"type":"IANA Registrar ID","identifier":"9999"}],)"
    R"("vcardArray":["vcard",[["version",{},"text","4.0"],["fn",{},"text","Example Registrar, Inc."]]],)"
    R"("entities":[{"objectClassName":"entity","roles":["abuse"],"vcardArray":["vcard",[["version",{},"text","4.0"],)"
    R"(["fn",{},"text",""],["tel",{"type":"voice"},"uri","tel:+1.5555550100"],)"
    R"(["email",{},"text","abuse@registrar.example"]]]}]}],)"
    R"("events":[{"eventAction":"registration","eventDate":"1995-08-14T04:00:00Z"},)"
    R"({"eventAction":"expiration","eventDate":"2026-08-13T04:00:00Z"},)"
    R"({"eventAction":"last changed","eventDate":"2025-08-14T07:01:39Z"},)"
    R"({"eventAction":"last update of RDAP database","eventDate":"2026-12-18T09:26:53Z"}],)"
    R"("secureDNS":{"delegationSigned":true,"dsData":[{"keyTag":370,"algorithm":13,"digestType":2,)"
    R"("digest":"BE74359954660069D5C63D200C39F5603827D7DD02B56F120EE9F3A86764247C"}]},)"
    R"("nameservers":[{"objectClassName":"nameserver","ldhName":"A.NS.EXAMPLE"},)"
    R"({"objectClassName":"nameserver","ldhName":"B.NS.EXAMPLE"}],)"
    R"("rdapConformance":["rdap_level_0","icann_rdap_technical_implementation_guide_1",)"
    R"("icann_rdap_response_profile_1"],)"
    R"("notices":[{"title":"Terms of Use","description":["Service subject to the registry's Terms of Use."],)"
    R"("links":[{"href":"https://registry.example/rdap-terms","type":"text/html"}]},)"
    R"({"title":"Status Codes","description":["For more information on domain status codes, please visit https://icann.org/epp"]}]})";

// HTTP/1.1 on 127.0.0.1, keeping connections open, answering every request at once.
class LoopbackRdapServer {
public:
    // The thread is waited for before the listener is closed, because Serve polls and accepts on
    // that descriptor until it sees m_stop. Its poll returns after at most 50 ms, so the wait is
    // short. After a failed Start there is no thread, and m_listener may be open or still -1.
    ~LoopbackRdapServer() {
        m_stop = true;
        if (m_thread)
            m_thread->wait();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    bool Start() {
        // The port in address stays 0, so bind lets the system choose a free one, and getsockname
        // writes the choice back for m_port to take.
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 64) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        const QByteArray body(kRecord);
        // Content-Length tells the client where the body ends, which it needs because the
        // connection stays open after the answer. The response is complete before the thread
        // starts, so Serve reads it without a lock.
        m_response = "HTTP/1.1 200 OK\r\nContent-Type: application/rdap+json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body;
        m_thread.reset(QThread::create([this] { Serve(); }));
        m_thread->start();
        return true;
    }
    quint16 port() const { return m_port; }

private:
    void Serve() {
        // Maps each open connection's descriptor to the bytes received on it that do not yet make
        // a whole request.
        std::map<int, QByteArray> clients;
        while (!m_stop) {
            // Rebuilt in every round, with the listener at index 0 and the clients after it. A
            // client accepted in this round is therefore first read in the next one.
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const auto &client : clients)
                fds.push_back({client.first, POLLIN, 0});
            // Zero means that 50 ms passed with nothing to do, a negative value an error such as
            // an interrupting signal; either way the loop goes back to look at m_stop.
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                if (client >= 0)
                    clients[client];
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                // A hang-up or an error goes on to recv as well, whose result of 0 or less then
                // closes the connection. Skipped here, it would make poll return at once in every
                // round.
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    ::close(fds[i].fd);
                    clients.erase(fds[i].fd);
                    continue;
                }
                QByteArray &pending = clients[fds[i].fd];
                pending.append(buffer, n);
                // A read may end inside a request or hold several, so each blank line counts as
                // one request and the rest waits for more bytes. With 100 bytes before the blank
                // line, end is 100 and 104 bytes are removed. Method and path are not looked at.
                for (qsizetype end; (end = pending.indexOf("\r\n\r\n")) >= 0;) {
                    pending.remove(0, end + 4);
                    ::send(fds[i].fd, m_response.constData(), size_t(m_response.size()),
                           MSG_NOSIGNAL);
                }
            }
        }
        for (const auto &client : clients)
            ::close(client.first);
    }

    int m_listener = -1;
    quint16 m_port = 0;
    QByteArray m_response;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
};

using Clock = std::chrono::steady_clock;

// One look-up waited for; its time in microseconds, or a negative number when it was no MATCH.
double TimeOne(const RdapConfig &config, const QUrl &base, QNetworkAccessManager *shared) {
    // The clock starts before the look-up is built, so that making its own network manager counts,
    // and is read before the locals are destroyed, so that tearing them down does not.
    const auto start = Clock::now();
    RdapLookup lookup(config, shared);
    QEventLoop loop;
    int result = -1;
    // Connected before start, so that the signal cannot be missed. It has to arrive while exec
    // runs, since a quit before that has no effect.
    QObject::connect(&lookup, &RdapLookup::finished, &loop, [&](const LookupOutcome &outcome) {
        result = outcome.nResult;
        loop.quit();
    });
    lookup.start(base, "example.com");
    loop.exec();
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return result == RESULT_MATCH ? us : -1;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Text that is no number gives 0 from atoi and is raised to 10, the least that still leaves
    // one warm-up round in runs / 10.
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;

    LoopbackRdapServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const RdapConfig config;
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/com/v1/").arg(server.port()));

    // Declared after the server and so destroyed before it. It lives through the warm-up and the
    // timed loop, so a connection opened early can serve later look-ups.
    QNetworkAccessManager shared;
    std::vector<double> own;
    std::vector<double> reused;
    // Warm-up, then the two ways alternating, so that both see the same machine.
    for (int i = 0; i < runs / 10; ++i) {
        TimeOne(config, base, nullptr);
        TimeOne(config, base, &shared);
    }
    for (int i = 0; i < runs; ++i) {
        const double a = TimeOne(config, base, nullptr);
        const double b = TimeOne(config, base, &shared);
        // One failed look-up ends the benchmark, as its -1 would distort the median and the
        // percentile.
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a look-up did not end in MATCH\n");
            return 1;
        }
        own.push_back(a);
        reused.push_back(b);
    }
    std::printf("RDAP look-up on loopback, plain HTTP, %d runs each\n", runs);
    // With 300 samples the median is the mean of the 150th and 151st in order, and p90 is the one
    // at index 269, from 0.9 * 299 = 269.1 cut down.
    std::printf("  own manager per look-up (window):   median %8.1f us   p90 %8.1f us\n",
                Median(own), Percentile(own, 0.9));
    std::printf("  one shared manager (companion):     median %8.1f us   p90 %8.1f us\n",
                Median(reused), Percentile(reused, 0.9));
    return 0;
}
