#include "watch/watchfileguard.h"

#include <unistd.h>
#include <QAtomicInteger>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtEndian>
#include <optional>

#include "watch/movenoreplace.h"
#include "watch/watchschema.h"

namespace {

const char kSqliteMagic[] = "SQLite format 3";  // 16 bytes with its NUL
constexpr int kHeaderSize = 100;

using ErrorKind = WatchStoreError::Kind;

QString Sql(const char *text) {
    return QString::fromLatin1(text);
}

}  // namespace

QVariant WatchOnlyValue(const QSqlQuery &query) {
    return query.value(0);
}

QString WatchSqlDriver() {
    return QStringLiteral("QSQLITE");
}

QString NewWatchConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("feldarin-watch-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Runs `work` on a connection of its own to `name` (a path or an SQLite URI) with `options`,
// once it has tried to open; the connection is closed and let go before this returns.
void WithOwnWatchConnection(const QString &name, const QString &options,
                            const std::function<void(QSqlDatabase &)> &work) {
    const QString connection = NewWatchConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(WatchSqlDriver(), connection);
        db.setDatabaseName(name);
        db.setConnectOptions(options);
        db.open();
        work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

// A read-only connection that waits for writers, as another process's list needs.
QString WatchReadOnlyOptions() {
    return QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kWatchBusyTimeoutMs);
}

// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes.
bool IsWatchDamageError(const QSqlError &error) {
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == 11 || code == 26;
}

// The kind of a failure SQLite reported, by its primary result code.
WatchStoreError::Kind WatchErrorKindOf(const QSqlError &error) {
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

// The URI of a list read as an immutable file: no lock is taken and no -wal or -shm made.
QString WatchImmutableUri(const QString &path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=ro&immutable=1");
}

QString WatchImmutableOptions() {
    return QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
}

namespace {

// What the first bytes of a file and a read-only look say about it, before any connection
// that could write is opened: the kind of file, and for one refused the kind of error and the
// clause that says why, in English.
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

// With nothing beside it the file alone is the whole database, and it is read as immutable:
// SQLite then makes no -wal or -shm file either. In use (another process has the list open,
// or one was cut short), the log must be read too, through the files already there.
Inspection InspectReadOnly(const QString &path, bool inUse) {
    Inspection result;
    const QString name = inUse ? path : WatchImmutableUri(path);
    const QString options = inUse ? WatchReadOnlyOptions() : WatchImmutableOptions();
    WithOwnWatchConnection(name, options, [&](QSqlDatabase &db) {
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
                applicationId = WatchOnlyValue(query).toLongLong();
                read = query.exec(Sql("PRAGMA user_version")) && query.next();
            }
            if (read) {
                userVersion = WatchOnlyValue(query).toLongLong();
                enum Column { Type, Name };
                read = query.exec(Sql("SELECT type, name FROM sqlite_master"));
                while (read && query.next()) {
                    if (query.value(Type).toString() == QLatin1String("table"))
                        tables.append(query.value(Name).toString());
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
                for (const char *table : kWatchTables) {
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
                    } else if (WatchOnlyValue(query).toString() != QLatin1String("ok")) {
                        const QString words = WatchOnlyValue(query).toString();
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

// Why a new list could not be made: the companion's clause, its kind and SQLite's or the
// system's words. Kind::None when it was made.
struct MakeFailure {
    QString text;
    ErrorKind kind = ErrorKind::None;
    QString library;
};

MakeFailure MakeFailureOf(const QSqlError &error) {
    const ErrorKind kind = WatchErrorKindOf(error);
    return {error.text(), kind == ErrorKind::Failed ? ErrorKind::CannotMake : kind,
            error.databaseText()};
}

// Makes a whole new list at `path`, a file no other process knows of, and leaves it in WAL
// mode with nothing beside it.
MakeFailure MakeListFile(const QString &path) {
    MakeFailure failure;
    WithOwnWatchConnection(path, QString(), [&](QSqlDatabase &db) {
        if (!db.isOpen()) {
            failure = MakeFailureOf(db.lastError());
        } else {
            QSqlQuery query(db);
            // The switch to WAL mode last: a list without its marks is never in WAL mode.
            if (!query.exec(Sql("BEGIN IMMEDIATE")) || !WriteWatchSchema(query) ||
                !query.exec(Sql("COMMIT")) || !query.exec(Sql("PRAGMA journal_mode=WAL")) ||
                !query.next())
                failure = MakeFailureOf(query.lastError());
            else if (WatchOnlyValue(query).toString().compare(QLatin1String("wal"),
                                                              Qt::CaseInsensitive) != 0)
                failure = {
                    QStringLiteral("it cannot be put in WAL mode"), ErrorKind::CannotMake, {}};
        }
    });
    return failure;
}

WatchAdmission Refusal(WatchOpenError why, ErrorKind kind, const QString &reason,
                       const QString &library = QString(), const QString &argument = QString()) {
    WatchAdmission admission;
    admission.why = why;
    admission.kind = kind;
    admission.reason = reason;
    admission.library = library;
    admission.argument = argument;
    return admission;
}

WatchAdmission Admitted(WatchAdmission::Way way, bool made = false) {
    WatchAdmission admission;
    admission.way = way;
    admission.made = made;
    return admission;
}

// The refusal of a file the inspection found not ours, newer or damaged.
WatchAdmission RefusalOf(const Inspection &inspection) {
    const WatchOpenError why = inspection.kind == Inspection::NotOurs ? WatchOpenError::NotOurs
                               : inspection.kind == Inspection::Newer ? WatchOpenError::Newer
                                                                      : WatchOpenError::Corrupt;
    return Refusal(why, inspection.error,
                   inspection.reason + QStringLiteral("; it was left as it is"), inspection.library,
                   inspection.argument);
}

}  // namespace

WatchFileCheck QuickCheckWholeWatchFile(const QSqlDatabase &db) {
    WatchFileCheck result;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(Sql("PRAGMA quick_check")) || !query.next()) {
        const QSqlError error = query.lastError();
        if (IsWatchDamageError(error)) {
            result.done = true;
            result.damage = error.text();
        } else {
            result.failure = error.text();
            result.failureKind = WatchErrorKindOf(error);
        }
        result.library = error.databaseText();
        return result;
    }
    result.done = true;
    const QString text = WatchOnlyValue(query).toString();
    if (text != QLatin1String("ok"))
        result.damage = result.library = text;
    return result;
}

WatchFileCheck CheckWholeWatchFile(const QString &path) {
    WatchFileCheck result;
    WithOwnWatchConnection(path, WatchReadOnlyOptions(), [&](QSqlDatabase &db) {
        if (db.isOpen()) {
            result = QuickCheckWholeWatchFile(db);
        } else {
            const QSqlError error = db.lastError();
            result.failure = error.text();
            result.failureKind = WatchErrorKindOf(error);
            result.library = error.databaseText();
        }
    });
    return result;
}

WatchAdmission AdmitWatchFile(const QString &path) {
    bool made = false;
    if (!QFileInfo::exists(path)) {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return Refusal(WatchOpenError::CannotOpen, ErrorKind::CannotMake,
                           QStringLiteral("its folder cannot be made"));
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
        if (!made && !QFileInfo::exists(path))
            return Refusal(
                WatchOpenError::CannotOpen,
                failure.kind == ErrorKind::None ? ErrorKind::CannotMake : failure.kind,
                failure.text.isEmpty() ? QStringLiteral("it cannot be made") : failure.text,
                failure.library);
    }
    const QFileInfo info(path);
    if (!info.isFile())
        return Refusal(WatchOpenError::CannotOpen, ErrorKind::NotAFile,
                       QStringLiteral("it is not a file"));
    if (!MayWrite(path))
        return Refusal(WatchOpenError::CannotOpen, ErrorKind::ReadOnly,
                       QStringLiteral("it may only be read here (it or its folder is read-only)"));
    // An empty file (made by hand, or left by a crash while a list was made in place) is made
    // a list where it is.
    if (info.size() == 0)
        return Admitted(WatchAdmission::Create, made);
    const Inspection inspection = InspectFile(path);
    switch (inspection.kind) {
        case Inspection::Ours:
            return Admitted(WatchAdmission::Open, made);
        case Inspection::Empty:
            return Admitted(WatchAdmission::Create, made);
        case Inspection::NotOurs:
        case Inspection::Newer:
        case Inspection::Corrupt:
            break;
    }
    return RefusalOf(inspection);
}

WatchAdmission AdmitWatchFileForReading(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return Refusal(WatchOpenError::CannotOpen, ErrorKind::Missing,
                       QStringLiteral("it does not exist"));
    if (MayWrite(path))
        return Admitted(WatchAdmission::AsForWriting);
    if (!info.isFile())
        return Refusal(WatchOpenError::CannotOpen, ErrorKind::NotAFile,
                       QStringLiteral("it is not a file"));
    // Nothing written yet, and nothing may be: an empty list.
    if (info.size() == 0)
        return Refusal(WatchOpenError::CannotOpen, ErrorKind::ReadOnly,
                       QStringLiteral("it is empty and may only be read"));
    const Inspection inspection = InspectImmutable(path);
    switch (inspection.kind) {
        case Inspection::Ours:
            return Admitted(WatchAdmission::Open);
        case Inspection::Empty:
            return Refusal(WatchOpenError::CannotOpen, ErrorKind::ReadOnly,
                           QStringLiteral("it is empty and may only be read"));
        case Inspection::NotOurs:
        case Inspection::Newer:
        case Inspection::Corrupt:
            break;
    }
    return RefusalOf(inspection);
}
