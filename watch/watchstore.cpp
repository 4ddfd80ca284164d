/*
 * Keeps watched names, their checks, the answers behind them and the events found in one SQLite
 * file, reached through a named Qt connection. Opening first asks whether the file may be
 * admitted; before a write, prepareWrite() does what this opening still owes: reading the whole
 * file, switching it to WAL and bringing its schema up to date. claim() stamps a lease and a token
 * on the rows it takes, renew() extends the lease, and record() or release() ends it, each acting
 * only where the token still matches. Changes made of several statements share one immediate
 * transaction, so a failure midway leaves none of them behind. Failures pass through fail() into
 * m_error, and a refusal is also copied to m_refusal, so that later calls on the closed store can
 * repeat it.
 */
#include "watch/watchstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <limits>

namespace {

// Only the fixed SQL of this file goes through here, all of it ASCII, so Latin-1 loses nothing.
// Names, notes and groups are bound as values instead and never become part of a statement.
QString Sql(const char *text) {
    return QString::fromLatin1(text);
}

// Times are stored as milliseconds since 1970 in UTC, while intervals and leases are in seconds:
// hence the "* 1000" wherever the two are added. An invalid time has no defined number, so
// BindNow() and nextDue() test isValid() first.
qint64 Ms(const QDateTime &time) {
    return time.toMSecsSinceEpoch();
}

// NULL becomes an invalid time and not 1970, which is how ReadWatchedName() recognises a name
// without a check.
QDateTime FromMs(const QVariant &value) {
    return value.isNull() ? QDateTime()
                          : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// Qt binds a null QString as SQL NULL; the text columns hold '' for "none".
QString NotNull(const QString &text) {
    // The literal is empty but not null. QString() would be null again, and a NOT NULL column
    // would turn the whole row away.
    return text.isNull() ? QStringLiteral("") : text;
}

// One text column holds the list, one entry to a line: {"a", "b"} is stored as "a\nb" and an empty
// list as ''. Entries must hold no line break of their own, or SplitLines() would give back more
// of them.
QString JoinLines(const QStringList &list) {
    return NotNull(list.join(QLatin1Char('\n')));
}

QStringList SplitLines(const QVariant &value) {
    // Splitting an empty text would give a list with one empty entry, so the empty list that
    // JoinLines() wrote as '' is restored by a case of its own.
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QVariant NullableText(const QString &text, bool present) {
    return present ? QVariant(text) : QVariant(QMetaType::fromType<QString>());
}

// The name is written into each check's row, so this and SourceFromName() must stay each other's
// inverse for lists that exist already.
QString SourceName(AnswerSource source) {
    return AnswerSourceName(source);
}

AnswerSource SourceFromName(const QString &name) {
    return AnswerSourceFromName(name);
}

// A forecast as three nullable columns, and back.
void BindDrop(QSqlQuery &query, const std::optional<DropForecast> &drop) {
    // Fills exactly three marks, in the order drop_from, drop_to, drop_source; the statement must
    // name its columns in that order. Without a forecast all three are NULL.
    query.addBindValue(
        NullableText(drop ? drop->from.toString(Qt::ISODate) : QString(), bool(drop)));
    query.addBindValue(NullableText(drop ? drop->to.toString(Qt::ISODate) : QString(), bool(drop)));
    // With no forecast the condition picks "estimate", but the false flag makes NullableText()
    // bind NULL all the same.
    query.addBindValue(NullableText(drop && drop->source == DropForecast::Source::Registry
                                        ? QStringLiteral("registry")
                                        : QStringLiteral("estimate"),
                                    bool(drop)));
}

// The columns drop_from, drop_to and drop_source, where the query has them.
struct DropColumns {
    // Positions differ from one select to the next: 12 to 14 in ListRow, 13 to 15 in history() and
    // 8 to 10 in events().
    int from;
    int to;
    int source;
};

std::optional<DropForecast> ReadDrop(const QSqlQuery &query, DropColumns columns) {
    // The source alone tells whether there is a forecast, since BindDrop() writes all three
    // columns or none. A source other than "registry" reads as an estimate.
    if (query.value(columns.source).isNull())
        return std::nullopt;
    DropForecast drop;
    drop.from = QDate::fromString(query.value(columns.from).toString(), Qt::ISODate);
    drop.to = QDate::fromString(query.value(columns.to).toString(), Qt::ISODate);
    drop.source = query.value(columns.source).toString() == QLatin1String("registry")
                      ? DropForecast::Source::Registry
                      : DropForecast::Source::Estimate;
    return drop;
}

qint64 ClampInterval(qint64 seconds) {
    // Zero, negative and too short intervals are raised to the minimum; there is no upper limit.
    return std::max(seconds, kWatchMinIntervalSeconds);
}

// Whether the query's last step failed: a row that cannot be read ends the rows as the last
// one does, and only the error tells them apart.
bool StepFailed(const QSqlQuery &query) {
    return query.lastError().type() != QSqlError::NoError;
}

// One write transaction, taken at once (BEGIN IMMEDIATE): a read that later wants to write
// could otherwise meet another writer's commit and fail without waiting. Rolled back unless
// committed.
class WriteTransaction {
public:
    // Waits for the write lock as long as the connection's busy timeout allows. When it fails,
    // isOpen() is false and the caller must return with the error held by query() before it runs
    // anything.
    explicit WriteTransaction(const QSqlDatabase &db) : m_query(db) {
        m_open = m_query.exec(Sql("BEGIN IMMEDIATE"));
    }
    // Early returns rely on this. Their return value, with the error text taken from the failed
    // query, is worked out before the locals are destroyed, so the ROLLBACK cannot replace the
    // error that is reported.
    ~WriteTransaction() {
        if (m_open)
            m_query.exec(Sql("ROLLBACK"));
    }
    bool isOpen() const { return m_open; }
    // Callers use it to read the error of a failed BEGIN or COMMIT; their own statements run on
    // queries of their own.
    QSqlQuery &query() { return m_query; }
    bool commit() {
        // A failed COMMIT leaves m_open set, so the destructor still rolls back and frees the
        // lock.
        if (!m_query.exec(Sql("COMMIT")))
            return false;
        m_open = false;
        return true;
    }

private:
    QSqlQuery m_query;
    bool m_open = false;
};

}  // namespace

WatchStore::WatchStore() = default;

WatchStore::~WatchStore() {
    close();
}

QString WatchStore::defaultPath() {
    // The window's data folder, whichever program asks: both share one list. The location
    // follows the application's name, which the companion sets to its own.
    QCoreApplication *const app = QCoreApplication::instance();
    // The name belongs to the whole process, so it is kept here and put back as soon as the folder
    // is known. Without an application object it is not touched, and the folder follows whatever
    // name is set.
    const QString name = QCoreApplication::applicationName();
    if (app)
        QCoreApplication::setApplicationName(QStringLiteral("feldarin"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (app)
        QCoreApplication::setApplicationName(name);
    return folder + QStringLiteral("/watch.sqlite");
}

bool WatchStore::fail(Error::Kind kind, const QString &what, const QString &library,
                      const QString &argument) const {
    // A failure never carries the kind None, so callers can tell by the kind alone that something
    // went wrong. False is returned for "return fail(...)"; methods with another return type use
    // the comma form, as in "return failQuery(query), names".
    m_error.kind = kind == Error::Kind::None ? Error::Kind::Failed : kind;
    m_error.argument = argument;
    m_error.library = library;
    // Both texts go into one arg() call, which replaces in a single pass: a path that itself
    // contains "%2" stays as it is.
    m_error.text =
        QStringLiteral("watch list file %1: %2").arg(QDir::toNativeSeparators(m_path), what);
    return false;
}

bool WatchStore::refuse(OpenError why) const {
    // Copies the error as it stands, so fail() has to run first. From then on failNotOpen()
    // answers with this copy, whatever m_error has held in between.
    m_openError = why;
    m_refusal = m_error;
    return false;
}

bool WatchStore::refuseAdmission(const WatchAdmission &admission) const {
    fail(admission.kind, admission.reason, admission.library, admission.argument);
    return refuse(admission.why);
}

bool WatchStore::failQuery(const QSqlQuery &query) const {
    // Must run while the query still holds the failed step, before anything else is executed on
    // it. Damage met by any statement is recorded as a refusal too, but the connection is not
    // closed here.
    const QSqlError error = query.lastError();
    // The companion's sentence keeps Qt's words after SQLite's; the library's are SQLite's.
    return IsWatchDamageError(error)
               ? failDamaged(error.text(), error.databaseText())
               : fail(WatchErrorKindOf(error), error.text(), error.databaseText());
}

bool WatchStore::failDamaged(const QString &detail, const QString &library) const {
    fail(Error::Kind::Damaged,
         QStringLiteral("it is damaged (%1); it was left as it is").arg(detail), library);
    return refuse(OpenError::Corrupt);
}

// Needs nothing but the path and touches no member, so the reading can be done apart from an
// opened store and its result handed to acceptFileCheck() afterwards.
WatchStore::FileCheck WatchStore::checkWholeFile(const QString &path) {
    return CheckWholeWatchFile(path);
}

void WatchStore::acceptFileCheck(const FileCheck &check) {
    begin();
    takeFileCheck(check);
}

// Turns a result into the state of this opening: no damage sets m_verified, so the first write
// need not read the file again; damage refuses the list as Corrupt and closes it. A store that is
// closed or already verified ignores the result.
void WatchStore::takeFileCheck(const FileCheck &check) {
    if (!isOpen() || m_verified || !check.done)
        return;  // not looked at: the first write looks itself
    if (check.damage.isEmpty()) {
        m_verified = true;
        return;
    }
    // close() leaves m_error, m_openError and m_refusal alone, so the reason outlives the
    // connection.
    failDamaged(check.damage, check.library);
    close();
}

bool WatchStore::failNotOpen() const {
    // A list refused already fails with the reason it was refused for.
    if (m_openError == OpenError::None)
        return fail(Error::Kind::NotOpen, QStringLiteral("not open"));
    m_error = m_refusal;
    return false;
}

// The gate before each write. Its steps run once per opening, remembered in m_verified,
// m_walPending and m_indexed, and their order matters: nothing ahead of switchToWal() changes the
// file, so a damaged one is refused untouched. Call it before starting a WriteTransaction, because
// it takes one itself and SQLite does not nest them.
bool WatchStore::prepareWrite() {
    if (!isOpen())
        return failNotOpen();
    if (m_readOnly)
        return fail(Error::Kind::ReadOnly, QStringLiteral("it may only be read here"));
    if (!m_verified) {
        // Every page is read once, before the first write of this opening: a damaged file is
        // refused before anything is written to it.
        const FileCheck check =
            QuickCheckWholeWatchFile(QSqlDatabase::database(m_connection, false));
        // A check that could not be carried out says nothing about the file: this write fails, but
        // the list is not refused and the next write tries again.
        if (!check.done)
            return fail(check.failureKind, check.failure, check.library);
        takeFileCheck(check);
        // takeFileCheck() returns nothing. If the list is still unverified here, damage was found,
        // the error is set and the store is closed.
        if (!m_verified)
            return false;
    }
    if (!switchToWal())
        return false;
    // Runs for lists of the current schema as well, since UpgradeWatchSchema() also adds indexes
    // that an older program may not have made.
    if (!m_indexed) {
        // An older list is brought to this schema whole or not at all, once it was found sound.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        WriteTransaction transaction(db);
        if (!transaction.isOpen())
            return failQuery(transaction.query());
        QSqlQuery query(db);
        if (!UpgradeWatchSchema(query))
            return failQuery(query);
        // Ends the last statement, so that none is pending on the connection when the transaction
        // commits.
        query.finish();
        if (!transaction.commit())
            return failQuery(transaction.query());
        m_indexed = true;
        // The selects choose their columns by m_schema. A list opened at schema 2 has been giving
        // "NULL, ''" for its groups; from here on the real columns are read.
        m_schema = kWatchSchemaVersion;
    }
    return true;
}

// SQLite cannot change to WAL inside a transaction, so this runs before one is opened. After a
// failure m_walPending stays set and the next write tries again.
bool WatchStore::switchToWal() {
    if (!m_walPending)
        return true;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(Sql("PRAGMA journal_mode=WAL")) || !query.next())
        return failQuery(query);
    if (WatchOnlyValue(query).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(Error::Kind::Failed, QStringLiteral("it cannot be put in WAL mode"));
    m_walPending = false;
    return true;
}

bool WatchStore::openForReading(const QString &path) {
    close();
    begin();
    m_path = path;
    m_openError = OpenError::None;
    m_refusal = Error();
    const WatchAdmission admission = AdmitWatchFileForReading(path);
    // Admission may decide that the list is to be opened in the usual way. open() then starts over
    // with an admission of its own, and writing is possible as well.
    if (admission.way == WatchAdmission::AsForWriting)
        return open(path);
    if (admission.way == WatchAdmission::Refused)
        return refuseAdmission(admission);
    m_connection = NewWatchConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(WatchSqlDriver(), m_connection);
    db.setDatabaseName(WatchImmutableUri(path));
    db.setConnectOptions(WatchImmutableOptions());
    if (!db.open()) {
        // The error is taken from db before close(), which removes the connection it belongs to.
        fail(WatchErrorKindOf(db.lastError()), db.lastError().text(),
             db.lastError().databaseText());
        refuse(OpenError::CannotOpen);
        close();
        return false;
    }
    // Makes prepareWrite() turn writes away, so a list opened this way is never upgraded and keeps
    // the columns of its own schema.
    m_readOnly = true;
    QSqlQuery query(db);
    // May be lower than this program's schema, and is -1 when it cannot be read. Both lead the
    // selects to ask only for columns an older list has.
    m_schema = WatchSchemaVersionOf(query);
    return true;
}

bool WatchStore::open(const QString &path) {
    close();
    begin();
    // Set ahead of the admission because fail() puts the path into its text.
    m_path = path;
    m_openError = OpenError::None;
    m_refusal = Error();
    const WatchAdmission admission = AdmitWatchFile(path);
    if (admission.way == WatchAdmission::Refused)
        return refuseAdmission(admission);
    const bool create = admission.way == WatchAdmission::Create;
    const bool made = admission.made;
    if (!openReadWrite(create)) {
        // openReadWrite() may have refused already for a closer reason, such as NotOurs or
        // Corrupt. CannotOpen is only for failures that gave none.
        if (m_openError == OpenError::None)
            refuse(OpenError::CannotOpen);
        close();
        return false;
    }
    // A list made just now has nothing to look at before a write.
    m_verified = create || made;
    return true;
}

bool WatchStore::openReadWrite(bool create) {
    m_connection = NewWatchConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(WatchSqlDriver(), m_connection);
    db.setDatabaseName(m_path);
    // Lets a statement wait for another process's lock instead of failing at once; BEGIN IMMEDIATE
    // depends on it when two programs write to the same list.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kWatchBusyTimeoutMs));
    if (!db.open())
        return fail(WatchErrorKindOf(db.lastError()), db.lastError().text(),
                    db.lastError().databaseText());
    QSqlQuery query(db);
    // SQLite leaves foreign keys off on a new connection. Without this, remove() and removeGroup()
    // would leave the answers, checks and events of a deleted name behind, and record() would
    // leave checks pointing at answers it has pruned.
    if (!query.exec(Sql("PRAGMA foreign_keys=ON")))
        return failQuery(query);
    if (create) {
        // Made in rollback mode, in one transaction: a crash while it is made leaves an empty
        // file, never a half-made list. Another process may have made it meanwhile.
        WriteTransaction transaction(db);
        if (!transaction.isOpen())
            return failQuery(transaction.query());
        // Read under the write lock, so another process is either done making the list or has not
        // begun.
        if (!query.exec(Sql("PRAGMA application_id")) || !query.next())
            return failQuery(query);
        const qint64 applicationId = WatchOnlyValue(query).toLongLong();
        if (!query.exec(Sql("SELECT count(*) FROM sqlite_master")) || !query.next())
            return failQuery(query);
        const qint64 objects = WatchOnlyValue(query).toLongLong();
        // An id of 0 with no objects is an empty file, and the schema is written. This program's
        // id with objects present is a list another process has just finished, and it is used as
        // it stands. Every other pair is refused, for example id 0 with tables in the file.
        if (applicationId != kWatchApplicationId || objects == 0) {
            if (applicationId != 0 || objects != 0) {
                fail(Error::Kind::OtherProgram,
                     QStringLiteral("it belongs to another program; it was left as it is"));
                // The transaction is still open here and its destructor rolls it back, so nothing
                // of this attempt reaches the file.
                return refuse(OpenError::NotOurs);
            }
            if (!WriteWatchSchema(query))
                return failQuery(query);
        }
        if (!transaction.commit())
            return failQuery(transaction.query());
    }
    // In WAL mode NORMAL syncs at checkpoints rather than at each commit: a power cut may undo the
    // latest commits but leaves the database consistent.
    if (!query.exec(Sql("PRAGMA synchronous=NORMAL")))
        return failQuery(query);
    // A list found in rollback-journal mode (an older one, or made by hand) is switched to WAL
    // mode only when it is first written to, after its whole file was found sound: the switch
    // rewrites the header, and a refused file is left as it was.
    if (!query.exec(Sql("PRAGMA journal_mode")) || !query.next())
        return failQuery(query);
    m_walPending =
        WatchOnlyValue(query).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
    query.finish();
    m_schema = WatchSchemaVersionOf(query);
    // A list opened to be made goes to WAL straight away; for any other, m_walPending leaves the
    // switch to prepareWrite().
    return !create || switchToWal();
}

void WatchStore::close() {
    // What was learned about the file holds for one opening only, so these are reset even when no
    // connection is left. The path and the refusal stay, as failNotOpen() still needs them.
    m_verified = false;
    m_walPending = false;
    m_readOnly = false;
    m_indexed = false;
    m_schema = 0;
    if (m_connection.isEmpty())
        return;
    {
        // The inner block ends this handle before removeDatabase(), which expects no QSqlDatabase
        // or query to be using the connection any more. The false only looks the connection up and
        // does not open it.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

// Adds new names and changes the interval or note of those already watched, all or none. A name
// given twice is inserted the first time and updated the second, because the look-up sees this
// transaction's own rows.
bool WatchStore::add(const QList<WatchAddition> &names, const QDateTime &now) {
    begin();
    if (!prepareWrite())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Done for the whole list before the lock is taken: one name without a request form turns away
    // the entire call.
    for (const WatchAddition &name : names) {
        if (name.requestAscii.isEmpty())
            return fail(Error::Kind::NoRequestForm,
                        QStringLiteral("a name to watch has no request form"));
    }
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return failQuery(transaction.query());
    QSqlQuery find(db);
    QSqlQuery insert(db);
    QSqlQuery update(db);
    enum FindColumn { Id, Interval, Note, NextDue, LastCheckTime };
    // The LEFT JOIN keeps a name that was never checked, with a NULL time. The column order must
    // match FindColumn.
    if (!find.prepare(Sql("SELECT n.id, n.interval, n.note, n.next_due, c.time FROM names n"
                          " LEFT JOIN checks c ON c.id = n.last_check WHERE n.request = ?")))
        return failQuery(find);
    if (!insert.prepare(Sql("INSERT INTO names(request, typed, added, interval, next_due, note)"
                            " VALUES(?, ?, ?, ?, ?, ?)")))
        return failQuery(insert);
    if (!update.prepare(Sql("UPDATE names SET interval = ?, note = ?, next_due = ? WHERE id = ?")))
        return failQuery(update);
    for (const WatchAddition &name : names) {
        const QString request = QString::fromLatin1(name.requestAscii);
        // The request column compares without regard to case, so "Example.com" finds a stored
        // "example.com".
        find.addBindValue(request);
        if (!find.exec())
            return failQuery(find);
        const bool watched = find.next();
        if (!watched && StepFailed(find))
            return failQuery(find);
        if (watched) {
            const qint64 id = find.value(Id).toLongLong();
            qint64 interval = find.value(Interval).toLongLong();
            // No note given keeps the stored one, while an empty note given clears it.
            const QString note = name.note.value_or(find.value(Note).toString());
            qint64 nextDue = find.value(NextDue).toLongLong();
            if (name.intervalSeconds) {
                interval = ClampInterval(*name.intervalSeconds);
                // From the last check, but never later than one interval from now (a last
                // check stamped by a clock that ran ahead).
                if (!find.value(LastCheckTime).isNull())
                    nextDue =
                        std::min(find.value(LastCheckTime).toLongLong(), Ms(now)) + interval * 1000;
            }
            find.finish();
            update.addBindValue(interval);
            update.addBindValue(NotNull(note));
            update.addBindValue(nextDue);
            update.addBindValue(id);
            if (!update.exec())
                return failQuery(update);
        } else {
            find.finish();
            insert.addBindValue(request);
            insert.addBindValue(NotNull(name.typed));
            insert.addBindValue(Ms(now));
            insert.addBindValue(
                ClampInterval(name.intervalSeconds.value_or(kWatchDefaultIntervalSeconds)));
            // The due time of a new name is now, so the next claim() can take it without waiting
            // out an interval.
            insert.addBindValue(Ms(now));
            insert.addBindValue(NotNull(name.note.value_or(QString())));
            if (!insert.exec())
                return failQuery(insert);
        }
    }
    if (!transaction.commit())
        return failQuery(transaction.query());
    return true;
}

// Returns how many names were added, or -1 on failure. With five members of which two are watched
// already, the conflict clause skips those two and the result is 3; their group, note and interval
// do not change.
int WatchStore::addGroup(const QString &group, const QList<WatchGroupMember> &members,
                         const QDateTime &now) {
    begin();
    for (const WatchGroupMember &member : members) {
        if (member.name.requestAscii.isEmpty())
            return fail(Error::Kind::NoRequestForm,
                        QStringLiteral("a name to watch has no request form")),
                   -1;
    }
    // A name watched already, in the list or earlier in members, is left as it is.
    return writeEach(
        "INSERT INTO names(request, typed, added, interval, next_due, note,"
        " group_name, group_kind) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT(request) DO NOTHING",
        members.size(), [&](QSqlQuery &query, qsizetype i) {
            const WatchAddition &name = members.at(i).name;
            query.addBindValue(QString::fromLatin1(name.requestAscii));
            query.addBindValue(NotNull(name.typed));
            query.addBindValue(Ms(now));
            query.addBindValue(
                ClampInterval(name.intervalSeconds.value_or(kWatchDefaultIntervalSeconds)));
            query.addBindValue(Ms(now));
            query.addBindValue(NotNull(name.note.value_or(QString())));
            query.addBindValue(NotNull(group));
            query.addBindValue(NotNull(members.at(i).kind));
        });
}

int WatchStore::removeGroup(const QString &group) {
    // One statement takes the whole group. The result counts the names alone: their answers,
    // checks and events go by cascade, which SQLite does not include in its count. Names in no
    // group hold NULL and are not matched.
    begin();
    return writeEach("DELETE FROM names WHERE group_name = ?", 1,
                     [&](QSqlQuery &query, qsizetype) { query.addBindValue(NotNull(group)); });
}

// Takes the history and events of each name with it. Requests that are not watched add nothing to
// the count, and a check still under way for a removed name ends in record() as Removed.
int WatchStore::remove(const QList<QByteArray> &requestsAscii) {
    begin();
    return writeEach("DELETE FROM names WHERE request = ?", requestsAscii.size(),
                     [&](QSqlQuery &query, qsizetype i) {
                         query.addBindValue(QString::fromLatin1(requestsAscii.at(i)));
                     });
}

namespace {

// The first bound value: the caller's now in milliseconds, or NULL to read next_due as written.
// A list of a schema before groups, read without writing, has its names in none.
QString ListSelect(int schema) {
    // Its first two marks take the same time, so BindNow() must run before any value of the WHERE
    // clause is bound. With a daily interval and now Monday noon, a stored due time of Friday is
    // shown as Tuesday noon; the row itself is not changed.
    return Sql("SELECT n.id, n.typed, n.request, n.added, n.interval,"
               " CASE WHEN ? IS NULL THEN n.next_due ELSE min(n.next_due, ? + n.interval * 1000)"
               " END, n.note, c.time, c.verdict, c.reason, c.expires, c.status, c.drop_from,"
               " c.drop_to, c.drop_source, %1 FROM names n"
               " LEFT JOIN checks c ON c.id = n.last_check")
        .arg(schema >= kWatchGroupedSchema ? QLatin1String("n.group_name, n.group_kind")
                                           : QLatin1String("NULL, ''"));
}
// Its columns, in order.
namespace ListRow {
// Must follow the columns of ListSelect() one for one, with Group and GroupKind standing for the
// pair put in at "%1".
enum Column {
    Id,
    Typed,
    Request,
    Added,
    Interval,
    NextDue,
    Note,
    CheckTime,
    Verdict,
    Reason,
    Expires,
    Status,
    DropFrom,
    DropTo,
    DropSource,
    Group,
    GroupKind,
};
}  // namespace ListRow

void BindNow(QSqlQuery &query, const QDateTime &now) {
    // An invalid time is bound as a typed NULL, which sends the CASE in ListSelect() to the stored
    // due time.
    const QVariant ms = now.isValid() ? QVariant(Ms(now)) : QVariant(QMetaType::fromType<qint64>());
    query.addBindValue(ms);
    query.addBindValue(ms);
}

WatchedName ReadWatchedName(const QSqlQuery &query) {
    WatchedName name;
    using namespace ListRow;
    name.id = query.value(Id).toLongLong();
    name.typed = query.value(Typed).toString();
    name.requestAscii = query.value(Request).toString().toLatin1();
    name.added = FromMs(query.value(Added));
    name.intervalSeconds = query.value(Interval).toLongLong();
    name.nextDue = FromMs(query.value(NextDue));
    name.note = query.value(Note).toString();
    name.lastChecked = FromMs(query.value(CheckTime));
    // Without a check the joined columns are NULL. Reading them would turn the verdict into 0, so
    // these fields keep their defaults instead.
    if (name.lastChecked.isValid()) {
        name.nLastResult = query.value(Verdict).toInt();
        name.lastReason = query.value(Reason).toString();
        name.expires = query.value(Expires).toString();
        name.status = SplitLines(query.value(Status));
        name.drop = ReadDrop(query, {DropFrom, DropTo, DropSource});
    }
    name.group = query.value(Group).toString();
    name.groupKind = query.value(GroupKind).toString();
    return name;
}

}  // namespace

// Empty both for a name that is not watched and after a failure; only a failure has gone through
// fail().
std::optional<WatchedName> WatchStore::find(const QByteArray &requestAscii,
                                            const QDateTime &now) const {
    begin();
    if (!isOpen())
        return failNotOpen(), std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(ListSelect(m_schema) + Sql(" WHERE n.request = ?")))
        return failQuery(query), std::nullopt;
    BindNow(query, now);
    query.addBindValue(QString::fromLatin1(requestAscii));
    if (!query.exec())
        return failQuery(query), std::nullopt;
    if (!query.next())
        return StepFailed(query) ? (failQuery(query), std::nullopt) : std::nullopt;
    return ReadWatchedName(query);
}

QList<WatchedName> WatchStore::list(const QDateTime &now) const {
    begin();
    // The null group tells readList() that the statement has no third mark to bind.
    return readList("", QString(), now);
}

QList<WatchedName> WatchStore::listGroup(const QString &group, const QDateTime &now) const {
    begin();
    // A list of a schema before groups has none.
    return readList(m_schema >= kWatchGroupedSchema ? " WHERE n.group_name = ?" : " WHERE 0", group,
                    now);
}

QList<WatchedName> WatchStore::readList(const char *where, const QString &group,
                                        const QDateTime &now) const {
    QList<WatchedName> names;
    if (!isOpen())
        return failNotOpen(), names;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(ListSelect(m_schema) + Sql(where) + Sql(" ORDER BY n.request")))
        return failQuery(query), names;
    BindNow(query, now);
    // Must be true exactly when the clause passed in holds a mark, or the number of bound values
    // would not match the statement.
    if (!group.isNull() && m_schema >= kWatchGroupedSchema)
        query.addBindValue(group);
    if (!query.exec())
        return failQuery(query), names;
    while (query.next())
        names.append(ReadWatchedName(query));
    // A list cut short by a read error is thrown away, so that it is not taken for the whole one.
    if (StepFailed(query))
        return failQuery(query), QList<WatchedName>();
    return names;
}

// Claims are not looked at, so a name being checked right now still counts with its old due time.
// The result is invalid for an empty list as well as after a failure.
QDateTime WatchStore::nextDue(const QDateTime &now) const {
    begin();
    if (!isOpen())
        return failNotOpen(), QDateTime();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Without a now, the due index's first entry; with one, the names a clock that ran ahead
    // left too far out count at one interval after now.
    if (!query.prepare(now.isValid()
                           ? Sql("SELECT min(min(next_due, ? + interval * 1000)) FROM names")
                           : Sql("SELECT min(next_due) FROM names")))
        return failQuery(query), QDateTime();
    if (now.isValid())
        query.addBindValue(Ms(now));
    if (!query.exec() || !query.next())
        return failQuery(query), QDateTime();
    // Over no rows min() still gives one row holding NULL, which becomes the invalid time.
    return FromMs(WatchOnlyValue(query));
}

// The names a claim may take: due by the first bound time and held by no claim at the second.
const char kClaimable[] = " WHERE next_due <= ? AND (claim_until IS NULL OR claim_until <= ?)";
// The names due later than one interval after the bound time: written under a clock that ran
// ahead.
const char kTooFarOut[] = " WHERE next_due - interval * 1000 > ?";  // names_scheduled
// The due names (by the first bound time) that a claim holds at the second.
const char kHeldSelect[] =
    "SELECT count(*), max(claim_until) FROM names WHERE next_due <= ? AND claim_until > ?";
namespace HeldRow {
enum Column { Count, Until };
}  // namespace HeldRow

// Works in two stages: cheap probes without a lock, then the same choice again inside a write
// transaction, because another process may have taken the names in between. An empty result is
// therefore normal even after a probe found something.
QList<WatchClaim> WatchStore::claim(const QDateTime &now, int maxCount, Claiming what,
                                    qint64 leaseSeconds, WatchHeld *held) {
    begin();
    QList<WatchClaim> claims;
    // Cleared before any return, so held never shows the numbers of an earlier call.
    if (held)
        *held = WatchHeld();
    if (!isOpen())
        return failNotOpen(), claims;
    if (maxCount <= 0)
        return claims;  // SQLite would read a negative LIMIT as none
    // Claiming::All lifts the due limit by making each due time pass, yet names under a running
    // claim stay out.
    const qint64 dueBy = what == Claiming::All ? std::numeric_limits<qint64>::max() : Ms(now);
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Reads into held the due names other claims hold, as the connection sees them now.
    const auto readHeld = [&] {
        if (!held)
            return true;
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(Sql(kHeldSelect)))
            return failQuery(query);
        query.addBindValue(dueBy);
        query.addBindValue(Ms(now));
        // An aggregate gives a row even when no name matches: a count of 0 and a NULL time, which
        // FromMs() makes invalid.
        if (!query.exec() || !query.next())
            return failQuery(query);
        *held = WatchHeld{query.value(HeldRow::Count).toInt(), FromMs(query.value(HeldRow::Until))};
        return true;
    };
    // Whether any name matches `where`, bound to the two times.
    const auto any = [&](const char *where, bool both, bool &found) {
        QSqlQuery probe(db);
        probe.setForwardOnly(true);
        if (!probe.prepare(Sql("SELECT 1 FROM names") + Sql(where) + Sql(" LIMIT 1")))
            return failQuery(probe);
        // kClaimable has two marks, the due limit and then the time now; kTooFarOut has one, the
        // time now.
        probe.addBindValue(both ? dueBy : Ms(now));
        if (both)
            probe.addBindValue(Ms(now));
        if (!probe.exec())
            return failQuery(probe);
        found = probe.next();
        // The return value says whether the probe worked, and found holds its answer. Only a step
        // that failed reaches failQuery(), which gives false.
        return found || !StepFailed(probe) || failQuery(probe);
    };
    // A run with nothing to do reads the due index and the table of names and writes nothing:
    // no lock, and no reading of the whole file before a first write.
    bool claimable = false;
    bool tooFarOut = false;
    // The far-out names are looked for only when nothing can be claimed. While something can, they
    // are left for a later call.
    if (!any(kClaimable, true, claimable) || (!claimable && !any(kTooFarOut, false, tooFarOut)))
        return claims;
    if (!claimable && !tooFarOut) {
        readHeld();
        return claims;
    }
    if (!prepareWrite())
        return claims;
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return failQuery(transaction.query()), claims;
    if (tooFarOut) {
        QSqlQuery pull(db);
        // With a daily interval and now Monday noon, a name due on Saturday is moved to Tuesday
        // noon. That is still ahead, so a claim of due names alone does not take it yet.
        if (!pull.prepare(Sql("UPDATE names SET next_due = ? + interval * 1000") + Sql(kTooFarOut)))
            return failQuery(pull), claims;
        pull.addBindValue(Ms(now));
        pull.addBindValue(Ms(now));
        if (!pull.exec())
            return failQuery(pull), claims;
    }
    // Must come before this call stamps its own claims, or they would be counted among those held
    // by others.
    if (!readHeld())
        return claims;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    enum ClaimColumn { Id, Typed, Request };
    // The longest overdue come first, so a small maxCount still works through the whole list over
    // several calls; the id settles equal times.
    if (!select.prepare(Sql("SELECT id, typed, request FROM names") + Sql(kClaimable) +
                        Sql(" ORDER BY next_due, id LIMIT ?")))
        return failQuery(select), claims;
    select.addBindValue(dueBy);
    select.addBindValue(Ms(now));
    select.addBindValue(maxCount);
    if (!select.exec())
        return failQuery(select), claims;
    // One random token serves all claims of this call. The shift clears the top bit, so the number
    // is never negative and fits SQLite's signed 64-bit integer.
    const qint64 token = qint64(QRandomGenerator::system()->generate64() >> 1);
    while (select.next()) {
        claims.append(WatchClaim{select.value(Id).toLongLong(), select.value(Typed).toString(),
                                 select.value(Request).toString().toLatin1(), token});
    }
    if (StepFailed(select))
        return failQuery(select), QList<WatchClaim>();
    // The reading ends before the same rows are updated.
    select.finish();
    QSqlQuery update(db);
    // Overwrites the token of a lapsed claim. Its former holder no longer matches, so its record()
    // ends as NotHeld.
    if (!update.prepare(Sql("UPDATE names SET claim_until = ?, claim_token = ? WHERE id = ?")))
        return failQuery(update), QList<WatchClaim>();
    for (const WatchClaim &c : claims) {
        update.addBindValue(Ms(now) + leaseSeconds * 1000);
        update.addBindValue(token);
        update.addBindValue(c.nameId);
        if (!update.exec())
            return failQuery(update), QList<WatchClaim>();
    }
    // Claims are handed out only once they are committed. After a failure the stamps are rolled
    // back and the list returned is empty, so nobody checks a name without holding it.
    if (!transaction.commit())
        return failQuery(transaction.query()), QList<WatchClaim>();
    return claims;
}

// True means that the statements ran, not that each claim is still held: a row with another token,
// or one that is gone, is passed over. A lapsed claim that nobody else has taken is extended
// again, since only the token is compared.
bool WatchStore::renew(const QList<WatchClaim> &claims, const QDateTime &now, qint64 leaseSeconds) {
    begin();
    return writeEach("UPDATE names SET claim_until = ? WHERE id = ? AND claim_token = ?",
                     claims.size(), [&](QSqlQuery &query, qsizetype i) {
                         query.addBindValue(Ms(now) + leaseSeconds * 1000);
                         query.addBindValue(claims.at(i).nameId);
                         query.addBindValue(claims.at(i).token);
                     }) >= 0;
}

// next_due is left alone, so the name is due just as it was before the claim. Releasing a claim
// that has passed to another run changes nothing and still returns true.
bool WatchStore::release(const WatchClaim &claim) {
    begin();
    if (!prepareWrite())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(Sql("UPDATE names SET claim_until = NULL, claim_token = NULL"
                           " WHERE id = ? AND claim_token = ?")))
        return failQuery(query);
    query.addBindValue(claim.nameId);
    query.addBindValue(claim.token);
    if (!query.exec())
        return failQuery(query);
    return true;
}

// Writes one check whole: the answer if it is new, the check, its events and the name's next
// state, and gives the claim back. No value means the store failed; an empty list means either no
// events or a dropped check, which only dropped tells apart. An expired lease does not matter as
// long as the token still stands.
std::optional<QList<WatchEvent>> WatchStore::record(const WatchClaim &claim,
                                                    const WatchCheck &check, const QDateTime &now,
                                                    Dropped *dropped) {
    begin();
    if (dropped)
        *dropped = Dropped::No;
    if (!prepareWrite())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return failQuery(transaction.query()), std::nullopt;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The row is the name checked only while it bears its name: an id of a removed name is
    // given to the next one added.
    enum StateColumn {
        Interval,
        Baseline,
        Verdict,
        Status,
        Expires,
        Registrar,
        RegistrarId,
        ExpiryMarks,
        Failures,
        Unreachable,
        ClaimToken,
        Group,
        GroupKind,
    };
    if (!query.prepare(Sql("SELECT interval, st_baseline, st_verdict, st_status, st_expires,"
                           " st_registrar, st_registrar_id, st_expiry_marks, st_failures,"
                           " st_unreachable, claim_token, group_name, group_kind FROM names"
                           " WHERE id = ? AND request = ?")))
        return failQuery(query), std::nullopt;
    query.addBindValue(claim.nameId);
    query.addBindValue(QString::fromLatin1(claim.requestAscii));
    if (!query.exec())
        return failQuery(query), std::nullopt;
    // Returning through this ends the transaction uncommitted; nothing has been written by then.
    const auto drop = [&](Dropped why) {
        if (dropped)
            *dropped = why;
        return QList<WatchEvent>();
    };
    if (!query.next()) {
        if (StepFailed(query))
            return failQuery(query), std::nullopt;
        return drop(Dropped::Removed);  // removed while it was checked
    }
    // Given back, or taken by another run after its lease ran out: that run's check counts.
    if (query.value(ClaimToken).isNull() || query.value(ClaimToken).toLongLong() != claim.token)
        return drop(Dropped::NotHeld);
    const qint64 interval = query.value(Interval).toLongLong();
    WatchState before;
    before.baseline = query.value(Baseline).toBool();
    before.nVerdict = query.value(Verdict).toInt();
    before.status = SplitLines(query.value(Status));
    before.expires = query.value(Expires).toString();
    before.registrar = query.value(Registrar).toString();
    before.registrarIanaId = query.value(RegistrarId).toString();
    before.expiryMarks = query.value(ExpiryMarks).toInt();
    before.failures = query.value(Failures).toInt();
    before.unreachableReported = query.value(Unreachable).toBool();
    const QString group = query.value(Group).toString();
    const QString groupKind = query.value(GroupKind).toString();
    query.finish();
    // The stored state is read, evaluated and replaced under one write lock, so no other writer
    // can change it in between and have the same change reported twice.
    WatchEvaluation evaluation = EvaluateWatchCheck(before, check, now);
    // The group goes only into the events returned to the caller. The events table has no column
    // for it, and events() reads it from the name.
    for (WatchEvent &event : evaluation.events) {
        event.group = group;
        event.groupKind = groupKind;
    }

    // The answer is kept when it differs from the last one kept for the name.
    QVariant answerId(QMetaType::fromType<qint64>());
    if (!check.received.isEmpty()) {
        enum AnswerColumn { AnswerId, Received };
        if (!query.prepare(Sql("SELECT id, received FROM answers WHERE name_id = ?"
                               " ORDER BY id DESC LIMIT 1")))
            return failQuery(query), std::nullopt;
        query.addBindValue(claim.nameId);
        if (!query.exec())
            return failQuery(query), std::nullopt;
        // Only the newest kept answer is compared. Answers A, A, B, A leave three rows, A, B and
        // A, and the first two checks share one of them.
        if (query.next() && query.value(Received).toByteArray() == check.received)
            answerId = query.value(AnswerId);
        if (StepFailed(query))
            return failQuery(query), std::nullopt;
        query.finish();
        if (answerId.isNull()) {
            if (!query.prepare(Sql("INSERT INTO answers(name_id, received) VALUES(?, ?)")))
                return failQuery(query), std::nullopt;
            query.addBindValue(claim.nameId);
            query.addBindValue(check.received);
            if (!query.exec())
                return failQuery(query), std::nullopt;
            answerId = query.lastInsertId();
            // The subquery finds the newest row that is too many. If 3 were kept, ids 1 to 5 would
            // give 2, and 1 and 2 would go; with 3 rows or fewer it gives NULL and nothing is
            // deleted. Checks that pointed to a deleted answer get a NULL answer_id through the
            // foreign key.
            if (!query.prepare(Sql("DELETE FROM answers WHERE name_id = ? AND id <= (SELECT id"
                                   " FROM answers WHERE name_id = ? ORDER BY id DESC"
                                   " LIMIT 1 OFFSET ?)")))
                return failQuery(query), std::nullopt;
            query.addBindValue(claim.nameId);
            query.addBindValue(claim.nameId);
            query.addBindValue(kWatchAnswersKept);
            if (!query.exec())
                return failQuery(query), std::nullopt;
        }
    }

    const RecordFields &f = check.fields;
    if (!query.prepare(Sql("INSERT INTO checks(name_id, time, verdict, reason, source, created,"
                           " expires, updated, registrar, registrar_id, status, nameservers,"
                           " dnssec, drop_from, drop_to, drop_source, answer_id, reason_code,"
                           " reason_args)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failQuery(query), std::nullopt;
    query.addBindValue(claim.nameId);
    // The check's own time is stored where it has one. The events and the next due time go by now.
    query.addBindValue(Ms(check.time.isValid() ? check.time : now));
    query.addBindValue(check.nResult);
    query.addBindValue(NotNull(check.reason));
    query.addBindValue(SourceName(check.source));
    query.addBindValue(NotNull(f.created));
    query.addBindValue(NotNull(f.expires));
    query.addBindValue(NotNull(f.updated));
    query.addBindValue(NotNull(f.registrar));
    query.addBindValue(NotNull(f.registrarIanaId));
    query.addBindValue(JoinLines(f.status));
    query.addBindValue(JoinLines(f.nameservers));
    // Three states are kept apart: NULL when nothing is known, else 0 or 1.
    query.addBindValue(f.dnssec ? QVariant(int(*f.dnssec)) : QVariant(QMetaType::fromType<int>()));
    // Fills the three forecast marks, so the binds around it must keep their places: 13 values
    // before it and 3 after it make up the 19 columns.
    BindDrop(query, f.drop);
    query.addBindValue(answerId);
    query.addBindValue(NotNull(ReasonCodeName(check.errorReason.code)));
    query.addBindValue(WatchReasonArgsJson(check.errorReason));
    if (!query.exec())
        return failQuery(query), std::nullopt;
    const qint64 checkId = query.lastInsertId().toLongLong();

    // Prunes as for the answers above. Events of a pruned check stay, since their check_id is no
    // foreign key; events() then finds no registrar for them.
    if (!query.prepare(Sql("DELETE FROM checks WHERE name_id = ? AND id <= (SELECT id FROM checks"
                           " WHERE name_id = ? ORDER BY id DESC LIMIT 1 OFFSET ?)")))
        return failQuery(query), std::nullopt;
    query.addBindValue(claim.nameId);
    query.addBindValue(claim.nameId);
    query.addBindValue(kWatchChecksKept);
    if (!query.exec())
        return failQuery(query), std::nullopt;

    if (!evaluation.events.isEmpty()) {
        if (!query.prepare(Sql("INSERT INTO events(name_id, check_id, time, kind, old_value,"
                               " new_value, verdict, drop_from, drop_to, drop_source)"
                               " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
            return failQuery(query), std::nullopt;
        for (const WatchEvent &event : evaluation.events) {
            query.addBindValue(claim.nameId);
            query.addBindValue(checkId);
            query.addBindValue(Ms(now));
            query.addBindValue(WatchEventKindName(event.kind));
            query.addBindValue(NotNull(event.oldValue));
            query.addBindValue(NotNull(event.newValue));
            query.addBindValue(event.nResult);
            BindDrop(query, event.drop);
            if (!query.exec())
                return failQuery(query), std::nullopt;
        }
    }

    const WatchState &after = evaluation.state;
    // The id alone is enough here, because the request and the token were compared earlier in this
    // same transaction.
    if (!query.prepare(
            Sql("UPDATE names SET last_check = ?, next_due = ?, claim_until = NULL,"
                " claim_token = NULL, st_baseline = ?, st_verdict = ?, st_status = ?,"
                " st_expires = ?, st_registrar = ?, st_registrar_id = ?, st_expiry_marks = ?,"
                " st_failures = ?, st_unreachable = ? WHERE id = ?")))
        return failQuery(query), std::nullopt;
    query.addBindValue(checkId);
    // Counted from now and not from the old due time, so a late run builds up no backlog: a daily
    // name due at 12:00 but checked at 15:00 is next due at 15:00 the day after.
    query.addBindValue(Ms(now) + interval * 1000);
    query.addBindValue(int(after.baseline));
    query.addBindValue(after.nVerdict);
    query.addBindValue(JoinLines(after.status));
    query.addBindValue(NotNull(after.expires));
    query.addBindValue(NotNull(after.registrar));
    query.addBindValue(NotNull(after.registrarIanaId));
    query.addBindValue(after.expiryMarks);
    query.addBindValue(after.failures);
    query.addBindValue(int(after.unreachableReported));
    query.addBindValue(claim.nameId);
    if (!query.exec())
        return failQuery(query), std::nullopt;
    if (!transaction.commit())
        return failQuery(transaction.query()), std::nullopt;
    // Returned only after the commit, so a caller cannot announce an event that the store does not
    // hold.
    return evaluation.events;
}

// The newest check comes first. A name that is not watched gives an empty list without an error,
// and a negative limit means no limit to SQLite.
QList<WatchHistoryEntry> WatchStore::history(const QByteArray &requestAscii, int limit) const {
    begin();
    QList<WatchHistoryEntry> entries;
    if (!isOpen())
        return failNotOpen(), entries;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    enum HistoryColumn {
        Id,
        Time,
        Verdict,
        Reason,
        Source,
        Created,
        Expires,
        Updated,
        Registrar,
        RegistrarId,
        Status,
        Nameservers,
        Dnssec,
        DropFrom,
        DropTo,
        DropSource,
        AnswerId,
        ReasonCodeColumn,
        ReasonArgs,
    };
    if (!query.prepare(Sql("SELECT c.id, c.time, c.verdict, c.reason, c.source, c.created,"
                           " c.expires, c.updated, c.registrar, c.registrar_id, c.status,"
                           " c.nameservers, c.dnssec, c.drop_from, c.drop_to, c.drop_source,"
                           " c.answer_id, %1 FROM checks c JOIN names n ON n.id = c.name_id"
                           " WHERE n.request = ? ORDER BY c.id DESC LIMIT ?")
                           // A list of the schema before, read without writing, has no codes.
                           .arg(m_schema >= kWatchCodedSchema
                                    ? QLatin1String("c.reason_code, c.reason_args")
                                    : QLatin1String("'', '[]'"))))
        return failQuery(query), entries;
    query.addBindValue(QString::fromLatin1(requestAscii));
    query.addBindValue(limit);
    if (!query.exec())
        return failQuery(query), entries;
    while (query.next()) {
        WatchHistoryEntry entry;
        entry.id = query.value(Id).toLongLong();
        WatchCheck &c = entry.check;
        c.time = FromMs(query.value(Time));
        c.nResult = query.value(Verdict).toInt();
        c.reason = query.value(Reason).toString();
        c.source = SourceFromName(query.value(Source).toString());
        c.fields.created = query.value(Created).toString();
        c.fields.expires = query.value(Expires).toString();
        c.fields.updated = query.value(Updated).toString();
        c.fields.registrar = query.value(Registrar).toString();
        c.fields.registrarIanaId = query.value(RegistrarId).toString();
        c.fields.status = SplitLines(query.value(Status));
        c.fields.nameservers = SplitLines(query.value(Nameservers));
        // NULL leaves the optional empty, so "not known" does not turn into "not signed".
        if (!query.value(Dnssec).isNull())
            c.fields.dnssec = query.value(Dnssec).toInt() != 0;
        c.fields.drop = ReadDrop(query, {DropFrom, DropTo, DropSource});
        // Only tells whether the answer is still there; the bytes themselves are fetched by
        // answer() with this entry's id.
        entry.answerKept = !query.value(AnswerId).isNull();
        // A check stored without a code gives an empty ErrorReason here, and its text in c.reason
        // is then all there is.
        c.errorReason = WatchReasonFromColumns(query.value(ReasonCodeColumn).toString(),
                                               query.value(ReasonArgs).toString());
        entries.append(entry);
    }
    if (StepFailed(query))
        return failQuery(query), QList<WatchHistoryEntry>();
    return entries;
}

// Gives empty bytes for an unknown check, for one whose answer is no longer kept and on failure;
// only the last of these sets an error.
QByteArray WatchStore::answer(qint64 checkId) const {
    begin();
    if (!isOpen())
        return failNotOpen(), QByteArray();
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.prepare(Sql("SELECT a.received FROM checks c JOIN answers a ON a.id = c.answer_id"
                           " WHERE c.id = ?")))
        return failQuery(query), QByteArray();
    query.addBindValue(checkId);
    if (!query.exec())
        return failQuery(query), QByteArray();
    if (query.next())
        return WatchOnlyValue(query).toByteArray();
    if (StepFailed(query))
        failQuery(query);
    return QByteArray();
}

// Gives the events from since on, that moment included, oldest first. Those of one check share a
// time, and ordering by id as well keeps them in the order record() wrote them. Events of removed
// names went with the name.
QList<WatchStoredEvent> WatchStore::events(const QDateTime &since) const {
    begin();
    QList<WatchStoredEvent> events;
    if (!isOpen())
        return failNotOpen(), events;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    enum EventColumn {
        Id,
        Typed,
        Request,
        Time,
        Kind,
        OldValue,
        NewValue,
        Verdict,
        DropFrom,
        DropTo,
        DropSource,
        Shown,
        Registrar,
        RegistrarId,
        Created,
        Group,
        GroupKind,
    };
    // Who registered it, from the check that found it while that is kept.
    if (!query.prepare(
            Sql("SELECT e.id, n.typed, n.request, e.time, e.kind, e.old_value,"
                " e.new_value, e.verdict, e.drop_from, e.drop_to, e.drop_source, e.shown,"
                " c.registrar, c.registrar_id, c.created, %1"
                " FROM events e JOIN names n ON n.id = e.name_id"
                " LEFT JOIN checks c ON c.id = e.check_id WHERE e.time >= ?"
                " ORDER BY e.time, e.id")
                .arg(m_schema >= kWatchGroupedSchema ? QLatin1String("n.group_name, n.group_kind")
                                                     : QLatin1String("NULL, ''"))))
        return failQuery(query), events;
    query.addBindValue(Ms(since));
    if (!query.exec())
        return failQuery(query), events;
    while (query.next()) {
        const auto kind = WatchEventKindFromName(query.value(Kind).toString());
        if (!kind)
            continue;  // a kind of a later schema: not this program's to show
        WatchStoredEvent stored;
        stored.id = query.value(Id).toLongLong();
        stored.typed = query.value(Typed).toString();
        stored.requestAscii = query.value(Request).toString().toLatin1();
        stored.time = FromMs(query.value(Time));
        stored.event.kind = *kind;
        stored.event.oldValue = query.value(OldValue).toString();
        stored.event.newValue = query.value(NewValue).toString();
        stored.event.nResult = query.value(Verdict).toInt();
        stored.event.drop = ReadDrop(query, {DropFrom, DropTo, DropSource});
        stored.shown = query.value(Shown).toBool();
        // Filled for this kind alone. The registrar's name is preferred, with its id as the
        // fallback, and all of it is empty once the check has been pruned.
        if (stored.event.kind == WatchEventKind::Taken) {
            const QString registrar = query.value(Registrar).toString();
            stored.event.registrar =
                registrar.isEmpty() ? query.value(RegistrarId).toString() : registrar;
            stored.event.created = query.value(Created).toString();
        }
        stored.event.group = query.value(Group).toString();
        stored.event.groupKind = query.value(GroupKind).toString();
        events.append(stored);
    }
    if (StepFailed(query))
        return failQuery(query), QList<WatchStoredEvent>();
    return events;
}

// An empty list succeeds too, though it still passes prepareWrite(); ids no longer in the table
// are ignored.
bool WatchStore::markShown(const QList<qint64> &eventIds) {
    begin();
    return writeEach("UPDATE events SET shown = 1 WHERE id = ?", eventIds.size(),
                     [&](QSqlQuery &query, qsizetype i) { query.addBindValue(eventIds.at(i)); }) >=
           0;
}

// Runs one statement count times in a single transaction and returns the rows changed in all, or
// -1 with nothing changed. bind must add a value for each mark, in order, on every round, because
// the positions start over after each exec().
int WatchStore::writeEach(const char *sql, qsizetype count,
                          const std::function<void(QSqlQuery &, qsizetype)> &bind) {
    if (!prepareWrite())
        return -1;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    WriteTransaction transaction(db);
    if (!transaction.isOpen())
        return failQuery(transaction.query()), -1;
    QSqlQuery query(db);
    if (!query.prepare(Sql(sql)))
        return failQuery(query), -1;
    int affected = 0;
    for (qsizetype i = 0; i < count; ++i) {
        bind(query, i);
        if (!query.exec())
            return failQuery(query), -1;
        // The driver reports -1 when it does not know the number, which must not lower the total.
        affected += std::max(query.numRowsAffected(), 0);
    }
    if (!transaction.commit())
        return failQuery(transaction.query()), -1;
    return affected;
}
