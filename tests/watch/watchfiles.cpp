/*
 * Reaches a watch list's database file from outside the store, to query it, change it or damage
 * it. QueryValue and ExecuteAll each open a short-lived SQLite connection and remove it before
 * returning, while ExecuteOnOpenList borrows the connection the store already holds.
 * WriteListWithDamagedAnswers fills a list through WatchStore, lets the store go, and then uses
 * those helpers and the byte functions to overwrite one page.
 */
#include "watchfiles.h"

#include <QAtomicInteger>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "watch/watchstore.h"
#include "watchsteps.h"

namespace {

QString ConnectionName() {
    // Qt replaces an existing connection when the same name is added again, so every call needs a
    // new number. Relaxed order is enough, as only uniqueness counts.
    static QAtomicInteger<int> counter;
    return QStringLiteral("test-raw-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

QVariant QueryValue(const QString &path, const QString &sql) {
    const QString name = ConnectionName();
    QVariant value;
    {
        // Qt wants no database or query object left on a connection when it is removed, so both
        // live in this inner block and only the copied value leaves it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql) && query.next())
                value = query.value(0);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

bool ExecuteOnOpenList(const QString &sql) {
    QStringList open;
    // Passing false to database() looks a connection up without opening it; otherwise a closed
    // list would be opened by the search and counted.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // The store's connections, by the name it gives them.
        if (name.startsWith(QLatin1String("feldarin-watch-")) &&
            QSqlDatabase::database(name, false).isOpen())
            open.append(name);
    }
    if (open.size() != 1)
        return false;
    QSqlQuery query(QSqlDatabase::database(open.first(), false));
    return query.exec(sql);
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
            // A failed open ends the loop before its first statement, so it is reported just as a
            // failed statement is.
            if (!ok)
                break;
            ok = query.exec(statement);
        }
        // The query is still alive when the connection closes, so its last statement is released
        // first.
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
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QStringList SideFiles(const QString &path) {
    QStringList found;
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        if (QFile::exists(path + QLatin1String(suffix)))
            found.append(QLatin1String(suffix));
    }
    return found;
}

bool WriteListWithDamagedAnswers(const QString &path, int names, const QString &journalMode,
                                 const QStringList &before) {
    {
        WatchStore store;
        if (!store.open(path))
            return false;
        QList<WatchAddition> additions;
        for (int i = 0; i < names; ++i) {
            const QByteArray name = "name-" + QByteArray::number(i) + ".com";
            additions.append(
                WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
        }
        if (!store.add(additions, WatchT0()))
            return false;
        for (const WatchClaim &claim : store.claim(WatchT0(), names, WatchStore::Claiming::All)) {
            WatchCheck check = Taken(0, Fields(QStringLiteral("2027-08-13"))).check;
            check.received = claim.requestAscii + QByteArray(3000, 'x');
            if (!store.record(claim, check, WatchT0()))
                return false;
        }
    }
    if (!before.isEmpty() && !ExecuteAll(path, before))
        return false;
    if (QueryValue(path, QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode)).toString() !=
        journalMode)
        return false;
    const qint64 root =
        QueryValue(path,
                   QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'answers'"))
            .toLongLong();
    const qint64 pageSize = QueryValue(path, QStringLiteral("PRAGMA page_size")).toLongLong();
    QByteArray bytes = FileBytes(path);
    // A failed lookup reads as 0, and page 1 holds the file header and schema, so neither may be
    // overwritten. 512 is SQLite's smallest page size.
    if (root < 2 || pageSize < 512 || bytes.size() < root * pageSize)
        return false;
    // Pages count from 1: with root 5 and pages of 4096 bytes, bytes 16384 to 20479 are replaced.
    // The file keeps its length.
    bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, '\xa5'));
    return WriteFileBytes(path, bytes);
}
