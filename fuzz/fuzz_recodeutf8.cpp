#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "text/codepage.h"

namespace {

qsizetype CodePoints(const QString &text) {
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++n;
    }
    return n;
}

}  // namespace

// Feeds arbitrary bytes to the re-encoding of UTF-8 answers to code page 932.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto inputSize = static_cast<qsizetype>(size);
    const QByteArray answer =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), inputSize);
    const QByteArray recoded = RecodeUtf8Response(answer);

    // Under the TLD the input's length picks, an answer read in a legacy charset becomes code
    // page 932 text of at most two bytes for each byte it came from, without a zero byte of
    // its own, the same on every run; ASCII comes back as it was, and well-formed UTF-8 as
    // without a TLD.
    static constexpr const char *kTlds[] = {"de", "kg", "ru", "cn", "tw", "kr", "jp", "com"};
    const QString tld = QString::fromLatin1(kTlds[size % std::size(kTlds)]);
    const QByteArray underTld = RecodeUtf8Response(answer, tld);
    if (RecodeUtf8Response(answer, tld) != underTld || underTld.size() > 2 * answer.size() ||
        (underTld.contains('\0') && !answer.contains('\0')))
        __builtin_trap();

    // The same input gives the same output: the conversion keeps no state.
    if (RecodeUtf8Response(answer) != recoded)
        __builtin_trap();

    // A UTF-16 answer, or what is left of one that lost its zero bytes, becomes code page 932
    // text of at most two bytes for each byte it came from, without a zero byte of its own.
    if (answer.startsWith("\xFF\xFE") || answer.startsWith("\xFE\xFF")) {
        if (recoded.size() > 2 * answer.size() ||
            (recoded.contains('\0') && !answer.contains('\0')))
            __builtin_trap();
        return 0;
    }

    bool high = false;
    for (const char c : answer)
        high = high || static_cast<unsigned char>(c) >= 0x80;
    // ASCII comes back as it was.
    if (!high) {
        if (recoded != answer || underTld != answer)
            __builtin_trap();
        return 0;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(answer);
    if (!utf8.hasError() && underTld != recoded)
        __builtin_trap();
    if (utf8.hasError()) {
        // Malformed UTF-8 comes back as it was, or, read as UTF-8 with a few bad bytes, with
        // each character in at most as many bytes and no zero byte it did not have.
        if (recoded != answer &&
            (recoded.size() > answer.size() || (recoded.contains('\0') && !answer.contains('\0'))))
            __builtin_trap();
        return 0;
    }
    // Cut inside its last character, as the size cap or a dropped connection cuts an answer,
    // it is still re-encoded: the cut character becomes one '?', the rest as before the cut.
    qsizetype last = answer.size() - 1;
    while (last >= 0 && (static_cast<unsigned char>(answer.at(last)) & 0xC0) != 0xC0)
        --last;
    if (last >= 0) {
        QStringDecoder before(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        if (RecodeUtf8Response(answer.left(last + 1)) !=
            Cp932FromUnicode(before.decode(answer.left(last))) + '?')
            __builtin_trap();
    }
    // No code page 932 character is longer than the UTF-8 one it stands for, and a zero byte
    // only comes from one that was there.
    if (recoded.size() > answer.size())
        __builtin_trap();
    if (recoded.contains('\0') && !answer.contains('\0'))
        __builtin_trap();
    // One character for one: each becomes one code page 932 character or one '?'.
    if (CodePoints(Cp932ToUnicode(recoded)) != CodePoints(text))
        __builtin_trap();
    return 0;
}
