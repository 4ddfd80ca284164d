#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "record/recordfields.h"
#include "watch/watchevents.h"
#include "watch/watchfileguard.h"
#include "watch/watchschema.h"

inline constexpr qint64 kWatchDefaultIntervalSeconds = 86400;
inline constexpr qint64 kWatchMinIntervalSeconds = 3600;
// How long a claimed name stays out of other hands when its check never reports back.
inline constexpr qint64 kWatchDefaultLeaseSeconds = 600;
inline constexpr int kWatchChecksKept = 1000;  // per name, the newest
inline constexpr int kWatchAnswersKept = 20;   // per name, the newest distinct answers

// A name to watch. An interval or note left out keeps a watched name's own, and gives a new
// name the default interval and no note.
struct WatchAddition {
    QString typed;
    QByteArray requestAscii;  // the name as the request carries it: its identity in the list
    std::optional<qint64> intervalSeconds;
    std::optional<QString> note;
};

// A name to watch as a member of a group, with the kind of lookalike of the group's name it is.
struct WatchGroupMember {
    WatchAddition name;
    QString kind;
};

// A watched name with what its last check found, as the list shows it.
struct WatchedName {
    qint64 id = 0;
    QString typed;
    QByteArray requestAscii;
    QDateTime added;  // UTC, like every time the store gives back
    qint64 intervalSeconds = kWatchDefaultIntervalSeconds;
    QDateTime nextDue;
    QString note;
    QDateTime lastChecked;  // invalid before the first check
    int nLastResult = RESULT_ERROR;
    QString lastReason;
    QString expires;
    QStringList status;
    std::optional<DropForecast> drop;
    QString group;      // the group it was added with; empty: none
    QString groupKind;  // its kind in the group
};

// A name taken out for one check; only its holder's report or release frees it before the
// lease ends.
struct WatchClaim {
    qint64 nameId = 0;
    QString typed;
    QByteArray requestAscii;
    qint64 token = 0;
};

// The due names that other claims hold (another run's, or a run's that ended without giving
// them back): how many, and when the last of those claims runs out.
struct WatchHeld {
    int count = 0;
    QDateTime until;
};

struct WatchHistoryEntry {
    qint64 id = 0;
    WatchCheck check;  // `received` left empty: see WatchStore::answer
    bool answerKept = false;
};

struct WatchStoredEvent {
    qint64 id = 0;
    QString typed;
    QByteArray requestAscii;
    QDateTime time;
    WatchEvent event;
    bool shown = false;
};

// The watch list: one SQLite file, shared by any number of processes at once. Each call is
// one transaction; a name's check is written whole or not at all, so a process cut short
// leaves the state before it. Every time comes in as a parameter (the caller's clock) and is
// kept to the millisecond in UTC. A name is never due later than one interval after the
// caller's now: a time written under a clock that ran ahead is pulled back when it is read.
class WatchStore {
public:
    using OpenError = WatchOpenError;

    // Why one call failed (watch/watchfileguard.h).
    using Error = WatchStoreError;

    enum class Claiming { DueOnly, All };
    // Why record() wrote nothing for a check: the name was removed meanwhile, or the claim that
    // took it is no longer held (given back, or its lease ran out and another run took it).
    enum class Dropped { No, Removed, NotHeld };

    WatchStore();
    ~WatchStore();
    WatchStore(const WatchStore &) = delete;
    WatchStore &operator=(const WatchStore &) = delete;

    // watch.sqlite in the window's application data folder (QStandardPaths::AppDataLocation of
    // the application "feldarin"), the same for the companion.
    static QString defaultPath();

    // Opens the list, creating it when the file is missing or empty. A file that is not a
    // watch list, is one of a newer schema, or is damaged is refused and left as it was, byte
    // for byte: the header, the schema and the table of names are read through a read-only
    // connection at once, and the rest of the file before the first write of this opening
    // (a write then fails with OpenError::Corrupt and the list is closed). A read that meets a
    // damaged page fails with OpenError::Corrupt too. A list of an earlier schema is brought
    // to this one at that first write, in one transaction; until then it is read as it is.
    bool open(const QString &path);
    // Opens an existing list only to read it. When the user may write to the file and its
    // folder, as open() does; otherwise read-only, without SQLite's locks, as an immutable file
    // (isReadOnly()): what another process still holds in the list's log is not seen, so the
    // list may be behind. A missing file is not made: false with OpenError::CannotOpen.
    bool openForReading(const QString &path);
    // Opened read-only by openForReading: every write fails.
    bool isReadOnly() const { return m_readOnly; }

    // The reading of the whole file that the first write of an opening waits for, through a
    // read-only connection of its own: callable from any thread, so that a front end can have
    // it done in the background and hand the result to acceptFileCheck.
    using FileCheck = WatchFileCheck;
    static FileCheck checkWholeFile(const QString &path);
    // Takes a check of this list's file made since it was opened: sound, the first write needs
    // none of its own; damaged, the list is refused and closed as a write would have found.
    void acceptFileCheck(const FileCheck &check);
    bool isFileChecked() const { return m_verified; }
    void close();
    bool isOpen() const { return !m_connection.isEmpty(); }
    // Why the list was refused, at its opening or later.
    OpenError openError() const { return m_openError; }
    // Why the list was refused; Kind::None while it is not.
    const Error &refusal() const { return m_refusal; }
    // Why the last call failed; Kind::None when it did not. Every call but the accessors
    // starts with none: a failure belongs to the call that met it. A call on a list refused
    // fails with the refusal.
    const Error &error() const { return m_error; }
    // The last call's error in the companion's English sentence, naming the file; empty when
    // it did not fail.
    QString errorString() const { return m_error.text; }
    QString path() const { return m_path; }

    // Adds the names, all or none; a name already watched gets the interval and note given.
    // Intervals under an hour are raised to an hour. A new name is due at once.
    bool add(const QList<WatchAddition> &names, const QDateTime &now);
    // Adds the names that are not watched yet to the group (named after the name they are
    // lookalikes of), all or none, in one transaction: each due at once, with its kind. A
    // name already watched is kept as it is, in its own group or none. The number added; -1
    // on failure.
    int addGroup(const QString &group, const QList<WatchGroupMember> &members,
                 const QDateTime &now);
    // The number of the names that were watched and are no longer; -1 on failure.
    int remove(const QList<QByteArray> &requestsAscii);
    // Removes the group's names with their checks and events; the number removed, -1 on
    // failure. Group names are compared without case.
    int removeGroup(const QString &group);
    // With a valid now, each name's next due time is at most one interval after it; without
    // one, as written.
    std::optional<WatchedName> find(const QByteArray &requestAscii,
                                    const QDateTime &now = QDateTime()) const;
    QList<WatchedName> list(const QDateTime &now = QDateTime()) const;  // by name
    // The group's names, by name.
    QList<WatchedName> listGroup(const QString &group, const QDateTime &now = QDateTime()) const;
    // The time the next name falls due; invalid when none is watched.
    QDateTime nextDue(const QDateTime &now = QDateTime()) const;

    // Takes out up to maxCount names that are due (or all names) and not held by another
    // claim, the longest overdue first. A due time more than an interval after now is pulled
    // back to one interval after it first. held, when given, receives the due names that
    // other claims hold.
    QList<WatchClaim> claim(const QDateTime &now, int maxCount, Claiming what = Claiming::DueOnly,
                            qint64 leaseSeconds = kWatchDefaultLeaseSeconds,
                            WatchHeld *held = nullptr);
    // Holds the names a little longer: a run that outlasts the lease keeps them out of other
    // hands while it lives, and one that dies frees them a lease after its last renewal. A claim
    // no longer held (its lease ran out and another took it) is left to its new holder.
    bool renew(const QList<WatchClaim> &claims, const QDateTime &now,
               qint64 leaseSeconds = kWatchDefaultLeaseSeconds);
    // Gives back a name whose check will not finish; it stays due as it was.
    bool release(const WatchClaim &claim);
    // Writes one finished check, its events and the name's next due time in one transaction
    // and returns the events found; nullopt on failure (nothing written). The check is written
    // only while its claim still holds the name it was taken for, as that transaction reads
    // them: otherwise nothing is written, the list is empty and dropped says why.
    std::optional<QList<WatchEvent>> record(const WatchClaim &claim, const WatchCheck &check,
                                            const QDateTime &now, Dropped *dropped = nullptr);

    // The newest checks of a name first.
    QList<WatchHistoryEntry> history(const QByteArray &requestAscii,
                                     int limit = kWatchChecksKept) const;
    // The answer a check received, when it is still kept.
    QByteArray answer(qint64 checkId) const;
    // Events found at or after `since`, oldest first.
    QList<WatchStoredEvent> events(const QDateTime &since) const;
    bool markShown(const QList<qint64> &eventIds);

private:
    bool openReadWrite(bool create);
    // Opens the list where open() has found it: checked, with its kind known.
    bool openChecked(const QString &path, bool forReading);
    // Puts a list found in rollback-journal mode in WAL mode, once its whole file is sound.
    bool switchToWal();
    // Whether a write may go ahead: the list is open and was found sound whole once.
    bool prepareWrite();
    QList<WatchedName> readList(const char *where, const QString &group,
                                const QDateTime &now) const;
    // Runs the statement once for each of `count` rows bound by `bind`, in one write
    // transaction; the rows changed, -1 on failure (nothing written).
    int writeEach(const char *sql, qsizetype count,
                  const std::function<void(class QSqlQuery &, qsizetype)> &bind);
    // Clears the error of the call before: each public call starts with this.
    void begin() const { m_error = Error(); }
    bool fail(Error::Kind kind, const QString &what, const QString &library = QString(),
              const QString &argument = QString()) const;
    bool failQuery(const class QSqlQuery &query) const;
    bool failNotOpen() const;
    // Marks the list refused for the error that fail() just set.
    bool refuse(OpenError why) const;
    // Fails the opening, and marks the list refused, for what its file's guard found.
    bool refuseAdmission(const WatchAdmission &admission) const;
    // Marks the list refused as damaged, with SQLite's or quick_check's words (`detail`: as
    // the companion writes them; `library`: SQLite's own).
    bool failDamaged(const QString &detail, const QString &library) const;
    void takeFileCheck(const FileCheck &check);

    QString m_path;
    QString m_connection;
    mutable OpenError m_openError = OpenError::None;
    mutable Error m_refusal;
    mutable Error m_error;
    bool m_verified = false;
    bool m_walPending = false;  // in rollback-journal mode until its first write
    bool m_readOnly = false;
    bool m_indexed = false;  // the list has every index this program reads by
    // The list's schema version: one before this program's is read without the columns it
    // lacks until the first write brings it to this one.
    int m_schema = 0;
};
