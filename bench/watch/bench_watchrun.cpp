// Times `feldarin-cli watch run` on a watch list of its own in a temporary folder, with every
// name checked once and none due: the whole process, from its start to its exit. See README.md.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "support/stats.h"
#include "watchbenchlist.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    QString error;
    if (!FillWatchBenchList(path, count, &error))
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    std::printf("%d names, none due, %d runs; file %.1f MiB\n", count, runs,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An hour after their checks: every name is due again only in a day.
    env.insert(QStringLiteral("FELDARIN_WATCH_NOW"),
               kWatchBenchT0.addSecs(3600).toString(Qt::ISODate));
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(
            QStringLiteral(FELDARIN_CLI_PATH),
            {QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--watch-db"), path});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0 || !process.readAllStandardOutput().isEmpty())
            return std::fprintf(stderr, "watch run failed: %s\n",
                                process.readAllStandardError().constData()),
                   1;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double p95 = Percentile(ms, 0.95);
    std::printf("%-34s median %9.3f ms  p95 %9.3f ms  max %9.3f ms  target < 100 ms  %s\n",
                "watch run, none due (process)", Median(ms), p95, Percentile(ms, 1.0),
                p95 < 100 ? "met" : "MISSED");
    return 0;
}
