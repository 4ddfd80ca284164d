#pragma once

#include <QByteArray>
#include <QString>

// The verdict on a WHOIS answer for the queried name (ASCII, IDNA form) under the rules of its
// TLD (ASCII, lower case: "com", "jp", "de"): RESULT_MATCH, RESULT_NO_MATCH or RESULT_ERROR,
// with *reason (when given) saying why after an ERROR and cleared otherwise.
int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason = nullptr);
