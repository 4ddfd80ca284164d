/*
 * Keeps a fetched bootstrap on disk as two files in one directory: the body, and a small JSON
 * state with its date and validators. WriteBootstrapCache writes the body before the state, and
 * ReadBootstrapCacheState believes a state only if the body exists. BootstrapCacheIsStale then
 * judges the date that was read.
 */
#include "registry/bootstrapcache.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

bool SaveFile(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    // Nothing replaces the old file until commit() succeeds; a short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

}  // namespace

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
    // Validators without a body would invite a 304 that has nothing to confirm.
    if (!QFile::exists(BootstrapCacheFile(directory)))
        return state;
    QFile file(BootstrapCacheMetaFile(directory));
    if (!file.open(QIODevice::ReadOnly))
        return state;
    // Broken JSON, or JSON cut off at 64 KiB, gives an empty object, so fetched is invalid and the
    // copy counts as stale.
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    state.fetched =
        QDateTime::fromString(object.value(QLatin1String("fetched")).toString(), Qt::ISODate);
    state.etag = object.value(QLatin1String("etag")).toString().toLatin1();
    state.lastModified = object.value(QLatin1String("lastModified")).toString().toLatin1();
    return state;
}

bool WriteBootstrapCache(const QString &directory, const QByteArray &body,
                         const BootstrapCacheState &state, QString *error) {
    if (!QDir().mkpath(directory)) {
        if (error)
            *error = directory + QStringLiteral(": cannot be made");
        return false;
    }
    // A null body renews the state alone. The body goes first: a new ETag beside an old body would
    // let later 304s confirm the wrong text.
    if (!body.isNull() && !SaveFile(BootstrapCacheFile(directory), body, error))
        return false;
    QJsonObject object;
    object.insert(QLatin1String("fetched"), state.fetched.toUTC().toString(Qt::ISODate));
    object.insert(QLatin1String("etag"), QString::fromLatin1(state.etag));
    object.insert(QLatin1String("lastModified"), QString::fromLatin1(state.lastModified));
    return SaveFile(BootstrapCacheMetaFile(directory), QJsonDocument(object).toJson(), error);
}

bool BootstrapCacheIsStale(const QDateTime &fetched, const QDateTime &now) {
    if (!fetched.isValid())
        return true;
    const qint64 age = fetched.secsTo(now);
    return age < 0 || age > kBootstrapMaxAgeSeconds;
}
