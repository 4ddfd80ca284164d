// Runs the delegation lane, pacing off, over a list of names against a real authoritative
// server (NSD) on loopback whose zone delegates half of them, and times dig doing the same
// queries one after another. Prints both times, their ratio, and the lane's memory: its peak
// minus that of a run of one name, divided by the queries in flight at the peak.
//
// bench_dnslane [names] [window] [runs]   (defaults 20000, 1024 and 3)
// window: look-ups handed to the lane and not yet answered, at most, as a run's row reader
// keeps them; 0 hands it every name at once.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "check/delegationlane.h"
#include "support/nsdserver.h"
#include "support/stats.h"

namespace {

const QByteArray kTld = "benchlane";

struct Names {
    QList<QByteArray> names;
    QByteArray zone;
};

// names names of the TLD, every other one delegated to two name servers.
Names MakeNames(int count) {
    Names made;
    made.zone = "$ORIGIN " + kTld + ".\n$TTL 3600\n@ IN SOA ns." + kTld + ". admin." + kTld +
                ". 1 3600 600 86400 300\n@ IN NS ns." + kTld + ".\nns IN A 127.0.0.1\n";
    for (int i = 0; i < count; ++i) {
        const QByteArray label = "name" + QByteArray::number(i).rightJustified(6, '0');
        made.names.append(label + '.' + kTld);
        if (i % 2 == 0) {
            const QByteArray host = "ns1.host" + QByteArray::number(i % 97) + ".example.\n";
            made.zone += label + " IN NS " + host;
            made.zone += label + " IN NS n" + host.mid(1);
        }
    }
    return made;
}

// The process's peak resident memory in kB (VmHWM).
long PeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

struct LaneRun {
    double seconds = 0;
    int delegated = 0;
    int answered = 0;
    int mostInFlight = 0;
    long queries = 0;
};

LaneRun RunLane(const QList<QByteArray> &names, int count, quint16 port, int window) {
    DelegationLaneSettings settings;
    settings.ratePerSecond = 0;
    settings.servers.insert(QString::fromLatin1(kTld), {{QHostAddress::LocalHost, port}});
    DelegationLane lane(settings);
    QObject::connect(
        &lane, &DelegationLane::suffixOff, [](const QString &suffix, const QString &why) {
            std::fprintf(stderr, "lane off for %s: %s\n", qPrintable(suffix), qPrintable(why));
        });
    LaneRun run;
    QEventLoop loop;
    int next = 0;
    int outstanding = 0;
    std::function<void()> feed;
    const auto done = [&](const DelegationLookup &found) {
        --outstanding;
        ++run.answered;
        run.queries += found.queries;
        if (found.delegated)
            ++run.delegated;
        if (run.answered == count) {
            loop.quit();
            return;
        }
        feed();
        run.mostInFlight = std::max(run.mostInFlight, lane.inFlight());
    };
    feed = [&] {
        while (next < count && (window <= 0 || outstanding < window)) {
            ++outstanding;
            lane.look(names.at(next), kTld, quint64(next), done);
            ++next;
        }
    };
    QElapsedTimer clock;
    clock.start();
    feed();
    loop.exec();
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return run;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The run of one name, as a child: the same list and zone text made, one name looked up.
    if (args.size() == 3 && args.at(1) == QLatin1String("--one")) {
        const Names made = MakeNames(20000);
        const LaneRun run = RunLane(made.names, 1, args.at(2).toUShort(), 1);
        std::printf("%ld %d\n", PeakKb(), run.answered);
        return 0;
    }
    const int count = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int window = args.size() > 2 ? args.at(2).toInt() : 1024;
    const int runs = args.size() > 3 ? args.at(3).toInt() : 3;
    if (count <= 0 || runs <= 0 || NsdServer::nsdPath().isEmpty()) {
        std::fprintf(stderr, "usage: bench_dnslane [names] [window] [runs]; needs nsd\n");
        return 2;
    }
    const QString dig = QStandardPaths::findExecutable(QStringLiteral("dig"));
    Names made = MakeNames(count);
    NsdServer nsd;
    nsd.addZone(kTld, made.zone);
    QString error;
    if (!nsd.start(&error)) {
        std::fprintf(stderr, "nsd: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d names of .%s, %d delegated, NSD on 127.0.0.1:%u, window %d\n", count,
                kTld.constData(), (count + 1) / 2, nsd.port(), window);

    std::vector<double> laneSeconds;
    int mostInFlight = 0;
    for (int i = 0; i < runs; ++i) {
        const LaneRun run = RunLane(made.names, count, nsd.port(), window);
        if (run.delegated != (count + 1) / 2) {
            std::fprintf(stderr, "the lane found %d delegations, not %d\n", run.delegated,
                         (count + 1) / 2);
            return 1;
        }
        laneSeconds.push_back(run.seconds);
        mostInFlight = std::max(mostInFlight, run.mostInFlight);
        std::printf("lane run %d: %.3f s, %.0f names/s, %ld queries, at most %d in flight\n", i + 1,
                    run.seconds, count / run.seconds, run.queries, run.mostInFlight);
    }
    const long peakKb = PeakKb();

    QProcess one;
    one.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--one"), QString::number(nsd.port())});
    one.waitForFinished(60000);
    const QList<QByteArray> oneOut = one.readAllStandardOutput().trimmed().split(' ');
    const long onePeakKb = oneOut.size() == 2 ? oneOut.at(0).toLong() : -1;

    double digSeconds = 0;
    if (!dig.isEmpty()) {
        QTemporaryDir dir;
        const QString list = dir.path() + QStringLiteral("/names");
        QFile file(list);
        file.open(QIODevice::WriteOnly);
        for (const QByteArray &name : made.names)
            file.write(name + '\n');
        file.close();
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        process.start(
            dig, {QStringLiteral("@127.0.0.1"), QStringLiteral("-p"), QString::number(nsd.port()),
                  QStringLiteral("+norec"), QStringLiteral("+tries=1"), QStringLiteral("-t"),
                  QStringLiteral("NS"), QStringLiteral("-f"), list});
        process.waitForFinished(-1);
        digSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        std::printf("dig -f: %.3f s, %.0f names/s\n", digSeconds, count / digSeconds);
    } else {
        std::printf("dig not found (Debian: bind9-dnsutils)\n");
    }

    const double lane = Median(laneSeconds);
    std::printf("lane median %.3f s", lane);
    if (digSeconds > 0)
        std::printf(", dig/lane %.1fx (goal >= 10x)", digSeconds / lane);
    std::printf("\n");
    if (onePeakKb > 0 && mostInFlight > 0) {
        std::printf(
            "peak %ld kB, one-name run %ld kB: %.0f bytes a query in flight at the peak"
            " (%d; goal <= 2048)\n",
            peakKb, onePeakKb, double(peakKb - onePeakKb) * 1024.0 / mostInFlight, mostInFlight);
    }
    return 0;
}
