/*
 * Runs the real command-line program on temporary list files and checks exit codes, both output
 * streams and what is left on disk; interval parsing and option removal are also called directly.
 * Most cases start a child process with a fixed clock, then either run it again to read the list
 * or open the same file here through WatchStore. Where a test needs stored checks, it claims names
 * and records results itself before starting the program. A data method supplies rows to the test
 * of the same name, and each run of a test takes a new list path from the shared temporary folder.
 * Exit codes keep one meaning throughout: 0 for done, 1 for a name that is not watched or a check
 * that failed, 2 for a refusal.
 */
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "cli/watchcommand.h"
#include "gen/presets.h"
#include "watch/watchstore.h"
#include "watchfiles.h"
#include "watchsteps.h"

// `feldarin-cli watch ...`: the real executable on a list of the test's own, at a time of the
// test's own (FELDARIN_WATCH_NOW), and its pure pieces.

namespace {

// Result of one run of the program. An exitCode still at -1 means that it did not start, did not
// end in time or crashed, so it cannot be mistaken for one of the program's own codes.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and returns all it wrote. The child inherits this process's
// environment with only the clock set on top, so two runs with the same `now` see the same moment.
// The clock is passed as ISO text in whole seconds; pass a later `now` to let time go by between
// runs.
Run RunCli(const QStringList &arguments, const QByteArray &input = {},
           const QDateTime &now = WatchT0()) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FELDARIN_WATCH_NOW"), now.toString(Qt::ISODate));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(FELDARIN_CLI_PATH), arguments);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    // Closing the channel gives the child an end of input. Without it a run that reads names from
    // "-" would wait for more until the timeout.
    process.closeWriteChannel();
    Run run;
    // A child that hangs is killed and reaped before `process` goes out of scope. The caller then
    // gets -1 and empty output, so its exit code check fails.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // exitCode() means nothing after a crash, so only a normal exit passes its code on.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Splits output into lines without an empty entry for the final newline: "a\nb\n" gives a and b,
// and empty output gives no lines. Only one trailing empty piece is dropped, so a stray blank line
// still shows up in a comparison. The split is on "\n" alone, which leaves the "\r" of CSV rows in
// place for the tests to check.
QList<QByteArray> Lines(const QByteArray &out) {
    QList<QByteArray> lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

// The tests share one temporary folder and a counter, but no list file: a test gets its own path,
// so the tests can run alone or in any order.
class TestCliWatch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so a folder that could not
    // be made fails here and not as an odd error of the program.
    void init() { QVERIFY(m_dir.isValid()); }
    void intervals_data();
    void intervals();
    void optionsTakenOut_data();
    void optionsTakenOut();
    void addAndList_data();
    void addAndList();
    void optionsAnywhere_data();
    void optionsAnywhere();
    void addAgainUpdates();
    void namesFromStandardInput();
    void refusedNameAddsNothing();
    void removeAndHistory();
    void usageErrors_data();
    void usageErrors();
    void lookalikeSwapTlds_data();
    void lookalikeSwapTlds();
    void foreignFileLeftAlone();
    void damagedHistoryLeftAlone();
    void unreadableHistoryTold();
    void watchAfterDashesIsAName();
    void helpCoversWatch();
    void headerRows_data();
    void headerRows();
    void missingListNotMade();
    void readOnlyListRead();

private:
    QTemporaryDir m_dir;
    int m_files = 0;
    // Gives a path only and creates no file, which lets tests check that a refused command made
    // none. The counter is raised first, so the names are watch-1.sqlite, watch-2.sqlite and so
    // on, and a data row never meets the list of the row before it.
    QString freshPath() { return m_dir.filePath(QStringLiteral("watch-%1.sqlite").arg(++m_files)); }
};

// Accepted text is a positive whole number followed directly by a lower-case m, h, d or w. The
// upper limit is inclusive: 3650d is 315360000 seconds and passes, while 3651d does not. The
// "huge" row has twenty digits and is beyond 64 bits, so the number must be refused and not wrap
// round to a valid value.
void TestCliWatch::intervals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("seconds");  // -1: not an interval
    QTest::newRow("minutes") << QStringLiteral("90m") << qint64(5400);
    QTest::newRow("hours") << QStringLiteral("6h") << qint64(21600);
    QTest::newRow("a day") << QStringLiteral("1d") << qint64(86400);
    QTest::newRow("a week in days") << QStringLiteral("7d") << qint64(604800);
    QTest::newRow("weeks") << QStringLiteral("2w") << qint64(1209600);
    QTest::newRow("ten years") << QStringLiteral("3650d") << qint64(3650) * 86400;
    QTest::newRow("over ten years") << QStringLiteral("3651d") << qint64(-1);
    QTest::newRow("no unit") << QStringLiteral("3600") << qint64(-1);
    QTest::newRow("no number") << QStringLiteral("h") << qint64(-1);
    QTest::newRow("zero") << QStringLiteral("0h") << qint64(-1);
    QTest::newRow("negative") << QStringLiteral("-1h") << qint64(-1);
    QTest::newRow("seconds") << QStringLiteral("30s") << qint64(-1);
    QTest::newRow("upper case") << QStringLiteral("1D") << qint64(-1);
    QTest::newRow("blank inside") << QStringLiteral("1 d") << qint64(-1);
    QTest::newRow("huge") << QStringLiteral("99999999999999999999h") << qint64(-1);
}

void TestCliWatch::intervals() {
    QFETCH(QString, text);
    QFETCH(qint64, seconds);
    // A refused text comes back as an empty optional; value_or turns it into the -1 of the table.
    QCOMPARE(ParseWatchInterval(text).value_or(-1), seconds);
}

// Each row gives the full arguments, what must remain of them once the watch options are gone, and
// the values read. The program's own name stays first in both lists.
void TestCliWatch::optionsTakenOut_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("rest");
    QTest::addColumn<QString>("database");
    QTest::addColumn<qint64>("every");  // -1: not given
    QTest::addColumn<QString>("note");  // "-": not given
    QTest::addColumn<QString>("error");

    const QString p = QStringLiteral("feldarin-cli");
    QTest::newRow("none") << QStringList{p, QStringLiteral("watch"), QStringLiteral("list")}
                          << QStringList{p, QStringLiteral("watch"), QStringLiteral("list")}
                          << QString() << qint64(-1) << QStringLiteral("-") << QString();
    // An option's value may follow it or be joined by "=". The argument after --note is taken
    // whatever it looks like, so "--com" becomes the note's text here and does not remain as an
    // option.
    QTest::newRow("separate and joined values")
        << QStringList{p,
                       QStringLiteral("--watch-db"),
                       QStringLiteral("a.sqlite"),
                       QStringLiteral("watch"),
                       QStringLiteral("add"),
                       QStringLiteral("x.com"),
                       QStringLiteral("--every=6h"),
                       QStringLiteral("--note"),
                       QStringLiteral("--com")}
        << QStringList{p, QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com")}
        << QStringLiteral("a.sqlite") << qint64(21600) << QStringLiteral("--com") << QString();
    // Nothing after "--" is an option, so "--note" stays as a name. The "--" stays too, since
    // whatever reads the arguments next needs it to make the same distinction.
    QTest::newRow("after dashes: names")
        << QStringList{p, QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--"),
                       QStringLiteral("--note")}
        << QStringList{p, QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--"),
                       QStringLiteral("--note")}
        << QString() << qint64(-1) << QStringLiteral("-") << QString();
    // The option is removed even though its value is missing, so the remaining arguments do not
    // contain a stray --every.
    QTest::newRow("missing value")
        << QStringList{p, QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--every")}
        << QStringList{p, QStringLiteral("watch"), QStringLiteral("add")} << QString() << qint64(-1)
        << QStringLiteral("-") << QStringLiteral("--every: missing value");
    // An error does not stop the removal: --watch-db comes after the bad --every and is still read
    // and taken out. 30m is 1800 seconds, under the least 3600, so the interval stays unset.
    QTest::newRow("under an hour, the rest still taken out")
        << QStringList{p,
                       QStringLiteral("--every"),
                       QStringLiteral("30m"),
                       QStringLiteral("watch"),
                       QStringLiteral("--watch-db"),
                       QStringLiteral("b.sqlite")}
        << QStringList{p, QStringLiteral("watch")} << QStringLiteral("b.sqlite") << qint64(-1)
        << QStringLiteral("-")
        << QStringLiteral("--every: '30m' is shorter than the least interval, 1h");
}

void TestCliWatch::optionsTakenOut() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, rest);
    QFETCH(QString, database);
    QFETCH(qint64, every);
    QFETCH(QString, note);
    QFETCH(QString, error);
    WatchOptions options;
    QString message;
    // TakeWatchOptions changes `arguments` in place, which is why the same variable is compared
    // with `rest` below. It must return true exactly when the row expects no error text.
    QCOMPARE(TakeWatchOptions(arguments, options, message), error.isEmpty());
    QCOMPARE(message, error);
    QCOMPARE(arguments, rest);
    QCOMPARE(options.database, database);
    QCOMPARE(options.everySeconds.value_or(-1), every);
    // The optional keeps a note that was not given apart from an empty one; "-" marks the first
    // case in the table.
    QCOMPARE(options.note.value_or(QStringLiteral("-")), note);
}

// The expected rows are in order of name, not in the order of adding: shop.com is given first and
// listed second. A name never checked has empty result cells and is due at once, so its next time
// is the clock of the add itself.
void TestCliWatch::addAndList_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<QByteArray>>("rows");
    const QByteArray next = WatchT0().toString(Qt::ISODate).toUtf8();
    QTest::newRow("tsv") << QStringLiteral("tsv")
                         << QList<QByteArray>{"blog.net\t\t\t\t\t" + next + "\t=1+1, \"x\"\t\t",
                                              "shop.com\t\t\t\t\t" + next + "\t=1+1, \"x\"\t\t"};
    // The note starts with "=", which a spreadsheet would take for a formula, so CSV puts an
    // apostrophe before it. It also holds a comma and quotes, so the cell is quoted and its inner
    // quotes are doubled. TSV prints the same note unchanged. The "\r" at the end is the first
    // half of the CSV line ending.
    QTest::newRow("csv") << QStringLiteral("csv")
                         << QList<QByteArray>{"blog.net,,,,," + next + ",\"'=1+1, \"\"x\"\"\",,\r",
                                              "shop.com,,,,," + next + ",\"'=1+1, \"\"x\"\"\",,\r"};
    // The part of the object that follows the domain, starting with the quote that closes it. Both
    // rows share it because they differ in nothing but the name.
    const QByteArray json =
        "\",\"verdict\":\"\",\"expires\":\"\",\"status\":\"\",\"forecast\":"
        "\"\",\"next\":\"" +
        next + "\",\"note\":\"=1+1, \\\"x\\\"\",\"group\":\"\",\"lookalike\":\"\"}";
    QTest::newRow("json") << QStringLiteral("json")
                          << QList<QByteArray>{"{\"domain\":\"blog.net" + json,
                                               "{\"domain\":\"shop.com" + json};
}

void TestCliWatch::addAndList() {
    QFETCH(QString, format);
    QFETCH(QList<QByteArray>, rows);
    const QString db = freshPath();
    // The note is given once after both names and must reach both of them; the option for the file
    // stands before the names, so the order is mixed on purpose.
    const Run add =
        RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"), db,
                QStringLiteral("shop.com"), QStringLiteral("blog.net"), QStringLiteral("--note"),
                QStringLiteral("=1+1, \"x\"")});
    QCOMPARE(add.exitCode, 0);
    QCOMPARE(add.out, QByteArray());
    const Run list = RunCli({QStringLiteral("watch"), QStringLiteral("list"),
                             QStringLiteral("--watch-db"), db, QStringLiteral("--format"), format});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(Lines(list.out), rows);
}

// Each row puts the same request in another order and must give the same list: shop.com and
// shop.jp, each at a week. 1w, 7d and 168h are all 604800 seconds. "DB" stands for the path, which
// is known only when the row runs.
void TestCliWatch::optionsAnywhere_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("after the subcommand") << QStringList{
        QStringLiteral("watch"), QStringLiteral("add"),        QStringLiteral("--com"),
        QStringLiteral("--jp"),  QStringLiteral("shop"),       QStringLiteral("--every"),
        QStringLiteral("1w"),    QStringLiteral("--watch-db"), QStringLiteral("DB")};
    QTest::newRow("before it") << QStringList{
        QStringLiteral("--watch-db=DB"), QStringLiteral("--com"), QStringLiteral("--every=7d"),
        QStringLiteral("--jp"),          QStringLiteral("watch"), QStringLiteral("add"),
        QStringLiteral("shop")};
    // The values "2", "csv" and "1000" belong to the options before them. If one were read as the
    // subcommand the run would fail, and if one were read as a name the list would hold more than
    // two.
    QTest::newRow("between, with batch options that take values") << QStringList{
        QStringLiteral("--jobs"),   QStringLiteral("2"),          QStringLiteral("watch"),
        QStringLiteral("--format"), QStringLiteral("csv"),        QStringLiteral("--jp"),
        QStringLiteral("add"),      QStringLiteral("--interval"), QStringLiteral("1000"),
        QStringLiteral("--com"),    QStringLiteral("shop"),       QStringLiteral("--watch-db"),
        QStringLiteral("DB"),       QStringLiteral("--every"),    QStringLiteral("168h")};
    // --tld and its value stand before "watch", so the search for the subcommand must step over
    // "jp".
    QTest::newRow("a suffix from --tld") << QStringList{
        QStringLiteral("--tld"),   QStringLiteral("jp"),  QStringLiteral("--com"),
        QStringLiteral("watch"),   QStringLiteral("add"), QStringLiteral("shop"),
        QStringLiteral("--every"), QStringLiteral("1w"),  QStringLiteral("--watch-db"),
        QStringLiteral("DB")};
}

void TestCliWatch::optionsAnywhere() {
    QFETCH(QStringList, arguments);
    const QString db = freshPath();
    // Replaces inside strings too, so "--watch-db=DB" is filled in as well as a separate "DB". The
    // match is case-sensitive and leaves the option's own "db" alone.
    arguments.replaceInStrings(QStringLiteral("DB"), db);
    const Run add = RunCli(arguments);
    QCOMPARE(add.exitCode, 0);
    WatchStore store;
    QVERIFY(store.open(db));
    const QList<WatchedName> names = store.list();
    QCOMPARE(names.size(), 2);
    QCOMPARE(names[0].requestAscii, QByteArray("shop.com"));
    QCOMPARE(names[1].requestAscii, QByteArray("shop.jp"));
    for (const WatchedName &name : names)
        QCOMPARE(name.intervalSeconds, 7 * 86400);
}

// Three adds of one name must end as one entry. The last run gives a note and no --every, so the
// 12h of the second run has to survive it: an option left out keeps the stored value, and one that
// is given replaces it.
void TestCliWatch::addAgainUpdates() {
    const QString db = freshPath();
    const QStringList base{QStringLiteral("watch"), QStringLiteral("add"),
                           QStringLiteral("--watch-db"), db, QStringLiteral("shop.com")};
    QCOMPARE(RunCli(base + QStringList{QStringLiteral("--note"), QStringLiteral("first")}).exitCode,
             0);
    QCOMPARE(RunCli(base + QStringList{QStringLiteral("--every"), QStringLiteral("12h")}).exitCode,
             0);
    QCOMPARE(
        RunCli(base + QStringList{QStringLiteral("--note"), QStringLiteral("second")}).exitCode, 0);
    WatchStore store;
    QVERIFY(store.open(db));
    const auto name = store.find("shop.com");
    QVERIFY(name);
    QCOMPARE(name->note, QStringLiteral("second"));
    // 12h is 43200 seconds; a default put in by the third add would show here.
    QCOMPARE(name->intervalSeconds, 12 * 3600);
    QCOMPARE(store.list().size(), 1);
}

// "-" among the names stands for the lines of standard input, and names given as arguments are
// still added beside them. The input mixes spaces, a CRLF ending, an empty line and a line with
// only a tab: blanks round a name are cut and blank lines are skipped, so two names come from it.
void TestCliWatch::namesFromStandardInput() {
    const QString db = freshPath();
    const Run add =
        RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"), db,
                QStringLiteral("first.com"), QStringLiteral("-")},
               "  piped.net \r\n\n\t\nexample.jp\n");
    QCOMPARE(add.exitCode, 0);
    WatchStore store;
    QVERIFY(store.open(db));
    QStringList names;
    for (const WatchedName &name : store.list())
        names.append(name.typed);
    QCOMPARE(names, (QStringList{QStringLiteral("example.jp"), QStringLiteral("first.com"),
                                 QStringLiteral("piped.net")}));
}

// An add is all or nothing. Each attempt pairs a good name with a refused one, first with no list
// file present and then with one, and the good name must not slip in either time.
void TestCliWatch::refusedNameAddsNothing() {
    const QString db = freshPath();
    const Run add =
        RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"), db,
                QStringLiteral("good.com"), QStringLiteral("www.example.com")});
    QCOMPARE(add.exitCode, 2);
    QVERIFY2(add.err.contains("www.example.com: "), add.err.constData());
    QVERIFY(!QFile::exists(db));  // refused before the list was opened
    // Creates the list, so that the second refusal is tried on a file that already has an entry.
    QCOMPARE(RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"),
                     db, QStringLiteral("good.com")})
                 .exitCode,
             0);
    // The "--" is needed to get "-edge.com" through as a name; before it, the leading dash would
    // make it an option.
    const Run again =
        RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"), db,
                QStringLiteral("other.com"), QStringLiteral("--"), QStringLiteral("-edge.com")});
    QCOMPARE(again.exitCode, 2);
    WatchStore store;
    QVERIFY(store.open(db));
    // Still only good.com: other.com was refused together with its partner.
    QCOMPARE(store.list().size(), 1);
}

void TestCliWatch::removeAndHistory() {
    const QString db = freshPath();
    QCOMPARE(RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"),
                     db, QStringLiteral("a.com"), QStringLiteral("b.com")})
                 .exitCode,
             0);
    {
        // Two checks of a.com, as a run would write them.
        WatchStore store;
        // The store lives only in this block, so it is gone before the program opens the same
        // file.
        QVERIFY(store.open(db));
        for (int day = 0; day < 2; ++day) {
            const QDateTime now = WatchT0().addDays(day);
            // Both names are claimed on each day. Every claim must be either recorded or released,
            // as a name still held by a claim is not free for the next one.
            for (const WatchClaim &claim : store.claim(now, 2, WatchStore::Claiming::All)) {
                if (claim.requestAscii != "a.com") {
                    // Giving b.com back unrecorded leaves it without checks, so the remove at the
                    // end has an untouched name to spare.
                    QVERIFY(store.release(claim));
                    continue;
                }
                // The registrar holds a real tab, to see that it cannot break a tab-separated row.
                WatchCheck check =
                    Taken(day, Fields(QStringLiteral("2027-08-13T04:00:00Z"),
                                      {QStringLiteral("ok")}, QStringLiteral("Reg\tA")))
                        .check;
                // The second day's check is replaced by a failure. It has the reason both as free
                // text and as a code; the text is shown in every format, the code only in the JSON
                // rows.
                if (day == 1) {
                    check = Failed(day, QStringLiteral("connection refused")).check;
                    check.errorReason = ErrorReason(ReasonCode::ConnectionRefused);
                    check.source = AnswerSource::Rdap;
                }
                QVERIFY(store.record(claim, check, now));
            }
        }
    }
    const Run history = RunCli({QStringLiteral("watch"), QStringLiteral("history"),
                                QStringLiteral("a.com"), QStringLiteral("--watch-db"), db});
    QCOMPARE(history.exitCode, 0);
    // The newest check comes first, though it was recorded last. The registrar's tab is printed as
    // a backslash and a "t", so the row keeps its seven cells. The failed check has no expiry,
    // status or registrar of its own and does not borrow those of the day before.
    QCOMPARE(Lines(history.out),
             (QList<QByteArray>{"2026-03-02T09:00:00Z\tERROR\tconnection refused\trdap\t\t\t",
                                "2026-03-01T09:00:00Z\tMATCH\t\twhois\t2027-08-13T04:00:00Z\tok\t"
                                "Reg\\tA"}));
    // JSON rows carry the kept reason's code, as a batch's rows do; a settled check has none.
    const Run json = RunCli({QStringLiteral("watch"), QStringLiteral("history"),
                             QStringLiteral("a.com"), QStringLiteral("--watch-db"), db,
                             QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(Lines(json.out),
             (QList<QByteArray>{
                 "{\"time\":\"2026-03-02T09:00:00Z\",\"verdict\":\"ERROR\",\"reason\":"
                 "\"connection refused\",\"reasonCode\":\"connection_refused\",\"source\":"
                 "\"rdap\",\"expires\":\"\",\"status\":\"\",\"registrar\":\"\"}",
                 "{\"time\":\"2026-03-01T09:00:00Z\",\"verdict\":\"MATCH\",\"reason\":\"\","
                 "\"source\":\"whois\",\"expires\":\"2027-08-13T04:00:00Z\",\"status\":"
                 "\"ok\",\"registrar\":\"Reg\\tA\"}"}));
    // On the clock of the last check (a clock behind it would see the due time pulled back).
    const Run list =
        RunCli({QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--watch-db"), db},
               {}, WatchT0().addDays(1));
    // The list shows the last check alone: ERROR, with the expiry of the earlier MATCH not carried
    // over. The next time is one day after the check of 2026-03-02, the same step as after a
    // success. value(0) gives an empty line if there are no rows, so the comparison fails instead
    // of reading past the end.
    QCOMPARE(Lines(list.out).value(0),
             QByteArray("a.com\tERROR\t\t\t\t2026-03-03T09:00:00Z\t\t\t"));

    // Unlike add, remove does what it can: a.com goes although never.com is unknown, and exit code
    // 1 tells that some name was not there.
    const Run remove =
        RunCli({QStringLiteral("watch"), QStringLiteral("remove"), QStringLiteral("--watch-db"), db,
                QStringLiteral("a.com"), QStringLiteral("never.com")});
    QCOMPARE(remove.exitCode, 1);
    QVERIFY2(remove.err.contains("never.com: not watched"), remove.err.constData());
    // Removing a name takes its history with it, so a.com is now treated like a name that was
    // never watched.
    const Run gone = RunCli({QStringLiteral("watch"), QStringLiteral("history"),
                             QStringLiteral("a.com"), QStringLiteral("--watch-db"), db});
    QCOMPARE(gone.exitCode, 1);
    QCOMPARE(gone.out, QByteArray());
    QCOMPARE(Lines(RunCli({QStringLiteral("watch"), QStringLiteral("list"),
                           QStringLiteral("--watch-db"), db})
                       .out)
                 .size(),
             1);
}

// Each row is a command that must be refused and a part of the message it must give. The test puts
// --watch-db after the arguments, so a row must not end in an option still waiting for its value,
// or that option would swallow it.
void TestCliWatch::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no subcommand")
        << QStringList{QStringLiteral("watch")} << QByteArray("watch: missing subcommand");
    QTest::newRow("unknown subcommand")
        << QStringList{QStringLiteral("watch"), QStringLiteral("purge")}
        << QByteArray("watch: unknown subcommand 'purge'");
    QTest::newRow("under an hour")
        << QStringList{QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com"),
                       QStringLiteral("--every"), QStringLiteral("30m")}
        << QByteArray("--every: '30m' is shorter than the least interval, 1h");
    QTest::newRow("not an interval")
        << QStringList{QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com"),
                       QStringLiteral("--every"), QStringLiteral("daily")}
        << QByteArray("--every: 'daily' is not an interval");
    // 1000 weeks are 7000 days, over the limit of 3650. The text is a well-formed interval, so the
    // message names the limit and does not call it "not an interval".
    QTest::newRow("beyond ten years")
        << QStringList{QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com"),
                       QStringLiteral("--every"), QStringLiteral("1000w")}
        << QByteArray("--every: '1000w' is longer than the longest interval, 10 years (3650d)");
    // The number does not fit in 64 bits, yet the user must get the same answer as for 1000w. An
    // overflow may neither wrap to a small interval nor be reported as bad syntax.
    QTest::newRow("far beyond ten years")
        << QStringList{QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com"),
                       QStringLiteral("--every"), QStringLiteral("99999999999999999999h")}
        << QByteArray("is longer than the longest interval, 10 years");
    QTest::newRow("--fields for list")
        << QStringList{QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--fields"),
                       QStringLiteral("registrar")}
        << QByteArray("watch list: --fields is for a batch's rows");
    QTest::newRow("--header for add")
        << QStringList{QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("x.com"),
                       QStringLiteral("--header")}
        << QByteArray("watch add: --header is for list, history and run");
    QTest::newRow("--plan for list")
        << QStringList{QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--plan")}
        << QByteArray("watch list: --plan belongs to watch run");
    QTest::newRow("a note for list") << QStringList{QStringLiteral("watch"), QStringLiteral("list"),
                                                    QStringLiteral("--note"), QStringLiteral("x")}
                                     << QByteArray("--every and --note belong to watch add");
    QTest::newRow("names for list")
        << QStringList{QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("x.com")}
        << QByteArray("watch list: takes no name");
    QTest::newRow("two names for history")
        << QStringList{QStringLiteral("watch"), QStringLiteral("history"), QStringLiteral("a.com"),
                       QStringLiteral("b.com")}
        << QByteArray("watch history: one name");
    // A bare name could mean several domains once suffixes are added, and history shows just one,
    // so it has to be given in full.
    QTest::newRow("a bare name for history")
        << QStringList{QStringLiteral("watch"), QStringLiteral("history"), QStringLiteral("shop")}
        << QByteArray("watch history: one full name");
    // "jp" must be passed over as the value of --tld for "watch" to be found. The complaint is
    // then about the format, as in the next row, and not about the name or the subcommand.
    QTest::newRow("a bad value after an option that takes one")
        << QStringList{QStringLiteral("--tld"), QStringLiteral("jp"),       QStringLiteral("watch"),
                       QStringLiteral("list"),  QStringLiteral("--format"), QStringLiteral("xml")}
        << QByteArray("--format: unknown format 'xml'");
    QTest::newRow("a batch option's bad value")
        << QStringList{QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--format"),
                       QStringLiteral("xml")}
        << QByteArray("--format: unknown format 'xml'");
    // The groups' options: each where it belongs, with a value that means something.
    const auto watch = [](std::initializer_list<const char *> words) {
        QStringList arguments{QStringLiteral("watch")};
        for (const char *word : words)
            arguments.append(QLatin1String(word));
        return arguments;
    };
    QTest::newRow("--lookalikes for list")
        << watch({"list", "--lookalikes", "shop.com"})
        << QByteArray("watch list: --lookalikes, --kinds and --preset belong to watch add");
    QTest::newRow("--kinds without --lookalikes")
        << watch({"add", "x.com", "--kinds", "plural"})
        << QByteArray("watch add: --kinds and --preset go with --lookalikes");
    QTest::newRow("--lookalikes with names") << watch({"add", "x.com", "--lookalikes", "shop.com"})
                                             << QByteArray("--lookalikes takes no other name");
    // The valid "plural" before it does not save the list: one unknown kind refuses the whole
    // command. Only the start of the list of kinds is compared, so adding a kind at its end does
    // not break this row.
    QTest::newRow("an unknown kind")
        << watch({"add", "--lookalikes", "shop.com", "--kinds", "plural,typo"})
        << QByteArray("--kinds: 'typo' is not a kind of lookalike (omission, repetition");
    QTest::newRow("an unknown preset")
        << watch({"add", "--lookalikes", "shop.com", "--preset", "favourites"})
        << QByteArray("--preset: unknown preset 'favourites' (use popular, ");
    // Lookalikes are made from a registrable name. This row has no suffix and the next one is
    // nothing but a suffix, so there is no label to vary in either; just the name at the start of
    // the message is checked.
    QTest::newRow("no lookalikes for a bare name")
        << watch({"add", "--lookalikes", "shop"}) << QByteArray("shop: ");
    QTest::newRow("no lookalikes for a public suffix")
        << watch({"add", "--lookalikes", "co.uk"}) << QByteArray("co.uk: ");
    QTest::newRow("--group for history")
        << watch({"history", "shop.com", "--group", "shop.com"})
        << QByteArray("--group belongs to watch list and watch remove");
    QTest::newRow("--group with names") << watch({"remove", "x.com", "--group", "shop.com"})
                                        << QByteArray("--group takes no other name");
    // A joined but empty value counts as missing. Were it taken as no group at all, the command
    // would quietly list everything.
    QTest::newRow("--group without a name")
        << watch({"list", "--group="}) << QByteArray("--group: missing name");
}

// The TLD swap of watch add --lookalikes goes over --tld and the presets, as gen's does, and
// over the popular TLDs when neither is given; the swapped names join the group with their kind.
void TestCliWatch::lookalikeSwapTlds_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("tlds");
    // The expected TLDs come from the program's own presets, so a change to a preset does not need
    // a change here. The name must be that of an existing preset, since the result is dereferenced
    // directly.
    const auto preset = [](const char *name) {
        return FindTldPreset(QString::fromLatin1(name))->tlds;
    };
    QTest::newRow("none given: popular") << QStringList() << preset("popular");
    QTest::newRow("a preset") << QStringList{QStringLiteral("--preset"), QStringLiteral("tech")}
                              << preset("tech");
    // The two sources add up. The presets are written in their own order and may repeat a TLD of
    // --tld, which the test evens out.
    QTest::newRow("--tld and a preset")
        << QStringList{QStringLiteral("--tld"), QStringLiteral("io,de"), QStringLiteral("--preset"),
                       QStringLiteral("startup")}
        << QStringList{QStringLiteral("io"), QStringLiteral("de")} + preset("startup");
}

void TestCliWatch::lookalikeSwapTlds() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, tlds);
    const QString db = freshPath();
    // --kinds limits the add to the TLD swap, so every name that joins the group can be predicted
    // from the TLDs.
    const Run add = RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("add"),
                                       QStringLiteral("--lookalikes"), QStringLiteral("shop.com"),
                                       QStringLiteral("--kinds"), QStringLiteral("tld-swap"),
                                       QStringLiteral("--watch-db"), db} +
                           options);
    QCOMPARE(add.exitCode, 0);
    QStringList expected;
    for (const QString &tld : tlds) {
        // Swapping com for com would give shop.com itself, which is not its own lookalike. A TLD
        // found both in --tld and in the preset gives one name, not two.
        if (tld != QLatin1String("com") && !expected.contains(QStringLiteral("shop.") + tld))
            expected.append(QStringLiteral("shop.") + tld);
    }
    // Keeps the comparison meaningful: with an empty or tiny preset it could pass while hardly
    // swapping anything.
    QVERIFY(expected.size() > 2);
    // The list is printed in order of name, so the expected names are sorted to match and not left
    // in preset order.
    std::sort(expected.begin(), expected.end());
    // The whole of standard error is compared. The count is of names after duplicates and shop.com
    // are left out, so it also shows that the program counts what it really added.
    QCOMPARE(add.err, "feldarin-cli: shop.com: " + QByteArray::number(expected.size()) +
                          " lookalikes added to its group\n");
    const Run list =
        RunCli({QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--group"),
                QStringLiteral("shop.com"), QStringLiteral("--watch-db"), db});
    QCOMPARE(list.exitCode, 0);
    QStringList names;
    for (const QByteArray &line : Lines(list.out)) {
        // Cells count from 0 as in the header row: 0 is the domain, 7 the group and 8 the kind of
        // lookalike. value() yields an empty cell for a short row, which then fails the
        // comparison.
        const QList<QByteArray> cells = line.split('\t');
        QCOMPARE(cells.value(7), QByteArray("shop.com"));
        QCOMPARE(cells.value(8), QByteArray("tld-swap"));
        names.append(QString::fromUtf8(cells.value(0)));
    }
    QCOMPARE(names, expected);
}

void TestCliWatch::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const QString db = freshPath();
    // Naming a list file that does not exist makes a wrong write visible: a usage error has to be
    // found before the list is opened, so the file must still be missing afterwards. Standard
    // output stays empty so that a script reading rows gets none.
    const Run run = RunCli(arguments + QStringList{QStringLiteral("--watch-db"), db});
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("feldarin-cli: ") && run.err.contains(message),
             run.err.constData());
    QCOMPARE(run.out, QByteArray());
    QVERIFY(!QFile::exists(db));
}

void TestCliWatch::foreignFileLeftAlone() {
    const QString db = freshPath();
    // A valid SQLite database with an application id that is not the list's. It even has a table
    // called names, so a familiar table name alone must not make the file pass as a list.
    QVERIFY(ExecuteAll(
        db, {QStringLiteral("CREATE TABLE names(x)"), QStringLiteral("PRAGMA application_id=7")}));
    const QByteArray before = FileBytes(db);
    const QList<QStringList> commands{
        {QStringLiteral("watch"), QStringLiteral("list")},
        {QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("a.com")},
        {QStringLiteral("watch"), QStringLiteral("history"), QStringLiteral("a.com")}};
    for (const QStringList &command : commands) {
        const Run run = RunCli(command + QStringList{QStringLiteral("--watch-db"), db});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("belongs to another program; it was left as it is"),
                 run.err.constData());
    }
    QCOMPARE(FileBytes(db), before);
    // Opening a SQLite file can leave a journal or log beside it even if nothing is changed, so
    // unchanged bytes alone do not prove that it was left alone.
    QCOMPARE(SideFiles(db), QStringList());
}

// A list damaged outside its table of names is read, and refused at its first write.
// A history whose older checks cannot be read is told as such, never written as a shorter one.
void TestCliWatch::unreadableHistoryTold() {
    const QString db = freshPath();
    {
        WatchStore store;
        QVERIFY(store.open(db));
        QVERIFY(
            store.add({WatchAddition{QStringLiteral("shop.com"), "shop.com", {}, {}}}, WatchT0()));
        // Checks enough for many pages of their table.
        for (int i = 0; i < 100; ++i) {
            // The checks are a minute apart while the name becomes due only after a day, so
            // claiming with All is what makes it available each time.
            const QDateTime now = WatchT0().addSecs(i * 60);
            const QList<WatchClaim> claims = store.claim(now, 1, WatchStore::Claiming::All);
            QCOMPARE(claims.size(), 1);
            WatchCheck check = Taken(i, Fields(QStringLiteral("2027-08-13T04:00:00Z"))).check;
            // The long reason fills up the table: 100 checks of 300 characters are over 30000
            // bytes, which at 4096 bytes a page is at least eight pages. With a single page the
            // oldest and the newest checks could not be damaged apart.
            check.reason = QString(300, QLatin1Char('r'));
            QVERIFY(store.record(claims[0], check, now));
        }
    }
    // Leaving write-ahead logging moves all content into the main file and drops the log.
    // Otherwise SQLite could read the intact page from the log and the damage written below would
    // not be seen.
    QVERIFY(ExecuteAll(db, {QStringLiteral("PRAGMA journal_mode=DELETE")}));
    // The page of the oldest checks overwritten: the table of names and the last check, which
    // the list shows, stay readable.
    const qint64 page =
        QueryValue(db, QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'checks'"
                                      " AND path = '/000/'"))
            .toLongLong();
    // The path '/000/' in dbstat is the first child of the table's root page, so it holds the
    // lowest keys. It exists only if the table has grown beyond one page; a query that finds
    // nothing gives 0 for the page, which the check below catches.
    const qint64 pageSize = QueryValue(db, QStringLiteral("PRAGMA page_size")).toLongLong();
    QByteArray bytes = FileBytes(db);
    // Page 1 holds the database header and the schema, and overwriting it would make the whole
    // file unreadable, so the target must be a later page. It must also lie wholly within the
    // file, or the replacement would change the file's length.
    QVERIFY(page >= 2 && pageSize >= 512 && bytes.size() >= page * pageSize);
    // Pages count from 1, so page 5 of 4096 bytes starts at offset 16384. The byte 0xa5 is not a
    // valid type for a b-tree page, so SQLite reports corruption when it gets there and does not
    // return wrong rows.
    bytes.replace((page - 1) * pageSize, pageSize, QByteArray(pageSize, '\xa5'));
    QVERIFY(WriteFileBytes(db, bytes));
    const QStringList onList{QStringLiteral("--watch-db"), db};
    QCOMPARE(RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("list")} + onList).exitCode,
             0);

    const Run history = RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("history"),
                                           QStringLiteral("shop.com")} +
                               onList);
    QCOMPARE(history.exitCode, 2);
    // The newer checks come first and can still be read, so rows printed as they are read would
    // already be out when the damage is met. Empty output shows that nothing is printed until the
    // whole history has been read.
    QCOMPARE(history.out, QByteArray());
    // The reason inside the brackets is left out of the comparison, since its wording comes from
    // whatever reported the damage; the text before and after it is fixed.
    QVERIFY2(history.err.startsWith("feldarin-cli: watch list file " + QFile::encodeName(db) +
                                    ": it is damaged (") &&
                 history.err.endsWith("; it was left as it is\n"),
             history.err.constData());
    QCOMPARE(FileBytes(db), bytes);
}

void TestCliWatch::damagedHistoryLeftAlone() {
    const QString db = freshPath();
    QVERIFY(WriteListWithDamagedAnswers(db, 20));
    const QByteArray before = FileBytes(db);
    const QStringList onList{QStringLiteral("--watch-db"), db};

    // Reading needs only the part that is intact, so all 20 names are listed despite the damage
    // elsewhere in the file.
    const Run list = RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("list")} + onList);
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(Lines(list.out).size(), 20);
    // None is due: nothing is written, so nothing needs the whole file read.
    const Run idle = RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run")} + onList);
    QCOMPARE(idle.exitCode, 0);
    QCOMPARE(idle.out, QByteArray());

    const QList<QStringList> writes{
        {QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--all")},
        {QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("a.com")},
        {QStringLiteral("watch"), QStringLiteral("remove"), QStringLiteral("name-1.com")}};
    // Each of these has to write, so each must find the damage first. For run --all the empty
    // output below also shows that no check was reported and then lost for want of a place to
    // record it.
    for (const QStringList &command : writes) {
        const Run run = RunCli(command + onList);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("is damaged (") && run.err.contains("it was left as it is"),
                 run.err.constData());
        QCOMPARE(run.out, QByteArray());
    }
    QCOMPARE(FileBytes(db), before);
    QCOMPARE(SideFiles(db), QStringList());
}

// After "--" every argument is a name to check: "watch" is then watch.com, checked as before.
void TestCliWatch::watchAfterDashesIsAName() {
    // Listening for a moment gets a free port from the system, so no fixed number has to be
    // assumed unused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();  // nothing listens there now: the connection is refused on loopback
    // The server for com is pointed at the closed port, so no query leaves the machine, and a
    // single attempt avoids waiting for retries. An ERROR row for watch.com proves that the word
    // was taken as a name; exit code 1 is that of a check that failed.
    const Run run =
        RunCli({QStringLiteral("--com"), QStringLiteral("--attempts"), QStringLiteral("1"),
                QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:%1").arg(port),
                QStringLiteral("--"), QStringLiteral("watch")});
    QCOMPARE(run.exitCode, 1);
    const QList<QByteArray> rows = Lines(run.out);
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows[0].contains("\twatch.com\tERROR\t"), rows[0].constData());
}

void TestCliWatch::helpCoversWatch() {
    const Run help = RunCli({QStringLiteral("watch"), QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    for (const char *text : {"feldarin-cli watch add NAME... [--every INTERVAL] [--note TEXT]",
                             "feldarin-cli watch remove NAME...", "feldarin-cli watch list",
                             "feldarin-cli watch history NAME", "--watch-db FILE"})
        QVERIFY2(help.out.contains(text), text);
    // There is one help text, whether it is asked for with or without the subcommand.
    QCOMPARE(RunCli({QStringLiteral("--help")}).out, help.out);
}

void TestCliWatch::headerRows_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("header");
    const QStringList list{QStringLiteral("watch"), QStringLiteral("list")};
    const QStringList history{QStringLiteral("watch"), QStringLiteral("history"),
                              QStringLiteral("shop.com")};
    QTest::newRow("list, tsv")
        << list << QStringLiteral("tsv")
        << QByteArray("domain\tverdict\texpires\tstatus\tforecast\tnext\tnote\tgroup\tlookalike");
    // The header ends in the same CRLF as the CSV rows, so its "\r" is part of the expected line.
    QTest::newRow("list, csv")
        << list << QStringLiteral("csv")
        << QByteArray("domain,verdict,expires,status,forecast,next,note,group,lookalike\r");
    QTest::newRow("history, tsv")
        << history << QStringLiteral("tsv")
        << QByteArray("time\tverdict\treason\tsource\texpires\tstatus\tregistrar");
}

// --header puts the keys of the rows first, as the JSON rows name them.
void TestCliWatch::headerRows() {
    QFETCH(QStringList, command);
    QFETCH(QString, format);
    QFETCH(QByteArray, header);
    const QString db = freshPath();
    QCOMPARE(RunCli({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("--watch-db"),
                     db, QStringLiteral("shop.com")})
                 .exitCode,
             0);
    // The same command is run with and without --header on one list at the same clock, so the
    // header is the only thing that may differ.
    const Run plain = RunCli(command + QStringList{QStringLiteral("--watch-db"), db,
                                                   QStringLiteral("--format"), format});
    const Run withHeader =
        RunCli(command + QStringList{QStringLiteral("--watch-db"), db, QStringLiteral("--format"),
                                     format, QStringLiteral("--header")});
    QCOMPARE(withHeader.exitCode, 0);
    const QList<QByteArray> lines = Lines(withHeader.out);
    QCOMPARE(lines.value(0), header);
    // After the header come exactly the plain rows. For history there are none, as shop.com was
    // never checked: the header then stands alone and the command still succeeds, because the name
    // is watched.
    QCOMPARE(lines.mid(1), Lines(plain.out));
}

// Reading a list never makes one: a missing list is empty, and no name of it is watched.
void TestCliWatch::missingListNotMade() {
    const QString db = freshPath();
    // --header shows that the missing list is treated as a real, empty one: the header is printed,
    // there are no rows and nothing is said on standard error.
    const Run list = RunCli({QStringLiteral("watch"), QStringLiteral("list"),
                             QStringLiteral("--watch-db"), db, QStringLiteral("--header")});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(
        list.out,
        QByteArray("domain\tverdict\texpires\tstatus\tforecast\tnext\tnote\tgroup\tlookalike\n"));
    QCOMPARE(list.err, QByteArray());
    const Run history = RunCli({QStringLiteral("watch"), QStringLiteral("history"),
                                QStringLiteral("shop.com"), QStringLiteral("--watch-db"), db});
    QCOMPARE(history.exitCode, 1);
    QCOMPARE(history.err, QByteArray("feldarin-cli: shop.com: not watched\n"));
    QVERIFY(!QFile::exists(db));
}

namespace {

// In the child, before the companion starts: its own mount namespace, in which `folder` is a
// read-only mount. Exit 77 when that cannot be made here.
void MountReadOnly(const QByteArray &folder) {
    // The order matters. The private setting comes first so that no mount reaches the parent's
    // namespace; the folder is then bound onto itself, as only a mount can be made read-only; the
    // remount follows because a plain bind ignores the read-only flag. This runs between fork and
    // exec, so it makes system calls only and leaves with _exit, which skips the exit handlers and
    // buffers copied from the test. The mount lasts as long as the child's namespace, so the test
    // itself can still write to the folder.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0)
        ::_exit(77);
}

}  // namespace

// A list on a read-only mount (as another user's list, or one on a read-only medium, is to
// this user): list and history read it without writing anything, and say it may be behind.
// Run as root, where file modes do not stop a write, the mount is what makes it read-only.
void TestCliWatch::readOnlyListRead() {
    // A folder of its own, because the whole folder becomes read-only and its file names are
    // compared at the end; the shared one also holds other tests' lists.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString db = folder.filePath(QStringLiteral("watch.sqlite"));
    {
        WatchStore store;
        QVERIFY(store.open(db));
        QVERIFY(
            store.add({WatchAddition{QStringLiteral("shop.com"), "shop.com", {}, {}}}, WatchT0()));
        // Without a third argument this takes names that are due, which a new name is at the
        // moment it is added.
        const QList<WatchClaim> claims = store.claim(WatchT0(), 1);
        QCOMPARE(claims.size(), 1);
        QVERIFY(store.record(
            claims[0], Taken(0, Fields(QStringLiteral("2027-08-13T04:00:00Z"))).check, WatchT0()));
    }
    // Bytes and file names are both kept, hidden files included, so a changed list and a lock or
    // log file left beside it would both be noticed.
    const QByteArray before = FileBytes(db);
    const QStringList files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    const QByteArray mountPoint = QFile::encodeName(folder.path());

    // RunCli cannot be used for these runs, since the mount has to be made inside the child. The
    // clock is set in the same way, and no input is sent because these commands do not read names
    // from "-".
    const auto run = [&](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FELDARIN_WATCH_NOW"), WatchT0().toString(Qt::ISODate));
        process.setProcessEnvironment(env);
        // The modifier runs in the child after the fork and before the program is loaded, and the
        // program inherits the namespace made there. The path was encoded beforehand and is
        // captured by value, so nothing has to be converted in the child.
        process.setChildProcessModifier([mountPoint] { MountReadOnly(mountPoint); });
        process.start(QStringLiteral(FELDARIN_CLI_PATH),
                      arguments + QStringList{QStringLiteral("--watch-db"), db});
        process.waitForFinished(30000);
        return Run{process.exitCode(), process.readAllStandardOutput(),
                   process.readAllStandardError()};
    };
    const Run list = run({QStringLiteral("watch"), QStringLiteral("list")});
    // The first run is also the probe: 77 comes from MountReadOnly, before the program started, so
    // where mounts are not permitted the test is skipped and not failed.
    if (list.exitCode == 77)
        QSKIP("no mount namespace here for a read-only mount");
    // Compared as the whole of standard error for both reading commands. The remark stays out of
    // standard output, so rows remain fit for a script, and the exit code stays 0.
    const QByteArray note = "feldarin-cli: watch list file " + QFile::encodeName(db) +
                            ": may only be read here, so it is read as it is on disk without"
                            " locks; it may be behind\n";
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.err, note);
    // The check stored above is visible although the reader cannot take locks. The next time is a
    // day after that check at the start clock.
    QCOMPARE(
        Lines(list.out),
        QList<QByteArray>{"shop.com\tMATCH\t2027-08-13T04:00:00Z\t\t\t2026-03-02T09:00:00Z\t\t\t"});
    const Run history =
        run({QStringLiteral("watch"), QStringLiteral("history"), QStringLiteral("shop.com")});
    QCOMPARE(history.exitCode, 0);
    QCOMPARE(history.err, note);
    QCOMPARE(Lines(history.out).size(), 1);
    // A write is refused with the reason, and nothing changes.
    const Run add =
        run({QStringLiteral("watch"), QStringLiteral("add"), QStringLiteral("other.com")});
    // Only a failure is required here, not a certain code; the exact message is what tells this
    // case from a damaged or foreign file.
    QVERIFY(add.exitCode != 0);
    QCOMPARE(add.err, "feldarin-cli: watch list file " + QFile::encodeName(db) +
                          ": it may only be read here (it or its folder is read-only)\n");
    QCOMPARE(FileBytes(db), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), files);

    // Where it may be written again, a good add and list after the failed add report no error.
    const Run goodAdd = RunCli({QStringLiteral("watch"), QStringLiteral("add"),
                                QStringLiteral("other.com"), QStringLiteral("--watch-db"), db});
    // RunCli makes no mount and the earlier namespaces ended with their children, so this run sees
    // a writable folder. It shows that the refused add left no lock or half-made state behind.
    QCOMPARE(goodAdd.exitCode, 0);
    QCOMPARE(goodAdd.err, QByteArray());
    const Run goodList =
        RunCli({QStringLiteral("watch"), QStringLiteral("list"), QStringLiteral("--watch-db"), db});
    QCOMPARE(goodList.exitCode, 0);
    QCOMPARE(goodList.err, QByteArray());
    // shop.com from the start and other.com from the add that now succeeded.
    QCOMPARE(Lines(goodList.out).size(), 2);
}

// Runs the tests with a core application and no display, which is enough for child processes and
// files. The class is declared in this source file, so the generated moc code is included after
// it.
QTEST_GUILESS_MAIN(TestCliWatch)
#include "tst_cliwatch.moc"
