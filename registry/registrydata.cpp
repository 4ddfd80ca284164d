#include "registry/registrydata.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "registry/bootstrapcache.h"

namespace {

// Letters, digits and hyphens: all an A-label holds.
bool IsLdhLabel(const QString &label) {
    if (label.isEmpty() || label.size() > 63)
        return false;
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'))
            return false;
    }
    return true;
}

// An RDAP base the program may ask: HTTPS with a host, ending in '/'. Empty otherwise.
QUrl HttpsBase(const QString &text) {
    QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return QUrl();
    if (!url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

}  // namespace

std::optional<RdapBootstrap> ParseRdapBootstrap(const QByteArray &json, QString *error) {
    const auto fail = [error](const QString &why) -> std::optional<RdapBootstrap> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue services = root.value(QLatin1String("services"));
    if (!services.isArray())
        return fail(QStringLiteral("no \"services\" list"));

    RdapBootstrap bootstrap;
    bootstrap.publication = root.value(QLatin1String("publication")).toString();
    for (const QJsonValue &service : services.toArray()) {
        const QJsonArray entry = service.toArray();
        if (!service.isArray() || entry.size() < 2 || !entry.at(0).isArray() ||
            !entry.at(1).isArray())
            return fail(QStringLiteral("a service is not [[labels], [urls]]"));
        QUrl base;
        for (const QJsonValue &url : entry.at(1).toArray()) {
            if (!url.isString())
                return fail(QStringLiteral("a service URL is not a string"));
            if (base.isEmpty())
                base = HttpsBase(url.toString());
        }
        for (const QJsonValue &labelValue : entry.at(0).toArray()) {
            if (!labelValue.isString())
                return fail(QStringLiteral("a service label is not a string"));
            QString label = labelValue.toString().toLower();
            if (label.endsWith(QLatin1Char('.')))
                label.chop(1);
            // Anything but an A-label names no TLD a name can end in.
            if (!IsLdhLabel(label))
                continue;
            if (base.isEmpty())
                bootstrap.droppedNotHttps.append(label);
            else if (!bootstrap.bases.contains(label))
                bootstrap.bases.insert(label, base);
        }
    }
    if (bootstrap.bases.isEmpty())
        return fail(QStringLiteral("no HTTPS service"));
    return bootstrap;
}

const RegistryData &RegistryData::builtIn() {
    static const RegistryData data = [] {
        QFile file(QStringLiteral(":/feldarin/registry/tlds.tsv"));
        QString error;
        std::optional<RegistryData> parsed;
        if (file.open(QIODevice::ReadOnly))
            parsed = fromSnapshot(file.readAll(), &error);
        // The snapshot is part of the program and checked by its tests: without it no name has
        // a registry, which every check reports, so nothing is hidden.
        if (!parsed)
            qWarning("feldarin: the built-in registry snapshot is unusable: %s", qPrintable(error));
        return parsed.value_or(RegistryData());
    }();
    return data;
}

std::optional<RegistryData> RegistryData::fromSnapshot(const QByteArray &text, QString *error) {
    RegistryData data;
    // Many TLDs share one service: each base is parsed once and shared.
    QHash<QByteArray, QUrl> bases;
    data.m_tlds.reserve(2048);
    int lineNumber = 0;
    for (QByteArrayView rest(text); !rest.isEmpty();) {
        qsizetype end = rest.indexOf('\n');
        if (end < 0)
            end = rest.size();
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(qMin(end + 1, rest.size()));
        ++lineNumber;
        if (line.startsWith("#@bootstrap-publication\t")) {
            data.m_publication = QString::fromLatin1(line.sliced(24));
            continue;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QByteArrayView fields[5];
        qsizetype count = 0;
        for (QByteArrayView field = line; count < 5;) {
            const qsizetype tab = field.indexOf('\t');
            fields[count++] = tab < 0 ? field : field.first(tab);
            if (tab < 0)
                break;
            field = field.sliced(tab + 1);
        }
        if (count != 5 || fields[0].isEmpty() || fields[4].contains('\t')) {
            if (error)
                *error = QStringLiteral("line %1: not five fields").arg(lineNumber);
            return std::nullopt;
        }
        TldFacts facts;
        facts.type = QString::fromLatin1(fields[1]);
        facts.whoisHost = fields[2].toByteArray();
        const QByteArray base = fields[3].toByteArray();
        if (!base.isEmpty()) {
            auto it = bases.find(base);
            if (it == bases.end())
                it = bases.insert(base, HttpsBase(QString::fromLatin1(base)));
            facts.rdapBase = it.value();
            facts.rdapSource = fields[4] == "S" ? RdapSource::Supplemental : RdapSource::Iana;
        }
        if (facts.rdapBase.isEmpty() && !base.isEmpty()) {
            if (error)
                *error = QStringLiteral("line %1: not an HTTPS base").arg(lineNumber);
            return std::nullopt;
        }
        data.m_tlds.insert(QString::fromLatin1(fields[0]), facts);
    }
    if (data.m_tlds.isEmpty()) {
        if (error)
            *error = QStringLiteral("no TLD");
        return std::nullopt;
    }
    return data;
}

std::optional<RegistryData> RegistryData::withBootstrapFile(const QString &path, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    // A bootstrap is some 70 KB today; a file far beyond that is not one.
    const QByteArray json = file.read(kMaxBootstrapBytes + 1);
    if (json.size() > kMaxBootstrapBytes) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(kMaxBootstrapBytes);
        return std::nullopt;
    }
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(json, error);
    if (!bootstrap)
        return std::nullopt;
    RegistryData data = builtIn();
    data.applyBootstrap(*bootstrap);
    return data;
}

RegistryData RegistryData::withCachedBootstrap(const QString &cacheDirectory) {
    const QString directory = cacheDirectory.isEmpty() ? BootstrapCacheDirectory() : cacheDirectory;
    const std::optional<RegistryData> cached = withBootstrapFile(BootstrapCacheFile(directory));
    return cached ? *cached : builtIn();
}

void RegistryData::applyBootstrap(const RdapBootstrap &bootstrap) {
    for (auto it = m_tlds.begin(); it != m_tlds.end(); ++it) {
        if (it->rdapSource == RdapSource::Iana) {
            it->rdapBase.clear();
            it->rdapSource = RdapSource::None;
        }
    }
    for (auto it = bootstrap.bases.constBegin(); it != bootstrap.bases.constEnd(); ++it) {
        TldFacts &facts = m_tlds[it.key()];
        facts.rdapBase = it.value();
        facts.rdapSource = RdapSource::Iana;
    }
    m_publication = bootstrap.publication;
}
