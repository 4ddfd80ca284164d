#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "check/domainname.h"

// The names of standard input: UTF-8 text, one name per line. LF and CR LF line ends are
// accepted; lines that are empty or hold only spaces and tabs are skipped, every other line is
// a name exactly as written.
QStringList ReadNameLines(const QByteArray &input);

// The typed names of a run in order: the arguments, with "-" (or no argument at all) standing
// for the lines of standard input, which readInput supplies.
QStringList TypedNames(const QStringList &arguments, const std::function<QByteArray()> &readInput);

// The full names those typed names give, in the order they are checked.
QStringList FullNames(const QStringList &typed, const SuffixFlags &suffixes);
