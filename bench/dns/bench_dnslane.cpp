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
#include <ctime>
#include <vector>

#include <QTcpServer>
#include <QUdpSocket>

#include "check/delegationlane.h"
#include "support/stats.h"

#ifdef Q_OS_UNIX
#include <malloc.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// The zone file, NSD's configuration, the lane's server table and the look-ups all take the suffix
// from here, so they cannot drift apart.
const QByteArray kTld = "benchlane";

// The names stay in memory for all runs, while the zone text is needed only until NSD's zone file
// is written; StartMeasuring() then drops it.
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
        // Padding keeps the names equally long up to 999999: i = 42 gives name000042. Longer
        // numbers are not cut.
        const QByteArray label = "name" + QByteArray::number(i).rightJustified(6, '0');
        made.names.append(label + '.' + kTld);
        // Even numbers are delegated, so an odd count rounds up: 5 names delegate 0, 2 and 4,
        // which is the (count + 1) / 2 that main() checks.
        if (i % 2 == 0) {
            // The trailing dot keeps $ORIGIN from being added, and the newline ends the record.
            // The remainder lets names share at most 97 hosts: i = 100 gives ns1.host3.example.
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
    // A line such as "VmHWM:   12345 kB" loses its six-character label and the blanks around the
    // rest, and the part before the next space is the number. Without such a line the result is
    // -1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// NSD with one zone, on a free loopback port, with its response-rate limit off: at its
// default of 200 answers a second to one network it would time the limit, not the clients.
class BenchNsd {
public:
    ~BenchNsd() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(5000);
        }
    }
    // Returns true only once NSD's log says that the zone is loaded, so look-ups can begin at
    // once. Each false return leaves its reason in *error.
    bool start(const QByteArray &origin, const QByteArray &zone, QString *error) {
        const QString nsd = QStandardPaths::findExecutable(
            QStringLiteral("nsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (nsd.isEmpty() || !m_dir.isValid()) {
            *error = QStringLiteral("nsd not found (Debian: nsd), or no temporary folder");
            return false;
        }
        // DNS needs the same port number free for both TCP and UDP, so a port that only TCP gets
        // is dropped and another tried. Both sockets close at the end of each pass, which leaves
        // the port to NSD.
        for (int i = 0; i < 20 && m_port == 0; ++i) {
            QTcpServer tcp;
            QUdpSocket udp;
            if (tcp.listen(QHostAddress::LocalHost, 0) &&
                udp.bind(QHostAddress::LocalHost, tcp.serverPort()))
                m_port = tcp.serverPort();
        }
        const QString dir = m_dir.path();
        const QByteArray d = QFile::encodeName(dir);
        QByteArray conf =
            "server:\n  ip-address: 127.0.0.1\n  port: " + QByteArray::number(m_port) +
            "\n  chroot: \"\"\n";
#ifdef Q_OS_UNIX
        conf += ::geteuid() == 0 ? "  username: nobody\n" : "  username: \"\"\n";
#endif
        // All paths point into the temporary folder, so an ordinary user can run this and the
        // files go when the folder does.
        conf += "  zonesdir: \"" + d + "\"\n  pidfile: \"" + d + "/nsd.pid\"\n";
        conf += "  database: \"\"\n  zonelistfile: \"" + d + "/zone.list\"\n";
        conf += "  xfrdfile: \"" + d + "/xfrd.state\"\n  logfile: \"" + d + "/nsd.log\"\n";
        conf += "  xfrdir: \"" + d +
                "\"\n  server-count: 1\n  do-ip6: no\n  rrl-ratelimit: 0\n  verbosity: 1\n";
        conf += "remote-control:\n  control-enable: no\n";
        // NSD looks up this relative file name in zonesdir, so it must stay the same as the name
        // of zoneFile below.
        conf += "zone:\n  name: \"" + origin + "\"\n  zonefile: \"" + origin + ".zone\"\n";
        QFile confFile(dir + QStringLiteral("/nsd.conf"));
        QFile zoneFile(dir + QLatin1Char('/') + QString::fromLatin1(origin) +
                       QStringLiteral(".zone"));
        if (m_port == 0 || !confFile.open(QIODevice::WriteOnly) || confFile.write(conf) < 0 ||
            !zoneFile.open(QIODevice::WriteOnly) || zoneFile.write(zone) < 0) {
            *error = QStringLiteral("no free port, or the files could not be written");
            return false;
        }
        // Closing writes out what QFile still buffers; NSD could otherwise read a cut-off
        // configuration or zone.
        confFile.close();
        zoneFile.close();
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            // As root NSD drops to nobody once bound, and then writes its state here.
            const passwd *nobody = ::getpwnam("nobody");
            // The folder is in the list too, because QTemporaryDir opens it to its owner only and
            // nobody could not enter it.
            for (const QString &path : {dir, confFile.fileName(), zoneFile.fileName()}) {
                if (!nobody || ::chown(QFile::encodeName(path).constData(), nobody->pw_uid,
                                       nobody->pw_gid) != 0) {
                    *error = QStringLiteral("cannot give the folder to nobody");
                    return false;
                }
            }
        }
#endif
#ifdef Q_OS_LINUX
        // This runs in the child before NSD is executed. It asks for a SIGTERM when the parent
        // dies, for the case where the benchmark ends without running the destructor.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // With -d NSD stays in the foreground, so m_process follows the server itself. A server
        // that put itself in the background would look like one that had stopped.
        m_process.start(nsd, {QStringLiteral("-d"), QStringLiteral("-c"), confFile.fileName()});
        QElapsedTimer clock;
        clock.start();
        // The 50 ms wait is both the pause between two looks at the log and the test for an early
        // exit. The log is opened afresh and read whole each time, as it grows meanwhile.
        while (clock.elapsed() < 30000) {
            if (m_process.waitForFinished(50)) {
                *error = QStringLiteral("nsd stopped: ") + QString::fromUtf8(m_process.readAll());
                return false;
            }
            QFile log(dir + QStringLiteral("/nsd.log"));
            if (log.open(QIODevice::ReadOnly) &&
                log.readAll().contains("zone " + origin + " read with success"))
                return true;
        }
        QFile log(dir + QStringLiteral("/nsd.log"));
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("nsd did not get ready: ") + QString::fromUtf8(log.readAll()) +
                 QString::fromUtf8(m_process.readAll());
        return false;
    }
    quint16 port() const {
        return m_port;
    }

private:
    // Declared before the process and so destroyed after it: the folder is removed only when NSD
    // no longer uses it.
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Starts VmHWM again from the resident memory of now, so that a peak measured after it is
// the lane's and not the setup's (Linux 4.0 and later).
void ResetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Gives the setup's freed memory back, and starts the peak from there.
void StartMeasuring(Names &made) {
    // The order matters: free the text, hand the free heap back to the system, then reset the
    // peak. A reset before the trim would start the peak from the larger size. Call this only
    // after NSD has been started from the zone.
    made.zone = QByteArray();
#ifdef Q_OS_LINUX
    ::malloc_trim(0);
#endif
    ResetPeak();
}

// CPU time of this whole process, all threads together; NSD is a process of its own and is not in
// it.
double CpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Here answered counts every callback and delegated those that found a delegation; queries adds up
// what each look-up reports, so it need not equal the number of names.
struct LaneRun {
    double seconds = 0;
    double cpuSeconds = 0;
    int delegated = 0;
    int answered = 0;
    int mostInFlight = 0;
    long queries = 0;
};

// Looks up the first count names with a new lane and returns when all are answered. The count must
// be at least 1, since only an answer ends the event loop, and at most names.size().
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
    // The two lambdas call each other: done captures this still empty function by reference, and
    // it is filled before the first look-up.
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
        // Sampled after the refill, when the lane is fullest. The last answer returns before this
        // line, so a run of one name reports 0.
        run.mostInFlight = std::max(run.mostInFlight, lane.inFlight());
    };
    feed = [&] {
        // With a window of 3 the first call hands over three names and stops; each answer then
        // makes room for one more. A window of 0 or less hands over the whole list in the first
        // call.
        while (next < count && (window <= 0 || outstanding < window)) {
            ++outstanding;
            lane.look(names.at(next), kTld, quint64(next), done);
            ++next;
        }
    };
    // Started before the first feed(), so the cost of handing names to the lane is counted too.
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = CpuSeconds();
    feed();
    loop.exec();
    run.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    run.cpuSeconds = CpuSeconds() - cpuBefore;
    return run;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The run of one name, as a child: the same list, zone and server, one name looked up.
    if (args.size() == 3 && args.at(1) == QLatin1String("--one")) {
        // The list is as long as the parent's, so its memory is in both peaks and drops out when
        // they are subtracted.
        Names made = MakeNames(args.at(2).toInt());
        BenchNsd nsd;
        QString error;
        if (!nsd.start(kTld, made.zone, &error))
            return 1;
        StartMeasuring(made);
        const LaneRun run = RunLane(made.names, 1, nsd.port(), 1);
        // The parent expects exactly these two fields with one space between them; change both
        // sides together.
        std::printf("%ld %d\n", PeakKb(), run.answered);
        return 0;
    }
    // Text that is no number becomes 0: for names or runs that leads to the usage message, for the
    // window it means no limit.
    const int count = args.size() > 1 ? args.at(1).toInt() : 20000;
    const int window = args.size() > 2 ? args.at(2).toInt() : 1024;
    const int runs = args.size() > 3 ? args.at(3).toInt() : 3;
    if (count <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_dnslane [names] [window] [runs]\n");
        return 2;
    }
    const QString dig = QStandardPaths::findExecutable(QStringLiteral("dig"));
    Names made = MakeNames(count);
    BenchNsd nsd;
    QString error;
    if (!nsd.start(kTld, made.zone, &error)) {
        std::fprintf(stderr, "nsd: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%d names of .%s, %d delegated, NSD on 127.0.0.1:%u, window %d\n", count,
                kTld.constData(), (count + 1) / 2, nsd.port(), window);

    StartMeasuring(made);
    // The peak was reset just above, so this is about the resident memory before the first run.
    const long setupKb = PeakKb();
    std::vector<double> laneSeconds;
    long peakKb = 0;
    int mostInFlight = 0;
    for (int i = 0; i < runs; ++i) {
        const LaneRun run = RunLane(made.names, count, nsd.port(), window);
        // A run with wrong answers ends the benchmark, as its time would mean nothing.
        if (run.delegated != (count + 1) / 2) {
            std::fprintf(stderr, "the lane found %d delegations, not %d\n", run.delegated,
                         (count + 1) / 2);
            return 1;
        }
        laneSeconds.push_back(run.seconds);
        // Memory after the first run: later ones reuse the heap the first one left.
        if (i == 0)
            peakKb = PeakKb();
        mostInFlight = std::max(mostInFlight, run.mostInFlight);
        std::printf(
            "lane run %d: %.3f s (CPU %.3f s), %.0f names/s, %ld queries, at most %d in flight\n",
            i + 1, run.seconds, run.cpuSeconds, count / run.seconds, run.queries, run.mostInFlight);
    }

    // A separate process is needed because this one's heap has already grown with the runs above.
    // The child starts an NSD of its own.
    QProcess one;
    one.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--one"), QString::number(count)});
    one.waitForFinished(60000);
    // A child that failed printed nothing, and splitting empty output gives one element, not two.
    // The peak is then -1 and the memory line is left out.
    const QList<QByteArray> oneOut = one.readAllStandardOutput().trimmed().split(' ');
    const long onePeakKb = oneOut.size() == 2 ? oneOut.at(0).toLong() : -1;

    double digSeconds = 0;
    // Without dig the time stays 0, which also suppresses the ratio below.
    if (!dig.isEmpty()) {
        QTemporaryDir dir;
        const QString list = dir.path() + QStringLiteral("/names");
        QFile file(list);
        file.open(QIODevice::WriteOnly);
        for (const QByteArray &name : made.names)
            file.write(name + '\n');
        file.close();
        QProcess process;
        // Throwing the output away keeps this process from reading and storing it while dig is
        // timed.
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        // The server is authoritative, so recursion is not asked for, and one try per name keeps
        // repeats out of the time. The start of dig itself is included.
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

    // The lane's median stands against a single dig run: 2 s for dig and 0.1 s for the lane print
    // 20.0x.
    const double lane = Median(laneSeconds);
    std::printf("lane median %.3f s", lane);
    if (digSeconds > 0)
        std::printf(", dig/lane %.1fx (goal >= 10x)", digSeconds / lane);
    std::printf("\n");
    // Both values are needed, the second as the divisor. For example, peaks of 12000 and 10000 kB
    // with 1024 in flight give 2000 * 1024 / 1024 = 2000 bytes a query, just within the goal.
    if (onePeakKb > 0 && mostInFlight > 0) {
        std::printf(
            "peak %ld kB after the first run (%ld kB before it), one-name run %ld kB: %.0f bytes"
            " a query in flight at the peak (%d; goal <= 2048)\n",
            peakKb, setupKb, onePeakKb, double(peakKb - onePeakKb) * 1024.0 / mostInFlight,
            mostInFlight);
    }
    return 0;
}
