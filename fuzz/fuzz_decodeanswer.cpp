#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "text/answercharset.h"
#include "text/answertext.h"

namespace {

qsizetype LineFeeds(const QString &text) {
    return text.count(QLatin1Char('\n'));
}

bool IsAscii(const QByteArray &bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// Where the last multi-byte UTF-8 character of well-formed UTF-8 starts, or -1.
qsizetype LastCharacterStart(const QByteArray &utf8) {
    for (qsizetype i = utf8.size() - 1; i >= 0; --i) {
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if ((c & 0xC0) == 0xC0)
            return i;
    }
    return -1;
}

// The text up to the last multi-byte character and its first byte; empty when the text has
// no such character.
QByteArray CutInsideLastCharacter(const QByteArray &utf8) {
    const qsizetype start = LastCharacterStart(utf8);
    return start < 0 ? QByteArray() : utf8.left(start + 1);
}

bool IsUtf16(const QByteArray &bytes) {
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

bool IsUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    utf8.decode(bytes);
    return !utf8.hasError();
}

// The TLDs whose registries' charsets the decoding knows, one of code page 932 (.jp), one of
// none (.com), and no TLD at all.
constexpr const char *kTlds[] = {"", "de", "kg", "ru", "cn", "tw", "kr", "jp", "com"};

}  // namespace

// Feeds arbitrary bytes to the decoding of an answer as received, which the companion writes
// and the window's answer view shows, without a TLD and under the TLD that the input's length
// picks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray answer =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString tld = QString::fromLatin1(kTlds[size % std::size(kTlds)]);
    const QString text = DecodeAnswer(answer);
    const QString underTld = DecodeAnswer(answer, tld);

    // The same input gives the same text: nothing is kept between answers.
    if (DecodeAnswer(answer) != text || DecodeAnswer(answer, tld) != underTld)
        __builtin_trap();
    if (IsUtf16(answer)) {
        // One character for each code unit, and one for an odd last byte, whatever the TLD;
        // one for each byte after the mark when the zero bytes were lost on the way.
        const qsizetype units =
            LostItsZeroBytes(answer) ? answer.size() - 2 : (answer.size() - 1) / 2;
        if (text != underTld || text.size() != units)
            __builtin_trap();
        if (AnswerBytesForReading(answer, tld) != text.toUtf8())
            __builtin_trap();
        return 0;
    }
    // Every line is kept, whichever encoding the answer was read in: a line feed byte is never
    // part of a multi-byte character in any of them.
    if (LineFeeds(text) != answer.count('\n') || LineFeeds(underTld) != answer.count('\n'))
        __builtin_trap();
    // A byte that a legacy table lacks shows as U+FFFD, never as the converter's SUB.
    if (!answer.contains('\x1a') && underTld.contains(QChar(0x1A)))
        __builtin_trap();
    // What the verdict reads is the answer itself, or UTF-8.
    const QByteArray reading = AnswerBytesForReading(answer, tld);
    if (reading != answer && !IsUtf8(reading))
        __builtin_trap();
    // ASCII without an escape is shown as it is.
    if (IsAscii(answer) && !answer.contains('\x1b') &&
        (text != QString::fromLatin1(answer) || underTld != text || reading != answer))
        __builtin_trap();
    // Well-formed UTF-8 that is not 7-bit is read as UTF-8 under any TLD, and so loses nothing,
    // not even a byte order mark.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString asUtf8 = utf8.decode(answer);
    if (!utf8.hasError() && !IsAscii(answer) && (text != asUtf8 || underTld != asUtf8))
        __builtin_trap();
    // Such UTF-8 cut inside its last character, as the size cap or a dropped connection cuts
    // an answer, is still read as UTF-8: only the cut character becomes U+FFFD.
    if (!utf8.hasError() && !IsAscii(answer)) {
        const QByteArray cut = CutInsideLastCharacter(answer);
        QStringDecoder before(
            QStringConverter::Utf8,
            QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        if (!cut.isEmpty() &&
            DecodeAnswer(cut) != before.decode(answer.left(LastCharacterStart(answer))) +
                                     QChar::ReplacementCharacter)
            __builtin_trap();
    }
    return 0;
}
