/*
 * Reads and alters a SQLite file through short-lived connections, and handles whole files as plain
 * bytes. Each SQL helper registers a connection under a fresh name, works inside an inner block
 * and unregisters the name after it.
 */
#include "watchfiles.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QString ConnectionName() {
    // Only uniqueness matters, so relaxed ordering is enough; the names run test-raw-0, test-raw-1
    // and so on.
    static QAtomicInteger<int> counter;
    return QStringLiteral("test-raw-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

QVariant QueryValue(const QString &path, const QString &sql) {
    const QString name = ConnectionName();
    QVariant value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
        db.close();
    }
    // The inner block has already destroyed the query and the handle, as Qt requires before a
    // connection is removed.
    QSqlDatabase::removeDatabase(name);
    return value;
}

bool ExecuteAll(const QString &path, const QStringList &statements) {
    const QString name = ConnectionName();
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!ok)
                break;
            ok = query.exec(statement);
        }
        // The query outlives close() here, so its statement is released first.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QByteArray FileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFileBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Returns bare suffixes, not paths, in the order -wal, -shm, -journal.
QStringList SideFiles(const QString &path) {
    QStringList found;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix)))
            found.append(QLatin1String(suffix));
    }
    return found;
}
