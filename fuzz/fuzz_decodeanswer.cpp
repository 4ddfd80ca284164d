#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>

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

}  // namespace

// Feeds arbitrary bytes to the decoding of an answer as received, which the companion writes
// and the window's answer view shows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray answer =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString text = DecodeAnswer(answer);

    // The same input gives the same text: nothing is kept between answers.
    if (DecodeAnswer(answer) != text)
        __builtin_trap();
    // Every line is kept, whichever encoding the answer was read in: a line feed byte is never
    // part of a multi-byte character in any of them.
    if (LineFeeds(text) != answer.count('\n'))
        __builtin_trap();
    // ASCII without an escape is shown as it is.
    if (IsAscii(answer) && !answer.contains('\x1b') && text != QString::fromLatin1(answer))
        __builtin_trap();
    // Well-formed UTF-8 that is not 7-bit is read as UTF-8, and so loses nothing, not even a
    // byte order mark.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString asUtf8 = utf8.decode(answer);
    if (!utf8.hasError() && !IsAscii(answer) && text != asUtf8)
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
