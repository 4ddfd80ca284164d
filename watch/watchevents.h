#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "check/checkresult.h"
#include "record/recordfields.h"

// One finished check of a watched name, as the watch list keeps it.
struct WatchCheck {
    QDateTime time;  // when the check ended
    int nResult = RESULT_ERROR;
    QString reason;  // why it ended in ERROR or TIMEOUT, in the companion's English
    // The same reason as a code with its arguments; null for a check kept before codes were.
    ErrorReason errorReason;
    AnswerSource source = AnswerSource::Whois;
    RecordFields fields;  // empty unless the answer was a record
    QByteArray received;  // the answer exactly as received
};

// The watch list's part of a finished check, its record fields read by the caller.
WatchCheck WatchCheckFrom(const CheckResult &result, const RecordFields &fields);

enum class WatchEventKind {
    First,        // the first settled check: the baseline
    Freed,        // taken -> free
    Taken,        // free -> taken: someone registered it
    Status,       // the record's statuses changed
    Expiry,       // the expiry date is 30, 7 or 1 days away
    Renewed,      // the expiry date moved
    Registrar,    // the registrar changed
    Unreachable,  // the third ERROR or TIMEOUT in a row
};

// "first", "freed", "taken", "status", "expiry", "renewed", "registrar", "unreachable".
QString WatchEventKindName(WatchEventKind kind);
std::optional<WatchEventKind> WatchEventKindFromName(const QString &name);

// What one check found. oldValue and newValue by kind:
//   first: -, the verdict word          freed, taken: the verdict words before and after
//   status: the statuses, space-separated, before and after (drop: the new forecast)
//   expiry: the days away (30, 7 or 1), the expiry date
//   renewed: the expiry dates           registrar: the registrars
//   unreachable: -, the last reason
struct WatchEvent {
    WatchEventKind kind = WatchEventKind::First;
    QString oldValue;
    QString newValue;
    int nResult = RESULT_ERROR;  // the verdict of the check that found it
    std::optional<DropForecast> drop;
    // unreachable: the last reason as a code, for a front end to say in its language (null
    // for an event read back from the list, which keeps newValue's English)
    ErrorReason reason;
    // taken: who registered it and when, as the record found says (empty where it does not)
    QString registrar{};  // initialised, so that a brace list may leave these four out
    QString created{};
    // The watch list's group of the name (the name it is a lookalike of) and its kind there;
    // empty for a name in no group. Filled by the store.
    QString group{};
    QString groupKind{};
};

// What the watch list remembers of a name between checks, so that each event is found once.
struct WatchState {
    bool baseline = false;        // a settled check has been seen
    int nVerdict = RESULT_ERROR;  // the last settled verdict
    QStringList status;           // the last statuses given, sorted
    QString expires;              // the last expiry date given
    QString registrar;            // the last registrar given
    QString registrarIanaId;
    int expiryMarks = 0;  // WatchExpiryMark bits already reported for `expires`
    int failures = 0;     // ERROR and TIMEOUT in a row
    bool unreachableReported = false;

    bool operator==(const WatchState &other) const;
};

// The days before expiry that are reported, nearest last.
inline constexpr int kWatchExpiryDays[] = {30, 7, 1};
// Checks in a row that end in ERROR or TIMEOUT before `unreachable` is reported.
inline constexpr int kWatchUnreachableAfter = 3;

struct WatchEvaluation {
    WatchState state;
    QList<WatchEvent> events;  // in the order they happened
};

// The events one check finds after `before`, and what to remember. `now` is the time the
// expiry dates are measured from.
//
// A field is compared only when both the remembered record and the new one give it: an answer
// that leaves a field out (a shorter record, the other protocol) changes nothing. A changed
// verdict sets a new baseline for the fields instead of comparing them, and so does the first
// check; the expiry days already within reach then count as reported, and the first check
// reports the nearest of them.
WatchEvaluation EvaluateWatchCheck(const WatchState &before, const WatchCheck &check,
                                   const QDateTime &now);

// The instant an ISO 8601 date of a record stands for: a date-time without an offset is read
// as UTC, a date alone as the start of that day in UTC. Invalid when the text is not one.
QDateTime ParseRecordDate(const QString &text);
