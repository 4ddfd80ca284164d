#include "text/answertext.h"

#include <QStringDecoder>
#include <algorithm>

#include "text/answercharset.h"
#include "text/codepage.h"
#include "text/jisconvert.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr char kCp932[] = "windows-31j";

enum class JisSet { Ascii, Kana, TwoByte };

// The designations of RFC 1468 and JIS X 0201 katakana, each three bytes after ESC.
bool Designation(const QByteArray &bytes, qsizetype esc, JisSet *set) {
    if (esc + 2 >= bytes.size())
        return false;
    const char a = bytes.at(esc + 1);
    const char b = bytes.at(esc + 2);
    if (a == '$' && (b == 'B' || b == '@')) {
        *set = JisSet::TwoByte;
        return true;
    }
    if (a == '(' && (b == 'B' || b == 'J')) {
        *set = JisSet::Ascii;  // JIS X 0201 Roman is read as ASCII, as the registry meant it
        return true;
    }
    if (a == '(' && b == 'I') {
        *set = JisSet::Kana;
        return true;
    }
    return false;
}

bool LooksIso2022Jp(const QByteArray &bytes) {
    bool designated = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
        JisSet set;
        if (c == kEsc && Designation(bytes, i, &set))
            designated = true;
    }
    return designated;
}

bool IsJisByte(char c) {
    return c >= 0x21 && c <= 0x7E;
}

// Decodes line by line rather than through the flattening conversion: JIS X 0208 codes and
// half-width katakana are turned into their code page 932 bytes, which one decoder turns into
// text per run, so the NEC and IBM extensions the registry may use decode as well.
QString DecodeIso2022Jp(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size());
    QStringDecoder decoder(kCp932);
    QByteArray sjis;
    const auto flush = [&] {
        if (!sjis.isEmpty()) {
            out += decoder.decode(sjis);
            sjis.clear();
        }
    };

    JisSet set = JisSet::Ascii;
    for (qsizetype i = 0; i < bytes.size();) {
        const char c = bytes.at(i);
        JisSet next;
        if (c == kEsc && Designation(bytes, i, &next)) {
            flush();
            set = next;
            i += 3;
            continue;
        }
        if (c == '\r' || c == '\n') {
            // Every line starts in ASCII; a run left open at a line end must not swallow it.
            flush();
            set = JisSet::Ascii;
            out += QLatin1Char(c);
            ++i;
            continue;
        }
        if (set == JisSet::TwoByte && IsJisByte(c)) {
            if (i + 1 < bytes.size() && IsJisByte(bytes.at(i + 1))) {
                char first = c;
                char second = bytes.at(i + 1);
                JisToSjis(first, second);
                sjis += first;
                sjis += second;
                i += 2;
            } else {
                flush();
                out += QChar::ReplacementCharacter;  // half a code
                ++i;
            }
            continue;
        }
        if (set == JisSet::Kana && c >= 0x21 && c <= 0x5F) {
            sjis += static_cast<char>(c + 0x80);  // 0xA1-0xDF in code page 932
            ++i;
            continue;
        }
        flush();
        out += QLatin1Char(c);
        ++i;
    }
    flush();
    return out;
}

}  // namespace

namespace {

bool HasHighBytes(const QByteArray &bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

QString DecodeAnswer(const QByteArray &received, QStringView nameOrTld) {
    QString text;
    if (DecodeUtf16WithBom(received, &text))
        return text;
    if (LooksIso2022Jp(received))
        return DecodeIso2022Jp(received);
    if (DecodeMostlyUtf8(received, &text))
        return text;
    return DecodeLegacyAnswer(received, nameOrTld);
}

QString DecodeAnswer(const QByteArray &received) {
    return DecodeAnswer(received, QStringView());
}

QByteArray AnswerBytesForReading(const QByteArray &received, QStringView nameOrTld) {
    QString text;
    if (DecodeUtf16WithBom(received, &text))
        return text.toUtf8();
    if (!HasHighBytes(received))
        return received;
    if (DecodeMostlyUtf8(received, &text))
        return received;
    const AnswerCharset charset = AnswerCharsetOf(received, nameOrTld);
    if (charset == AnswerCharset::Cp932)
        return received;
    return DecodeInCharset(received, charset).toUtf8();
}
