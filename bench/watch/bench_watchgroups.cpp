// Times the watch list's groups of lookalikes on lists of its own in a temporary folder: the
// real `feldarin-cli watch add --lookalikes` of a name with about 2,000 lookalikes, from its
// start to its exit; the store's addGroup of those names alone; and `watch run` over 20,000
// watched lookalikes when none is due, beside the same names outside any group. See README.md.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gen/lookalikes.h"
#include "support/stats.h"
#include "watchbenchlist.h"
#include "watchbenchrun.h"

namespace {

void Report(const char *what, const std::vector<double> &ms, double targetMs) {
    const double p95 = Percentile(ms, 0.95);
    std::printf("%-40s median %9.3f ms  p95 %9.3f ms  max %9.3f ms  target < %g ms  %s\n", what,
                Median(ms), p95, Percentile(ms, 1.0), targetMs, p95 < targetMs ? "met" : "MISSED");
}

// The TLD swap's TLDs: those of the registry snapshot with a WHOIS server or an RDAP service,
// as many as make about `target` lookalikes of `name` with its other kinds.
QStringList SwapTlds(const QString &name, int target) {
    QFile file(QStringLiteral(FELDARIN_TLDS_TSV));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList tlds;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> columns = line.split('\t');
        if (line.startsWith('#') || columns.size() < 4)
            continue;
        if (!columns.at(2).isEmpty() || !columns.at(3).isEmpty())
            tlds.append(QString::fromLatin1(columns.at(0)).toLower());
    }
    tlds.removeAll(name.section(QLatin1Char('.'), -1));
    LookalikeOptions others;
    others.kinds = AllLookalikeKinds();
    others.kinds.removeAll(LookalikeKind::TldSwap);
    const qsizetype rest = MakeLookalikes(name, others).size();
    return tlds.mid(0, std::max<qsizetype>(0, target - rest));
}

// `watch add --lookalikes NAME --tld …` on a new list per run; the names added, or -1.
int TimeAdd(const QTemporaryDir &dir, const QString &name, const QStringList &tlds, int runs,
            std::vector<double> &ms) {
    int added = -1;
    for (int run = 0; run < runs; ++run) {
        const QString path = dir.filePath(QStringLiteral("add-%1.sqlite").arg(run));
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(WatchBenchProgram(),
                      {QStringLiteral("watch"), QStringLiteral("add"),
                       QStringLiteral("--lookalikes"), name, QStringLiteral("--tld"),
                       tlds.join(QLatin1Char(',')), QStringLiteral("--watch-db"), path});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            return std::fprintf(stderr, "watch add --lookalikes failed: %s\n",
                                process.readAllStandardError().constData()),
                   -1;
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        // "feldarin-cli: NAME: N lookalikes added to its group"
        const QByteArray said = process.readAllStandardError();
        const qsizetype at = said.indexOf(": ", said.indexOf(": ") + 2);
        added = said.mid(at + 2, said.indexOf(' ', at + 2) - at - 2).toInt();
    }
    return added;
}

// `count` names (as bench_watchstore's), in groups of `perGroup` or in none, each checked
// once at kWatchBenchT0.
bool FillList(const QString &path, int count, int perGroup, QString *error) {
    WatchStore store;
    if (!store.open(path))
        return *error = store.errorString(), false;
    const QList<WatchAddition> names = WatchBenchNames(count);
    if (perGroup <= 0) {
        if (!store.add(names, kWatchBenchT0))
            return *error = store.errorString(), false;
    } else {
        for (int first = 0; first < count; first += perGroup) {
            QList<WatchGroupMember> members;
            for (int i = first; i < std::min(count, first + perGroup); ++i)
                members.append(WatchGroupMember{names.at(i), QStringLiteral("omission")});
            if (store.addGroup(QStringLiteral("brand-%1.com").arg(first / perGroup), members,
                               kWatchBenchT0) != members.size())
                return *error = store.errorString(), false;
        }
    }
    const QList<WatchClaim> claims = store.claim(kWatchBenchT0, count);
    for (int i = 0; i < claims.size(); ++i) {
        if (!store.record(claims[i], WatchBenchCheck(kWatchBenchT0, i), kWatchBenchT0))
            return *error = store.errorString(), false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral("lookalikeswatchedbybenchmark.com");
    const int count = argc > 2 ? std::atoi(argv[2]) : 20000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 10;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    const QStringList tlds = SwapTlds(name, 2000);
    std::vector<double> ms;
    const int added = TimeAdd(dir, name, tlds, runs, ms);
    if (added < 0)
        return 1;
    std::printf("watch add --lookalikes %s --tld (%lld TLDs): %d names\n", qPrintable(name),
                qlonglong(tlds.size()), added);
    Report("watch add --lookalikes (process)", ms, 1000);

    // The store's share: the same names, planned as the companion plans them, in one call.
    LookalikeOptions options;
    options.swapTlds = tlds;
    QList<WatchGroupMember> members;
    for (const Lookalike &lookalike : MakeLookalikes(name, options)) {
        const QByteArray ascii = QUrl::toAce(lookalike.name);
        members.append(
            WatchGroupMember{WatchAddition{lookalike.name, ascii, std::nullopt, std::nullopt},
                             LookalikeKindName(lookalike.kind)});
    }
    std::vector<double> store;
    for (int run = 0; run < runs; ++run) {
        WatchStore list;
        if (!list.open(dir.filePath(QStringLiteral("group-%1.sqlite").arg(run))))
            return std::fprintf(stderr, "%s\n", qPrintable(list.errorString())), 1;
        QElapsedTimer timer;
        timer.start();
        if (list.addGroup(name, members, kWatchBenchT0) < 0)
            return std::fprintf(stderr, "%s\n", qPrintable(list.errorString())), 1;
        store.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("addGroup: %lld names\n", qlonglong(members.size()));
    Report("addGroup (one transaction)", store, 1000);

    for (const int perGroup : {2000, 0}) {
        const QString path = dir.filePath(QStringLiteral("run-%1.sqlite").arg(perGroup));
        QString error;
        if (!FillList(path, count, perGroup, &error))
            return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
        std::vector<double> none;
        if (!TimeWatchRunNoneDue(path, runs, none))
            return 1;
        std::printf("%d names %s, file %.1f MiB\n", count,
                    perGroup > 0 ? "in groups of 2,000" : "in no group",
                    double(QFileInfo(path).size()) / (1024.0 * 1024.0));
        Report("watch run, none due (process)", none, 100);
    }
    return 0;
}
