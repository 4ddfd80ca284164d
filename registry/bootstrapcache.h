#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

// The program's copy of IANA's RDAP bootstrap (RFC 9224 asks clients to cache it): the file as
// it was fetched, and beside it what a conditional GET needs and when it was last confirmed.

// Where IANA publishes its RDAP bootstrap for DNS.
inline constexpr char kIanaBootstrapUrl[] = "https://data.iana.org/rdap/dns.json";

// The bootstrap's home: kIanaBootstrapUrl, or in a build with the test seams the URL a test
// gave. Only a copy that came from its server may change an RDAP base URL.
QUrl IanaBootstrapUrl();
#ifdef FELDARIN_TEST_SEAMS
void SetIanaBootstrapUrlForTests(const QUrl &url);
#endif
// Both HTTPS on the same host and port: a redirect from one to the other stays on the server.
bool IsSameHttpsServer(const QUrl &a, const QUrl &b);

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
    QUrl origin;              // the URL it came from, redirects followed; empty: unknown
    // SHA-256 of the copy as written (hex): a file put in its place has no origin.
    QByteArray sha256;
    // SHA-256 of the last copy refused (BootstrapRefresh), so that it is reported once.
    QByteArray refusedSha256;
};

// SHA-256 of a copy, in lower-case hex, as the state keeps it.
QByteArray BootstrapDigest(const QByteArray &body);

// The cached copy and whether it came from IANA's server (IanaBootstrapUrl): its state names
// that server as its origin and holds this very file's digest. A copy of unknown origin is
// still returned, for what it may confirm; a null body when there is none.
struct CachedBootstrap {
    QByteArray body;
    bool fromIana = false;
};
CachedBootstrap ReadCachedBootstrap(const QString &directory);

// The state of the copy in directory; an invalid fetched (and only refusedSha256) when there
// is no copy.
BootstrapCacheState ReadBootstrapCacheState(const QString &directory);

// Writes the copy (when body is not null; state.sha256 is then its digest) and then its state,
// each with QSaveFile, so that a failure leaves the previous file whole. False, with *error,
// on failure.
bool WriteBootstrapCache(const QString &directory, const QByteArray &body,
                         const BootstrapCacheState &state, QString *error = nullptr);

// A copy is due for a refresh when it is over kBootstrapMaxAgeSeconds old, when there is none,
// and when it claims to come from the future (the clock went back).
bool BootstrapCacheIsStale(const QDateTime &fetched, const QDateTime &now);
