#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

#include "check/checkresult.h"
#include "record/recordfields.h"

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
    // What the record says; empty unless the verdict is MATCH. (Initialized so that rows
    // written as braced lists may leave it out.)
    RecordFields record = {};
    // What the user should know of a name checked all the same (mixed scripts); empty for
    // most rows.
    QString warning = {};
    // The reason's stable code (errorreason.h); empty when there is no reason, or when the
    // row was read back from a store that keeps the reason's text alone.
    QString reasonCode = {};
};

// The record fields a TSV or CSV row may carry after its six cells, in the order named.
enum class RecordColumn {
    Created,
    Expires,
    Updated,
    Registrar,
    RegistrarIanaId,
    Status,
    Nameservers,
    Dnssec,
    Drop,
};

// A column's name, as a header row and JSON write it: "created", "expires", "updated",
// "registrar", "registrarIanaId", "status", "nameservers", "dnssec", "drop".
QString RecordColumnName(RecordColumn column);
// The column of a name (exactly as RecordColumnName writes it); nullopt for any other.
std::optional<RecordColumn> RecordColumnNamed(QStringView name);
// Every column's name, in the order above.
QStringList RecordColumnNames();

// A field in a TSV or CSV cell: a list joined by commas, dnssec "true" or "false", drop
// "FROM..TO" (dates); empty when the record does not give it.
QString RecordColumnText(const RecordFields &record, RecordColumn column);

// The record as a JSON object with only its present fields, in the order of the columns:
// strings, status and nameservers arrays of strings, dnssec a boolean, drop
// {"from","to","source"} with source "registry" or "estimate". Empty for an empty record.
QByteArray RecordJson(const RecordFields &record);

OutputRow MakeOutputRow(int number, const CheckResult &result,
                        ResponseText response = ResponseText::AsReceived);

// The row as UTF-8, line end included: number, time, domain, verdict, response and reason as
// TSV or CSV fields, then one field per column; in JSON the keys no, time, domain, sent,
// verdict, response, attempts, reason, source, warning when there is one, and record when
// the record is not empty (columns are for TSV and CSV only: JSON carries the whole record).
QByteArray FormatOutputRow(OutputFormat format, const OutputRow &row,
                           const QList<RecordColumn> &columns = {});

// The first row of a TSV or CSV output: the names no, time, domain, verdict, response, reason
// and those of the columns. Empty for JSON, which has no header row.
QByteArray FormatHeaderRow(OutputFormat format, const QList<RecordColumn> &columns = {});

// Field escapes, on UTF-8 bytes. A CSV field that begins with '=', '+', '-', '@', a tab or CR
// is written quoted with a leading apostrophe, so that a spreadsheet takes it as text, never
// as a formula; TSV and JSON keep the exact text.
QByteArray TsvField(const QByteArray &utf8);
QByteArray CsvField(const QByteArray &utf8);
QByteArray JsonString(const QByteArray &utf8);
