#pragma once

#include <QString>
#include <QStringList>

#include "check/domainname.h"
#include "check/rowformat.h"
#include "whois/whoisquery.h"

inline constexpr int kMaxAttemptsPerName = 6;

// What one run of the companion was asked to do.
struct CliOptions {
    SuffixFlags suffixes;
    OutputFormat format = OutputFormat::Tsv;
    ResponseText response = ResponseText::AsReceived;  // --as-listed: ResponseText::AsListed
    WhoisConfig config;
    QStringList names;                   // as given, "-" standing for standard input
    int jobs = 1;                        // connections at once to each server
    int intervalMs = 0;                  // least time between two connections to the same server
    int attempts = kMaxAttemptsPerName;  // WHOIS attempts per name, at most
};

enum class ParseOutcome { Run, Help, Version, UsageError };

// Parses the command line (program name first). On UsageError, error holds a one-line message
// that says what is wrong.
ParseOutcome ParseCliArguments(const QStringList &arguments, CliOptions &options, QString &error);

// Applies one --server value, REGISTRY=HOST[:PORT], to table.
bool ParseServerOption(const QString &value, WhoisServerTable &table, QString &error);

QString CliHelpText();

inline constexpr int kMinTimeoutMs = 1;
inline constexpr int kMaxTimeoutMs = 600000;
inline constexpr int kMaxJobs = 16;
inline constexpr int kMaxIntervalMs = 600000;
