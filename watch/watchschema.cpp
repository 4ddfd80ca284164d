#include "watch/watchschema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace {

// The time each name's due time was set from (its due time less its interval): one later
// than now was set under a clock that ran ahead. Lists made before it get it at their first
// write; a program that does not know it keeps it up to date all the same.
const char kScheduledIndex[] =
    "CREATE INDEX IF NOT EXISTS names_scheduled ON names(next_due - interval * 1000)";

// The names of one group, read and removed together.
const char kGroupIndex[] =
    "CREATE INDEX IF NOT EXISTS names_group ON names(group_name) WHERE group_name IS NOT NULL";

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
    " st_unreachable INTEGER NOT NULL DEFAULT 0,"
    // The group the name was added with (schema 3 on; NULL: none), and the kind of lookalike
    // of the group's name it is ('' for none).
    " group_name TEXT COLLATE NOCASE,"
    " group_kind TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX names_due ON names(next_due)",
    kScheduledIndex,
    kGroupIndex,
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
    " answer_id INTEGER REFERENCES answers(id) ON DELETE SET NULL,"
    // The reason as a code and its arguments (schema 2 on); '' for a check kept before.
    " reason_code TEXT NOT NULL DEFAULT '',"
    " reason_args TEXT NOT NULL DEFAULT '[]')",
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

}  // namespace

bool WriteWatchSchema(QSqlQuery &query) {
    for (const char *statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement)))
            return false;
    }
    // PRAGMA takes no bound parameters; both values are the program's own constants.
    return query.exec(QStringLiteral("PRAGMA application_id=%1").arg(kWatchApplicationId)) &&
           query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kWatchSchemaVersion));
}

bool UpgradeWatchSchema(QSqlQuery &query) {
    // Read inside the caller's transaction: another process may have upgraded it meanwhile.
    const int version = WatchSchemaVersionOf(query);
    if (version < 0)
        return false;
    if (version < kWatchCodedSchema) {
        // Added at the end of the table, as in a new list, with the values of a check that
        // kept its English text alone.
        if (!query.exec(QStringLiteral(
                "ALTER TABLE checks ADD COLUMN reason_code TEXT NOT NULL DEFAULT ''")) ||
            !query.exec(QStringLiteral(
                "ALTER TABLE checks ADD COLUMN reason_args TEXT NOT NULL DEFAULT '[]'")))
            return false;
    }
    if (version < kWatchGroupedSchema) {
        // Every name kept before is in no group.
        if (!query.exec(QStringLiteral("ALTER TABLE names ADD COLUMN group_name TEXT"
                                       " COLLATE NOCASE")) ||
            !query.exec(
                QStringLiteral("ALTER TABLE names ADD COLUMN group_kind TEXT NOT NULL DEFAULT ''")))
            return false;
    }
    if (version < kWatchSchemaVersion &&
        !query.exec(QStringLiteral("PRAGMA user_version=%1").arg(kWatchSchemaVersion)))
        return false;
    return query.exec(QString::fromLatin1(kScheduledIndex)) &&
           query.exec(QString::fromLatin1(kGroupIndex));
}

int WatchSchemaVersionOf(QSqlQuery &query) {
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return -1;
    const int version = query.value(0).toInt();
    query.finish();
    return version;
}

namespace {

QJsonArray ReasonArgsArray(const ErrorReason &reason) {
    QJsonArray array;
    for (const QString &argument : reason.args)
        array.append(argument);
    for (const ErrorReason &part : reason.parts) {
        QJsonObject object;
        object.insert(QStringLiteral("code"), ReasonCodeName(part.code));
        object.insert(QStringLiteral("args"), ReasonArgsArray(part));
        array.append(object);
    }
    return array;
}

ErrorReason ReasonFromArray(ReasonCode code, const QJsonArray &array) {
    ErrorReason reason(code);
    for (const QJsonValue &value : array) {
        if (value.isString()) {
            reason.args.append(value.toString());
        } else if (value.isObject()) {
            const QJsonObject object = value.toObject();
            reason.parts.append(
                ReasonFromArray(ReasonCodeFromName(object.value(QStringLiteral("code")).toString()),
                                object.value(QStringLiteral("args")).toArray()));
        }
    }
    return reason;
}

}  // namespace

QString WatchReasonArgsJson(const ErrorReason &reason) {
    return QString::fromUtf8(QJsonDocument(ReasonArgsArray(reason)).toJson(QJsonDocument::Compact));
}

ErrorReason WatchReasonFromColumns(const QString &codeName, const QString &argsJson) {
    const ReasonCode code = ReasonCodeFromName(codeName);
    if (code == ReasonCode::None)
        return ErrorReason();
    return ReasonFromArray(code, QJsonDocument::fromJson(argsJson.toUtf8()).array());
}
