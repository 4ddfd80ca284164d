#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTime>

#include "check/checkresult.h"

// Texts of a results row, as code page 932 byte strings shared by the window and the
// command-line companion.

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
