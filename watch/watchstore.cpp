#include "watch/watchstore.h"

#include <unistd.h>
#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVariant>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <limits>

#include "watch/movenoreplace.h"

namespace {

const char kSqliteMagic[] = "SQLite format 3";  // 16 bytes with its NUL
constexpr int kHeaderSize = 100;
constexpr int kBusyTimeoutMs = 10000;
const QString kDriver = QStringLiteral("QSQLITE");

// The tables a watch list of this schema holds; a file of ours without them is damaged.
const char *const kTables[] = {"names", "answers", "checks", "events"};

// The time each name's due time was set from (its due time less its interval): one later
// than now was set under a clock that ran ahead. Lists made before it get it at their first
// write; a program that does not know it keeps it up to date all the same.
const char kScheduledIndex[] =
    "CREATE INDEX IF NOT EXISTS names_scheduled ON names(next_due - interval * 1000)";

const char *const kSchema[] = {
    "CREATE TABLE names("
    " id INTEGER PRIMARY KEY,"
    " request TEXT NOT NULL UNIQUE COLLATE NOCASE,"
    " typed TEXT NOT NULL,"
    " added INTEGER NOT NULL,"
    " interval INTEGER NOT NULL,"
    " next_due INTEGER NOT NULL,"
    " note TEXT NOT NULL DEFAULT '',"
    " claim_until INTEGER,"
    " claim_token INTEGER,"
    " last_check INTEGER,"
    // What the events are measured against (WatchState).
    " st_baseline INTEGER NOT NULL DEFAULT 0,"
    " st_verdict INTEGER NOT NULL DEFAULT 0,"
    " st_status TEXT NOT NULL DEFAULT '',"
    " st_expires TEXT NOT NULL DEFAULT '',"
    " st_registrar TEXT NOT NULL DEFAULT '',"
    " st_registrar_id TEXT NOT NULL DEFAULT '',"
    " st_expiry_marks INTEGER NOT NULL DEFAULT 0,"
    " st_failures INTEGER NOT NULL DEFAULT 0,"
    " st_unreachable INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX names_due ON names(next_due)",
    kScheduledIndex,
    "CREATE TABLE answers("
    " id INTEGER PRIMARY KEY,"
    " name_id INTEGER NOT NULL REFERENCES names(id) ON DELETE CASCADE,"
    " received BLOB NOT NULL)",
    "CREATE INDEX answers_name ON answers(name_id, id)",
    "CREATE TABLE checks("
    " id INTEGER PRIMARY KEY,"
    " name_id INTEGER NOT NULL REFERENCES names(id) ON DELETE CASCADE,"
    " time INTEGER NOT NULL,"
    " verdict INTEGER NOT NULL,"
    " reason TEXT NOT NULL,"
    " source TEXT NOT NULL,"
    " created TEXT NOT NULL,"
    " expires TEXT NOT NULL,"
    " updated TEXT NOT NULL,"
    " registrar TEXT NOT NULL,"
    " registrar_id TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " nameservers TEXT NOT NULL,"
    " dnssec INTEGER,"
    " drop_from TEXT,"
    " drop_to TEXT,"
    " drop_source TEXT,"
    " answer_id INTEGER REFERENCES answers(id) ON DELETE SET NULL)",
    "CREATE INDEX checks_name ON checks(name_id, id)",
    "CREATE INDEX checks_answer ON checks(answer_id)",
    "CREATE TABLE events("
    " id INTEGER PRIMARY KEY,"
    " name_id INTEGER NOT NULL REFERENCES names(id) ON DELETE CASCADE,"
    " check_id INTEGER NOT NULL,"
    " time INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " old_value TEXT NOT NULL,"
    " new_value TEXT NOT NULL,"
    " verdict INTEGER NOT NULL,"
    " drop_from TEXT,"
    " drop_to TEXT,"
    " drop_source TEXT,"
    " shown INTEGER NOT NULL DEFAULT 0)",
    "CREATE INDEX events_time ON events(time)",
    "CREATE INDEX events_name ON events(name_id)",
};

QString Sql(const char *text) {
    return QString::fromLatin1(text);
}

qint64 Ms(const QDateTime &time) {
    return time.toMSecsSinceEpoch();
}

QDateTime FromMs(const QVariant &value) {
    return value.isNull() ? QDateTime()
                          : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// Qt binds a null QString as SQL NULL; the text columns hold '' for "none".
QString NotNull(const QString &text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString JoinLines(const QStringList &list) {
    return NotNull(list.join(QLatin1Char('\n')));
}

QStringList SplitLines(const QVariant &value) {
    const QString text = value.toString();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QVariant NullableText(const QString &text, bool present) {
    return present ? QVariant(text) : QVariant(QMetaType::fromType<QString>());
}

QString SourceName(AnswerSource source) {
    return source == AnswerSource::Rdap ? QStringLiteral("rdap") : QStringLiteral("whois");
}

AnswerSource SourceFromName(const QString &name) {
    return name == QLatin1String("rdap") ? AnswerSource::Rdap : AnswerSource::Whois;
}

// A forecast as three nullable columns, and back.
void BindDrop(QSqlQuery &query, const std::optional<DropForecast> &drop) {
    query.addBindValue(
        NullableText(drop ? drop->from.toString(Qt::ISODate) : QString(), bool(drop)));
    query.addBindValue(NullableText(drop ? drop->to.toString(Qt::ISODate) : QString(), bool(drop)));
    query.addBindValue(NullableText(drop && drop->source == DropForecast::Source::Registry
                                        ? QStringLiteral("registry")
                                        : QStringLiteral("estimate"),
                                    bool(drop)));
}

std::optional<DropForecast> ReadDrop(const QSqlQuery &query, int first) {
    if (query.value(first + 2).isNull())
        return std::nullopt;
    DropForecast drop;
    drop.from = QDate::fromString(query.value(first).toString(), Qt::ISODate);
    drop.to = QDate::fromString(query.value(first + 1).toString(), Qt::ISODate);
    drop.source = query.value(first + 2).toString() == QLatin1String("registry")
                      ? DropForecast::Source::Registry
                      : DropForecast::Source::Estimate;
    return drop;
}

qint64 ClampInterval(qint64 seconds) {
    return std::max(seconds, kWatchMinIntervalSeconds);
}

QString NewConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("feldarin-watch-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Runs `work` on a connection of its own to `name` (a path or an SQLite URI) with `options`,
// once it has tried to open; the connection is closed and let go before this returns.
void WithOwnConnection(const QString &name, const QString &options,
                       const std::function<void(QSqlDatabase &)> &work) {
    const QString connection = NewConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connection);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        db.open();
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// A read-only connection that waits for writers, as another process's list needs.
QString ReadOnlyOptions() {
    return QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs);
}

using ErrorKind = WatchStore::Error::Kind;

// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes.
bool IsDamageError(const QSqlError &error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

// Whether the query's last step failed: a row that cannot be read ends the rows as the last
// one does, and only the error tells them apart.
bool StepFailed(const QSqlQuery &query) {
    return query.lastError().type() != QSqlError::NoError;
}

// The kind of a failure SQLite reported, by its primary result code.
ErrorKind KindOf(const QSqlError &error) {
    switch (error.nativeErrorCode().toInt() & 0xff) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return ErrorKind::Busy;
        case 8:  // SQLITE_READONLY
            return ErrorKind::ReadOnly;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            return ErrorKind::Damaged;
        case 13:  // SQLITE_FULL
            return ErrorKind::DiskFull;
        default:
            return ErrorKind::Failed;
    }
}

// What the first bytes of a file and a read-only look say about it: the kind of file, and
// for one refused the kind of error and the clause that says why, in English.
struct Inspection {
    enum Kind { Ours, Empty, NotOurs, Newer, Corrupt } kind = Corrupt;
    QString reason;
    ErrorKind error = ErrorKind::Damaged;
    QString library;
    QString argument;
};

Inspection CutShort() {
    return {Inspection::Corrupt, QStringLiteral("it is cut short"), ErrorKind::CutShort, {}, {}};
}

Inspection OtherProgram() {
    return {Inspection::NotOurs,
            QStringLiteral("it belongs to another program"),
            ErrorKind::OtherProgram,
            {},
            {}};
}

Inspection NewerList() {
    return {Inspection::Newer,
            QStringLiteral("it was written by a newer FELDARIN"),
            ErrorKind::Newer,
            {},
            {}};
}

// A file that cannot be read: `library` says why.
Inspection Unreadable(const QString &text, const QString &library) {
    return {Inspection::Corrupt,
            QStringLiteral("it cannot be read (%1)").arg(text),
            ErrorKind::Unreadable,
            library,
            {}};
}

quint32 HeaderU32(const QByteArray &header, int offset) {
    return qFromBigEndian<quint32>(header.constData() + offset);
}

// The parts of the decision the 100-byte header can make alone, before SQLite sees the file;
// nullopt where a read-only connection must look.
std::optional<Inspection> InspectHeader(const QByteArray &header, qint64 fileSize,
                                        bool mayBeInLog) {
    const QByteArray magic(kSqliteMagic, sizeof kSqliteMagic);
    if (!header.startsWith(magic)) {
        if (magic.startsWith(header))
            return CutShort();
        return Inspection{Inspection::NotOurs,
                          QStringLiteral("it is not an SQLite database"),
                          ErrorKind::NotSqlite,
                          {},
                          {}};
    }
    if (header.size() < kHeaderSize)
        return CutShort();
    const quint32 rawPageSize = qFromBigEndian<quint16>(header.constData() + 16);
    const qint64 pageSize = rawPageSize == 1 ? 65536 : rawPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
        return Inspection{Inspection::Corrupt,
                          QStringLiteral("its header is damaged"),
                          ErrorKind::BadHeader,
                          {},
                          {}};
    // The page count in the header is valid when its version stamp matches the change counter.
    // Pages not yet copied back from a write-ahead log may be missing from the file itself.
    const quint32 pageCount = HeaderU32(header, 28);
    if (!mayBeInLog && HeaderU32(header, 92) == HeaderU32(header, 24) &&
        fileSize < qint64(pageCount) * pageSize)
        return CutShort();

    const qint32 applicationId = qint32(HeaderU32(header, 68));
    const qint32 userVersion = qint32(HeaderU32(header, 60));
    const bool walMode = header.at(18) == 2;
    // A foreign file is refused on its header alone, so that SQLite never opens it (a read-only
    // connection to a database in WAL mode may leave its -shm file behind). A watch list is
    // created in rollback mode, so one with no id in WAL mode is someone else's.
    if (applicationId != 0 && applicationId != kWatchApplicationId)
        return OtherProgram();
    if (applicationId == 0 && walMode)
        return OtherProgram();
    if (applicationId == kWatchApplicationId && userVersion > kWatchSchemaVersion)
        return NewerList();
    return std::nullopt;
}

// The URI of a list read as an immutable file: no lock is taken and no -wal or -shm made.
QString ImmutableUri(const QString &path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=ro&immutable=1");
}

QString ImmutableOptions() {
    return QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
}

// With nothing beside it the file alone is the whole database, and it is read as immutable:
// SQLite then makes no -wal or -shm file either. In use (another process has the list open,
// or one was cut short), the log must be read too, through the files already there.
Inspection InspectReadOnly(const QString &path, bool inUse) {
    Inspection result;
    const QString name = inUse ? path : ImmutableUri(path);
    const QString options = inUse ? ReadOnlyOptions() : ImmutableOptions();
    WithOwnConnection(name, options, [&](QSqlDatabase &db) {
        const auto damaged = [&](const QSqlError &error) {
            result = Unreadable(error.text(), error.databaseText());
        };
        if (!db.isOpen()) {
            damaged(db.lastError());
        } else {
            QSqlQuery query(db);
            qint64 applicationId = 0;
            qint64 userVersion = 0;
            QStringList tables;
            bool read = query.exec(Sql("PRAGMA application_id")) && query.next();
            if (read) {
                applicationId = query.value(0).toLongLong();
                read = query.exec(Sql("PRAGMA user_version")) && query.next();
            }
            if (read) {
                userVersion = query.value(0).toLongLong();
                read = query.exec(Sql("SELECT type, name FROM sqlite_master"));
                while (read && query.next()) {
                    if (query.value(0).toString() == QLatin1String("table"))
                        tables.append(query.value(1).toString());
                }
                read = read && query.lastError().type() == QSqlError::NoError;
            }
            if (!read) {
                damaged(query.lastError());
            } else if (applicationId == 0 && userVersion == 0 && tables.isEmpty()) {
                result = {Inspection::Empty, {}, ErrorKind::None, {}, {}};
            } else if (applicationId != kWatchApplicationId) {
                result = OtherProgram();
            } else if (userVersion > kWatchSchemaVersion) {
                result = NewerList();
            } else if (userVersion < 1) {
                result = {Inspection::Corrupt,
                          QStringLiteral("it has no schema version"),
                          ErrorKind::NoSchemaVersion,
                          {},
                          {}};
            } else {
                result = {Inspection::Ours, {}, ErrorKind::None, {}, {}};
                for (const char *table : kTables) {
                    if (!tables.contains(QLatin1String(table)))
                        result = {
                            Inspection::Corrupt,
                            QStringLiteral("its table %1 is missing").arg(QLatin1String(table)),
                            ErrorKind::TableMissing,
                            {},
                            QLatin1String(table)};
                }
                if (result.kind == Inspection::Ours) {
                    // The list itself, which every command reads: its table and indexes are
                    // small. The history, which may be thousands of times larger, is read
                    // whole before the first write (WatchStore::prepareWrite).
                    if (!query.exec(Sql("PRAGMA quick_check(names)")) || !query.next()) {
                        damaged(query.lastError());
                    } else if (query.value(0).toString() != QLatin1String("ok")) {
                        const QString words = query.value(0).toString();
                        result = {Inspection::Corrupt,
                                  QStringLiteral("it is damaged (%1)").arg(words),
                                  ErrorKind::Damaged,
                                  words,
                                  {}};
                    }
                }
            }
        }
    });
    return result;
}

// What can be seen of the file without SQLite's locks: enough to tell whether another process
// wrote to it, or opened it, while it was read without them.
struct FileState {
    QByteArray header;
    qint64 size = -1;
    QDateTime modified;
    bool wal = false;      // a write-ahead log beside it
    bool walData = false;  // ... holding something
    bool shm = false;      // its index: the list is open somewhere, or one was cut short
    bool operator==(const FileState &o) const {
        return header == o.header && size == o.size && modified == o.modified && wal == o.wal &&
               walData == o.walData && shm == o.shm;
    }
};

std::optional<FileState> StateOf(const QString &path, QString *error) {
    FileState state;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return *error = file.errorString(), std::nullopt;
    state.header = file.read(kHeaderSize);
    file.close();
    // Read after the header: a copy of the log back into the file that wrote this header has
    // either ended, and the file has its full size, or still has its log beside it.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    state.wal = wal.exists();
    state.walData = state.wal && wal.size() > 0;
    state.shm = QFileInfo::exists(path + QStringLiteral("-shm"));
    const QFileInfo info(path);
    state.size = info.size();
    state.modified = info.lastModified();
    return state;
}

// A list nobody else has open is read as immutable (no lock, no -wal or -shm made); one that
// another process opened or wrote to meanwhile is looked at again, through its log and with
// SQLite's locks, so that a half-copied page is never taken for damage.
Inspection InspectFile(const QString &path) {
    QString error;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::optional<FileState> before = StateOf(path, &error);
        if (!before)
            break;
        const bool inUse = before->wal || before->shm;
        if (auto decided = InspectHeader(before->header, before->size, before->walData || inUse)) {
            if (decided->kind != Inspection::Corrupt || StateOf(path, &error) == before)
                return *decided;
            continue;
        }
        const Inspection result = InspectReadOnly(path, inUse);
        if (inUse || StateOf(path, &error) == before)
            return result;
    }
    if (!error.isEmpty())
        return Unreadable(error, error);
    return InspectReadOnly(path, true);
}

// A list the user may not write to, read as it is on disk: its log, if any, cannot be read
// without writing beside it, so the file alone is looked at.
Inspection InspectImmutable(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Unreadable(file.errorString(), file.errorString());
    const QByteArray header = file.read(kHeaderSize);
    const qint64 size = file.size();
    file.close();
    if (auto decided = InspectHeader(header, size, true))
        return *decided;
    return InspectReadOnly(path, false);
}

// Whether this user may change the file and make files beside it, as SQLite must to write it.
bool MayWrite(const QString &path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(file.constData(), W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

// One write transaction, taken at once (BEGIN IMMEDIATE): a read that later wants to write
// could otherwise meet another writer's commit and fail without waiting. Rolled back unless
// committed.
class WriteTransaction {
public:
    explicit WriteTransaction(const QSqlDatabase &db) : m_query(db) {
        m_open = m_query.exec(Sql("BEGIN IMMEDIATE"));
    }
    ~WriteTransaction() {
        if (m_open)
            m_query.exec(Sql("ROLLBACK"));
    }
    bool isOpen() const { return m_open; }
    QSqlQuery &query() { return m_query; }
    bool commit() {
        if (!m_query.exec(Sql("COMMIT")))
            return false;
        m_open = false;
        return true;
    }

private:
    QSqlQuery m_query;
    bool m_open = false;
};

// The tables and the marks of a new list, inside the caller's transaction.
bool WriteSchema(QSqlQuery &query) {
    for (const char *statement : kSchema) {
        if (!query.exec(Sql(statement)))
            return false;
    }
    // PRAGMA takes no bound parameters; both values are the program's own constants.
    return query.exec(QStringLiteral("PRAGMA application_id=%1").arg(kWatchApplicationId)) &&
           query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kWatchSchemaVersion));
}

// Why a new list could not be made: the companion's clause, its kind and SQLite's or the
// system's words.
struct MakeFailure {
    QString text;
    ErrorKind kind = ErrorKind::None;
    QString library;
};

MakeFailure MakeFailureOf(const QSqlError &error) {
    const ErrorKind kind = KindOf(error);
    return {error.text(), kind == ErrorKind::Failed ? ErrorKind::CannotMake : kind,
            error.databaseText()};
}

// Makes a whole new list at `path`, a file no other process knows of, and leaves it in WAL
// mode with nothing beside it. Kind::None when done, else why not.
MakeFailure MakeListFile(const QString &path) {
    MakeFailure failure;
    WithOwnConnection(path, QString(), [&](QSqlDatabase &db) {
        if (!db.isOpen()) {
            failure = MakeFailureOf(db.lastError());
        } else {
            QSqlQuery query(db);
            // The switch to WAL mode last: a list without its marks is never in WAL mode.
            if (!query.exec(Sql("BEGIN IMMEDIATE")) || !WriteSchema(query) ||
                !query.exec(Sql("COMMIT")) || !query.exec(Sql("PRAGMA journal_mode=WAL")) ||
                !query.next())
                failure = MakeFailureOf(query.lastError());
            else if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) !=
                     0)
                failure = {
                    QStringLiteral("it cannot be put in WAL mode"), ErrorKind::CannotMake, {}};
        }
    });
    return failure;
}

}  // namespace

WatchStore::WatchStore() = default;

WatchStore::~WatchStore() {
    close();
}

QString WatchStore::defaultPath() {
    // The window's data folder, whichever program asks: both share one list. The location
    // follows the application's name, which the companion sets to its own.
    QCoreApplication *const app = QCoreApplication::instance();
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
    m_error.kind = kind == Error::Kind::None ? Error::Kind::Failed : kind;
    m_error.argument = argument;
    m_error.library = library;
    m_error.text =
        QStringLiteral("watch list file %1: %2").arg(QDir::toNativeSeparators(m_path), what);
    return false;
}

bool WatchStore::refuse(OpenError why) const {
    m_openError = why;
    m_refusal = m_error;
    return false;
}

bool WatchStore::failQuery(const QSqlQuery &query) const {
    const QSqlError error = query.lastError();
    // The companion's sentence keeps Qt's words after SQLite's; the library's are SQLite's.
    return IsDamageError(error) ? failDamaged(error.text(), error.databaseText())
                                : fail(KindOf(error), error.text(), error.databaseText());
}

bool WatchStore::failDamaged(const QString &detail, const QString &library) const {
    fail(Error::Kind::Damaged,
         QStringLiteral("it is damaged (%1); it was left as it is").arg(detail), library);
    return refuse(OpenError::Corrupt);
}

namespace {

// PRAGMA quick_check of the whole file through `db`: every page read once.
WatchStore::FileCheck QuickCheckWhole(const QSqlDatabase &db) {
    WatchStore::FileCheck result;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(Sql("PRAGMA quick_check")) || !query.next()) {
        const QSqlError error = query.lastError();
        if (IsDamageError(error)) {
            result.done = true;
            result.damage = error.text();
        } else {
            result.failure = error.text();
            result.failureKind = KindOf(error);
        }
        result.library = error.databaseText();
        return result;
    }
    result.done = true;
    const QString text = query.value(0).toString();
    if (text != QLatin1String("ok"))
        result.damage = result.library = text;
    return result;
}

}  // namespace

WatchStore::FileCheck WatchStore::checkWholeFile(const QString &path) {
    FileCheck result;
    WithOwnConnection(path, ReadOnlyOptions(), [&](QSqlDatabase &db) {
        if (db.isOpen()) {
            result = QuickCheckWhole(db);
        } else {
            const QSqlError error = db.lastError();
            result.failure = error.text();
            result.failureKind = KindOf(error);
            result.library = error.databaseText();
        }
    });
    return result;
}

void WatchStore::acceptFileCheck(const FileCheck &check) {
    begin();
    takeFileCheck(check);
}

void WatchStore::takeFileCheck(const FileCheck &check) {
    if (!isOpen() || m_verified || !check.done)
        return;  // not looked at: the first write looks itself
    if (check.damage.isEmpty()) {
        m_verified = true;
        return;
    }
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

bool WatchStore::prepareWrite() {
    if (!isOpen())
        return failNotOpen();
    if (m_readOnly)
        return fail(Error::Kind::ReadOnly, QStringLiteral("it may only be read here"));
    if (!m_verified) {
        // Every page is read once, before the first write of this opening: a damaged file is
        // refused before anything is written to it.
        const FileCheck check = QuickCheckWhole(QSqlDatabase::database(m_connection, false));
        if (!check.done)
            return fail(check.failureKind, check.failure, check.library);
        takeFileCheck(check);
        if (!m_verified)
            return false;
    }
    if (!switchToWal())
        return false;
    if (!m_indexed) {
        QSqlQuery query(QSqlDatabase::database(m_connection, false));
        if (!query.exec(Sql(kScheduledIndex)))
            return failQuery(query);
        m_indexed = true;
    }
    return true;
}

bool WatchStore::switchToWal() {
    if (!m_walPending)
        return true;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(Sql("PRAGMA journal_mode=WAL")) || !query.next())
        return failQuery(query);
    if (query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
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
    const QFileInfo info(path);
    if (!info.exists()) {
        fail(Error::Kind::Missing, QStringLiteral("it does not exist"));
        return refuse(OpenError::CannotOpen);
    }
    if (MayWrite(path))
        return open(path);
    if (!info.isFile()) {
        fail(Error::Kind::NotAFile, QStringLiteral("it is not a file"));
        return refuse(OpenError::CannotOpen);
    }
    const Inspection inspection = info.size() == 0
                                      ? Inspection{Inspection::Empty, {}, ErrorKind::None, {}, {}}
                                      : InspectImmutable(path);
    switch (inspection.kind) {
        case Inspection::Ours:
            break;
        case Inspection::Empty:
            // Nothing written yet, and nothing may be: an empty list.
            fail(Error::Kind::ReadOnly, QStringLiteral("it is empty and may only be read"));
            return refuse(OpenError::CannotOpen);
        case Inspection::NotOurs:
        case Inspection::Newer:
        case Inspection::Corrupt:
            fail(inspection.error, inspection.reason + QStringLiteral("; it was left as it is"),
                 inspection.library, inspection.argument);
            return refuse(inspection.kind == Inspection::NotOurs ? OpenError::NotOurs
                          : inspection.kind == Inspection::Newer ? OpenError::Newer
                                                                 : OpenError::Corrupt);
    }
    m_connection = NewConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_connection);
    db.setDatabaseName(ImmutableUri(path));
    db.setConnectOptions(ImmutableOptions());
    if (!db.open()) {
        fail(KindOf(db.lastError()), db.lastError().text(), db.lastError().databaseText());
        refuse(OpenError::CannotOpen);
        close();
        return false;
    }
    m_readOnly = true;
    return true;
}

bool WatchStore::open(const QString &path) {
    close();
    begin();
    m_path = path;
    m_openError = OpenError::None;
    m_refusal = Error();
    bool made = false;
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
            fail(Error::Kind::CannotMake, QStringLiteral("its folder cannot be made"));
            return refuse(OpenError::CannotOpen);
        }
        // Made whole beside it, then moved into place unless another process has made one
        // meanwhile: no process ever sees a half-made list, and none replaces another's.
        const QString fresh =
            QStringLiteral("%1.new-%2-%3")
                .arg(path)
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
        MakeFailure failure = MakeListFile(fresh);
        if (failure.kind == ErrorKind::None) {
            QString error;
            made = MoveNoReplace(fresh, path, &error) == MoveResult::Moved;
            if (!made)
                failure = {error, ErrorKind::CannotMake, error};
        }
        for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                      QStringLiteral("-shm")})
            QFile::remove(fresh + suffix);
        if (!made && !QFileInfo::exists(path)) {
            fail(failure.kind == ErrorKind::None ? ErrorKind::CannotMake : failure.kind,
                 failure.text.isEmpty() ? QStringLiteral("it cannot be made") : failure.text,
                 failure.library);
            return refuse(OpenError::CannotOpen);
        }
    }
    const QFileInfo info(path);
    bool create = false;
    if (!info.isFile()) {
        fail(Error::Kind::NotAFile, QStringLiteral("it is not a file"));
        return refuse(OpenError::CannotOpen);
    }
    if (!MayWrite(path)) {
        fail(Error::Kind::ReadOnly,
             QStringLiteral("it may only be read here (it or its folder is read-only)"));
        return refuse(OpenError::CannotOpen);
    }
    // An empty file (made by hand, or left by a crash while a list was made in place) is made
    // a list where it is.
    if (info.size() == 0)
        create = true;
    if (!create) {
        const Inspection inspection = InspectFile(path);
        const auto refuseAs = [&](OpenError error) {
            fail(inspection.error, inspection.reason + QStringLiteral("; it was left as it is"),
                 inspection.library, inspection.argument);
            return refuse(error);
        };
        switch (inspection.kind) {
            case Inspection::Ours:
                break;
            case Inspection::Empty:
                create = true;
                break;
            case Inspection::NotOurs:
                return refuseAs(OpenError::NotOurs);
            case Inspection::Newer:
                return refuseAs(OpenError::Newer);
            case Inspection::Corrupt:
                return refuseAs(OpenError::Corrupt);
        }
    }
    if (!openReadWrite(create)) {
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
    m_connection = NewConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, m_connection);
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open())
        return fail(KindOf(db.lastError()), db.lastError().text(), db.lastError().databaseText());
    QSqlQuery query(db);
    if (!query.exec(Sql("PRAGMA foreign_keys=ON")))
        return failQuery(query);
    if (create) {
        // Made in rollback mode, in one transaction: a crash while it is made leaves an empty
        // file, never a half-made list. Another process may have made it meanwhile.
        WriteTransaction transaction(db);
        if (!transaction.isOpen())
            return failQuery(transaction.query());
        if (!query.exec(Sql("PRAGMA application_id")) || !query.next())
            return failQuery(query);
        const qint64 applicationId = query.value(0).toLongLong();
        if (!query.exec(Sql("SELECT count(*) FROM sqlite_master")) || !query.next())
            return failQuery(query);
        const qint64 objects = query.value(0).toLongLong();
        if (applicationId != kWatchApplicationId || objects == 0) {
            if (applicationId != 0 || objects != 0) {
                fail(Error::Kind::OtherProgram,
                     QStringLiteral("it belongs to another program; it was left as it is"));
                return refuse(OpenError::NotOurs);
            }
            if (!WriteSchema(query))
                return failQuery(query);
        }
        if (!transaction.commit())
            return failQuery(transaction.query());
    }
    if (!query.exec(Sql("PRAGMA synchronous=NORMAL")))
        return failQuery(query);
    // A list found in rollback-journal mode (an older one, or made by hand) is switched to WAL
    // mode only when it is first written to, after its whole file was found sound: the switch
    // rewrites the header, and a refused file is left as it was.
    if (!query.exec(Sql("PRAGMA journal_mode")) || !query.next())
        return failQuery(query);
    m_walPending =
        query.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
    query.finish();
    return !create || switchToWal();
}

void WatchStore::close() {
    m_verified = false;
    m_walPending = false;
    m_readOnly = false;
    m_indexed = false;
    if (m_connection.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

bool WatchStore::add(const QList<WatchAddition> &names, const QDateTime &now) {
    begin();
    if (!prepareWrite())
        return false;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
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
        find.addBindValue(request);
        if (!find.exec())
            return failQuery(find);
        const bool watched = find.next();
        if (!watched && StepFailed(find))
            return failQuery(find);
        if (watched) {
            const qint64 id = find.value(0).toLongLong();
            qint64 interval = find.value(1).toLongLong();
            const QString note = name.note.value_or(find.value(2).toString());
            qint64 nextDue = find.value(3).toLongLong();
            if (name.intervalSeconds) {
                interval = ClampInterval(*name.intervalSeconds);
                // From the last check, but never later than one interval from now (a last
                // check stamped by a clock that ran ahead).
                if (!find.value(4).isNull())
                    nextDue = std::min(find.value(4).toLongLong(), Ms(now)) + interval * 1000;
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

int WatchStore::remove(const QList<QByteArray> &requestsAscii) {
    begin();
    return writeEach("DELETE FROM names WHERE request = ?", requestsAscii.size(),
                     [&](QSqlQuery &query, qsizetype i) {
                         query.addBindValue(QString::fromLatin1(requestsAscii.at(i)));
                     });
}

namespace {

// The first bound value: the caller's now in milliseconds, or NULL to read next_due as written.
const char kListSelect[] =
    "SELECT n.id, n.typed, n.request, n.added, n.interval,"
    " CASE WHEN ? IS NULL THEN n.next_due ELSE min(n.next_due, ? + n.interval * 1000) END,"
    " n.note, c.time, c.verdict, c.reason, c.expires, c.status, c.drop_from, c.drop_to,"
    " c.drop_source FROM names n LEFT JOIN checks c ON c.id = n.last_check";

void BindNow(QSqlQuery &query, const QDateTime &now) {
    const QVariant ms = now.isValid() ? QVariant(Ms(now)) : QVariant(QMetaType::fromType<qint64>());
    query.addBindValue(ms);
    query.addBindValue(ms);
}

WatchedName ReadWatchedName(const QSqlQuery &query) {
    WatchedName name;
    name.id = query.value(0).toLongLong();
    name.typed = query.value(1).toString();
    name.requestAscii = query.value(2).toString().toLatin1();
    name.added = FromMs(query.value(3));
    name.intervalSeconds = query.value(4).toLongLong();
    name.nextDue = FromMs(query.value(5));
    name.note = query.value(6).toString();
    name.lastChecked = FromMs(query.value(7));
    if (name.lastChecked.isValid()) {
        name.nLastResult = query.value(8).toInt();
        name.lastReason = query.value(9).toString();
        name.expires = query.value(10).toString();
        name.status = SplitLines(query.value(11));
        name.drop = ReadDrop(query, 12);
    }
    return name;
}

}  // namespace

std::optional<WatchedName> WatchStore::find(const QByteArray &requestAscii,
                                            const QDateTime &now) const {
    begin();
    if (!isOpen())
        return failNotOpen(), std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(Sql(kListSelect) + Sql(" WHERE n.request = ?")))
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
    QList<WatchedName> names;
    if (!isOpen())
        return failNotOpen(), names;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(Sql(kListSelect) + Sql(" ORDER BY n.request")))
        return failQuery(query), names;
    BindNow(query, now);
    if (!query.exec())
        return failQuery(query), names;
    while (query.next())
        names.append(ReadWatchedName(query));
    if (StepFailed(query))
        return failQuery(query), QList<WatchedName>();
    return names;
}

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
    return FromMs(query.value(0));
}

// The names a claim may take: due by the first bound time and held by no claim at the second.
const char kClaimable[] = " WHERE next_due <= ? AND (claim_until IS NULL OR claim_until <= ?)";
// The names due later than one interval after the bound time: written under a clock that ran
// ahead.
const char kTooFarOut[] = " WHERE next_due - interval * 1000 > ?";  // names_scheduled
// The due names (by the first bound time) that a claim holds at the second.
const char kHeldSelect[] =
    "SELECT count(*), max(claim_until) FROM names WHERE next_due <= ? AND claim_until > ?";

QList<WatchClaim> WatchStore::claim(const QDateTime &now, int maxCount, Claiming what,
                                    qint64 leaseSeconds, WatchHeld *held) {
    begin();
    QList<WatchClaim> claims;
    if (held)
        *held = WatchHeld();
    if (!isOpen())
        return failNotOpen(), claims;
    if (maxCount <= 0)
        return claims;  // SQLite would read a negative LIMIT as none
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
        if (!query.exec() || !query.next())
            return failQuery(query);
        *held = WatchHeld{query.value(0).toInt(), FromMs(query.value(1))};
        return true;
    };
    // Whether any name matches `where`, bound to the two times.
    const auto any = [&](const char *where, bool both, bool &found) {
        QSqlQuery probe(db);
        probe.setForwardOnly(true);
        if (!probe.prepare(Sql("SELECT 1 FROM names") + Sql(where) + Sql(" LIMIT 1")))
            return failQuery(probe);
        probe.addBindValue(both ? dueBy : Ms(now));
        if (both)
            probe.addBindValue(Ms(now));
        if (!probe.exec())
            return failQuery(probe);
        found = probe.next();
        return found || !StepFailed(probe) || failQuery(probe);
    };
    // A run with nothing to do reads the due index and the table of names and writes nothing:
    // no lock, and no reading of the whole file before a first write.
    bool claimable = false;
    bool tooFarOut = false;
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
        if (!pull.prepare(Sql("UPDATE names SET next_due = ? + interval * 1000") + Sql(kTooFarOut)))
            return failQuery(pull), claims;
        pull.addBindValue(Ms(now));
        pull.addBindValue(Ms(now));
        if (!pull.exec())
            return failQuery(pull), claims;
    }
    if (!readHeld())
        return claims;
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.prepare(Sql("SELECT id, typed, request FROM names") + Sql(kClaimable) +
                        Sql(" ORDER BY next_due, id LIMIT ?")))
        return failQuery(select), claims;
    select.addBindValue(dueBy);
    select.addBindValue(Ms(now));
    select.addBindValue(maxCount);
    if (!select.exec())
        return failQuery(select), claims;
    const qint64 token = qint64(QRandomGenerator::system()->generate64() >> 1);
    while (select.next()) {
        claims.append(WatchClaim{select.value(0).toLongLong(), select.value(1).toString(),
                                 select.value(2).toString().toLatin1(), token});
    }
    if (StepFailed(select))
        return failQuery(select), QList<WatchClaim>();
    select.finish();
    QSqlQuery update(db);
    if (!update.prepare(Sql("UPDATE names SET claim_until = ?, claim_token = ? WHERE id = ?")))
        return failQuery(update), QList<WatchClaim>();
    for (const WatchClaim &c : claims) {
        update.addBindValue(Ms(now) + leaseSeconds * 1000);
        update.addBindValue(token);
        update.addBindValue(c.nameId);
        if (!update.exec())
            return failQuery(update), QList<WatchClaim>();
    }
    if (!transaction.commit())
        return failQuery(transaction.query()), QList<WatchClaim>();
    return claims;
}

bool WatchStore::renew(const QList<WatchClaim> &claims, const QDateTime &now, qint64 leaseSeconds) {
    begin();
    return writeEach("UPDATE names SET claim_until = ? WHERE id = ? AND claim_token = ?",
                     claims.size(), [&](QSqlQuery &query, qsizetype i) {
                         query.addBindValue(Ms(now) + leaseSeconds * 1000);
                         query.addBindValue(claims.at(i).nameId);
                         query.addBindValue(claims.at(i).token);
                     }) >= 0;
}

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
    if (!query.prepare(Sql("SELECT interval, st_baseline, st_verdict, st_status, st_expires,"
                           " st_registrar, st_registrar_id, st_expiry_marks, st_failures,"
                           " st_unreachable, claim_token FROM names WHERE id = ? AND request = ?")))
        return failQuery(query), std::nullopt;
    query.addBindValue(claim.nameId);
    query.addBindValue(QString::fromLatin1(claim.requestAscii));
    if (!query.exec())
        return failQuery(query), std::nullopt;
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
    if (query.value(10).isNull() || query.value(10).toLongLong() != claim.token)
        return drop(Dropped::NotHeld);
    const qint64 interval = query.value(0).toLongLong();
    WatchState before;
    before.baseline = query.value(1).toBool();
    before.nVerdict = query.value(2).toInt();
    before.status = SplitLines(query.value(3));
    before.expires = query.value(4).toString();
    before.registrar = query.value(5).toString();
    before.registrarIanaId = query.value(6).toString();
    before.expiryMarks = query.value(7).toInt();
    before.failures = query.value(8).toInt();
    before.unreachableReported = query.value(9).toBool();
    query.finish();
    const WatchEvaluation evaluation = EvaluateWatchCheck(before, check, now);

    // The answer is kept when it differs from the last one kept for the name.
    QVariant answerId(QMetaType::fromType<qint64>());
    if (!check.received.isEmpty()) {
        if (!query.prepare(Sql("SELECT id, received FROM answers WHERE name_id = ?"
                               " ORDER BY id DESC LIMIT 1")))
            return failQuery(query), std::nullopt;
        query.addBindValue(claim.nameId);
        if (!query.exec())
            return failQuery(query), std::nullopt;
        if (query.next() && query.value(1).toByteArray() == check.received)
            answerId = query.value(0);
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
                           " dnssec, drop_from, drop_to, drop_source, answer_id)"
                           " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failQuery(query), std::nullopt;
    query.addBindValue(claim.nameId);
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
    query.addBindValue(f.dnssec ? QVariant(int(*f.dnssec)) : QVariant(QMetaType::fromType<int>()));
    BindDrop(query, f.drop);
    query.addBindValue(answerId);
    if (!query.exec())
        return failQuery(query), std::nullopt;
    const qint64 checkId = query.lastInsertId().toLongLong();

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
    if (!query.prepare(
            Sql("UPDATE names SET last_check = ?, next_due = ?, claim_until = NULL,"
                " claim_token = NULL, st_baseline = ?, st_verdict = ?, st_status = ?,"
                " st_expires = ?, st_registrar = ?, st_registrar_id = ?, st_expiry_marks = ?,"
                " st_failures = ?, st_unreachable = ? WHERE id = ?")))
        return failQuery(query), std::nullopt;
    query.addBindValue(checkId);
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
    return evaluation.events;
}

QList<WatchHistoryEntry> WatchStore::history(const QByteArray &requestAscii, int limit) const {
    begin();
    QList<WatchHistoryEntry> entries;
    if (!isOpen())
        return failNotOpen(), entries;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(Sql("SELECT c.id, c.time, c.verdict, c.reason, c.source, c.created,"
                           " c.expires, c.updated, c.registrar, c.registrar_id, c.status,"
                           " c.nameservers, c.dnssec, c.drop_from, c.drop_to, c.drop_source,"
                           " c.answer_id FROM checks c JOIN names n ON n.id = c.name_id"
                           " WHERE n.request = ? ORDER BY c.id DESC LIMIT ?")))
        return failQuery(query), entries;
    query.addBindValue(QString::fromLatin1(requestAscii));
    query.addBindValue(limit);
    if (!query.exec())
        return failQuery(query), entries;
    while (query.next()) {
        WatchHistoryEntry entry;
        entry.id = query.value(0).toLongLong();
        WatchCheck &c = entry.check;
        c.time = FromMs(query.value(1));
        c.nResult = query.value(2).toInt();
        c.reason = query.value(3).toString();
        c.source = SourceFromName(query.value(4).toString());
        c.fields.created = query.value(5).toString();
        c.fields.expires = query.value(6).toString();
        c.fields.updated = query.value(7).toString();
        c.fields.registrar = query.value(8).toString();
        c.fields.registrarIanaId = query.value(9).toString();
        c.fields.status = SplitLines(query.value(10));
        c.fields.nameservers = SplitLines(query.value(11));
        if (!query.value(12).isNull())
            c.fields.dnssec = query.value(12).toInt() != 0;
        c.fields.drop = ReadDrop(query, 13);
        entry.answerKept = !query.value(16).isNull();
        entries.append(entry);
    }
    if (StepFailed(query))
        return failQuery(query), QList<WatchHistoryEntry>();
    return entries;
}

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
        return query.value(0).toByteArray();
    if (StepFailed(query))
        failQuery(query);
    return QByteArray();
}

QList<WatchStoredEvent> WatchStore::events(const QDateTime &since) const {
    begin();
    QList<WatchStoredEvent> events;
    if (!isOpen())
        return failNotOpen(), events;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.prepare(Sql("SELECT e.id, n.typed, n.request, e.time, e.kind, e.old_value,"
                           " e.new_value, e.verdict, e.drop_from, e.drop_to, e.drop_source, e.shown"
                           " FROM events e JOIN names n ON n.id = e.name_id WHERE e.time >= ?"
                           " ORDER BY e.time, e.id")))
        return failQuery(query), events;
    query.addBindValue(Ms(since));
    if (!query.exec())
        return failQuery(query), events;
    while (query.next()) {
        const auto kind = WatchEventKindFromName(query.value(4).toString());
        if (!kind)
            continue;  // a kind of a later schema: not this program's to show
        WatchStoredEvent stored;
        stored.id = query.value(0).toLongLong();
        stored.typed = query.value(1).toString();
        stored.requestAscii = query.value(2).toString().toLatin1();
        stored.time = FromMs(query.value(3));
        stored.event.kind = *kind;
        stored.event.oldValue = query.value(5).toString();
        stored.event.newValue = query.value(6).toString();
        stored.event.nResult = query.value(7).toInt();
        stored.event.drop = ReadDrop(query, 8);
        stored.shown = query.value(11).toBool();
        events.append(stored);
    }
    if (StepFailed(query))
        return failQuery(query), QList<WatchStoredEvent>();
    return events;
}

bool WatchStore::markShown(const QList<qint64> &eventIds) {
    begin();
    return writeEach("UPDATE events SET shown = 1 WHERE id = ?", eventIds.size(),
                     [&](QSqlQuery &query, qsizetype i) { query.addBindValue(eventIds.at(i)); }) >=
           0;
}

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
        affected += std::max(query.numRowsAffected(), 0);
    }
    if (!transaction.commit())
        return failQuery(transaction.query()), -1;
    return affected;
}
