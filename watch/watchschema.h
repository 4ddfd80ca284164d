#pragma once

#include <QString>
#include <QtGlobal>

#include "outcome/errorreason.h"

class QSqlQuery;

// PRAGMA application_id of a watch list: "FELD".
inline constexpr qint32 kWatchApplicationId = 0x46454c44;
// PRAGMA user_version: the schema this program writes. A file with a higher one is refused.
// 1: each check's reason as English text; 2: its code and arguments beside it; 3: a name's
// group (the lookalikes of one name) and its kind in it.
inline constexpr int kWatchSchemaVersion = 3;
// The first schema whose checks keep their reasons' codes, and whose names have groups.
inline constexpr int kWatchCodedSchema = 2;
inline constexpr int kWatchGroupedSchema = 3;

// The tables a watch list of this schema holds; a file of ours without one of them is damaged.
inline constexpr const char *kWatchTables[] = {"names", "answers", "checks", "events"};

// Writes the tables, the indexes and the marks (application id, schema version) of a new list,
// inside the caller's transaction. False with the query's error on failure.
bool WriteWatchSchema(QSqlQuery &query);

// Brings a list of an earlier schema to this one inside the caller's transaction: the reason
// columns of schema 2, the group columns of schema 3 and the indexes names_scheduled and
// names_group; does nothing where they are there. It writes, so it runs before a list's first
// write, once its file was found sound.
bool UpgradeWatchSchema(QSqlQuery &query);
// The list's PRAGMA user_version; -1 when it cannot be read.
int WatchSchemaVersionOf(QSqlQuery &query);

// A reason as its two columns: the code's stable name ('' for none) and a JSON array of its
// arguments, each part of a two-protocol reason an object {"code", "args"} after them.
QString WatchReasonArgsJson(const ErrorReason &reason);
// Null for a check kept before codes were (''), or for a code this program does not know.
ErrorReason WatchReasonFromColumns(const QString &codeName, const QString &argsJson);
