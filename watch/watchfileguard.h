#pragma once

#include <QString>
#include <functional>

// The guard of a watch list's file: what is looked at before a connection that could write to
// it opens (its header, its marks, its schema, the table of names), the refusal of a file that
// is not a list of ours, is newer or is damaged, which leaves it as it was, byte for byte, and
// the reading of its whole file before the first write. It reports in the store's typed
// errors.

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class QVariant;

// Why one call of the watch list failed. The kind names the program's sentence, which a front
// end renders in its language; library is what SQLite or the system said, in its own words,
// for the front end to put in parentheses after it; text is the companion's English sentence.
struct WatchStoreError {
    enum class Kind {
        None,
        NotOpen,
        Missing,          // the file does not exist
        NotAFile,         // a folder or some other thing where the file is to be
        CannotMake,       // the file or its folder cannot be made
        ReadOnly,         // it or its folder is read-only, or it was opened only to be read
        NotSqlite,        // not an SQLite database
        OtherProgram,     // an SQLite database of another program's
        Newer,            // a watch list of a newer schema
        CutShort,         // shorter than its header says
        BadHeader,        // a header that no SQLite file has
        NoSchemaVersion,  // a watch list's mark without the schema's version
        TableMissing,     // argument: the table
        Unreadable,       // it cannot be read (library says why)
        Damaged,          // SQLite or its integrity check found damaged pages
        NoRequestForm,    // a name to watch without the form its request carries
        DiskFull,         // SQLite could not make the file larger
        Busy,             // another process kept it locked longer than the wait
        Failed,           // any other failure of SQLite or of the file system
    };
    Kind kind = Kind::None;
    QString argument;
    QString library;
    QString text;  // "watch list file PATH: ..."
    bool isError() const { return kind != Kind::None; }
    // The damage that refuses the list, at its opening or later.
    bool isDamage() const { return kind >= Kind::CutShort && kind <= Kind::Damaged; }
};

// Why a list was refused, at its opening or later.
enum class WatchOpenError { None, NotOurs, Newer, Corrupt, CannotOpen };

// The reading of a list's whole file (PRAGMA quick_check), which the first write of an opening
// waits for.
struct WatchFileCheck {
    bool done = false;  // false: it could not be read (failure says why)
    QString damage;     // empty when the file is sound
    QString failure;
    WatchStoreError::Kind failureKind = WatchStoreError::Kind::None;
    QString library;  // SQLite's own words for the damage or the failure
};

// How a list may be opened, as the guard finds it before any connection to it that could
// write: or why it is refused, and left as it was.
struct WatchAdmission {
    enum Way {
        Refused,
        Open,          // a list of ours
        Create,        // an empty file, made a list where it is
        AsForWriting,  // asked only to be read, but the user may write to it: opened as to write
    } way = Refused;
    bool made = false;  // a new list was made just now and moved into place
    // When refused: why, and the clause that ends the store's sentence, with SQLite's or the
    // system's words and the argument of the error.
    WatchOpenError why = WatchOpenError::None;
    WatchStoreError::Kind kind = WatchStoreError::Kind::None;
    QString reason;
    QString library;
    QString argument;
};

// The guard of a list to be written: a missing one is made whole beside it and moved into place
// unless another process made one meanwhile; a folder, a file the user may not write to, another
// program's file, a newer list or a damaged one is refused.
WatchAdmission AdmitWatchFile(const QString &path);
// The guard of a list only to be read: a missing or empty file is refused, not made; one the
// user may write to is admitted as to write (AsForWriting); any other is looked at as it is
// on disk, and admitted to be read as an immutable file.
WatchAdmission AdmitWatchFileForReading(const QString &path);

// The SQLite plumbing the guard and the store share.
inline constexpr int kWatchBusyTimeoutMs = 10000;
QString WatchSqlDriver();
// A connection name of its own, unique in the process.
QString NewWatchConnectionName();
// Runs `work` on a connection of its own to `name` (a path or an SQLite URI) with `options`,
// once it has tried to open; the connection is closed and let go before this returns.
void WithOwnWatchConnection(const QString &name, const QString &options,
                            const std::function<void(QSqlDatabase &)> &work);
// A read-only connection that waits for writers, as another process's list needs.
QString WatchReadOnlyOptions();
// The URI of a list read as an immutable file, and its options: no lock is taken and no -wal
// or -shm made.
QString WatchImmutableUri(const QString &path);
QString WatchImmutableOptions();
// The value of the current row of a query of one column, such as a PRAGMA's or an aggregate's.
QVariant WatchOnlyValue(const QSqlQuery &query);
// SQLITE_CORRUPT and SQLITE_NOTADB, with or without their extended codes.
bool IsWatchDamageError(const QSqlError &error);
// The kind of a failure SQLite reported, by its primary result code.
WatchStoreError::Kind WatchErrorKindOf(const QSqlError &error);

// PRAGMA quick_check of the whole file through `db`: every page read once.
WatchFileCheck QuickCheckWholeWatchFile(const QSqlDatabase &db);
// The same through a read-only connection of its own: callable from any thread.
WatchFileCheck CheckWholeWatchFile(const QString &path);
