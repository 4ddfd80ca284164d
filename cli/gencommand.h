#pragma once

#include <QString>
#include <QStringList>

// `feldarin-cli gen PATTERN... [options]` and `feldarin-cli gen --lookalikes NAME [options]`:
// candidate names, one a line, for the batch or `watch add` to read. Nothing connects.

// Names past this count get a line on standard error, with the count, before any is written.
inline constexpr quint64 kGenCountNotice = 100000;

// Whether the command line (program name first) is gen's: "gen" is its first argument.
bool IsGenCommand(const QStringList &arguments);

// Runs gen's command line, writing the names to outputFd and the messages to errorFd; the
// exit status: 0 done, 1 the output could not be written, 2 a usage error (a bad pattern,
// option or name).
int RunGenCommand(const QStringList &arguments, int outputFd = 1, int errorFd = 2);

// The help's part on gen.
QString GenHelpText();
