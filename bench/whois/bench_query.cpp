// Times one WHOIS transaction on loopback, waited for in a nested event loop, beside a plain
// blocking-socket client doing the same exchange, and measures the CPU time the transaction
// burns while it waits out the deadline of a silent server.
//
// bench_query [runs] [waits]   (defaults 300 and 3)

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "support/loopbackwhois.h"
#include "support/stats.h"
#include "support/waitedtransaction.h"

namespace {

// A free .com answer of the usual size.
const char kAnswer[] =
    "No match for \"EXAMPLE-FREE.COM\".\r\n"
    ">>> Last update of whois database: 2025-03-14T09:26:53Z <<<\r\n"
    "\r\n"
    "NOTICE: The expiration date displayed in this record is the date the\r\n"
    "registrar's sponsorship of the domain name registration in the registry is\r\n"
    "currently set to expire. This date does not necessarily reflect the expiration\r\n"
    "date of the domain name registrant's agreement with the sponsoring\r\n"
    "registrar.  Users may consult the sponsoring registrar's Whois database to\r\n"
    "view the registrar's reported date of expiration for this registration.\r\n"
    "\r\n"
    "TERMS OF USE: You are not authorized to access or query our Whois\r\n"
    "database through the use of electronic processes that are high-volume and\r\n"
    "automated except as reasonably necessary to register domain names or\r\n"
    "modify existing registrations.\r\n";

const char kName[] = "example-free.com";
// The plain client gets its request as a finished line, newline included, while the transaction is
// given the bare name above.
const char kRequest[] = "example-free.com\n";

using Clock = std::chrono::steady_clock;

// The conversion to double keeps the fraction: 1,500 ns gives 1.5.
double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The seconds one CPU clock has counted so far. A single reading says little; callers subtract two
// readings of the same clock. 2 s and 500,000,000 ns give 2.5.
double CpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The port has to come from a server that has already started, as both callers see to.
WhoisEndpoint EndpointFor(quint16 port) {
    return {QByteArrayLiteral("127.0.0.1"), port};
}

// Runs both clients in one loop against one server and compares their medians. The return value
// serves as the exit code: 1 when the server does not start, an exchange fails or an answer is
// wrong, otherwise 0. A ratio above the target is only printed.
int CompareExchanges(int runs) {
    // The reply is the same whatever is asked, so both clients read identical bytes and the ratio
    // compares the clients alone.
    LoopbackWhoisServer server([](const QByteArray &) { return QByteArray(kAnswer); });
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const WhoisConfig config;
    const WhoisEndpoint endpoint = EndpointFor(server.port());
    const QString tld = QStringLiteral("com");
    // Each exchange overwrites its client's answer, so the comparison after the loop looks at the
    // last one of each.
    QByteArray queryAnswer;
    QByteArray plainAnswer;

    std::vector<double> queryUs;
    std::vector<double> plainUs;
    // A tenth of the runs, but at least ten: 300 runs are preceded by 30 rounds, 50 runs by 10.
    const int warmup = std::max(10, runs / 10);
    for (int i = 0; i < warmup + runs; ++i) {
        // Alternating which one goes first keeps drifts of the machine out of the ratio.
        for (int turn = 0; turn < 2; ++turn) {
            // In round 0 the transaction goes first, in round 1 the plain client does. Either way
            // each client has exactly one turn per round, so both lists end with `runs` times.
            const bool queryTurn = (turn == 0) == (i % 2 == 0);
            const Clock::time_point start = Clock::now();
            bool ok;
            if (queryTurn) {
                const LookupOutcome outcome = RunWhoisTransaction(config, endpoint, kName, tld);
                ok = outcome.nResult == RESULT_NO_MATCH;
                queryAnswer = outcome.received;
            } else
                ok = PlainWhoisExchange(server.port(), kRequest, plainAnswer);
            // Read before the result is examined. The transaction's time includes keeping its
            // answer and destroying its outcome, whose block has ended by now.
            const double us = Microseconds(Clock::now() - start);
            if (!ok) {
                std::fprintf(stderr, "exchange failed in run %d\n", i);
                return 1;
            }
            // Warm-up rounds must succeed like the others; only their times are left out.
            if (i >= warmup)
                (queryTurn ? queryUs : plainUs).push_back(us);
        }
    }
    // A client that stopped reading early would look fast, so the times count only when both
    // received the whole answer.
    if (queryAnswer != QByteArray(kAnswer) || plainAnswer != QByteArray(kAnswer)) {
        std::fprintf(stderr, "answers differ from what the server sent\n");
        return 1;
    }

    const double queryMedian = Median(queryUs);
    const double plainMedian = Median(plainUs);
    std::printf("one exchange on loopback, %d runs, answer of %zu bytes\n", runs,
                sizeof kAnswer - 1);
    std::printf("  WhoisTransaction        median %8.1f us  (p10 %.1f, p90 %.1f)\n", queryMedian,
                Percentile(queryUs, 0.1), Percentile(queryUs, 0.9));
    std::printf("  plain blocking client   median %8.1f us  (p10 %.1f, p90 %.1f)\n", plainMedian,
                Percentile(plainUs, 0.1), Percentile(plainUs, 0.9));
    // Medians of 150 us and 100 us print as 1.50x, which still meets the target.
    std::printf("  ratio of medians        %.2fx  (target <= 1.50x)\n", queryMedian / plainMedian);
    return 0;
}

// The server is built without a reply function and stays silent, so each transaction has to run
// into its deadline. That makes wall time long and leaves CPU time as the cost of waiting.
int MeasureWait(int waits) {
    LoopbackWhoisServer server;
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    const WhoisConfig config;
    const WhoisEndpoint endpoint = EndpointFor(server.port());
    std::printf("waiting out the %d ms deadline of a silent server, %d times\n",
                config.answerTimeoutMs, waits);
    double worst = 0;
    for (int i = 0; i < waits; ++i) {
        // The process clock adds up all threads and the thread clock counts only this one, so the
        // difference between them is what other threads used.
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const Clock::time_point start = Clock::now();
        const int result =
            RunWhoisTransaction(config, endpoint, kName, QStringLiteral("com")).nResult;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const double process = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        const double thread = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        // Any other result may have ended the wait early, and a CPU share over such a short time
        // would say nothing about waiting.
        if (result != RESULT_TIMEOUT) {
            std::fprintf(stderr, "expected a time-out, got %d\n", result);
            return 1;
        }
        // A share of wall time, kept as a fraction: 5 ms of CPU over 10 s is 0.0005, printed as
        // 0.050%. The worst wait is reported, so one busy wait is not averaged away.
        worst = std::max(worst, process / wall);
        std::printf("  wall %.3f s  CPU: process %.2f ms (%.3f%%), client thread %.2f ms\n", wall,
                    process * 1e3, 100 * process / wall, thread * 1e3);
    }
    std::printf("  worst process CPU share %.3f%%  (target <= 1%%)\n", 100 * worst);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    // The nested event loop in which a transaction is waited for needs an application object.
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the medians have at least one
    // sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const int waits = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // When the comparison fails, its code ends the program before the long waits begin.
    if (const int rc = CompareExchanges(runs))
        return rc;
    return MeasureWait(waits);
}
