/*
 * Carries out the `watch` commands: it takes the watch options out of the command line, leaves the
 * rest to the batch's parser, refuses options that do not fit the subcommand, and then works on
 * the watch list. IsWatchCommand() tells such a line from a batch, and RunWatchCommand() takes it
 * from the arguments to the exit status. Names are planned before the list is opened, so that a
 * refused name leaves it untouched. Messages go to standard error and rows to standard output;
 * list and history gather their rows and write them at the end, while a run writes each one as it
 * comes from the event loop. The row formatters pair a key array with a value array by position,
 * so the two must keep the same order.
 */
#include "cli/watchcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cstdio>
#include <iterator>
#include <memory>

#include "check/domainname.h"
#include "check/linesplitter.h"
#include "check/rowtext.h"
#include "cli/clioptions.h"
#include "cli/optiontable.h"
#include "cli/planrow.h"
#include "cli/stopsignals.h"
#include "cli/watchrun.h"
#include "gen/presets.h"
#include "registry/checkplan.h"
#include "watch/watchnotifier.h"

namespace {

// The command did what was asked, which includes listing a watch list that does not exist.
constexpr int kExitOk = 0;
// The command was understood, but something in it failed: a name or group that is not watched,
// output that could not be written, or a store error after the opening.
constexpr int kExitFailed = 1;
// Refused before any work: a bad command line, a name that would not be sent, or a list that
// cannot be opened.
constexpr int kExitUsage = 2;
// As a shell reports a process ended by a signal.
constexpr int kExitSignalBase = 128;
// The size of one read of standard input, not a bound on a line: LineSplitter puts the lines
// together across reads.
constexpr qsizetype kReadChunkBytes = 64 * 1024;

// Wraps the text without copying it, so the pointer must outlive the result; the callers pass
// literals or pointers to them.
QLatin1String L1(const char *text) {
    return QLatin1String(text);
}

// True means that stdio took the bytes, not that they reached the reader: with a buffered stream a
// full disk may show only at the flush, so callers writing rows also test fflush(). Writing no
// bytes counts as success.
bool Write(std::FILE *stream, const QByteArray &bytes) {
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size());
}

// Returns the status as well as printing, so that a check can end the command with `return
// Usage(...)`.
int Usage(const QString &message) {
    Write(stderr, "feldarin-cli: " + message.toUtf8() + '\n');
    return kExitUsage;
}

// Builds one row with its line end. The start of a row is recognised by `line` still being empty,
// so the first field must be one that has text, and the list must not be empty. Keys are used by
// JSON alone and go in unescaped, so they have to be plain words.
QByteArray FormatFields(OutputFormat format, const QList<QPair<const char *, QString>> &fields) {
    QByteArray line;
    for (const auto &[key, value] : fields) {
        const QByteArray utf8 = value.toUtf8();
        switch (format) {
            case OutputFormat::Tsv:
                line += (line.isEmpty() ? "" : "\t") + TsvField(utf8);
                break;
            case OutputFormat::Csv:
                line += (line.isEmpty() ? "" : ",") + CsvField(utf8);
                break;
            case OutputFormat::Json:
                // The first field opens the object and later ones bring the comma; the closing
                // brace is added with the line end below.
                line +=
                    (line.isEmpty() ? "{\"" : ",\"") + QByteArray(key) + "\":" + JsonString(utf8);
                break;
        }
    }
    // The line end belongs to the format: CR LF for CSV, a single LF for the others.
    // FormatWatchHeaderRow() must end its rows the same way.
    switch (format) {
        case OutputFormat::Tsv:
            return line + '\n';
        case OutputFormat::Csv:
            return line + "\r\n";
        case OutputFormat::Json:
            return line + "}\n";
    }
    // Reached only by a format that has no case above.
    return line;
}

// Pairs keys[i] with values[i]. N is deduced from both arrays, so lists of different lengths do
// not compile, but two values swapped in the caller go unnoticed and land under the wrong keys.
template <size_t N>
QByteArray FormatKeyed(OutputFormat format, const char *const (&keys)[N],
                       const QString (&values)[N]) {
    QList<QPair<const char *, QString>> fields;
    for (size_t i = 0; i < N; ++i)
        fields.append({keys[i], values[i]});
    return FormatFields(format, fields);
}

QString Verdict(int nResult) {
    return QString::fromLatin1(VerdictText(nResult));
}

// Empty without a forecast. A range whose two ends read the same is written once, otherwise as
// FROM..TO.
QString ForecastText(const std::optional<DropForecast> &drop) {
    if (!drop)
        return QString();
    const QString from = drop->from.toString(Qt::ISODate);
    const QString to = drop->to.toString(Qt::ISODate);
    return from == to ? from : from + QStringLiteral("..") + to;
}

// The names of standard input, one a line as a batch reads them, blank lines skipped.
bool ReadStandardInput(QStringList &names, QString &error) {
    // A QFile opened on an existing FILE handle does not close it when it is destroyed, so stdin
    // stays open after the return.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        error = L1("standard input cannot be read");
        return false;
    }
    LineSplitter splitter;
    QList<LineSplitter::Line> lines;
    // Left uninitialised because only the first n bytes of each read are ever looked at.
    QByteArray chunk(kReadChunkBytes, Qt::Uninitialized);
    for (;;) {
        // Blocks until there is input. A negative count is an error and 0 is the end; the two must
        // stay apart, or a failed read would pass for a complete list of names.
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            error = L1("standard input cannot be read");
            return false;
        }
        if (n > 0)
            splitter.feed(chunk.constData(), qsizetype(n), lines);
        else
            splitter.finish(lines);
        // Runs after the end of the input too, before the return below: finish() may hand out a
        // last line that has no line feed.
        for (const LineSplitter::Line &line : lines) {
            // One overlong line fails the whole input instead of being skipped. `names` may hold
            // earlier lines by then, so the caller must not use it after false.
            if (line.tooLong) {
                error = L1("a line of standard input is too long (name too long)");
                return false;
            }
            const QString name = NameFromLine(line.bytes);
            if (!IsBlankLine(name))
                names.append(TrimBlanks(name));
        }
        // The same list is passed in on each round; left filled, its names would be taken twice.
        lines.clear();
        if (n == 0)
            return true;
    }
}

// What the commands need of a plan: `shown` for messages and for the text kept in the list, `sent`
// to find the name in the store, and `reason`, which is empty unless the name is refused. It is
// filled by position, so the order of the fields matters.
struct PlannedName {
    QString shown;
    QByteArray sent;
    QString reason;
};

// Every full name the typed names stand for, planned as a batch plans them.
QList<PlannedName> PlanNames(const QStringList &typed, const CliOptions &options) {
    const QStringList suffixes = SuffixesToTry(options.suffixes, options.tlds);
    QList<PlannedName> planned;
    // The result follows the order typed. One typed name may stand for several full names when
    // there are several suffixes, so the two lists need not be equally long; history tests for
    // that.
    for (const QString &text : typed) {
        for (const QString &full : NamesToCheck(text, suffixes)) {
            const CheckPlan plan =
                PlanCheck(full, options.registries, options.overrides, options.protocol);
            planned.append(PlannedName{plan.shown, plan.sent, plan.reason.text()});
        }
    }
    return planned;
}

// The keys of each kind of row, in the order of their fields.
const char *const kListKeys[] = {"domain", "verdict", "expires", "status",   "forecast",
                                 "next",   "note",    "group",   "lookalike"};
// "reason" must stay at index 2: FormatWatchHistoryRow() puts the reason code behind that
// position.
const char *const kHistoryKeys[] = {"time",    "verdict", "reason",   "source",
                                    "expires", "status",  "registrar"};
// The order is that of the values in FormatWatchEventRow(); the assertion there notices a changed
// count but not a changed order.
const char *const kEventKeys[] = {"time",    "domain", "kind",      "old",       "new",
                                  "verdict", "group",  "lookalike", "registrar", "created"};

// An empty path means that --watch-db was not given, since TakeWatchOptions() refuses an empty
// file name.
QString ListPath(const WatchOptions &watch) {
    return watch.database.isEmpty() ? WatchStore::defaultPath() : watch.database;
}

// Prints the store's error and picks the status by when it arose: 2 when the list could not be
// opened, 1 when it was open and a later read or write failed. Call it only after the store has
// reported a failure.
int Refuse(const WatchStore &store) {
    Write(stderr, "feldarin-cli: " + store.errorString().toUtf8() + '\n');
    return store.openError() == WatchStore::OpenError::None ? kExitFailed : kExitUsage;
}

// Opens the list to read it, as list and history do; false with the exit status when it
// cannot be read. A missing list is not made: `missing` is set and the status is 0.
bool OpenForReading(WatchStore &store, const QString &path, bool &missing, int &status) {
    // Both results are set before any return, so that a caller can tell a missing list (missing,
    // status 0) from one that was refused (not missing, status from Refuse()).
    missing = !QFileInfo::exists(path);
    status = kExitOk;
    if (missing)
        return false;
    if (!store.openForReading(path)) {
        status = Refuse(store);
        return false;
    }
    // A notice, not a failure: the rows still follow and the status stays 0. It goes to standard
    // error so that it never mixes with them.
    if (store.isReadOnly())
        Write(stderr, "feldarin-cli: watch list file " + QDir::toNativeSeparators(path).toUtf8() +
                          ": may only be read here, so it is read as it is on disk without"
                          " locks; it may be behind\n");
    return true;
}

// The group named after a full name: its Unicode form in lower case, however it was typed.
QString GroupName(const QString &typed, const CliOptions &options) {
    // The plan is made for its normalised name only. As add, list and remove all come through
    // here, a group is found again whichever spelling it was added under.
    const CheckPlan plan =
        PlanCheck(TrimBlanks(typed), options.registries, options.overrides, options.protocol);
    // A name that cannot be sent still gives a usable key, the trimmed text in lower case, so that
    // a lookup just finds no such group.
    if (plan.isRejected() || plan.sent.isEmpty())
        return TrimBlanks(typed).toLower();
    // Turns the ASCII form back into Unicode: a sent name xn--bcher-kva.de gives bücher.de.
    return QUrl::fromAce(plan.sent).toLower();
}

// Only a count of exactly 1 takes the singular, so zero reads "0 lookalikes".
QString Plural(qsizetype count, const char *one, const char *many) {
    return QStringLiteral("%1 %2").arg(count).arg(L1(count == 1 ? one : many));
}

// `watch add --lookalikes NAME`: the name's lookalikes (of the kinds asked, the TLD swap over
// --tld) that are not watched yet, added as its group in one transaction. Names watched
// already are kept as they are; lookalikes that would not be sent are left out. The counts
// go to standard error.
int AddLookalikes(const WatchOptions &watch, const CliOptions &options) {
    // Keeps its default kinds unless --kinds was given.
    LookalikeOptions made;
    if (watch.kinds) {
        QString error;
        const auto kinds = ParseLookalikeKinds(*watch.kinds, error);
        if (!kinds)
            return Usage(error);
        made.kinds = *kinds;
    }
    const QString typed = TrimBlanks(watch.lookalikes);
    // The name itself is planned first, so that one that would be refused ends the command before
    // any lookalike is made or the list is opened.
    const CheckPlan plan =
        PlanCheck(typed, options.registries, options.overrides, options.protocol);
    if (plan.isRejected()) {
        Write(stderr,
              "feldarin-cli: " + plan.shown.toUtf8() + ": " + plan.reason.text().toUtf8() + '\n');
        return kExitUsage;
    }
    const QString group = GroupName(typed, options);
    // A name not one label below a public suffix has no lookalikes: said, not an empty group.
    if (const QString why = LookalikeInputError(group); !why.isEmpty())
        return Usage(L1("--lookalikes: %1: %2").arg(typed, why));
    // The TLD swap over --tld and the presets, as gen --lookalikes takes them; the popular
    // TLDs when neither is given.
    QStringList presetTlds;
    // The TLDs of all presets given are joined. An unknown preset stops here, with nothing added
    // yet.
    for (const QString &value : watch.presets) {
        const TldPreset *preset = FindTldPreset(value);
        if (!preset)
            return Usage(L1("--preset: unknown preset '%1' (use %2)")
                             .arg(value, TldPresetNames().join(QLatin1String(", "))));
        presetTlds += preset->tlds;
    }
    // Asked with every suffix flag off, so that the batch's suffix switches have no say and the
    // swap list comes from --tld and the presets alone.
    made.swapTlds =
        SuffixesToTry(SuffixFlags{false, false, false, false, false}, options.tlds + presetTlds);
    // The pointer is used without a test, so the preset table must keep an entry named "popular".
    if (made.swapTlds.isEmpty())
        made.swapTlds = FindTldPreset(u"popular")->tlds;
    QList<WatchGroupMember> members;
    // Sent forms taken so far. Two lookalikes may be written differently and still be the same
    // name once sent.
    QSet<QByteArray> seen;
    qsizetype unsent = 0;
    for (const Lookalike &lookalike : MakeLookalikes(group, made)) {
        const CheckPlan each =
            PlanCheck(lookalike.name, options.registries, options.overrides, options.protocol);
        // Counted and passed over, unlike the plain add, where a single rejected name stops the
        // whole command: these names were generated, not typed.
        if (each.isRejected() || each.sent.isEmpty()) {
            ++unsent;
            continue;
        }
        // The first one met stays, and with it its kind; a later duplicate is not counted in the
        // message either.
        if (seen.contains(each.sent))
            continue;
        seen.insert(each.sent);
        // The interval and the note of the command line apply to every member alike.
        members.append(
            WatchGroupMember{WatchAddition{each.shown, each.sent, watch.everySeconds, watch.note},
                             LookalikeKindName(lookalike.kind)});
    }
    // Opened only now, after all that can refuse the command line, so that a mistyped option does
    // not touch the list.
    WatchStore store;
    if (!store.open(ListPath(watch)))
        return Refuse(store);
    // Gives the number of names newly added, or a negative number on failure.
    const int added = store.addGroup(group, members, WatchNow());
    if (added < 0)
        return Refuse(store);
    // The members not added were watched before: of 12 members with 9 added, 3 were kept.
    const qsizetype kept = members.size() - added;
    // The parts about kept and omitted names appear only when their counts are above zero, as in
    // "example.com: 9 lookalikes added to its group; 3 watched already, kept as they were; 1 name
    // that would not be sent left out".
    QString said = QStringLiteral("%1: %2 added to its group")
                       .arg(group, Plural(added, "lookalike", "lookalikes"));
    if (kept > 0)
        said += QStringLiteral("; %1 watched already, kept as %2")
                    .arg(kept)
                    .arg(L1(kept == 1 ? "it was" : "they were"));
    if (unsent > 0)
        said +=
            QStringLiteral("; %1 left out")
                .arg(Plural(unsent, "name that would not be sent", "names that would not be sent"));
    Write(stderr, "feldarin-cli: " + said.toUtf8() + '\n');
    return kExitOk;
}

// `watch remove --group NAME`: the group's names with their checks; the count to standard
// error. Exit 1 when no name of the group is watched.
int RemoveGroup(const WatchOptions &watch, const CliOptions &options) {
    // The option is read without a test: RunWatchCommand() comes here only when --group was given.
    const QString group = GroupName(*watch.group, options);
    WatchStore store;
    if (!store.open(ListPath(watch)))
        return Refuse(store);
    const int removed = store.removeGroup(group);
    // A negative count is a store failure and must be told from 0, which means that nothing
    // matched the group.
    if (removed < 0)
        return Refuse(store);
    if (removed == 0) {
        Write(stderr, "feldarin-cli: " + group.toUtf8() + ": no group of that name is watched\n");
        return kExitFailed;
    }
    Write(stderr, "feldarin-cli: " + group.toUtf8() + ": " +
                      Plural(removed, "name", "names").toUtf8() +
                      " of the group removed, with their checks\n");
    return kExitOk;
}

// `watch run` in the event loop of the application; stopped by SIGINT or SIGTERM, which give
// the claims back.
// `watch run --plan`: the plan of each name the run would check, as a batch's --plan writes
// it; nothing is claimed, checked or recorded. Exit 1 when a name would not be sent.
int PlanWatchRun(const WatchOptions &watch, const CliOptions &options) {
    WatchStore store;
    bool missing = false;
    int status = kExitOk;
    // A missing list leaves by this return too, with status 0 and no rows.
    if (!OpenForReading(store, ListPath(watch), missing, status))
        return status;
    const QDateTime now = WatchNow();
    QByteArray out;
    for (const WatchedName &name : store.list(now)) {
        // A name due at exactly `now` is included; one due later is skipped unless --all was
        // given.
        if (!watch.all && name.nextDue > now)
            continue;
        // Planned afresh from the typed text, so that the registries and overrides of this command
        // line decide and not what held when the name was added.
        const CheckPlan plan =
            PlanCheck(name.typed, options.registries, options.overrides, options.protocol);
        // The loop goes on, so a rejected name still gets its row and the status alone tells that
        // one was found.
        if (plan.isRejected())
            status = kExitFailed;
        out += FormatPlanRow(options.format, plan);
    }
    // list() reports a failure through the error string, so it is looked at before writing: a
    // partial plan must not reach standard output as if it were complete.
    if (!store.errorString().isEmpty())
        return Refuse(store);
    if (!Write(stdout, out) || std::fflush(stdout) != 0)
        return kExitFailed;
    return status;
}

// Sets up the store, the signals and the output, then hands control to the event loop until the
// run finishes or a signal ends it. The locals are destroyed in reverse order, so `run` goes
// before the store and the notifier it was given.
int RunWatchRun(const WatchOptions &watch, const CliOptions &options) {
    if (options.planOnly)
        return PlanWatchRun(watch, options);
    std::unique_ptr<WatchNotifier> notifier;
    if (watch.notify) {
        // Made without a parent, so the unique_ptr is its only owner. A null result means that
        // this build cannot notify, which is refused before the list is opened.
        notifier.reset(MakeDesktopNotifier(nullptr));
        if (!notifier)
            return Usage(L1("watch run: --notify: this build has no desktop notifications"));
    }
    WatchStore store;
    if (!store.open(ListPath(watch)))
        return Refuse(store);
    // In place before the run starts, so that an early signal goes through run.stop() instead of
    // ending the process outright.
    StopSignals stopSignals;
    // Flushes after each row, so that a reader of a pipe gets an event when it is found and not
    // when a buffer fills. The result tells whether the row got out.
    const auto writeRow = [](const QByteArray &row) {
        return Write(stdout, row) && std::fflush(stdout) == 0;
    };
    // For JSON the header is empty, and writing nothing succeeds, so no special case is needed.
    if (options.header && !writeRow(FormatWatchHeaderRow(options.format, WatchRows::Events)))
        return kExitFailed;
    WatchRun run(options, store,
                 watch.all ? WatchStore::Claiming::All : WatchStore::Claiming::DueOnly, writeRow,
                 notifier.get());
    // The status that finished() carries becomes the return value of exec() below.
    QObject::connect(&run, &WatchRun::finished, QCoreApplication::instance(),
                     &QCoreApplication::exit);
    // The run is stopped first and the loop left after it. The status follows the shell's
    // convention: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &run, [&run](int signalNumber) {
        run.stop();
        QCoreApplication::exit(kExitSignalBase + signalNumber);
    });
    run.start();
    const int status = QCoreApplication::exec();
    // A list found damaged before its first write is refused as at its opening.
    return status == 1 && store.openError() != WatchStore::OpenError::None ? kExitUsage : status;
}

// Written by hand, so a change to a subcommand, a row key or an exit status has to be made here as
// well. The option lines are not part of it: WatchHelpText() appends them from the option table.
constexpr char kWatchHelp[] =
    "\n"
    "The watch list (names kept to be checked again; shared with the window):\n"
    "  feldarin-cli watch add NAME... [--every INTERVAL] [--note TEXT]\n"
    "  feldarin-cli watch add --lookalikes NAME.TLD [--kinds LIST] [--preset NAME]\n"
    "  feldarin-cli watch remove NAME...\n"
    "  feldarin-cli watch remove --group NAME.TLD\n"
    "  feldarin-cli watch list [--group NAME.TLD]\n"
    "  feldarin-cli watch history NAME\n"
    "  feldarin-cli watch run [--all] [--notify] [--plan]\n"
    "each also with [--watch-db FILE] and the options of a batch, before or after watch.\n"
    "Names are read as in a batch (bare names with the suffix options; none or - reads\n"
    "them from standard input). add watches them, each due for a check at once; a name\n"
    "already watched gets the interval and the note given. A name that would not be sent\n"
    "is refused with its reason and nothing is added (exit 2).\n"
    "add --lookalikes adds a registered name's lookalikes (the kinds of --kinds, all by\n"
    "default; the TLD swap over the TLDs of --tld and --preset, the popular ones when\n"
    "neither is given) in one transaction, as a group named after the name; names\n"
    "watched already are kept as they are, and the counts are said\n"
    "on standard error. A lookalike registered when it is added is its first check's\n"
    "baseline; a registration found later is a taken event naming the group and the kind.\n"
    "remove --group removes the group's names with their checks, asking nothing.\n"
    "list writes one row per name (--group: the group's): name, last verdict, expires,\n"
    "status, forecast, next check (UTC), note, group and lookalike kind; history one row\n"
    "per check, newest first: time (UTC), verdict, reason, source, expires, status and\n"
    "registrar. Rows follow --format (JSON keys as named here: domain, verdict, expires,\n"
    "status, forecast, next, note, group, lookalike; time, verdict, reason, source,\n"
    "expires, status, registrar); --header writes them as a first row.\n"
    "A file that is not a watch list, or is one of a newer FELDARIN, or is damaged, is left\n"
    "as it is: the command says why and exits 2 (damage in the history is found before\n"
    "the first write). list and history never make a missing list, and read one this\n"
    "user may only read as it is on disk (it may be behind). remove and history exit 1\n"
    "for a name that is not watched.\n"
    "run checks the names that are due (--all: every name) through the same server limits\n"
    "and pacing as a batch (--jobs, --interval, --server, --rdap, --protocol, --attempts,\n"
    "--timeout), records each check, and writes one row per new event and nothing for a\n"
    "check without one: time (UTC), domain, kind (first, freed, taken, status, expiry,\n"
    "renewed, registrar, unreachable), old, new, the verdict of the check that found it,\n"
    "the name's group and lookalike kind, and for taken the registrar and the creation\n"
    "date (JSON keys: time, domain, kind, old, new, verdict, group, lookalike, registrar,\n"
    "created). Each event is written once, by the run that found it. A check whose name\n"
    "was removed, or taken by another run after this run's hold ran out, is dropped and\n"
    "said so; due names another run holds are told with the time its hold ends. --plan\n"
    "writes the plans of the names it would check and records nothing. SIGINT or SIGTERM\n"
    "gives the names not yet checked back as they were. Exit 0 when every check settled\n"
    "and was kept, 1 otherwise or when held names left none to check. Unattended, run\n"
    "waits out a server's limit pauses without a bound unless --max-pause gives one.\n";

}  // namespace

// The tests set FELDARIN_WATCH_NOW to run on a time of their own, in a build with the test
// seams only.
QDateTime WatchNow() {
#ifdef FELDARIN_TEST_SEAMS
    // Unset, empty or not an ISO date: each falls through to the real clock without a message.
    const QString forced = qEnvironmentVariable("FELDARIN_WATCH_NOW");
    if (!forced.isEmpty()) {
        const QDateTime at = QDateTime::fromString(forced, Qt::ISODate);
        if (at.isValid())
            return at.toUTC();
    }
#endif
    // In UTC, like the forced time above, so that due times do not depend on the time zone of the
    // user.
    return QDateTime::currentDateTimeUtc();
}

QString WatchHelpText() {
    return QLatin1String(kWatchHelp) + QLatin1String("\nWatch list options:\n") +
           OptionHelpLines(OptionGroup::Watch);
}

// Reads digits followed by one unit letter and gives seconds: "6h" is 6 * 3600 = 21600. The upper
// limit is enforced here, the lower one by TakeWatchOptions(), which has a message of its own for
// it.
std::optional<qint64> ParseWatchInterval(const QString &text) {
    if (text.size() < 2)
        return std::nullopt;
    const QChar unit = text.back();
    const QString digits = text.chopped(1);
    // Checked by hand because toLongLong() would also take a sign or surrounding blanks, as in
    // "+6h".
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    // Turns false when there are more digits than a qint64 can hold.
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // Stays 0 for an unknown unit. The condition below has to test for that before it divides by
    // it.
    qint64 scale = 0;
    if (unit == QLatin1Char('m'))
        scale = 60;
    else if (unit == QLatin1Char('h'))
        scale = 3600;
    else if (unit == QLatin1Char('d'))
        scale = 86400;
    else if (unit == QLatin1Char('w'))
        scale = 7 * 86400;
    // Up to ten years: beyond that no name needs watching, and the product stays small.
    if (!ok || scale == 0 || number <= 0 || number > kWatchMaxIntervalSeconds / scale)
        return std::nullopt;
    // Cannot overflow, as the number was compared with the limit divided by the scale. The
    // division rounds down: with a limit of 3650 days, 521w (3647 days) passes and 522w (3654
    // days) does not.
    return number * scale;
}

// Takes the watch options out of `arguments`, as "--every 6h" or "--every=6h", and leaves
// everything else in its order for the batch's parser. The first argument is the program's name
// and is never read as an option. On false, `error` holds the first problem, and `arguments` has
// been reduced all the same, which IsWatchCommand() relies on.
bool TakeWatchOptions(QStringList &arguments, WatchOptions &options, QString &error) {
    QStringList rest;
    error.clear();
    // Every watch option is taken out even after a bad one, so that the rest parses alike.
    const auto bad = [&error](const QString &message) {
        // The first problem is kept, and later ones do not replace it.
        if (error.isEmpty())
            error = message;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // From here on all is names, even a word like "--all". The dashes go along, since the
        // batch's parser needs them to see the same.
        if (i > 0 && argument == L1("--")) {
            rest += arguments.mid(i);
            break;
        }
        if (i > 0 && argument == L1("--all")) {
            options.all = true;
            continue;
        }
        if (i > 0 && argument == L1("--notify")) {
            options.notify = true;
            continue;
        }
        QString name;
        // The whole word or the word with "=" must match, so that a longer option with the same
        // beginning is left to the batch's parser.
        for (const char *option : {"--watch-db", "--every", "--note", "--lookalikes", "--kinds",
                                   "--preset", "--group"}) {
            if (argument == L1(option) || argument.startsWith(L1(option) + QLatin1Char('=')))
                name = L1(option);
        }
        if (i == 0 || name.isEmpty()) {
            rest.append(argument);
            continue;
        }
        QString value;
        // Longer than the name means the "=" form: "--every=6h" is cut after 7 + 1 characters,
        // leaving "6h". With "=" and nothing after it the value is empty, not missing.
        if (argument.size() > name.size()) {
            value = argument.mid(name.size() + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, so "--note --all" sets the note
            // to "--all". Advancing i keeps it from being read again.
            value = arguments.at(++i);
        } else {
            bad(L1("%1: missing value").arg(name));
            continue;
        }
        if (name == L1("--watch-db")) {
            // Refused because an empty path would make ListPath() fall back to the default list.
            if (value.isEmpty())
                bad(L1("--watch-db: missing file name"));
            options.database = value;
        } else if (name == L1("--note")) {
            // An empty note is accepted and still counts as given.
            options.note = value;
        } else if (name == L1("--lookalikes")) {
            // An empty name has to be refused here: later an empty string means that the option
            // was not used.
            if (value.isEmpty())
                bad(L1("--lookalikes: missing name"));
            options.lookalikes = value;
        } else if (name == L1("--kinds")) {
            // Kept as text; AddLookalikes() parses it, once the subcommand is known to fit.
            options.kinds = value;
        } else if (name == L1("--preset")) {
            // Can be repeated and adds up, whereas for the other options with a value the last one
            // wins.
            options.presets.append(value);
        } else if (name == L1("--group")) {
            if (value.isEmpty())
                bad(L1("--group: missing name"));
            options.group = value;
        } else if (const auto seconds = ParseWatchInterval(value); !seconds) {
            // Well formed but too long: the message gives the longest one.
            static const QRegularExpression kFormed(QStringLiteral("^[0-9]*[1-9][0-9]*[mhdw]$"));
            // Only --every is left at this point, so a new option needs its branch before this
            // one. "4000d" has the right form and is told the limit; "0d" does not match, for want
            // of a digit other than 0, and gets the general message.
            if (kFormed.match(value).hasMatch())
                bad(L1("--every: '%1' is longer than the longest interval, 10 years (3650d)")
                        .arg(value));
            else
                bad(L1("--every: '%1' is not an interval (a number and m, h, d or w: 6h, 1d)")
                        .arg(value));
        } else if (*seconds < kWatchMinIntervalSeconds) {
            // A case such as "30m", which parses well as 1800 seconds but falls below the least
            // interval.
            bad(L1("--every: '%1' is shorter than the least interval, 1h").arg(value));
        } else {
            options.everySeconds = *seconds;
        }
    }
    // Replaced only after the loop, because `argument` refers into the old list while it runs.
    arguments = rest;
    return error.isEmpty();
}

// Expects the program's name as the first argument. It works on copies and prints nothing, so
// RunWatchCommand() parses the same line again and reports what is wrong with it.
bool IsWatchCommand(const QStringList &arguments) {
    if (!arguments.contains(L1("watch")))
        return false;  // a batch, told at no cost: its options are parsed once, by the batch
    WatchOptions ignored;
    QString error;
    QStringList rest = arguments;
    TakeWatchOptions(rest, ignored, error);  // a bad value is the command's to report
    // After "--" every argument is a name to check, "watch" included.
    const qsizetype dashes = rest.indexOf(QLatin1String("--"), 1);
    CliOptions options;
    // The line parses: it is a watch command if its first name is "watch" and that word stands
    // before any "--". In "feldarin-cli -- watch" the dashes are at 1 and the word at 2, so it is
    // a batch with a name to check.
    if (ParseCliArguments(rest, options, error) == ParseOutcome::Run) {
        return !options.names.isEmpty() && options.names.constFirst() == L1("watch") &&
               (dashes < 0 || rest.indexOf(L1("watch")) < dashes);
    }
    // A command line the batch's parser refuses: the first name is found by skipping the
    // options and the values of those that take one, so that the watch command reports a bad
    // value of its own line.
    for (qsizetype i = 1; i < rest.size(); ++i) {
        const QString &argument = rest.at(i);
        if (argument == L1("--"))
            return false;
        // A lone "-" is not an option but a name, so it ends the search. With a bad value, as in
        // "--jobs x watch list", the x is skipped along with its option and "watch" is still
        // found.
        if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (CompanionOptionTakesValue(argument))
                ++i;
            continue;
        }
        return argument == L1("watch");
    }
    // No name at all leaves the line, and its error, to the batch.
    return false;
}

// Reads a comma-separated list, keeping the order given and dropping blanks around a part and
// repeated kinds. One unknown part fails the whole list, with `error` set.
std::optional<QList<LookalikeKind>> ParseLookalikeKinds(const QString &value, QString &error) {
    QList<LookalikeKind> kinds;
    for (const QString &part : value.split(QLatin1Char(','))) {
        const auto kind = LookalikeKindFromName(part.trimmed());
        if (!kind) {
            // The message lists the kinds from AllLookalikeKinds(), so that it follows a change of
            // that list.
            QStringList names;
            for (const LookalikeKind each : AllLookalikeKinds())
                names.append(LookalikeKindName(each));
            error = L1("--kinds: '%1' is not a kind of lookalike (%2)")
                        .arg(part.trimmed(), names.join(QLatin1String(", ")));
            return std::nullopt;
        }
        if (!kinds.contains(*kind))
            kinds.append(*kind);
    }
    return kinds;
}

// An invalid time, such as that of something that has not happened, becomes an empty field. A
// valid one is written in UTC to the second, like 2030-01-02T03:04:05Z.
QString WatchTimeText(const QDateTime &time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

// Empty for JSON, where each row names its own keys, so callers can write or append the result
// without asking for the format. The keys are joined unescaped and must hold no separator or
// quote.
QByteArray FormatWatchHeaderRow(OutputFormat format, WatchRows rows) {
    if (format == OutputFormat::Json)
        return QByteArray();
    QByteArrayList keys;
    // Takes any of the three key arrays by reference, so that their different lengths are kept.
    const auto add = [&keys](const auto &list) {
        for (const char *key : list)
            keys.append(key);
    };
    switch (rows) {
        case WatchRows::List:
            add(kListKeys);
            break;
        case WatchRows::History:
            add(kHistoryKeys);
            break;
        case WatchRows::Events:
            add(kEventKeys);
            break;
    }
    return format == OutputFormat::Tsv ? keys.join('\t') + '\n' : keys.join(',') + "\r\n";
}

QByteArray FormatWatchListRow(OutputFormat format, const WatchedName &name) {
    // Before the first check the stored result says nothing, so the verdict is left blank rather
    // than written as if it had been found.
    const bool checked = name.lastChecked.isValid();
    const QString values[] = {name.typed,
                              checked ? Verdict(name.nLastResult) : QString(),
                              name.expires,
                              name.status.join(QLatin1Char(' ')),
                              ForecastText(name.drop),
                              WatchTimeText(name.nextDue),
                              name.note,
                              name.group,
                              name.groupKind};
    // Stops the build when a column is added on one side only; the order still has to be compared
    // by eye.
    static_assert(std::size(values) == std::size(kListKeys));
    return FormatKeyed(format, kListKeys, values);
}

// The name and the time come from the caller; the other fields are read from the event itself.
QByteArray FormatWatchEventRow(OutputFormat format, const QString &typedName, const QDateTime &time,
                               const WatchEvent &event) {
    const QString values[] = {WatchTimeText(time), typedName,       WatchEventKindName(event.kind),
                              event.oldValue,      event.newValue,  Verdict(event.nResult),
                              event.group,         event.groupKind, event.registrar,
                              event.created};
    static_assert(std::size(values) == std::size(kEventKeys));
    return FormatKeyed(format, kEventKeys, values);
}

QByteArray FormatWatchHistoryRow(OutputFormat format, const WatchHistoryEntry &entry) {
    const WatchCheck &c = entry.check;
    const QString values[] = {
        WatchTimeText(c.time),      Verdict(c.nResult), c.reason,
        AnswerSourceName(c.source), c.fields.expires,   c.fields.status.join(QLatin1Char(' ')),
        c.fields.registrar};
    static_assert(std::size(values) == std::size(kHistoryKeys));
    // TSV and CSV keep their fixed columns, which must match the header row. Only a JSON row can
    // take an extra key, and only for a check that has an error reason.
    if (format != OutputFormat::Json || c.errorReason.isNull())
        return FormatKeyed(format, kHistoryKeys, values);
    // As a batch's rows: the stable code after the English reason, for a check that kept one.
    QList<QPair<const char *, QString>> fields;
    for (size_t i = 0; i < std::size(values); ++i) {
        fields.append({kHistoryKeys[i], values[i]});
        // Index 2 is "reason" in kHistoryKeys, so the code follows right after the text it belongs
        // to.
        if (i == 2)
            fields.append({"reasonCode", ReasonCodeName(c.errorReason.code)});
    }
    return FormatFields(format, fields);
}

// Returns the exit status. The order is fixed: parse, refuse what does not fit, branch off to the
// run and group commands, plan the names, and open the list last. Up to the opening, an error
// leaves the list as it was.
int RunWatchCommand(const QStringList &arguments) {
    QStringList rest = arguments;
    WatchOptions watch;
    QString error;
    // Has to come before the batch's parser, which is handed only what this leaves.
    if (!TakeWatchOptions(rest, watch, error))
        return Usage(error);
    CliOptions options;
    switch (ParseCliArguments(rest, options, error)) {
        case ParseOutcome::Help:
            Write(stdout, CliHelpText().toUtf8());
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        case ParseOutcome::Version:
            Write(stdout, QByteArrayLiteral("feldarin-cli " FELDARIN_VERSION "\n"));
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailed;
        case ParseOutcome::UsageError:
            return Usage(error);
        case ParseOutcome::Run:
            break;
    }
    // names[0] is "watch" itself, names[1] the subcommand and the rest its names. value() gives an
    // empty string when there is no second name, which is told apart in the message below.
    const QString command = options.names.value(1);
    QStringList names = options.names.mid(2);
    const bool add = command == L1("add");
    if (!add && command != L1("remove") && command != L1("list") && command != L1("history") &&
        command != L1("run"))
        return Usage(command.isEmpty()
                         ? L1("watch: missing subcommand (add, remove, list, history or run)")
                         : L1("watch: unknown subcommand '%1' (add, remove, list, history or run)")
                               .arg(command));
    // An option that has no effect on a subcommand is refused rather than ignored, here and in the
    // checks that follow.
    if (!add && (watch.everySeconds || watch.note))
        return Usage(L1("watch %1: --every and --note belong to watch add").arg(command));
    const bool lookalikes = !watch.lookalikes.isEmpty();
    if (!add && (lookalikes || watch.kinds || !watch.presets.isEmpty()))
        return Usage(
            L1("watch %1: --lookalikes, --kinds and --preset belong to watch add").arg(command));
    // Only `watch add` can still get here with these options, hence the fixed wording.
    if ((watch.kinds || !watch.presets.isEmpty()) && !lookalikes)
        return Usage(L1("watch add: --kinds and --preset go with --lookalikes"));
    if (watch.group && command != L1("list") && command != L1("remove"))
        return Usage(L1("watch %1: --group belongs to watch list and watch remove").arg(command));
    if ((lookalikes || watch.group) && !names.isEmpty())
        return Usage(L1("watch %1: %2 takes no other name")
                         .arg(command, L1(lookalikes ? "--lookalikes" : "--group")));
    if (command != L1("run") && (watch.all || watch.notify))
        return Usage(L1("watch %1: --all and --notify belong to watch run").arg(command));
    // The watch rows have columns of their own, none of a record's.
    if (!options.fields.isEmpty())
        return Usage(L1("watch %1: --fields is for a batch's rows").arg(command));
    // A watched name's changes (expiry, status, release) are the registry's record alone.
    if (options.dns || !options.zones.isEmpty())
        return Usage(L1("watch %1: --dns and --zone are for a batch").arg(command));
    if (options.header && (add || command == L1("remove")))
        return Usage(L1("watch %1: --header is for list, history and run").arg(command));
    if (command != L1("run") && options.planOnly)
        return Usage(L1("watch %1: --plan belongs to watch run").arg(command));
    // Leaves before the names are planned, since a run takes its names from the list.
    if (command == L1("run")) {
        if (!names.isEmpty())
            return Usage(L1("watch run: takes no name"));
        if (options.planOnly && (watch.notify || options.header))
            return Usage(L1("watch run: --plan writes plans: no --notify or --header"));
        return RunWatchRun(watch, options);
    }
    if (command == L1("list") && !names.isEmpty())
        return Usage(L1("watch list: takes no name"));
    // Counts the names as typed; the full names they stand for are counted after planning.
    if (command == L1("history") && names.size() != 1)
        return Usage(L1("watch history: one name"));
    if (add && lookalikes)
        return AddLookalikes(watch, options);
    if (command == L1("remove") && watch.group)
        return RemoveGroup(watch, options);
    if (add || command == L1("remove")) {
        if (names.isEmpty() || names.contains(L1("-"))) {
            QStringList typed;
            if (!ReadStandardInput(typed, error))
                return Usage(error);
            // The names read take the place of the first "-": from "a - b" with x and y on the
            // input, the position is 1, "a b" is left after the removal, and the result is "a x y
            // b". Further dashes are dropped, as the input can be read only once. Without a dash
            // the list was empty and is simply filled.
            const qsizetype dash = names.indexOf(L1("-"));
            names.removeAll(L1("-"));
            for (qsizetype i = 0; i < typed.size(); ++i)
                names.insert(dash < 0 ? names.size() : dash + i, typed.at(i));
        }
        // Reached when standard input held nothing but blank lines or no line at all.
        if (names.isEmpty())
            return Usage(L1("watch %1: no name").arg(command));
    }

    // The names first: a refused one stops the command before the list is touched.
    QList<PlannedName> planned = PlanNames(names, options);
    // Collected instead of returning at once, so that every refused name is reported in one go.
    bool refused = false;
    for (const PlannedName &name : planned) {
        if (!name.reason.isEmpty()) {
            Write(stderr,
                  "feldarin-cli: " + name.shown.toUtf8() + ": " + name.reason.toUtf8() + '\n');
            refused = true;
        }
    }
    if (refused)
        return kExitUsage;

    // One typed name can still give several full names, for instance a bare name with two
    // suffixes, and a history belongs to just one.
    if (command == L1("history") && planned.size() != 1)
        return Usage(L1("watch history: one full name (example.com)"));

    WatchStore store;
    // Taken once, so that all names of the command are added or listed against the same moment.
    const QDateTime now = WatchNow();
    // Rows are gathered here and written at the very end, so that a read failing midway leaves no
    // partial listing on standard output.
    QByteArray out;
    int status = kExitOk;
    if (command == L1("list") || command == L1("history")) {
        // Reading needs no write: a list the user may only read is read, a missing one is not
        // made (an empty list; no name of it is watched).
        if (options.header)
            out += FormatWatchHeaderRow(
                options.format, command == L1("list") ? WatchRows::List : WatchRows::History);
        bool missing = false;
        // False with `missing` set is not an error here: the store stays closed and the command
        // goes on.
        if (!OpenForReading(store, ListPath(watch), missing, status) && !missing)
            return status;
        // For history a missing list means that the name is not watched, which is exit 1; for list
        // it is just an empty result with exit 0.
        if (missing && command == L1("history")) {
            Write(stderr, "feldarin-cli: " + planned.value(0).shown.toUtf8() + ": not watched\n");
            return kExitFailed;
        }
    } else if (!store.open(ListPath(watch))) {
        return Refuse(store);
    }
    if (!store.isOpen()) {
        // A missing list, listed: nothing but the header.
    } else if (add) {
        // The shown form is kept as the name's text, and the sent form is what remove and history
        // look it up by.
        QList<WatchAddition> additions;
        for (const PlannedName &name : planned)
            additions.append(WatchAddition{name.shown, name.sent, watch.everySeconds, watch.note});
        if (!store.add(additions, now))
            return Refuse(store);
    } else if (command == L1("remove")) {
        // Removed one at a time so that each count can be tied to its name. One that is not
        // watched sets the status, and the others are still removed.
        for (const PlannedName &name : planned) {
            const int removed = store.remove({name.sent});
            if (removed < 0)
                return Refuse(store);
            if (removed == 0) {
                Write(stderr, "feldarin-cli: " + name.shown.toUtf8() + ": not watched\n");
                status = kExitFailed;
            }
        }
    } else if (command == L1("list")) {
        const QList<WatchedName> listed =
            watch.group ? store.listGroup(GroupName(*watch.group, options), now) : store.list(now);
        for (const WatchedName &name : listed)
            out += FormatWatchListRow(options.format, name);
        // An empty result may also come from a failed read; only the error string tells the two
        // apart.
        if (!store.errorString().isEmpty())
            return Refuse(store);
    } else {
        const QByteArray sent = planned.value(0).sent;
        // Not found and not readable look alike here, so the error string is looked at before the
        // name is called not watched.
        if (!store.find(sent)) {
            if (!store.errorString().isEmpty())
                return Refuse(store);
            Write(stderr, "feldarin-cli: " + planned.value(0).shown.toUtf8() + ": not watched\n");
            return kExitFailed;
        }
        for (const WatchHistoryEntry &entry : store.history(sent))
            out += FormatWatchHistoryRow(options.format, entry);
        if (store.error().isError())
            return Refuse(store);  // a history that cannot be read is not an empty one
    }
    // After add and remove there is nothing to write and this succeeds. When the output fails, 1
    // is returned; otherwise the status gathered above stands, such as the 1 of a name that was
    // not watched.
    if (!Write(stdout, out) || std::fflush(stdout) != 0)
        return kExitFailed;
    return status;
}
