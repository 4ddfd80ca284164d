#pragma once

// The watch lists the watch benchmarks time: names, checks and a file filled with both.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include "watch/watchstore.h"

inline const QDateTime kWatchBenchT0(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

inline QList<WatchAddition> WatchBenchNames(int count) {
    QList<WatchAddition> names;
    names.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "watched-name-" + QByteArray::number(i) + ".com";
        names.append(WatchAddition{QString::fromLatin1(name), name, std::nullopt, std::nullopt});
    }
    return names;
}

// A .com record's fields and an answer of about 2 KB that differs for each i, as a real check
// leaves: every write keeps its answer (and prunes the oldest, once a name has enough).
inline WatchCheck WatchBenchCheck(const QDateTime &now, int i) {
    WatchCheck check;
    check.time = now;
    check.nResult = RESULT_MATCH;
    check.fields.created = QStringLiteral("1995-08-14T04:00:00Z");
    check.fields.expires = QStringLiteral("2027-08-13T04:00:00Z");
    check.fields.updated = QStringLiteral("2026-08-14T07:01:34Z");
    check.fields.registrar = QStringLiteral("Example Registrar, Inc.");
    check.fields.registrarIanaId = QStringLiteral("376");
    check.fields.status = {QStringLiteral("clientdeleteprohibited"),
                           QStringLiteral("clienttransferprohibited"),
                           QStringLiteral("clientupdateprohibited")};
    check.fields.nameservers = {QStringLiteral("a.iana-servers.net"),
                                QStringLiteral("b.iana-servers.net")};
    check.fields.dnssec = true;
    check.received = ">>> Last update of whois database: " + QByteArray::number(i) + " <<<\r\n" +
                     QByteArray(2000, 'r');
    return check;
}

// A new list of `count` names, each checked once at kWatchBenchT0; false with the store's
// reason in *error.
inline bool FillWatchBenchList(const QString &path, int count, QString *error) {
    WatchStore store;
    if (!store.open(path) || !store.add(WatchBenchNames(count), kWatchBenchT0))
        return *error = store.errorString(), false;
    const QList<WatchClaim> claims = store.claim(kWatchBenchT0, count);
    for (int i = 0; i < claims.size(); ++i) {
        if (!store.record(claims[i], WatchBenchCheck(kWatchBenchT0, i), kWatchBenchT0))
            return *error = store.errorString(), false;
    }
    return true;
}
