#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The program's copy of IANA's RDAP bootstrap (RFC 9224 asks clients to cache it): the file as
// it was fetched, and beside it what a conditional GET needs and when it was last confirmed.

// Largest bootstrap the program takes; IANA's is some 70 KB.
inline constexpr qsizetype kMaxBootstrapBytes = qsizetype(4) << 20;
// A copy older than this is fetched again.
inline constexpr qint64 kBootstrapMaxAgeSeconds = 24 * 60 * 60;

// QStandardPaths::CacheLocation.
QString BootstrapCacheDirectory();
QString BootstrapCacheFile(const QString &directory);      // the bootstrap itself
QString BootstrapCacheMetaFile(const QString &directory);  // its validators and date

struct BootstrapCacheState {
    QDateTime fetched;        // when the server last gave or confirmed the copy (UTC)
    QByteArray etag;          // the ETag it came with, for If-None-Match
    QByteArray lastModified;  // its Last-Modified, for If-Modified-Since
};

// The state of the copy in directory; an invalid fetched when there is no copy.
BootstrapCacheState ReadBootstrapCacheState(const QString &directory);

// Writes the copy (when body is not null) and then its state, each with QSaveFile, so that a
// failure leaves the previous file whole. False, with *error, on failure.
bool WriteBootstrapCache(const QString &directory, const QByteArray &body,
                         const BootstrapCacheState &state, QString *error = nullptr);

// A copy is due for a refresh when it is over kBootstrapMaxAgeSeconds old, when there is none,
// and when it claims to come from the future (the clock went back).
bool BootstrapCacheIsStale(const QDateTime &fetched, const QDateTime &now);
