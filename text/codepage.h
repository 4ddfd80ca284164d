#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Code page 932 (Windows Shift_JIS) is the encoding of every byte string the program keeps:
// names, answers and the cells of the results list.

// Encodes text to code page 932. A character the code page lacks becomes '?', and
// *lossless (when given) tells whether every character was encoded.
QByteArray Cp932FromUnicode(const QString &text, bool *lossless = nullptr);

// Decodes code page 932 bytes for display. A broken pair, a lead byte cut off at the end and a
// byte the code page does not assign each show as U+FFFD; SUB, FS and DEL stay themselves.
QString Cp932ToUnicode(const QByteArray &bytes);

// Reads bytes as UTF-8 when they are UTF-8 apart from a few bad bytes, as an answer is when
// the size cap or a dropped connection cut it inside a character: well-formed but for a
// sequence cut off at the very end, or with at most one bad byte for every 1,000 well-formed
// multi-byte sequences. Each run of bad bytes (a cut sequence, or a byte no sequence can start
// with) becomes one U+FFFD; a byte order mark stays. Returns false, and leaves *text as it
// was, for anything else.
bool DecodeMostlyUtf8(const QByteArray &bytes, QString *text);

// The answer as the list's code page 932 text. The .jp registry answers in UTF-8. An answer
// that holds non-ASCII bytes and is read as UTF-8 by DecodeMostlyUtf8 is re-encoded to code
// page 932 (a bad byte becomes '?'), and so is a UTF-16 answer with its byte order mark (see
// DecodeUtf16WithBom) and an answer that the registry of nameOrTld (a TLD, or a name whose
// last label counts) is read in another legacy charset (text/answercharset.h
// AnswerCharsetOf); any other answer (ASCII, ISO-2022-JP, code page 932, broken UTF-8) comes
// back unchanged.
QByteArray RecodeUtf8Response(const QByteArray &answer, QStringView nameOrTld = {});
