// Times the watch list's store on a file of its own in a temporary folder: adding, listing,
// the due query, one check's write and opening. See README.md.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "support/stats.h"
#include "watchbenchlist.h"

namespace {

// The clock runs only around the call to work, so callers capture their results by reference and
// check them afterwards, outside the figure. Nanoseconds divided by 1e6 give milliseconds:
// 2,500,000 ns returns 2.5.
double TimeMs(const std::function<void()> &work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A target of 0: none is set, the figure is only shown.
void Report(const char *what, const std::vector<double> &ms, double targetMs) {
    const double median = Median(ms);
    std::printf("%-34s median %9.3f ms  p95 %9.3f ms  max %9.3f ms", what, median,
                Percentile(ms, 0.95), Percentile(ms, 1.0));
    // The verdict rests on the 95th percentile, so a good median alone does not read as met. It is
    // only printed: a missed target leaves the exit code at 0.
    if (targetMs > 0)
        std::printf("  target < %g ms  %s", targetMs,
                    Percentile(ms, 0.95) < targetMs ? "met" : "MISSED");
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("%d names, %d runs of each query\n", count, runs);

    const QList<WatchAddition> names = WatchBenchNames(count);
    std::vector<double> adding;
    // A quarter of the runs, but at least three: 20 runs give 5 rounds, 8 give 3. Each round opens
    // a new file, so every add starts from an empty list.
    for (int run = 0; run < std::max(3, runs / 4); ++run) {
        WatchStore store;
        if (!store.open(dir.filePath(QStringLiteral("add-%1.sqlite").arg(run))))
            return std::fprintf(stderr, "%s\n", qPrintable(store.errorString())), 1;
        // What add returns is dropped here; the length of the list, read after the timing, shows
        // whether every name went in.
        adding.push_back(TimeMs([&] { store.add(names, kWatchBenchT0); }));
        if (store.list().size() != count)
            return std::fprintf(stderr, "added %lld\n", qlonglong(store.list().size())), 1;
    }
    Report("adding the names (one call)", adding, 1000);

    const QString path = dir.filePath(QStringLiteral("watch.sqlite"));
    // This list stays open for the claims, writes and queries below, which build on each other in
    // this order.
    WatchStore store;
    if (!store.open(path) || !store.add(names, kWatchBenchT0))
        return std::fprintf(stderr, "%s\n", qPrintable(store.errorString())), 1;

    // Every name checked once: the claim and the write of each.
    std::vector<double> claiming;
    std::vector<double> writing;
    // A minute after the names were added. The loop below counts on each of them being due at this
    // time, and ends the benchmark when a round gets no claim.
    const QDateTime now = kWatchBenchT0.addSecs(60);
    for (int i = 0; i < count; ++i) {
        QList<WatchClaim> claims;
        claiming.push_back(TimeMs([&] { claims = store.claim(now, 1); }));
        if (claims.size() != 1)
            return std::fprintf(stderr, "no claim: %s\n", qPrintable(store.errorString())), 1;
        // An empty optional means the write failed, while a list without events is still a
        // success, so the check below asks only whether there is a value.
        std::optional<QList<WatchEvent>> events;
        writing.push_back(
            TimeMs([&] { events = store.record(claims[0], WatchBenchCheck(now, i), now); }));
        if (!events)
            return std::fprintf(stderr, "%s\n", qPrintable(store.errorString())), 1;
    }
    Report("claiming one due name", claiming, 100);
    Report("one check's write", writing, 5);

    std::vector<double> due;
    std::vector<double> nextDue;
    std::vector<double> listing;
    for (int run = 0; run < runs; ++run) {
        QList<WatchClaim> claims;
        // A minute after the checks written above, so the query should find nothing and its limit
        // of 100 is never reached. A name that was due would turn this into the time of a claim,
        // hence the stop below.
        due.push_back(TimeMs([&] { claims = store.claim(now.addSecs(60), 100); }));
        if (!claims.isEmpty())
            return std::fprintf(stderr, "a name was due\n"), 1;
        nextDue.push_back(TimeMs([&] { store.nextDue(); }));
        QList<WatchedName> listed;
        listing.push_back(TimeMs([&] { listed = store.list(); }));
        // The first name's check time shows that the list carries the checks written above, not
        // just the names. Reading listed[0] needs a count of at least 1.
        if (listed.size() != count || !listed[0].lastChecked.isValid())
            return std::fprintf(stderr, "listed %lld\n", qlonglong(listed.size())), 1;
    }
    Report("the due query, none due", due, 100);
    Report("the next due time", nextDue, 100);
    Report("listing every name", listing, 200);

    // Closed before the openings are timed, so that this store no longer holds the file while
    // others open it.
    store.close();
    std::vector<double> opening;
    std::vector<double> firstWrite;
    for (int run = 0; run < std::max(3, runs / 4); ++run) {
        WatchStore again;
        // The result of open is left aside in the timing and isOpen is asked afterwards. The store
        // lives for one round, so each round opens the file anew.
        opening.push_back(TimeMs([&] { again.open(path); }));
        if (!again.isOpen())
            return std::fprintf(stderr, "%s\n", qPrintable(again.errorString())), 1;
        // The first write of an opening reads the whole file once before it.
        bool written = false;
        firstWrite.push_back(TimeMs([&] { written = again.markShown({1}); }));
        if (!written)
            return std::fprintf(stderr, "%s\n", qPrintable(again.errorString())), 1;
    }
    Report("opening the list (names checked)", opening, 100);
    Report("first write after opening", firstWrite, 0);
    std::printf("file: %.1f MiB\n", double(QFileInfo(path).size()) / (1024.0 * 1024.0));
    return 0;
}
