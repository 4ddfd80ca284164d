#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// Outcome of one WHOIS transaction, and the verdict of a domain check.
enum : int {
    RESULT_ERROR = 0,
    RESULT_TIMEOUT = 100,
    RESULT_MATCH = 200,     // the server returned a record: the name is taken
    RESULT_NO_MATCH = 300,  // the name is free
};

// The record of one queried full name.
struct CheckResult {
    int nResult = RESULT_ERROR;
    QDateTime stTime;        // local time at which the check of the name ended
    QByteArray strDomain;    // the full name, code page 932
    QByteArray strResponse;  // the answer text, code page 932
    int nAttempts = 0;       // transactions made; 0 when the name never left the program
    // The name as typed, kept only when code page 932 cannot hold it; strDomain then carries
    // '?' in place of the missing characters and the row shows this text instead.
    QString strTypedDomain;
};

Q_DECLARE_METATYPE(CheckResult)
