#pragma once

#include <QByteArray>
#include <QString>

#include "check/checkresult.h"

// The formats rows are written in: the companion's output, and what the window copies and
// saves.
enum class OutputFormat { Tsv, Csv, Json };

// One output row, its texts already decoded from code page 932.
struct OutputRow {
    int number = 0;  // running number across the whole run, from 1
    QString time;    // HH:MM:SS
    QString domain;
    QString verdict;
    QString response;  // empty unless the verdict is MATCH or NO MATCH
    int attempts = 0;
};

OutputRow MakeOutputRow(int number, const CheckResult &result);

// The row as UTF-8, line end included.
QByteArray FormatOutputRow(OutputFormat format, const OutputRow &row);

// Field escapes, on UTF-8 bytes.
QByteArray TsvField(const QByteArray &utf8);
QByteArray CsvField(const QByteArray &utf8);
QByteArray JsonString(const QByteArray &utf8);
