#pragma once

#include <QString>
#include <QStringList>

#include "check/domainname.h"
#include "check/rowformat.h"
#include "whois/whoisquery.h"

// What one run of the companion was asked to do.
struct CliOptions {
    SuffixFlags suffixes;
    OutputFormat format = OutputFormat::Tsv;
    WhoisConfig config;
    QStringList names;  // as given, "-" standing for standard input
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
