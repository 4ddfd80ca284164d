#pragma once

#include <QByteArray>
#include <QString>

// The answer as received, decoded to Unicode with every line and line end kept: ISO-2022-JP
// when it is 7-bit and holds that encoding's escape sequences (the .jp registry before 2015),
// UTF-8 when it is UTF-8 but for a character cut at its end or a rare bad byte (ASCII
// included; see DecodeMostlyUtf8), code page 932 otherwise.
//
// Nothing is flattened or squeezed through code page 932, so characters such as U+20BB7 and
// emoji survive. An escape sequence that ISO-2022-JP does not define, and a broken JIS code,
// stay visible (as U+001B and U+FFFD) instead of vanishing.
QString DecodeAnswer(const QByteArray &received);
