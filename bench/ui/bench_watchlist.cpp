// What the watch-list dialog costs with many names: opening it (from the call that opens it to
// its first paint, names, events and all), and bringing it up to date after a background check.
//
//   bench_ui_watchlist [--names N] [--rounds N]
//
// The list is a temporary file of N names (10,000 by default), each checked once as taken with
// a record's fields, so that every column has text and every name has its baseline event.
//
// - first opening: once per process; it also pays what is done once (the style's and fonts'
//   first use, the file's pages read) and marks the N baseline events shown;
// - later openings: a new dialog each round, nothing new to mark;
// - after a background check: with the dialog open, three names selected, one current and the
//   list scrolled to the middle, one name's check is written (its verdict flips, so each brings
//   an event) and the scheduler's `nameChecked` is emitted, as the window's background checks
//   do; then a repaint;
// - full refresh: the same with `Refresh()`, which reads the whole list again;
// - the store's own queries the dialog makes: `list()` and the 30 days of `events()`.

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <vector>

#include "ui/domaincheckdlg.h"
#include "ui/watchlistdlg.h"
#include "ui/watchscheduler.h"
#include "watch/watchstore.h"

namespace {

double Ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

void Report(const char *what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    QTextStream out(stdout);
    out.setRealNumberNotation(QTextStream::FixedNotation);
    out.setRealNumberPrecision(1);
    if (samples.size() == 1) {
        out << what << ": " << samples.front() << " ms\n";
        return;
    }
    out << what << ": median " << samples[samples.size() / 2] << " ms, best " << samples.front()
        << " ms, worst " << samples.back() << " ms\n";
}

WatchCheck CheckAt(const QDateTime &time, int verdict) {
    WatchCheck check;
    check.time = time;
    check.nResult = verdict;
    if (verdict == RESULT_MATCH) {
        check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
        check.fields.status = {QStringLiteral("clientTransferProhibited")};
        check.fields.registrar = QStringLiteral("Example Registrar");
    }
    return check;
}

// Writes a check of one name as a background check does, flipping its verdict; returns the
// name.
QByteArray CheckOneName(WatchStore &store, const QDateTime &now) {
    const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
    if (claims.isEmpty())
        return QByteArray();
    const WatchClaim &claim = claims.constFirst();
    const std::optional<WatchedName> name = store.find(claim.requestAscii);
    const int verdict = name && name->nLastResult == RESULT_MATCH ? RESULT_NO_MATCH : RESULT_MATCH;
    store.record(claim, CheckAt(now, verdict), now);
    return claim.requestAscii;
}

}  // namespace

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
    if (names < 10 || rounds < 1)
        return 2;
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
        for (const WatchClaim &claim : store.claim(now, names, WatchStore::Claiming::All))
            store.record(claim, CheckAt(now, RESULT_MATCH), now);
    }
    CDomainCheckDlg dlg{PlanOverrides()};
    if (!dlg.OpenWatchList(path))
        return 1;
    dlg.watchScheduler()->setHeld(true);
    WatchStore &store = *dlg.watchStore();

    auto open = [&dlg] {
        QElapsedTimer timer;
        timer.start();
        CWatchListDlg *watch = dlg.OnWatchList();
        watch->repaint();
        const double ms = Ms(timer);
        delete watch;
        return ms;
    };
    Report("first opening, to first paint", {open()});
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r)
        samples.push_back(open());
    Report("later openings, to first paint", samples);

    CWatchListDlg *watch = dlg.OnWatchList();
    watch->repaint();
    QAbstractItemView *list = watch->m_listNames;
    const int middle = names / 2;
    QItemSelectionModel *selection = list->selectionModel();
    for (int row : {middle - 3, middle, middle + 4})
        selection->select(list->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->setCurrentIndex(list->model()->index(middle, 0), QItemSelectionModel::NoUpdate);
    list->scrollTo(list->model()->index(middle, 0), QAbstractItemView::PositionAtCenter);
    watch->repaint();
    const int scrolled = list->verticalScrollBar()->value();

    QDateTime clock = now.addSecs(60);
    int lost = 0;
    auto refresh = [&](const std::function<void(const QByteArray &)> &bringUpToDate) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            clock = clock.addSecs(1);
            const QByteArray checked = CheckOneName(store, clock);
            QElapsedTimer timer;
            timer.start();
            bringUpToDate(checked);
            watch->repaint();
            times.push_back(Ms(timer));
            if (selection->selectedRows().size() != 3 ||
                selection->currentIndex().row() != middle ||
                list->verticalScrollBar()->value() != scrolled)
                ++lost;
        }
        return times;
    };
    Report("after a background check (nameChecked), to repaint",
           refresh([&](const QByteArray &request) {
               emit dlg.watchScheduler()->nameChecked(request);
           }));
    Report("full refresh (Refresh), to repaint",
           refresh([&](const QByteArray &) { watch->Refresh(); }));
    if (lost)
        QTextStream(stdout) << "selection, current row or scroll position lost " << lost
                            << " times\n";

    std::vector<double> lists, events;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QList<WatchedName> all = store.list();
        lists.push_back(Ms(timer));
        timer.restart();
        const QList<WatchStoredEvent> recent = store.events(clock.addDays(-30));
        events.push_back(Ms(timer));
        if (all.size() != names || recent.size() < names)
            return 1;
    }
    Report("store list()", lists);
    Report("store events(30 days)", events);
    QTextStream(stdout) << "names " << names << ", rounds " << rounds << "\n";
    return 0;
}
