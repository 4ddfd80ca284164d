#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

// Looks into a watch list's file beside the store, through a connection of the test's own.

// The first column of the first row of `sql`, or an invalid QVariant on failure.
QVariant QueryValue(const QString &path, const QString &sql);
// Runs each statement; false on the first failure.
bool ExecuteAll(const QString &path, const QStringList &statements);

QByteArray FileBytes(const QString &path);
bool WriteFileBytes(const QString &path, const QByteArray &bytes);
// The files SQLite keeps beside a database that exist now.
QStringList SideFiles(const QString &path);
// Runs `sql` on the connection of the one watch list open in this process (false when there
// is not exactly one), as SQLite's limits are set: PRAGMA max_page_count=1 keeps the file at
// the pages it has, as a full disk does.
bool ExecuteOnOpenList(const QString &sql);

// A watch list of `names` names (name-0.com …), each checked once at WatchT0() with an answer
// of its own, whose answers' table then has its first page overwritten: the table of names is
// sound, the rest of the file is not. The file is left in `journalMode` (PRAGMA journal_mode:
// "wal" as the program makes it, or "delete", SQLite's rollback journal). False when it
// cannot be made. `before`: statements run on the sound list before it is damaged.
bool WriteListWithDamagedAnswers(const QString &path, int names,
                                 const QString &journalMode = QStringLiteral("wal"),
                                 const QStringList &before = {});
