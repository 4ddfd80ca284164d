#pragma once

#include <QString>
#include <QStringList>

#include "check/domainname.h"
#include "check/rdapfallback.h"
#include "check/rowformat.h"
#include "rdap/rdapconfig.h"
#include "whois/whoisquery.h"

inline constexpr int kMaxAttemptsPerName = 6;

// What one run of the companion was asked to do.
struct CliOptions {
    SuffixFlags suffixes;
    OutputFormat format = OutputFormat::Tsv;
    ResponseText response = ResponseText::AsReceived;  // --as-listed: ResponseText::AsListed
    QList<RecordColumn> fields;  // --fields: record fields after the six of a TSV or CSV row
    bool header = false;         // --header: a first row of column names
    WhoisConfig config;
    QStringList names;                   // as given, "-" standing for standard input
    int jobs = 1;                        // connections at once to each server
    int intervalMs = 0;                  // least time between two connections to the same server
    int attempts = kMaxAttemptsPerName;  // WHOIS attempts per name, at most
    CheckProtocol protocol = CheckProtocol::Auto;
    // The RDAP services; their time limit is the sum of config's connect and answer limits.
    RdapConfig rdap;
    bool rdapComGiven = false;  // --rdap com=URL
    bool rdapNetGiven = false;  // --rdap net=URL
};

// The RDAP services the fallback of --protocol auto may ask. A run whose .com/.net WHOIS
// server was replaced with --server falls back only to services named with --rdap: it never
// asks the built-in services behind the back of the server it was pointed at.
RdapConfig FallbackRdapConfig(const CliOptions &options);

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses the command line (program name first). On UsageError, error holds a one-line message
// that says what is wrong.
ParseOutcome ParseCliArguments(const QStringList &arguments, CliOptions &options, QString &error);

// Applies one --server value, REGISTRY=HOST[:PORT], to table.
bool ParseServerOption(const QString &value, WhoisServerTable &table, QString &error);

// Applies one --rdap value, com=URL or net=URL, to options.
bool ParseRdapOption(const QString &value, CliOptions &options, QString &error);

QString CliHelpText();

inline constexpr int kMinTimeoutMs = 1;
inline constexpr int kMaxTimeoutMs = 600000;
inline constexpr int kMaxJobs = 16;
inline constexpr int kMaxIntervalMs = 600000;
