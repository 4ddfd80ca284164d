#include "registry/registrydata.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QResource>
#include <cstddef>
#include <cstring>
#include <mutex>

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

namespace {

constexpr int kSnapshotFields = 5;

// The tab-separated fields of a snapshot line; the count found, at most kSnapshotFields + 1
// (a sixth means too many).
qsizetype SplitFields(QByteArrayView line, QByteArrayView (&fields)[kSnapshotFields]) {
    qsizetype count = 0;
    for (QByteArrayView rest = line;;) {
        const qsizetype tab = rest.indexOf('\t');
        if (count == kSnapshotFields)
            return count + 1;
        fields[count++] = tab < 0 ? rest : rest.first(tab);
        if (tab < 0)
            return count;
        rest = rest.sliced(tab + 1);
    }
}

bool IsIanaLine(const QByteArrayView (&fields)[kSnapshotFields]) {
    return !fields[3].isEmpty() && fields[4] != "S";
}

// The facts of one well-formed line; its RDAP service only when asked, since a bootstrap
// applied over it brings its own.
TldFacts LineFacts(QByteArrayView line, bool withRdap) {
    QByteArrayView fields[kSnapshotFields];
    SplitFields(line, fields);
    TldFacts facts;
    facts.type = QString::fromLatin1(fields[1]);
    facts.whoisHost = fields[2].toByteArray();
    if (withRdap && !fields[3].isEmpty()) {
        facts.rdapBase = HttpsBase(QString::fromLatin1(fields[3]));
        // A base that is not HTTPS is refused when a snapshot is read strictly; in the
        // program's own it would mean no service.
        if (!facts.rdapBase.isEmpty())
            facts.rdapSource = fields[4] == "S" ? RdapSource::Supplemental : RdapSource::Iana;
    }
    return facts;
}

}  // namespace

struct RegistryData::Snapshot {
    struct Entry {
        QByteArrayView line;
        bool iana = false;  // its RDAP service is the one IANA lists
        mutable std::once_flag parsed;
        mutable TldFacts facts;
    };

    QByteArray text;  // what the views point into
    std::unique_ptr<Entry[]> entries;
    QHash<QByteArrayView, qsizetype> index;  // TLD, a view into text -> its entry

    const TldFacts &facts(qsizetype i) const {
        const Entry &entry = entries[static_cast<std::size_t>(i)];
        std::call_once(entry.parsed, [&entry] { entry.facts = LineFacts(entry.line, true); });
        return entry.facts;
    }
};

RegistryData::RegistryData() = default;
RegistryData::~RegistryData() = default;
RegistryData::RegistryData(const RegistryData &other) = default;
RegistryData &RegistryData::operator=(const RegistryData &other) = default;
RegistryData::RegistryData(RegistryData &&other) noexcept = default;
RegistryData &RegistryData::operator=(RegistryData &&other) noexcept = default;

std::shared_ptr<const RegistryData::Snapshot> RegistryData::IndexSnapshot(const QByteArray &text,
                                                                          bool strict,
                                                                          QString *error,
                                                                          QString *publication) {
    const auto fail = [error](const QString &why) -> std::shared_ptr<const Snapshot> {
        if (error)
            *error = why;
        return nullptr;
    };
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->text = text;
    const QByteArrayView all(snapshot->text);
    // One line per TLD: the newlines bound the entries needed.
    std::size_t lines = 1;
    for (const char *at = all.data(), *const end = at + all.size();
         at != end &&
         (at = static_cast<const char *>(std::memchr(at, '\n', std::size_t(end - at)))) != nullptr;
         ++at)
        ++lines;
    snapshot->entries = std::make_unique<Snapshot::Entry[]>(lines);
    snapshot->index.reserve(2048);
    qsizetype used = 0;
    int lineNumber = 0;
    for (QByteArrayView rest = all; !rest.isEmpty();) {
        qsizetype end = rest.indexOf('\n');
        if (end < 0)
            end = rest.size();
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(qMin(end + 1, rest.size()));
        ++lineNumber;
        if (line.startsWith("#@bootstrap-publication\t")) {
            if (publication)
                *publication = QString::fromLatin1(line.sliced(24));
            continue;
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QByteArrayView fields[kSnapshotFields];
        if (SplitFields(line, fields) != kSnapshotFields || fields[0].isEmpty())
            return fail(QStringLiteral("line %1: not five fields").arg(lineNumber));
        if (strict && !fields[3].isEmpty() && HttpsBase(QString::fromLatin1(fields[3])).isEmpty())
            return fail(QStringLiteral("line %1: not an HTTPS base").arg(lineNumber));
        Snapshot::Entry &entry = snapshot->entries[static_cast<std::size_t>(used)];
        entry.line = line;
        entry.iana = IsIanaLine(fields);
        // A TLD named twice takes its last line, as a table read in order would.
        snapshot->index.insert(fields[0], used++);
    }
    if (snapshot->index.isEmpty())
        return fail(QStringLiteral("no TLD"));
    return snapshot;
}

const RegistryData &RegistryData::builtIn() {
    // Never destroyed: the resource data it points into lives as long as the program, and an
    // exit has better things to do than free a table.
    static const RegistryData *const data = [] {
        const QString path = QStringLiteral(":/feldarin/registry/tlds.tsv");
        QByteArray text;
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
            text = QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                           static_cast<qsizetype>(resource.size()));
        } else {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                text = file.readAll();
        }
        auto *const loaded = new RegistryData;
        QString error;
        loaded->m_snapshot = IndexSnapshot(text, false, &error, &loaded->m_publication);
        // The snapshot is part of the program and checked by its tests: without it no name
        // has a registry, which every check reports, so nothing is hidden.
        if (!loaded->m_snapshot)
            qWarning("feldarin: the built-in registry snapshot is unusable: %s", qPrintable(error));
        else
            loaded->m_size = loaded->m_snapshot->index.size();
        return loaded;
    }();
    return *data;
}

std::optional<RegistryData> RegistryData::fromSnapshot(const QByteArray &text, QString *error) {
    RegistryData data;
    data.m_snapshot = IndexSnapshot(text, true, error, &data.m_publication);
    if (!data.m_snapshot)
        return std::nullopt;
    data.m_size = data.m_snapshot->index.size();
    return data;
}

const TldFacts *RegistryData::find(const QString &tld) const {
    if (!m_changed.isEmpty()) {
        const auto it = m_changed.constFind(tld);
        if (it != m_changed.constEnd())
            return &it.value();
    }
    return FindInSnapshot(tld);
}

const TldFacts *RegistryData::FindInSnapshot(const QString &tld) const {
    const qsizetype entry = SnapshotEntry(tld);
    return entry < 0 ? nullptr : &m_snapshot->facts(entry);
}

qsizetype RegistryData::SnapshotEntry(const QString &tld) const {
    if (!m_snapshot)
        return -1;
    // A TLD is an A-label: ASCII, at most 63 bytes, looked up without an allocation.
    char bytes[63];
    const qsizetype size = tld.size();
    if (size == 0 || size > qsizetype(sizeof bytes))
        return -1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = tld.at(i).unicode();
        if (u > 0x7f)
            return -1;
        bytes[i] = static_cast<char>(u);
    }
    const auto it = m_snapshot->index.constFind(QByteArrayView(bytes, size));
    return it == m_snapshot->index.constEnd() ? -1 : it.value();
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
    data.applyBootstrap(*bootstrap, BootstrapTrust::Given);
    return data;
}

RegistryData RegistryData::withCachedBootstrap(const QString &cacheDirectory) {
    const QString directory = cacheDirectory.isEmpty() ? BootstrapCacheDirectory() : cacheDirectory;
    const CachedBootstrap cached = ReadCachedBootstrap(directory);
    RegistryData data = builtIn();
    // A copy of unknown origin could only confirm the snapshot: it is not even parsed.
    if (!cached.fromIana)
        return data;
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(cached.body);
    if (bootstrap)
        data.applyBootstrap(*bootstrap, BootstrapTrust::Iana);
    return data;
}

QString RegistryData::bootstrapRefusal(const RdapBootstrap &bootstrap) const {
    if (!m_snapshot)
        return QString();
    qsizetype listedByIana = 0;
    qsizetype covered = 0;
    for (auto it = m_snapshot->index.constBegin(); it != m_snapshot->index.constEnd(); ++it) {
        if (!m_snapshot->entries[static_cast<std::size_t>(it.value())].iana)
            continue;
        ++listedByIana;
        if (bootstrap.bases.contains(QString::fromLatin1(it.key())))
            ++covered;
    }
    if (covered * 100 >= listedByIana * kMinBootstrapCoveragePercent)
        return QString();
    return QStringLiteral("it lists %1 of the %2 TLDs whose RDAP service IANA lists (under %3%)")
        .arg(covered)
        .arg(listedByIana)
        .arg(kMinBootstrapCoveragePercent);
}

bool RegistryData::applyBootstrap(const RdapBootstrap &bootstrap, BootstrapTrust trust,
                                  QString *refusal) {
    if (trust == BootstrapTrust::Unknown)
        return true;
    if (trust == BootstrapTrust::Iana) {
        const QString why = bootstrapRefusal(bootstrap);
        if (!why.isEmpty()) {
            if (refusal)
                *refusal = why;
            return false;
        }
    }
    // Only what differs from the snapshot is written down: the TLDs the bootstrap lists, and
    // those whose IANA service it no longer lists.
    for (auto it = m_changed.begin(); it != m_changed.end(); ++it) {
        if (it->rdapSource == RdapSource::Iana) {
            it->rdapBase.clear();
            it->rdapSource = RdapSource::None;
        }
    }
    if (m_snapshot) {
        for (auto it = m_snapshot->index.constBegin(); it != m_snapshot->index.constEnd(); ++it) {
            const Snapshot::Entry &entry =
                m_snapshot->entries[static_cast<std::size_t>(it.value())];
            if (!entry.iana)
                continue;
            const QString tld = QString::fromLatin1(it.key());
            if (!bootstrap.bases.contains(tld) && !m_changed.contains(tld))
                m_changed.insert(tld, LineFacts(entry.line, false));
        }
    }
    for (auto it = bootstrap.bases.constBegin(); it != bootstrap.bases.constEnd(); ++it) {
        const qsizetype listed = SnapshotEntry(it.key());
        // A TLD the snapshot does not delegate is no name's: a copy cannot make one checkable.
        if (listed < 0)
            continue;
        auto changed = m_changed.find(it.key());
        if (changed == m_changed.end()) {
            const TldFacts &facts = m_snapshot->facts(listed);
            // The registry's own service, which IANA does not list: its 404 stays confirmed
            // over WHOIS, whatever a bootstrap says.
            if (facts.rdapSource == RdapSource::Supplemental)
                continue;
            if (facts.rdapSource == RdapSource::Iana && facts.rdapBase == it.value())
                continue;  // the snapshot's own
            changed = m_changed.insert(
                it.key(),
                LineFacts(m_snapshot->entries[static_cast<std::size_t>(listed)].line, false));
        }
        changed->rdapBase = it.value();
        changed->rdapSource = RdapSource::Iana;
    }
    m_publication = bootstrap.publication;
    return true;
}
