// What opening the watch-list dialog costs with many names: from the call that opens it to
// its first paint, names, events and all.
//
//   bench_ui_watchlist [--names N] [--rounds N]
//
// The list is a temporary file of N names (10,000 by default), each checked once as taken with
// a record's fields, so that every column has text and every name has its baseline event.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "ui/domaincheckdlg.h"
#include "ui/watchlistdlg.h"
#include "ui/watchscheduler.h"
#include "watch/watchstore.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int names = 10000;
    int rounds = 20;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--names"))
            names = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--rounds"))
            rounds = args.at(i + 1).toInt();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        WatchStore store;
        if (!store.open(path))
            return 1;
        QList<WatchAddition> additions;
        for (int i = 0; i < names; ++i) {
            const QByteArray name = "name-" + QByteArray::number(i) + ".com";
            additions.append(
                WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
        }
        if (!store.add(additions, now))
            return 1;
        for (const WatchClaim &claim : store.claim(now, names, WatchStore::Claiming::All)) {
            WatchCheck check;
            check.time = now;
            check.nResult = RESULT_MATCH;
            check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
            check.fields.status = {QStringLiteral("clientTransferProhibited")};
            check.fields.registrar = QStringLiteral("Example Registrar");
            store.record(claim, check, now);
        }
    }
    CDomainCheckDlg dlg(WhoisConfig{});
    if (!dlg.OpenWatchList(path))
        return 1;
    dlg.watchScheduler()->setHeld(true);
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        CWatchListDlg *watch = dlg.OnWatchList();
        watch->repaint();
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        delete watch;
    }
    std::sort(samples.begin(), samples.end());
    QTextStream(stdout) << "names " << names << ", rounds " << rounds << ": open to first paint"
                        << " median " << samples[samples.size() / 2] << " ms, worst "
                        << samples.back() << " ms\n";
    return 0;
}
