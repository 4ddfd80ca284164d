#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <functional>

// The charset a registry's WHOIS answer is read in when its bytes are not UTF-8. Code page 932
// is the program's own code page: the .jp registry's, and the reading where nothing better is
// known.
enum class AnswerCharset {
    Cp932,
    Latin1,   // ISO-8859-1, read as its superset windows-1252
    Cp1251,   // windows-1251, Cyrillic
    Koi8R,    // KOI8-R, Cyrillic (RFC 1489)
    Gb18030,  // GB18030, which holds GB2312 and GBK
    Big5,     // Big5, traditional Chinese
    EucKr,    // EUC-KR, read as its superset code page 949
};

// The charset known for the registry of a name's TLD: nameOrTld is a TLD or a whole name (its
// last label counts), in letter case and IDNA form as typed. Cp932 when nothing is known.
AnswerCharset KnownAnswerCharset(QStringView nameOrTld);

// The charset that non-UTF-8 answer bytes of that TLD are read in: the known one; else, for a
// TLD other than .jp, Latin-1 when the bytes are not well-formed code page 932 (a bad pair in
// "M\xFCller" shows that the code page does not fit, where Latin-1 reads every byte); else
// code page 932. An empty nameOrTld knows nothing: code page 932.
AnswerCharset AnswerCharsetOf(QByteArrayView bytes, QStringView nameOrTld);

// DecodeInCharset(bytes, AnswerCharsetOf(bytes, nameOrTld)), decoding the bytes once.
QString DecodeLegacyAnswer(QByteArrayView bytes, QStringView nameOrTld);

// Decodes bytes in a legacy charset. A broken sequence, and a lead byte cut off at the end,
// each show as U+FFFD. Code page 932 goes through Cp932ToUnicode.
QString DecodeInCharset(QByteArrayView bytes, AnswerCharset charset);

// Reads bytes that begin with a UTF-16 byte order mark (FF FE little-endian, FE FF big-endian)
// as UTF-16 in that order, without the mark. A lone surrogate and an odd last byte each show as
// U+FFFD. Bytes that lost their zero bytes on the way (LostItsZeroBytes) are read as Latin-1
// after the mark, which gives back every character up to U+00FF. Returns false, and leaves
// *text as it was, for bytes without the mark.
bool DecodeUtf16WithBom(QByteArrayView bytes, QString *text);

// Whether bytes that begin with a UTF-16 byte order mark are what is left of a UTF-16 answer
// whose zero bytes were dropped on the way: no zero byte, though a line feed byte. Every ASCII
// character of UTF-16, line ends among them, holds a zero byte, and an answer without a
// single line end is no WHOIS answer.
bool LostItsZeroBytes(QByteArrayView bytes);

// Decodes bytes with decode, which runs ICU: ICU writes SUB (U+001A) for a byte its table does
// not assign, and that shows as U+FFFD, as any other broken sequence, while a SUB byte of the
// bytes' own stays U+001A. Bytes that hold SUB bytes are decoded a run between them at a
// time; no charset here takes SUB as part of a multi-byte character.
QString DecodeMarkingUnassigned(QByteArrayView bytes,
                                const std::function<QString(QByteArrayView)> &decode);
