#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The answer as received, decoded to Unicode with every line and line end kept: UTF-16 when it
// begins with a UTF-16 byte order mark (the mark dropped; see DecodeUtf16WithBom), ISO-2022-JP
// when it is 7-bit and holds that encoding's escape sequences (the .jp registry before 2015),
// UTF-8 when it is UTF-8 but for a character cut at its end or a rare bad byte (ASCII
// included; see DecodeMostlyUtf8), otherwise the legacy charset of the registry of
// nameOrTld (a TLD, or a name whose last label counts; see text/answercharset.h
// AnswerCharsetOf), which is code page 932 for .jp and where nothing better is known.
//
// Nothing is flattened or squeezed through code page 932, so characters such as U+20BB7 and
// emoji survive. An escape sequence that ISO-2022-JP does not define, and a broken JIS code,
// stay visible (as U+001B and U+FFFD) instead of vanishing.
QString DecodeAnswer(const QByteArray &received, QStringView nameOrTld);
QString DecodeAnswer(const QByteArray &received);

// The answer's bytes for rules that read ASCII phrases byte by byte (the verdict): a UTF-16
// answer, and an answer that is read in a legacy charset other than code page 932, come back
// as the UTF-8 of DecodeAnswer (without a byte order mark), so that their phrases and the
// trail bytes of their double-byte characters cannot be mistaken. Any other answer (ASCII,
// UTF-8, ISO-2022-JP, code page 932) comes back as it is.
QByteArray AnswerBytesForReading(const QByteArray &received, QStringView nameOrTld);
