#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

// Where a top-level domain's RDAP service is known from.
enum class RdapSource : quint8 {
    None,          // no RDAP service known
    Iana,          // IANA's bootstrap lists it
    Supplemental,  // the registry runs it but IANA does not list it
};

// What the program knows of one delegated top-level domain.
struct TldFacts {
    QString type;  // "gtld", "cctld", "infrastructure"; empty when only a bootstrap named it
    QByteArray whoisHost;  // its registry's WHOIS server; empty when there is none
    QUrl rdapBase;         // its RDAP service, ending in '/'; empty when there is none
    RdapSource rdapSource = RdapSource::None;
};

// The RDAP services of an IANA bootstrap file for DNS (RFC 9224), HTTPS only.
struct RdapBootstrap {
    QString publication;          // its "publication" member, as it stands
    QHash<QString, QUrl> bases;   // A-label TLD in lower case -> the first HTTPS base URL
    QStringList droppedNotHttps;  // TLDs whose every URL was something other than https://
};

// Checks the shape of a bootstrap file: a JSON object whose "services" is a list of
// [[labels...], [urls...], ...] with strings in both. A file of another shape, or left with no
// HTTPS service, gives nullopt and *error (when given) says why. A service whose every URL is
// plain http:// (or anything but https://) is dropped, since its answers could be rewritten on
// the way; a base lacking its final '/' gets one.
std::optional<RdapBootstrap> ParseRdapBootstrap(const QByteArray &json, QString *error = nullptr);

// How far a bootstrap may change the snapshot's RDAP services.
enum class BootstrapTrust : quint8 {
    Unknown,  // a copy of unknown origin (a file put in the cache): it changes nothing
    Iana,     // a copy that came over HTTPS from IANA's server, no redirect off it
    Given,    // a file the user named (--bootstrap), taken as IANA's part as --rdap is
};

// A fetched copy that lists fewer of the snapshot's IANA-listed TLDs than this share is
// refused: a copy cut short would take their RDAP services away.
inline constexpr int kMinBootstrapCoveragePercent = 90;

// The per-TLD table: each delegated top-level domain with its WHOIS server and RDAP service.
// A value type, cheap to copy (shared). Lookups are by hash.
//
// A snapshot is indexed in one pass that records where each TLD's line starts; a line's fields
// are parsed when its TLD is first looked up, so that a check of one name pays for one line,
// not for all of them. A bootstrap applied is kept beside it, as the TLDs whose facts changed.
class RegistryData {
public:
    RegistryData();
    ~RegistryData();
    RegistryData(const RegistryData &other);
    RegistryData &operator=(const RegistryData &other);
    RegistryData(RegistryData &&other) noexcept;
    RegistryData &operator=(RegistryData &&other) noexcept;

    // The snapshot built into the program (registry/data/tlds.tsv), indexed on the first call
    // only, so that a start that checks nothing pays nothing; the program's resource data is
    // looked at in place and never freed. Thread-safe.
    static const RegistryData &builtIn();

    // Parses a snapshot in the format make-registry-snapshot.py writes.
    static std::optional<RegistryData> fromSnapshot(const QByteArray &text,
                                                    QString *error = nullptr);

    // The built-in snapshot with a given bootstrap file in place of its IANA part (the
    // companion's --bootstrap FILE). nullopt, with *error, when the file cannot be read or is
    // not a bootstrap.
    static std::optional<RegistryData> withBootstrapFile(const QString &path,
                                                         QString *error = nullptr);

    // The built-in snapshot with the cached bootstrap copy in cacheDirectory (empty: the
    // program's cache directory, see BootstrapCacheDirectory) in place of its IANA part, under
    // the rules of applyBootstrap: a copy that did not come from IANA's server (see
    // ReadCachedBootstrap) changes nothing, nor does one that covers too little. The snapshot
    // alone when there is no usable copy.
    static RegistryData withCachedBootstrap(const QString &cacheDirectory = QString());

    // The facts of a top-level domain (A-label, lower case, no dot); nullptr when it is not
    // delegated.
    const TldFacts *find(const QString &tld) const;
    qsizetype size() const { return m_size; }
    // The publication date of the bootstrap whose services the IANA part holds.
    QString bootstrapPublication() const { return m_publication; }

    // Why a fetched copy is refused (it covers under kMinBootstrapCoveragePercent of the
    // snapshot's IANA-listed TLDs); empty when it may be applied.
    QString bootstrapRefusal(const RdapBootstrap &bootstrap) const;

    // Replaces the IANA part of the RDAP facts with the bootstrap's, as far as trust allows:
    // - Unknown changes nothing: such a copy may only confirm what the snapshot holds;
    // - Iana first needs the coverage (bootstrapRefusal), else nothing changes;
    // - Iana and Given then: a service IANA listed that the bootstrap no longer does is gone,
    //   a delegated TLD it lists takes its base. TLDs the snapshot does not delegate are
    //   ignored, and a supplemental service stays as it is whatever the bootstrap says, so
    //   that its 404 is still confirmed over WHOIS. WHOIS servers stay.
    // False, with *refusal, when a copy was refused.
    bool applyBootstrap(const RdapBootstrap &bootstrap,
                        BootstrapTrust trust = BootstrapTrust::Given, QString *refusal = nullptr);

private:
    struct Snapshot;
    // Indexes text, which must outlive the result; every line's fields are checked when
    // strict (fromSnapshot), only the index's when the text is the program's own.
    static std::shared_ptr<const Snapshot> IndexSnapshot(const QByteArray &text, bool strict,
                                                         QString *error, QString *publication);
    const TldFacts *FindInSnapshot(const QString &tld) const;
    qsizetype SnapshotEntry(const QString &tld) const;  // -1 when the snapshot lacks it

    std::shared_ptr<const Snapshot> m_snapshot;
    // TLDs whose facts differ from the snapshot's, or that it lacks: a bootstrap applied.
    QHash<QString, TldFacts> m_changed;
    qsizetype m_size = 0;
    QString m_publication;
};
