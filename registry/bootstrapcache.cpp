/*
 * Keeps a bootstrap on disk as two files in one directory: the body, and a small JSON state with
 * its validators, origin and digest. The digest ties the two together: a body that does not match
 * it counts as of unknown origin. Writing saves the body before the state, and reading checks one
 * against the other, so a pair left half updated is noticed.
 */
#include "registry/bootstrapcache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The file at path is replaced only when commit() succeeds; after an earlier failure the QSaveFile
// destructor drops what was written. A short write counts as a failure too.
bool SaveFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

#ifdef FELDARIN_TEST_SEAMS
QUrl &TestBootstrapUrl() {
    static QUrl url;
    return url;
}
#endif

}  // namespace

QUrl IanaBootstrapUrl() {
#ifdef FELDARIN_TEST_SEAMS
    if (!TestBootstrapUrl().isEmpty())
        return TestBootstrapUrl();
#endif
    return QUrl(QString::fromLatin1(kIanaBootstrapUrl));
}

#ifdef FELDARIN_TEST_SEAMS
void SetIanaBootstrapUrlForTests(const QUrl &url) {
    TestBootstrapUrl() = url;
}
#endif

// Passing the same URL twice asks whether it is a usable HTTPS URL at all, as
// BootstrapRefresh::start() does. Paths are not compared. port(443) fills in the default, so a URL
// without a port matches one that spells out 443. User info in either URL makes the answer false.
bool IsSameHttpsServer(const QUrl &a, const QUrl &b) {
    const QLatin1String https("https");
    return a.isValid() && b.isValid() && a.scheme().compare(https, Qt::CaseInsensitive) == 0 &&
           b.scheme().compare(https, Qt::CaseInsensitive) == 0 && !a.host().isEmpty() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(443) == b.port(443) &&
           a.userInfo().isEmpty() && b.userInfo().isEmpty();
}

QByteArray BootstrapDigest(const QByteArray &body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QString BootstrapCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QString BootstrapCacheFile(const QString &directory) {
    return directory + QStringLiteral("/rdap-dns.json");
}

QString BootstrapCacheMetaFile(const QString &directory) {
    return directory + QStringLiteral("/rdap-dns.state.json");
}

BootstrapCacheState ReadBootstrapCacheState(const QString &directory) {
    BootstrapCacheState state;
    QFile file(BootstrapCacheMetaFile(directory));
    if (!file.open(QIODevice::ReadOnly))
        return state;
    // At most 64 KiB are read; a state cut off in mid-object does not parse, and the fields below
    // then come out empty or invalid.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    state.fetched =
        QDateTime::fromString(object.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    state.etag = object.value(QLatin1String("etag")).toString().toLatin1();
    state.lastModified = object.value(QLatin1String("lastModified")).toString().toLatin1();
    state.origin = QUrl(object.value(QLatin1String("origin")).toString(), QUrl::StrictMode);
    state.sha256 = object.value(QLatin1String("sha256")).toString().toLatin1();
    state.refusedSha256 = object.value(QLatin1String("refusedSha256")).toString().toLatin1();
    if (!QFile::exists(BootstrapCacheFile(directory))) {
        // No copy to describe: only what was refused is known.
        BootstrapCacheState none;
        // Dropping the date and validators keeps a 304 from confirming a copy that is gone.
        none.refusedSha256 = state.refusedSha256;
        return none;
    }
    return state;
}

CachedBootstrap ReadCachedBootstrap(const QString &directory) {
    CachedBootstrap cached;
    QFile file(BootstrapCacheFile(directory));
    if (!file.open(QIODevice::ReadOnly))
        return cached;
    // One byte more than the limit tells a file too large for a bootstrap.
    cached.body = file.read(kMaxBootstrapBytes + 1);
    if (cached.body.size() > kMaxBootstrapBytes) {
        cached.body = QByteArray();
        return cached;
    }
    // An empty file must stay distinct from a missing one, since a null body means there is no
    // copy.
    if (cached.body.isNull())
        cached.body = QByteArray("");
    const BootstrapCacheState state = ReadBootstrapCacheState(directory);
    cached.fromIana = !state.sha256.isEmpty() && state.sha256 == BootstrapDigest(cached.body) &&
                      IsSameHttpsServer(state.origin, IanaBootstrapUrl());
    return cached;
}

bool WriteBootstrapCache(const QString &directory, const QByteArray &body,
                         const BootstrapCacheState &state, QString *error) {
    if (!QDir().mkpath(directory)) {
        if (error)
            *error = directory + QStringLiteral(": cannot be made");
        return false;
    }
    // If the state fails to save after a changed body was written, the old digest no longer
    // matches, and ReadCachedBootstrap does not take the body for IANA's.
    if (!body.isNull() && !SaveFile(BootstrapCacheFile(directory), body, error))
        return false;
    // With a null body only the state is rewritten, so the digest the caller passes is carried
    // over; otherwise the caller's sha256 is ignored.
    const QByteArray digest = body.isNull() ? state.sha256 : BootstrapDigest(body);
    QJsonObject object;
    object.insert(QLatin1String("fetched"), state.fetched.toUTC().toString(Qt::ISODate));
    object.insert(QLatin1String("etag"), QString::fromLatin1(state.etag));
    object.insert(QLatin1String("lastModified"), QString::fromLatin1(state.lastModified));
    object.insert(QLatin1String("origin"), QString::fromLatin1(state.origin.toEncoded()));
    object.insert(QLatin1String("sha256"), QString::fromLatin1(digest));
    if (!state.refusedSha256.isEmpty())
        object.insert(QLatin1String("refusedSha256"), QString::fromLatin1(state.refusedSha256));
    return SaveFile(BootstrapCacheMetaFile(directory), QJsonDocument(object).toJson(), error);
}

bool BootstrapCacheIsStale(const QDateTime &fetched, const QDateTime &now) {
    if (!fetched.isValid())
        return true;
    const qint64 age = fetched.secsTo(now);
    // At 86400 seconds the copy still counts as current; at 86401 it is stale, and at -1 as well.
    return age < 0 || age > kBootstrapMaxAgeSeconds;
}
