#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

#include "check/checkresult.h"

// Texts of a results row: the code page 932 byte strings of the list as the command-line
// companion's --as-listed writes it, and the Unicode texts the window shows.

inline constexpr int kRowCellCount = 5;

QByteArray FormatRowNumber(int number);       // "%5d"
QByteArray FormatRowTime(const QTime &time);  // "%02d:%02d:%02d", 24-hour clock
QByteArray VerdictText(int result);           // "ERROR", "TIMEOUT", "MATCH", "NO MATCH"
// The answer for MATCH and NO MATCH; empty for ERROR and TIMEOUT.
QByteArray ResponseCellText(const CheckResult &result);

// The five cells of the row for result, where rowCount rows precede it in the list.
QList<QByteArray> RowCells(int rowCount, const CheckResult &result);

// The name as the row shows it: decoded from code page 932, or as typed when the code page
// could not hold it.
QString DomainCellText(const CheckResult &result);

// Whether the list's text of the answer is the one-line conversion of a taken name's WHOIS
// answer from the .jp registry (CheckResult::strResponse, code page 932), the rule by which
// FinishCheckResult converts it; the TLD is that of the name sent, else of the name shown.
bool ListsAnswerConverted(const CheckResult &result);

// The answer as the window's answer cell shows it, in Unicode: after MATCH and NO MATCH, the
// answer as received decoded whole, as DecodeAnswer reads it for the name shown (every
// character the registry sent), or the converted text where ListsAnswerConverted; empty after
// ERROR and TIMEOUT. Cut to at most maxChars characters, never inside a surrogate pair.
QString ResponseCellUnicode(const CheckResult &result, qsizetype maxChars);
