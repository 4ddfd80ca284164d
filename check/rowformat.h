#pragma once

#include <QByteArray>
#include <QString>

#include "check/checkresult.h"

// The formats rows are written in: the companion's output, and what the window copies and
// saves.
enum class OutputFormat { Tsv, Csv, Json };

// Which text of the answer a row carries.
enum class ResponseText {
    // The answer as the registry sent it (CheckResult::strReceived), decoded to Unicode with
    // DecodeAnswer: every character and line kept.
    AsReceived,
    // The answer as the window's list holds it (CheckResult::strResponse): through code page
    // 932, and flattened to one line for a taken .jp-family name.
    AsListed,
};

// One output row, its texts in Unicode.
struct OutputRow {
    int number = 0;  // running number across the whole run, from 1
    QString time;    // HH:MM:SS
    QString domain;
    QString verdict;
    QString response;  // empty unless the verdict is MATCH or NO MATCH
    int attempts = 0;
    QString reason;  // why, after ERROR and TIMEOUT; empty after MATCH and NO MATCH
    QString source;  // "whois" or "rdap": the protocol whose answer decided the row
    QString sent;    // the name as it went out (ASCII); empty when it never left
};

OutputRow MakeOutputRow(int number, const CheckResult &result,
                        ResponseText response = ResponseText::AsReceived);

// The row as UTF-8, line end included: number, time, domain, verdict, response and reason as
// TSV or CSV fields; in JSON the keys no, time, domain, sent, verdict, response, attempts,
// reason, source.
QByteArray FormatOutputRow(OutputFormat format, const OutputRow &row);

// Field escapes, on UTF-8 bytes. A CSV field that begins with '=', '+', '-', '@', a tab or CR
// is written quoted with a leading apostrophe, so that a spreadsheet takes it as text, never
// as a formula; TSV and JSON keep the exact text.
QByteArray TsvField(const QByteArray &utf8);
QByteArray CsvField(const QByteArray &utf8);
QByteArray JsonString(const QByteArray &utf8);
