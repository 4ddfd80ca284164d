#pragma once

#include <QtGlobal>

class QSqlQuery;

// PRAGMA application_id of a watch list: "FELD".
inline constexpr qint32 kWatchApplicationId = 0x46454c44;
// PRAGMA user_version: the schema this program writes. A file with a higher one is refused.
inline constexpr int kWatchSchemaVersion = 1;

// The tables a watch list of this schema holds; a file of ours without one of them is damaged.
inline constexpr const char *kWatchTables[] = {"names", "answers", "checks", "events"};

// Writes the tables, the indexes and the marks (application id, schema version) of a new list,
// inside the caller's transaction. False with the query's error on failure.
bool WriteWatchSchema(QSqlQuery &query);

// Adds to a list of this schema what an earlier program did not make (the index names_scheduled);
// does nothing where it is there. It writes, so it runs before a list's first write, once its
// file was found sound.
bool UpgradeWatchSchema(QSqlQuery &query);
