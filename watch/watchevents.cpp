/*
 * Turns one finished check and the state remembered from earlier ones into a list of events and
 * the next state. EvaluateWatchCheck works on a copy and keeps nothing itself, so an event is
 * found once only if the returned state is passed in for the next check. Failed checks, the first
 * settled check and a changed verdict each return early; only a name that stays registered has its
 * fields compared, in the order statuses, expiry, registrar. The helpers make that comparison
 * tolerant of order, case and date notation.
 */
#include "watch/watchevents.h"

#include <algorithm>
#include <iterator>

#include "check/checkrules.h"
#include "check/rowtext.h"

namespace {

struct KindName {
    WatchEventKind kind;
    const char *name;
};
// Read in both directions, by kind and by name, so the names must stay unique. A kind without an
// entry gets an empty name and cannot be read back.
constexpr KindName kKindNames[] = {
    {WatchEventKind::First, "first"},         {WatchEventKind::Freed, "freed"},
    {WatchEventKind::Taken, "taken"},         {WatchEventKind::Status, "status"},
    {WatchEventKind::Expiry, "expiry"},       {WatchEventKind::Renewed, "renewed"},
    {WatchEventKind::Registrar, "registrar"}, {WatchEventKind::Unreachable, "unreachable"},
};

QString Verdict(int nResult) {
    return QString::fromLatin1(VerdictText(nResult));
}

// Two records that list the same statuses in another order, or repeat one, compare equal after
// this: "b a b" and "a b" both become a, b.
QStringList Sorted(QStringList list) {
    list.sort();
    list.removeDuplicates();
    return list;
}

// The WatchExpiryMark bits (one per entry of kWatchExpiryDays) of the days before `expires`
// that `now` has reached; 0 when the date cannot be read.
int ReachedExpiryMarks(const QString &expires, const QDateTime &now) {
    const QDateTime at = ParseRecordDate(expires);
    if (!at.isValid())
        return 0;
    // Negative once the date has passed, which then counts as having reached every mark. With 5
    // days left the 30 and 7 day bits are set, giving 1 | 2 = 3.
    const qint64 left = now.secsTo(at);
    int marks = 0;
    for (size_t i = 0; i < std::size(kWatchExpiryDays); ++i) {
        if (left <= qint64(kWatchExpiryDays[i]) * 86400)
            marks |= 1 << i;
    }
    return marks;
}

// The nearest of the days before expiry among the marks; 0 when there are none.
int NearestExpiryDays(int marks) {
    // The days are listed nearest last, so the last bit found wins: marks 3 gives 7, not 30.
    int nearest = 0;
    for (size_t i = 0; i < std::size(kWatchExpiryDays); ++i) {
        if (marks & (1 << i))
            nearest = kWatchExpiryDays[i];
    }
    return nearest;
}

// "2030-01-01" and "2030-01-01T00:00:00Z" are the same instant, so a change of notation alone is
// no renewal. If either date cannot be read, the texts are compared instead.
bool SameInstant(const QString &a, const QString &b) {
    const QDateTime da = ParseRecordDate(a);
    const QDateTime db = ParseRecordDate(b);
    if (da.isValid() && db.isValid())
        return da == db;
    return a == b;
}

// The IANA ID decides when both sides have one, so a registrar that merely respells its name is
// not a change. Names are compared only when an ID is absent on either side.
bool SameRegistrar(const WatchState &state, const RecordFields &fields) {
    if (!state.registrarIanaId.isEmpty() && !fields.registrarIanaId.isEmpty())
        return state.registrarIanaId == fields.registrarIanaId;
    if (!state.registrar.isEmpty() && !fields.registrar.isEmpty())
        return state.registrar.compare(fields.registrar, Qt::CaseInsensitive) == 0;
    return true;  // nothing the two give alike to compare
}

QString RegistrarText(const QString &name, const QString &ianaId) {
    return name.isEmpty() ? ianaId : name;
}

// The record's fields become the remembered ones, as a baseline: nothing is compared.
void TakeBaseline(WatchState &state, const WatchCheck &check, const QDateTime &now) {
    state.nVerdict = check.nResult;
    state.status = Sorted(check.fields.status);
    state.expires = check.fields.expires;
    state.registrar = check.fields.registrar;
    state.registrarIanaId = check.fields.registrarIanaId;
    // Marks already reached are recorded without an event; only the first-check path reports one
    // from them afterwards.
    state.expiryMarks = ReachedExpiryMarks(state.expires, now);
}

}  // namespace

WatchCheck WatchCheckFrom(const CheckResult &result, const RecordFields &fields) {
    WatchCheck check;
    check.time = result.stTime;
    check.nResult = result.nResult;
    check.reason = result.strReason;
    check.errorReason = result.reason;
    check.source = result.source;
    check.fields = fields;
    check.received = result.strReceived;
    return check;
}

QString WatchEventKindName(WatchEventKind kind) {
    for (const KindName &k : kKindNames) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return {};
}

std::optional<WatchEventKind> WatchEventKindFromName(const QString &name) {
    for (const KindName &k : kKindNames) {
        if (name == QLatin1String(k.name))
            return k.kind;
    }
    return std::nullopt;
}

bool WatchState::operator==(const WatchState &other) const {
    return baseline == other.baseline && nVerdict == other.nVerdict && status == other.status &&
           expires == other.expires && registrar == other.registrar &&
           registrarIanaId == other.registrarIanaId && expiryMarks == other.expiryMarks &&
           failures == other.failures && unreachableReported == other.unreachableReported;
}

QDateTime ParseRecordDate(const QString &text) {
    // Ten characters is the length of a plain yyyy-MM-dd date.
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        return date.isValid() ? date.startOfDay(Qt::UTC) : QDateTime();
    }
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    // Qt reads a text without an offset as local time. Changing the spec keeps the clock reading
    // and only relabels it as UTC, so the result does not depend on the machine's time zone; a
    // text with an offset is converted below.
    if (at.timeSpec() == Qt::LocalTime)
        at.setTimeSpec(Qt::UTC);
    return at.toUTC();
}

WatchEvaluation EvaluateWatchCheck(const WatchState &before, const WatchCheck &check,
                                   const QDateTime &now) {
    WatchEvaluation out{before, {}};
    WatchState &state = out.state;
    const auto report = [&](WatchEventKind kind, const QString &oldValue, const QString &newValue) {
        WatchEvent event;
        event.kind = kind;
        event.oldValue = oldValue;
        event.newValue = newValue;
        event.nResult = check.nResult;
        out.events.append(event);
        // The pointer lets the caller fill in fields that only some kinds have. It must be used
        // before the next report, since another append may move the events.
        return &out.events.last();
    };

    // A failed check says nothing about the name, so verdict, fields and marks stay as they were.
    // The flag keeps a fourth failure from reporting again, until a settled check clears it
    // together with the count.
    if (!IsSettled(check.nResult)) {
        ++state.failures;
        if (state.failures >= kWatchUnreachableAfter && !state.unreachableReported) {
            state.unreachableReported = true;
            report(WatchEventKind::Unreachable, QString(), check.reason)->reason =
                check.errorReason;
        }
        return out;
    }
    state.failures = 0;
    state.unreachableReported = false;

    if (!state.baseline) {
        state.baseline = true;
        TakeBaseline(state, check, now);
        report(WatchEventKind::First, QString(), Verdict(check.nResult));
        // A name added near its expiry says so at once: the nearest of the days already
        // reached, and the farther ones count as reported with it.
        if (const int nearest = NearestExpiryDays(state.expiryMarks))
            report(WatchEventKind::Expiry, QString::number(nearest), state.expires);
        return out;
    }
    if (check.nResult != state.nVerdict) {
        const bool freed = check.nResult == RESULT_NO_MATCH;
        // Reported before TakeBaseline, which overwrites the old verdict needed here.
        WatchEvent *const event = report(freed ? WatchEventKind::Freed : WatchEventKind::Taken,
                                         Verdict(state.nVerdict), Verdict(check.nResult));
        if (!freed) {
            event->registrar = RegistrarText(check.fields.registrar, check.fields.registrarIanaId);
            event->created = check.fields.created;
        }
        TakeBaseline(state, check, now);
        return out;
    }
    if (check.nResult != RESULT_MATCH)
        return out;

    const RecordFields &fields = check.fields;
    const QStringList status = Sorted(fields.status);
    if (!status.isEmpty()) {
        // The first statuses ever given are remembered without an event, as there is nothing to
        // compare them with.
        if (!state.status.isEmpty() && status != state.status) {
            report(WatchEventKind::Status, state.status.join(QLatin1Char(' ')),
                   status.join(QLatin1Char(' ')))
                ->drop = fields.drop;
        }
        state.status = status;
    }

    if (!fields.expires.isEmpty()) {
        const bool moved = !state.expires.isEmpty() && !SameInstant(state.expires, fields.expires);
        const QString oldExpires = state.expires;
        // Marks belong to one expiry date, so a new date starts with none and its own 30, 7 and 1
        // day events can be found again.
        if (moved || state.expires.isEmpty())
            state.expiryMarks = 0;
        state.expires = fields.expires;
        // If the 30 day mark was reported and 5 days are left, reached is 3 and the stored marks
        // are 1; the new bit is 2, so 7 is reported. The next check at 4 days finds no new bit.
        const int reached = ReachedExpiryMarks(state.expires, now);
        // Only the nearest of the days reached at once is reported: one event per check.
        if (const int nearest = NearestExpiryDays(reached & ~state.expiryMarks))
            report(WatchEventKind::Expiry, QString::number(nearest), state.expires);
        state.expiryMarks |= reached;
        if (moved)
            report(WatchEventKind::Renewed, oldExpires, state.expires);
    }

    if (!fields.registrar.isEmpty() || !fields.registrarIanaId.isEmpty()) {
        const bool known = !state.registrar.isEmpty() || !state.registrarIanaId.isEmpty();
        if (known && !SameRegistrar(state, fields)) {
            report(WatchEventKind::Registrar, RegistrarText(state.registrar, state.registrarIanaId),
                   RegistrarText(fields.registrar, fields.registrarIanaId));
            // Both fields are replaced together, even by an empty one, so the old registrar's ID
            // is never left beside the new one's name.
            state.registrar = fields.registrar;
            state.registrarIanaId = fields.registrarIanaId;
        } else {
            // The same registrar: what this answer adds is kept beside what an earlier one gave.
            if (!fields.registrar.isEmpty())
                state.registrar = fields.registrar;
            if (!fields.registrarIanaId.isEmpty())
                state.registrarIanaId = fields.registrarIanaId;
        }
    }
    return out;
}
