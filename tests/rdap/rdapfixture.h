#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The domain record of data/domain.json (EXAMPLE.COM, in the shape the .com/.net registry's
// RDAP service answers with), as JSON bytes, with ldhName and objectClassName replaced when
// given.
inline QByteArray RdapRecord(const QString &ldhName = {}, const QString &objectClassName = {}) {
    QFile file(QStringLiteral(FELDARIN_RDAP_TEST_DATA "/domain.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    if (!ldhName.isEmpty())
        record.insert(QStringLiteral("ldhName"), ldhName);
    if (!objectClassName.isEmpty())
        record.insert(QStringLiteral("objectClassName"), objectClassName);
    return QJsonDocument(record).toJson();
}
