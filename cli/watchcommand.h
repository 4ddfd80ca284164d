#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "check/rowformat.h"
#include "gen/lookalikes.h"
#include "watch/watchstore.h"

// `feldarin-cli watch add|remove|list|history|run`: the watch list from the command line. The
// options of a batch may stand before or after the subcommand; the watch list's own are
// --watch-db FILE, for add --every INTERVAL, --note TEXT, --lookalikes NAME, --kinds LIST and
// --preset NAME,
// for list and remove --group NAME, for run --all and --notify.

// The watch list's own options, taken out of a command line before the batch's parser reads
// the rest.
struct WatchOptions {
    QString database;  // --watch-db; empty: WatchStore::defaultPath()
    std::optional<qint64> everySeconds;
    std::optional<QString> note;
    bool all = false;     // run: names not yet due too
    bool notify = false;  // run: the events also to the desktop's notification service
    QString lookalikes;   // add: the name whose lookalikes to watch, as a group named after it
    std::optional<QString> kinds;  // add --lookalikes: the kinds, comma-separated; none: all
    QStringList presets;           // add --lookalikes: the TLD presets of the TLD swap
    std::optional<QString> group;  // list, remove: the group's names
};

// Takes the watch options out of arguments (program name first), leaving the rest in order,
// up to a "--". False, with a one-line message, for a missing or bad value; the options are
// taken out all the same.
bool TakeWatchOptions(QStringList &arguments, WatchOptions &options, QString &error);

// The longest interval a name may be watched at: ten years.
inline constexpr qint64 kWatchMaxIntervalSeconds = 3650LL * 86400;

// "90m", "6h", "1d", "2w": a whole number and its unit, up to kWatchMaxIntervalSeconds;
// seconds, or nullopt when the text is not one.
std::optional<qint64> ParseWatchInterval(const QString &text);

// Whether the command line's first name is "watch" (before any "--").
bool IsWatchCommand(const QStringList &arguments);

// Runs the command line of a watch subcommand; the exit status: 0 done, 1 a name to remove
// was not watched or the list could not be written, 2 a usage error, a name refused or a file
// that is not a watch list of this program.
int RunWatchCommand(const QStringList &arguments);

// The help's part on the watch list.
QString WatchHelpText();

// The rows the subcommands write, UTF-8 with the line end, in the batch's formats. --header
// puts the keys first, as a row (TSV and CSV only).
enum class WatchRows { List, History, Events };
QByteArray FormatWatchHeaderRow(OutputFormat format, WatchRows rows);
QByteArray FormatWatchListRow(OutputFormat format, const WatchedName &name);
QByteArray FormatWatchHistoryRow(OutputFormat format, const WatchHistoryEntry &entry);
// One event `watch run` found: time (UTC), domain, kind, old, new, the verdict of the check
// that found it, the name's group and kind there, and for `taken` the registrar and the
// creation date the record gives.
QByteArray FormatWatchEventRow(OutputFormat format, const QString &typedName, const QDateTime &time,
                               const WatchEvent &event);
// The lookalike kinds of a --kinds value, a comma-separated list of kind names; nullopt with a
// one-line message for a name that is not one.
std::optional<QList<LookalikeKind>> ParseLookalikeKinds(const QString &value, QString &error);

// The watch list's clock: now, or the time FELDARIN_WATCH_NOW gives (ISO 8601), which only
// the tests set.
QDateTime WatchNow();
// A time as the rows write it: ISO 8601 in UTC to the second, empty when invalid.
QString WatchTimeText(const QDateTime &time);
