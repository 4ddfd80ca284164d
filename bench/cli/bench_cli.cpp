// The command-line companion against loopback WHOIS servers that answer after a delay L, in
// the same run as a plain sequential client doing the same exchanges:
//
//   1. a bare name with its five suffixes (two servers, L = 50 ms);
//   2. 100 names with --com --jobs 10 (L = 50 ms);
//   3. the time from a name written to the companion's standard input, with the input still
//      open, to its row (L = 50 ms), beside one plain exchange;
//   4. peak memory of one million names streamed through the companion, and of one 50 MB line;
//   5. 1,000 names in one process against a server that answers at once, beside the companion
//      and Debian's whois client started once per name.
//
//   bench_cli [ROUNDS]              (default 5: rounds of 1 to 3, the median is printed)
//   bench_cli throughput [ROUNDS]   only the throughput figure: 5,000 names with --jobs 8
//                                   against a server that answers at once
//   bench_cli tlds [ROUNDS]         only the spread figure: 2,000 names over 40 TLDs, each
//                                   server answering after 50 ms
//   bench_cli startup [ROUNDS]      only the start-up figures: --version, and one name against
//                                   a server that answers at once
//
// Each figure is printed as soon as it is measured.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "support/loopbackwhois.h"
#include "support/stats.h"
#include "support/threadedserver.h"

extern char **environ;

namespace {

// Answers every request line with a "No match" line after delayMs (at once when 0) and closes.
// It runs in a thread of its own and serves any number of connections side by side, as a
// registry's server does.
class DelayedWhoisServer : public QTcpServer {
public:
    explicit DelayedWhoisServer(int delayMs) : m_delayMs(delayMs) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                Serve(socket);
        });
    }

private:
    void Serve(QTcpSocket *socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            QByteArray &line = *received;
            line += socket->readAll();
            const qsizetype end = line.indexOf('\n');
            if (end < 0)
                return;
            const QByteArray answer = "No match for \"" + line.left(end).trimmed().toUpper() +
                                      "\".\r\n>>> Last update of whois database <<<\r\n";
            const auto reply = [socket, answer] {
                socket->write(answer);
                socket->disconnectFromHost();
            };
            if (m_delayMs > 0)
                QTimer::singleShot(m_delayMs, Qt::PreciseTimer, socket, reply);
            else
                reply();
        });
    }

    const int m_delayMs;
};

using ServerThread = ThreadedServer<DelayedWhoisServer>;

struct ChildRun {
    double wallMs = 0;
    long maxRssKb = 0;
    int status = -1;  // exit status, or -1 when the child did not exit normally
    QByteArray out;
};

// Runs the companion with standard input from inputPath (nothing when empty) and standard
// output to a file, and reports the child's own peak memory (wait4), not that of any other.
ChildRun RunCompanion(const QStringList &arguments, const QString &inputPath,
                      const QString &outputPath) {
    // FELDARIN_BENCH_CLI names another build to compare with.
    const QByteArray program = qEnvironmentVariableIsSet("FELDARIN_BENCH_CLI")
                                   ? qgetenv("FELDARIN_BENCH_CLI")
                                   : QByteArrayLiteral(FELDARIN_CLI_PATH);
    std::vector<QByteArray> storage{program};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const QByteArray in =
        inputPath.isEmpty() ? QByteArrayLiteral("/dev/null") : inputPath.toLocal8Bit();
    const QByteArray out = outputPath.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    ChildRun run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    posix_spawn_file_actions_destroy(&actions);
    run.maxRssKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile file(outputPath);
    if (file.open(QIODevice::ReadOnly) && file.size() < (qint64(64) << 20))
        run.out = file.readAll();
    return run;
}

// The least any client must do, one exchange after the other.
double SequentialMs(const std::vector<std::pair<quint16, QByteArray>> &exchanges, int *settled) {
    QElapsedTimer timer;
    timer.start();
    int free = 0;
    for (const auto &exchange : exchanges) {
        QByteArray answer;
        if (PlainWhoisExchange(exchange.first, exchange.second + '\n', answer) &&
            answer.startsWith("No match"))
            ++free;
    }
    if (settled)
        *settled = free;
    return double(timer.nsecsElapsed()) / 1e6;
}

QStringList ServerArguments(quint16 comNet, quint16 jp) {
    return {QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:%1").arg(comNet),
            QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:%1").arg(jp)};
}

int CountFree(const QByteArray &out) {
    return int(out.count("\tNO MATCH\t"));
}

void Compare(const char *what, int rounds, const std::function<ChildRun()> &companion,
             const std::function<double(int *)> &sequential, int expected, double target) {
    std::vector<double> mine;
    std::vector<double> plain;
    int mineFree = 0;
    int plainFree = 0;
    for (int i = 0; i < rounds; ++i) {
        const ChildRun run = companion();
        mine.push_back(run.wallMs);
        mineFree = std::min(i == 0 ? expected : mineFree, CountFree(run.out));
        int free = 0;
        plain.push_back(sequential(&free));
        plainFree = std::min(i == 0 ? expected : plainFree, free);
    }
    const double ratio = Median(mine) / Median(plain);
    char goal[32] = "no target";
    if (target > 0)
        std::snprintf(goal, sizeof goal, "target <= %.2f", target);
    std::printf(
        "%-46s companion %8.1f ms  sequential %8.1f ms  ratio %.2f (%s)  "
        "NO MATCH %d/%d and %d/%d\n",
        what, Median(mine), Median(plain), ratio, goal, mineFree, expected, plainFree, expected);
}

QString WriteFile(const QTemporaryDir &dir, const char *name,
                  const std::function<void(QFile &)> &fill) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        fill(file);
    return path;
}

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PrintRate(const char *what, int names, double wallMs, double cpuSeconds, int settled) {
    const double seconds = wallMs / 1000.0;
    std::printf(
        "%-46s %5d names  %8.3f s  %9.1f names/s  %7.3f ms/name  CPU %.3f s  (%d NO MATCH)\n", what,
        names, seconds, seconds > 0 ? names / seconds : 0.0, names > 0 ? wallMs / names : 0.0,
        cpuSeconds, settled);
}

// Started once per name: what process start-up costs.
void RunPerName(const char *what, const QString &program, const QStringList &names,
                const std::function<QStringList(const QString &)> &arguments,
                const QByteArray &freeMark) {
    int settled = 0;
    const double cpuBefore = ChildCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (const QString &name : names) {
        QProcess process;
        process.start(program, arguments(name));
        process.waitForFinished(-1);
        if (process.readAllStandardOutput().contains(freeMark))
            ++settled;
    }
    PrintRate(what, int(names.size()), double(timer.nsecsElapsed()) / 1e6,
              ChildCpuSeconds() - cpuBefore, settled);
}

}  // namespace

// 5,000 names with --jobs 8 against one server that answers at once, beside the plain
// sequential client making the same exchanges: the companion's own cost per name.
void Throughput(int rounds, const QTemporaryDir &dir, const QString &output) {
    ServerThread instant(0);
    const QStringList servers = ServerArguments(instant.port(), instant.port());
    constexpr int kNames = 5000;
    const QString names = WriteFile(dir, "throughput", [](QFile &file) {
        for (int i = 0; i < kNames; ++i)
            file.write("t" + QByteArray::number(i) + ".com\n");
    });
    std::vector<std::pair<quint16, QByteArray>> exchanges;
    for (int i = 0; i < kNames; ++i)
        exchanges.emplace_back(instant.port(), "t" + QByteArray::number(i) + ".com");
    std::printf("server answering at once; median of %d rounds\n", rounds);
    Compare(
        "5,000 names, --jobs 8", rounds,
        [&] {
            return RunCompanion(
                servers + QStringList{QStringLiteral("--jobs"), QStringLiteral("8")}, names,
                output);
        },
        [&](int *settled) { return SequentialMs(exchanges, settled); }, kNames, 1.0);
}

// 2,000 names spread over 40 TLDs, each TLD's server answering after 50 ms, one connection at
// a time to each: the run against the busiest server's own share of the work (its names one
// after the other, 50 ms each).
void Spread(int rounds, const QTemporaryDir &dir, const QString &output) {
    constexpr int kTlds = 40;
    constexpr int kNames = 2000;
    constexpr int kDelayMs = 50;
    // Delegated TLDs with a WHOIS server in the snapshot; each is pointed at a server here.
    static const char *const kTldNames[kTlds] = {
        "org", "net", "info", "biz", "mx", "io", "co", "br", "ar", "cl", "be", "at", "se", "nu",
        "fi",  "dk",  "no",   "tw",  "cz", "sk", "hk", "ro", "bg", "gr", "pt", "es", "sg", "ie",
        "is",  "lt",  "lv",   "ee",  "si", "hr", "rs", "ca", "us", "au", "my", "in"};
    std::vector<std::unique_ptr<ServerThread>> servers;
    QStringList arguments{QStringLiteral("--protocol"), QStringLiteral("whois")};
    for (const char *tld : kTldNames) {
        servers.push_back(std::make_unique<ServerThread>(kDelayMs));
        arguments << QStringLiteral("--server")
                  << QStringLiteral("%1=127.0.0.1:%2")
                         .arg(QLatin1String(tld))
                         .arg(servers.back()->port());
    }
    const QString names = WriteFile(dir, "spread", [](QFile &file) {
        for (int i = 0; i < kNames; ++i)
            file.write("s" + QByteArray::number(i) + '.' + kTldNames[i % kTlds] + '\n');
    });
    const double busiestMs = double(kNames / kTlds) * kDelayMs;
    std::vector<double> runs;
    int settled = kNames;
    for (int i = 0; i < rounds; ++i) {
        const ChildRun run = RunCompanion(arguments, names, output);
        runs.push_back(run.wallMs);
        settled = std::min(settled, CountFree(run.out));
    }
    std::printf("servers answering after %d ms; median of %d rounds\n", kDelayMs, rounds);
    std::printf(
        "%-46s companion %8.1f ms  busiest server's share %8.1f ms  ratio %.2f "
        "(target <= 1.30)  NO MATCH %d/%d\n",
        "2,000 names over 40 TLDs", Median(runs), busiestMs, Median(runs) / busiestMs, settled,
        kNames);
}

// The start-up alone, and a run of one name against a server that answers at once: what a run
// costs beyond its exchanges, the registry data among it.
void Startup(int rounds, const QString &output) {
    ServerThread instant(0);
    const QStringList servers = ServerArguments(instant.port(), instant.port());
    std::vector<double> version;
    std::vector<double> one;
    for (int i = 0; i < rounds; ++i) {
        version.push_back(RunCompanion({QStringLiteral("--version")}, {}, output).wallMs);
        one.push_back(
            RunCompanion(servers + QStringList{QStringLiteral("one.com")}, {}, output).wallMs);
    }
    std::printf("median of %d rounds\n", rounds);
    std::printf("%-46s %8.2f ms  (p10 %.2f, p90 %.2f)\n", "feldarin-cli --version (start-up)",
                Median(version), Percentile(version, 0.1), Percentile(version, 0.9));
    std::printf("%-46s %8.2f ms  (p10 %.2f, p90 %.2f)\n", "one name, server answering at once",
                Median(one), Percentile(one, 0.1), Percentile(one, 0.9));
}

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
    const bool throughputOnly = argc > 1 && QByteArray(argv[1]) == "throughput";
    const bool spreadOnly = argc > 1 && QByteArray(argv[1]) == "tlds";
    const bool startupOnly = argc > 1 && QByteArray(argv[1]) == "startup";
    const int roundsArg = throughputOnly || spreadOnly || startupOnly ? 2 : 1;
    const int rounds = argc > roundsArg ? QByteArray(argv[roundsArg]).toInt() : 5;
    if (rounds <= 0) {
        std::fprintf(stderr, "usage: bench_cli [throughput | tlds | startup] [ROUNDS]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("rows"));
    if (throughputOnly) {
        Throughput(rounds, dir, output);
        return 0;
    }
    if (spreadOnly) {
        Spread(rounds, dir, output);
        return 0;
    }
    if (startupOnly) {
        Startup(rounds, output);
        return 0;
    }
    constexpr int kDelayMs = 50;

    {
        ServerThread comNet(kDelayMs);
        ServerThread jp(kDelayMs);
        if (comNet.port() == 0 || jp.port() == 0) {
            std::fprintf(stderr, "cannot listen on loopback\n");
            return 1;
        }
        const QStringList servers = ServerArguments(comNet.port(), jp.port());
        std::printf("servers answering after %d ms; median of %d rounds\n", kDelayMs, rounds);

        // What a run costs beyond its exchanges: starting the process, mostly.
        std::vector<double> startups;
        for (int i = 0; i < rounds; ++i)
            startups.push_back(RunCompanion({QStringLiteral("--version")}, {}, output).wallMs);
        std::printf("%-46s %8.1f ms\n", "feldarin-cli --version (start-up)", Median(startups));
        Compare(
            "one name (start-up and one exchange)", rounds,
            [&] {
                return RunCompanion(servers + QStringList{QStringLiteral("one.com")}, {}, output);
            },
            [&](int *settled) {
                return SequentialMs({{comNet.port(), "one.com"}}, settled);
            },
            1, 0);
        Compare(
            "bare name, five suffixes", rounds,
            [&] {
                return RunCompanion(servers + QStringList{QStringLiteral("bench")}, {}, output);
            },
            [&](int *settled) {
                return SequentialMs({{comNet.port(), "bench.com"},
                                     {comNet.port(), "bench.net"},
                                     {jp.port(), "bench.jp"},
                                     {jp.port(), "bench.co.jp"},
                                     {jp.port(), "bench.ne.jp"}},
                                    settled);
            },
            5, 0.65);

        const QString hundred = WriteFile(dir, "hundred", [](QFile &file) {
            for (int i = 0; i < 100; ++i)
                file.write(QByteArray("name") + QByteArray::number(i) + '\n');
        });
        std::vector<std::pair<quint16, QByteArray>> hundredExchanges;
        for (int i = 0; i < 100; ++i)
            hundredExchanges.emplace_back(comNet.port(), "name" + QByteArray::number(i) + ".com");
        Compare(
            "100 names, --com --jobs 10", rounds,
            [&] {
                return RunCompanion(
                    servers + QStringList{QStringLiteral("--com"), QStringLiteral("--jobs"),
                                          QStringLiteral("10")},
                    hundred, output);
            },
            [&](int *settled) { return SequentialMs(hundredExchanges, settled); }, 100, 0.15);

        // A name written to the open input, and the time until its row can be read.
        QProcess process;
        process.start(QStringLiteral(FELDARIN_CLI_PATH), servers);
        process.waitForStarted();
        std::vector<double> latencies;
        std::vector<double> exchanges;
        for (int i = 0; i <= rounds * 4; ++i) {
            QElapsedTimer timer;
            timer.start();
            process.write("latency" + QByteArray::number(i) + ".com\n");
            while (!process.canReadLine() && process.waitForReadyRead(5000)) {
            }
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            process.readLine();
            QByteArray answer;
            timer.restart();
            PlainWhoisExchange(comNet.port(), "plain.com\n", answer);
            if (i > 0) {  // the first one also waits for the process to be ready
                latencies.push_back(ms);
                exchanges.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        }
        process.closeWriteChannel();
        process.waitForFinished();
        std::printf("%-46s companion %8.1f ms  one exchange %8.1f ms  ratio %.2f (target <= 2)\n",
                    "name written to its row, input open", Median(latencies), Median(exchanges),
                    Median(latencies) / Median(exchanges));
    }

    {
        ServerThread instant(0);
        const QStringList servers = ServerArguments(instant.port(), instant.port());
        std::printf("server answering at once\n");

        constexpr int kMillion = 1000000;
        const QString million = WriteFile(dir, "million", [](QFile &file) {
            QByteArray chunk;
            for (int i = 0; i < kMillion; ++i) {
                chunk += "m" + QByteArray::number(i) + ".com\n";
                if (chunk.size() > (1 << 16)) {
                    file.write(chunk);
                    chunk.clear();
                }
            }
            file.write(chunk);
        });
        const ChildRun streamed =
            RunCompanion(servers + QStringList{QStringLiteral("--jobs"), QStringLiteral("8")},
                         million, QStringLiteral("/dev/null"));
        std::printf("%-46s peak RSS %6.1f MB (target <= 40)  %.1f s  exit %d\n",
                    "1,000,000 names streamed, --jobs 8", double(streamed.maxRssKb) / 1024.0,
                    streamed.wallMs / 1000.0, streamed.status);

        const QString line = WriteFile(dir, "line", [](QFile &file) {
            const QByteArray chunk(1 << 20, 'x');
            for (int i = 0; i < 50; ++i)
                file.write(chunk);
            file.write("\n");
        });
        const ChildRun longLine = RunCompanion(servers, line, output);
        std::printf("%-46s peak RSS %6.1f MB (target <= 64)  %.1f s  rows %lld\n", "one 50 MB line",
                    double(longLine.maxRssKb) / 1024.0, longLine.wallMs / 1000.0,
                    static_cast<long long>(longLine.out.count('\n')));

        const ChildRun empty = RunCompanion(servers, {}, output);
        std::printf("%-46s peak RSS %6.1f MB\n", "no name at all (start-up)",
                    double(empty.maxRssKb) / 1024.0);

        // The earlier figure: one process for 1,000 names, and what starting one per name costs.
        QStringList names;
        for (int i = 0; i < 1000; ++i)
            names.append(QStringLiteral("bench%1.com").arg(i, 5, 10, QLatin1Char('0')));
        const QString thousand = WriteFile(dir, "thousand", [&](QFile &file) {
            for (const QString &name : names)
                file.write(name.toLatin1() + '\n');
        });
        const double cpuBefore = ChildCpuSeconds();
        const ChildRun once = RunCompanion(servers, thousand, output);
        PrintRate("feldarin-cli, one process for all names", 1000, once.wallMs,
                  ChildCpuSeconds() - cpuBefore, CountFree(once.out));
        const QString portText = QString::number(instant.port());
        RunPerName(
            "feldarin-cli, one process per name", QStringLiteral(FELDARIN_CLI_PATH), names,
            [&](const QString &name) {
                return QStringList{QStringLiteral("--server"),
                                   QStringLiteral("com-net=127.0.0.1:") + portText, name};
            },
            "\tNO MATCH\t");
        const QString whois = QStandardPaths::findExecutable(QStringLiteral("whois"));
        if (whois.isEmpty()) {
            std::printf("whois client not found (Debian package whois); skipped\n");
        } else {
            RunPerName(
                "whois -h 127.0.0.1 -p PORT NAME, per name", whois, names,
                [&](const QString &name) {
                    return QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                       QStringLiteral("-p"), portText, name};
                },
                "No match for");
        }
    }
    return 0;
}
