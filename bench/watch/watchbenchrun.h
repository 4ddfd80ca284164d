#pragma once

// The companion's `watch run` as the watch benchmarks time it, in a process of its own.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdio>
#include <vector>

#include "watchbenchlist.h"

// FELDARIN_BENCH_CLI names another build to compare with.
inline QString WatchBenchProgram() {
    return qEnvironmentVariableIsSet("FELDARIN_BENCH_CLI")
               ? qEnvironmentVariable("FELDARIN_BENCH_CLI")
               : QStringLiteral(FELDARIN_CLI_PATH);
}

// `watch run` over the list at path an hour after every name's check (none is due), runs
// times, each whole process's time in ms; false, with the reason on standard error, when a
// run fails or writes a row.
inline bool TimeWatchRunNoneDue(const QString &path, int runs, std::vector<double> &ms) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FELDARIN_WATCH_NOW"),
               kWatchBenchT0.addSecs(3600).toString(Qt::ISODate));
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        process.start(WatchBenchProgram(), {QStringLiteral("watch"), QStringLiteral("run"),
                                            QStringLiteral("--watch-db"), path});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0 || !process.readAllStandardOutput().isEmpty()) {
            std::fprintf(stderr, "watch run failed: %s\n",
                         process.readAllStandardError().constData());
            return false;
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return true;
}
