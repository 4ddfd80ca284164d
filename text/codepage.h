#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 (Windows Shift_JIS) is the encoding of every byte string the program keeps:
// names, answers and the cells of the results list.

// Encodes text to code page 932. A character the code page lacks becomes '?', and
// *lossless (when given) tells whether every character was encoded.
QByteArray Cp932FromUnicode(const QString &text, bool *lossless = nullptr);

// Decodes code page 932 bytes for display.
QString Cp932ToUnicode(const QByteArray &bytes);

// The .jp registry answers in UTF-8. An answer that is well-formed UTF-8 and holds non-ASCII
// bytes is re-encoded to code page 932; any other answer (ASCII, ISO-2022-JP, broken UTF-8)
// comes back unchanged.
QByteArray RecodeUtf8Response(const QByteArray &answer);
