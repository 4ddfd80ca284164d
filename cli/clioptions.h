#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "check/domainname.h"
#include "check/rdapfallback.h"
#include "check/rowformat.h"
#include "cli/optiontable.h"
#include "dns/dnsclient.h"
#include "rdap/rdapconfig.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"
#include "whois/whoistransaction.h"

// What one run of the companion was asked to do.
struct CliOptions {
    SuffixFlags suffixes;
    OutputFormat format = OutputFormat::Tsv;
    ResponseText response = ResponseText::AsReceived;  // --as-listed: ResponseText::AsListed
    QList<RecordColumn> fields;  // --fields: record fields after the six of a TSV or CSV row
    bool header = false;         // --header: a first row of column names
    WhoisConfig config;
    QStringList names;                    // as given, "-" standing for standard input
    int jobs = kDefaultJobs;              // connections at once to each server
    int intervalMs = kDefaultIntervalMs;  // least time between two connections to the same server
    int attempts = kMaxCheckAttempts;     // WHOIS attempts per name, at most
    // --max-pause: the seconds one name may spend waiting out its servers' limit pauses; -1
    // when not given (a batch then takes kDefaultMaxPauseSeconds, watch run no bound).
    int maxPauseSeconds = -1;
    CheckProtocol protocol = CheckProtocol::Auto;
    // The limits of an RDAP look-up: the sum of config's connect and answer limits. Where to
    // ask comes from the registry data and the overrides.
    RdapConfig rdap;
    // --server SUFFIX=HOST[:PORT] and --rdap SUFFIX=URL, in the order given.
    PlanOverrides overrides;
    QStringList tlds;       // --tld: suffixes bare names take after the boxes', in order
    bool planOnly = false;  // --plan: write each name's plan, connect nowhere
    QString bootstrapFile;  // --bootstrap: IANA's RDAP bootstrap from this file
    bool refresh = true;    // --no-refresh: false; never fetch IANA's bootstrap
    // The registry data the names are planned with: the built-in snapshot with the cached
    // bootstrap, or with --bootstrap's file.
    RegistryData registries;

    // The delegation lane and zone files: evidence of a registration before the registry.
    bool dns = false;  // --dns
    // --dns-server SUFFIX=HOST[:PORT]: each suffix's server set (ASCII, lower case, no leading
    // dot), host names resolved once, when the options are read.
    QHash<QString, QList<DnsServerAddress>> dnsServers;
    int dnsRate = kDefaultDnsRate;  // --dns-rate: queries a second to each server set
    QStringList zones;              // --zone FILE, in the order given
    qint64 zoneMaxAgeSeconds = kDefaultZoneMaxAgeSeconds;  // --zone-max-age
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses the command line (program name first). On UsageError, error holds a one-line message
// that says what is wrong.
ParseOutcome ParseCliArguments(const QStringList &arguments, CliOptions &options, QString &error);

// Adds one --server value, SUFFIX=HOST[:PORT], to overrides. SUFFIX is a public suffix (or
// com-net, for .com and .net together) as OverrideSuffix takes it against registries.
bool ParseServerOption(const QString &value, const RegistryData &registries,
                       PlanOverrides &overrides, QString &error);

// Adds one --rdap value, SUFFIX=URL, to overrides.
bool ParseRdapOption(const QString &value, const RegistryData &registries, PlanOverrides &overrides,
                     QString &error);

// Adds the suffixes of one --tld value, a comma-separated list ("io,dev,co.uk"), to tlds.
bool ParseTldOption(const QString &value, const RegistryData &registries, QStringList &tlds,
                    QString &error);

// Adds one --dns-server value, SUFFIX=HOST[:PORT], to servers: SUFFIX a public suffix, HOST
// an address or a host name (resolved here, once, to all its addresses), PORT 53 when left out.
// Given again for a suffix, the address joins its set.
bool ParseDnsServerOption(const QString &value, const RegistryData &registries,
                          QHash<QString, QList<DnsServerAddress>> &servers, QString &error);

// A --zone-max-age value in seconds: plain seconds, or a whole number and s, m, h or d ("36h",
// "2d"); at least a second, at most kMaxZoneMaxAgeSeconds. nullopt for anything else.
std::optional<qint64> ParseDuration(const QString &text);

QString CliHelpText();
