// The real gain of the delegation lane for a user with a long list: 600 .com names, 70% of
// them delegated in a zone that a real NSD serves on loopback, against a registry on loopback
// that answers at most 2 queries a second. feldarin-cli checks the list with --interval 500,
// once with --dns and once without; the registry counts the queries it was sent. With --dns
// it should be asked only for the 180 names that are not delegated.
//
//   bench_realgain [NAMES [WITHOUT]]
//
// NAMES (default 600) are checked with --dns; WITHOUT (default NAMES) of them, the first ones,
// without it, whose time is then also scaled to NAMES (2 a second: 600 names take 5 minutes).
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <deque>

#include "support/nsdserver.h"

namespace {

constexpr int kRegistryPerSecond = 2;
constexpr int kIntervalMs = 500;
constexpr int kJitterMs = 100;

// A registry's WHOIS server: a record for the registered names, "No match" for the others,
// and a limit notice for a query that would be its third within a second.
class LimitedRegistry : public QObject {
public:
    explicit LimitedRegistry(QSet<QByteArray> registered) : m_registered(std::move(registered)) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_clock.start();
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    int queries() const { return m_queries; }
    int refused() const { return m_refused; }
    void reset() {
        m_queries = 0;
        m_refused = 0;
    }

private:
    void Answer(QTcpSocket *socket) {
        if (!socket->canReadLine())
            return;
        const QByteArray name = socket->readLine().trimmed().toLower();
        ++m_queries;
        const qint64 now = m_clock.elapsed();
        // A second, less what loopback may shift one request by against the next.
        while (!m_recent.empty() && now - m_recent.front() >= 1000 - kJitterMs)
            m_recent.pop_front();
        QByteArray answer;
        if (int(m_recent.size()) >= kRegistryPerSecond) {
            ++m_refused;
            answer = "Rate limit exceeded. Try again later.\r\n";
        } else {
            m_recent.push_back(now);
            answer = m_registered.contains(name)
                         ? "   Domain Name: " + name.toUpper() +
                               "\r\n   Registrar: Example Registrar, Inc.\r\n"
                               "   Registry Expiry Date: 2031-01-01T00:00:00Z\r\n"
                         : "No match for \"" + name.toUpper() + "\".\r\n";
        }
        socket->write(answer);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QSet<QByteArray> m_registered;
    QElapsedTimer m_clock;
    std::deque<qint64> m_recent;
    int m_queries = 0;
    int m_refused = 0;
};

struct RunFigures {
    bool ok = false;
    qint64 wallMs = 0;
    int rows = 0;
    int fromDns = 0;
    int match = 0;
    int noMatch = 0;
    int other = 0;
    QByteArray verdicts;  // name TAB verdict, per row
};

// Runs the companion on names, spinning the loop so that the registry answers.
RunFigures RunCli(const QStringList &arguments, const QByteArrayList &names) {
    RunFigures figures;
    QProcess process;
    process.setProgram(QStringLiteral(FELDARIN_CLI_PATH));
    process.setArguments(arguments +
                         QStringList{QStringLiteral("--format"), QStringLiteral("json")});
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted())
        return figures;
    process.write(names.join('\n') + '\n');
    process.closeWriteChannel();
    QByteArray out;
    while (process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        out += process.readAllStandardOutput();
        process.waitForFinished(5);
    }
    figures.wallMs = clock.elapsed();
    out += process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (!err.isEmpty())
        std::fprintf(stderr, "%s", err.constData());
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject row = QJsonDocument::fromJson(line).object();
        ++figures.rows;
        const QByteArray verdict = row.value(u"verdict").toString().toLatin1();
        if (verdict == "MATCH")
            ++figures.match;
        else if (verdict == "NO MATCH")
            ++figures.noMatch;
        else
            ++figures.other;
        if (row.value(u"source").toString() == QLatin1String("dns"))
            ++figures.fromDns;
        figures.verdicts += row.value(u"domain").toString().toLatin1() + '\t' + verdict + '\n';
    }
    figures.ok = process.exitStatus() == QProcess::NormalExit && figures.rows == names.size();
    return figures;
}

void Print(const char *label, const RunFigures &run, int queries, int refused, int names) {
    std::printf(
        "%-34s %6d names %8.1f s %8d registry queries (%d refused) %5d dns rows"
        "  MATCH %d  NO MATCH %d  other %d\n",
        label, names, double(run.wallMs) / 1000.0, queries, refused, run.fromDns, run.match,
        run.noMatch, run.other);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int total = args.size() > 1 ? args.at(1).toInt() : 600;
    const int without = args.size() > 2 ? args.at(2).toInt() : total;
    if (total < 10 || without < 1 || without > total) {
        std::fprintf(stderr, "usage: bench_realgain [NAMES [WITHOUT]]\n");
        return 2;
    }
    if (NsdServer::nsdPath().isEmpty()) {
        std::fprintf(stderr, "nsd is not installed (Debian: nsd)\n");
        return 2;
    }

    // 70% delegated, spread over the list; of the rest a third registered but not delegated
    // (held), the others free.
    QByteArrayList names;
    QSet<QByteArray> registered;
    QByteArray zone =
        "$ORIGIN com.\n$TTL 3600\n"
        "@\tIN\tSOA\ta.gtld.test. hostmaster.gtld.test. 2030010100 1800 900 604800 86400\n"
        "@\tIN\tNS\ta.gtld.test.\n";
    QRandomGenerator random(20300101);
    int delegated = 0;
    for (int i = 0; i < total; ++i) {
        const QByteArray name = "realgain-" + QByteArray::number(i) + ".com";
        names.append(name);
        const bool isDelegated = delegated < total * 7 / 10 &&
                                 (int(random.bounded(total - i)) < total * 7 / 10 - delegated);
        if (isDelegated) {
            ++delegated;
            registered.insert(name);
            zone += "realgain-" + QByteArray::number(i) + "\tIN\tNS\tns1.host.test.\n" +
                    "realgain-" + QByteArray::number(i) + "\tIN\tNS\tns2.host.test.\n";
        } else if (i % 3 == 0) {
            registered.insert(name);
        }
    }

    NsdServer nsd;
    nsd.addZone("com", zone);
    QString error;
    if (!nsd.start(&error)) {
        std::fprintf(stderr, "nsd: %s\n", qPrintable(error));
        return 1;
    }
    LimitedRegistry registry(registered);
    if (!registry.listen())
        return 1;
    const QStringList common{QStringLiteral("--server"),
                             QStringLiteral("com-net=127.0.0.1:%1").arg(registry.port()),
                             QStringLiteral("--interval"), QString::number(kIntervalMs)};
    const QStringList lane{QStringLiteral("--dns"), QStringLiteral("--dns-server"),
                           QStringLiteral("com=127.0.0.1:%1").arg(nsd.port())};

    std::printf(
        "%d names, %d delegated in NSD's zone (port %u), %d registered; the registry "
        "answers at most %d queries a second; --interval %d\n",
        total, delegated, nsd.port(), int(registered.size()), kRegistryPerSecond, kIntervalMs);
    std::fflush(stdout);

    const QByteArrayList first = names.mid(0, without);
    const RunFigures plain = RunCli(common, first);
    const int plainQueries = registry.queries();
    Print("without --dns", plain, plainQueries, registry.refused(), without);
    if (without < total) {
        const double scale = double(total) / without;
        std::printf("%-34s %6d names %8.1f s %8.0f registry queries (scaled from %d names)\n",
                    "without --dns, scaled", total, double(plain.wallMs) * scale / 1000.0,
                    plainQueries * scale, without);
    }
    std::fflush(stdout);

    registry.reset();
    const RunFigures withDns = RunCli(common + lane, names);
    const int withQueries = registry.queries();
    Print("with --dns", withDns, withQueries, registry.refused(), total);

    // The same verdict for every name both ways: the lane only ever adds evidence.
    const QByteArrayList withLines = withDns.verdicts.split('\n').mid(0, without);
    const QByteArrayList plainLines = plain.verdicts.split('\n').mid(0, without);
    const bool same = withLines == plainLines;
    std::printf("verdicts of the %d names checked both ways: %s\n", without,
                same ? "the same" : "DIFFERENT");
    std::printf("registry queries saved: %d of %d names (%.0f%%); wall time %.1fx shorter\n",
                total - withQueries, total, 100.0 * (total - withQueries) / total,
                (double(plain.wallMs) * total / without) / double(withDns.wallMs));
    return withDns.ok && plain.ok && same ? 0 : 1;
}
