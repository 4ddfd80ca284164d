// Times `feldarin-cli watch run` on a watch list of its own in a temporary folder: with every
// name checked once and none due, and with every name checked again (--all) against a WHOIS
// server on loopback that answers at once. The whole process, from its start to its exit. See
// README.md.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "support/loopbackwhois.h"
#include "support/stats.h"
#include "watchbenchlist.h"
#include "watchbenchrun.h"

namespace {

// Every name of a new list of `count` checked again, each written with its events.
int TimeCheckedRuns(const QTemporaryDir &dir, int count, int runs) {
    LoopbackWhoisServer server([](const QByteArray &line) {
        return "No match for \"" + line.trimmed().toUpper() + "\".\r\n";
    });
    if (!server.Start())
        return std::fprintf(stderr, "no loopback server\n"), 1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FELDARIN_WATCH_NOW"),
               kWatchBenchT0.addSecs(3600).toString(Qt::ISODate));
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        const QString path = dir.filePath(QStringLiteral("checked-%1.sqlite").arg(run));
        QString error;
        if (!FillWatchBenchList(path, count, &error))
            return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(WatchBenchProgram(),
                      {QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--all"),
                       QStringLiteral("--no-refresh"), QStringLiteral("--watch-db"), path,
                       QStringLiteral("--server"),
                       QStringLiteral("com-net=127.0.0.1:%1").arg(server.port())});
        // Each name was taken and is now free: one row per name, and exit 0.
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0 ||
            process.readAllStandardOutput().count('\n') != qsizetype(count))
            return std::fprintf(stderr, "watch run --all failed: %s\n",
                                process.readAllStandardError().constData()),
                   1;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-34s median %9.3f ms  p95 %9.3f ms  max %9.3f ms  per name %.3f ms\n",
                "watch run --all, instant server", Median(ms), Percentile(ms, 0.95),
                Percentile(ms, 1.0), Median(ms) / count);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    // The names checked again in each run of the second measurement, and its runs.
    const int checked = argc > 3 ? std::atoi(argv[3]) : 2000;
    const int checkedRuns = argc > 4 ? std::atoi(argv[4]) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    QString error;
    if (!FillWatchBenchList(path, count, &error))
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    std::printf("%d names, none due, %d runs; file %.1f MiB\n", count, runs,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    // An hour after their checks: every name is due again only in a day.
    std::vector<double> ms;
    if (!TimeWatchRunNoneDue(path, runs, ms))
        return 1;
    const double p95 = Percentile(ms, 0.95);
    std::printf("%-34s median %9.3f ms  p95 %9.3f ms  max %9.3f ms  target < 100 ms  %s\n",
                "watch run, none due (process)", Median(ms), p95, Percentile(ms, 1.0),
                p95 < 100 ? "met" : "MISSED");
    return checked > 0 ? TimeCheckedRuns(dir, checked, checkedRuns) : 0;
}
