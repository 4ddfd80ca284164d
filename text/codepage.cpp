#include "text/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <atomic>

#include "text/answercharset.h"

namespace {

constexpr char kCp932[] = "windows-31j";

bool HasHighBytes(const QByteArray &bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

// Characters that JIS-standard Unicode text (as in the .jp registry's UTF-8 answers) writes
// with code points that code page 932 spells differently: the same glyphs, not substitutes.
QString ToCp932CodePoints(const QString &text) {
    static constexpr struct {
        char16_t from, to;
    } kMap[] = {
        {u'\u301C', u'\uFF5E'},  // WAVE DASH -> FULLWIDTH TILDE
        {u'\u2016', u'\u2225'},  // DOUBLE VERTICAL LINE -> PARALLEL TO
        {u'\u2212', u'\uFF0D'},  // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
        {u'\u2014', u'\u2015'},  // EM DASH -> HORIZONTAL BAR
        {u'\u00A2', u'\uFFE0'},  // CENT SIGN
        {u'\u00A3', u'\uFFE1'},  // POUND SIGN
        {u'\u00AC', u'\uFFE2'},  // NOT SIGN
    };
    QString out = text;
    for (const auto &m : kMap)
        out.replace(QChar(m.from), QChar(m.to));
    return out;
}

// Whether code page 932 holds a BMP character. Each character is asked of a converter of its
// own once and the answer kept for the life of the process (a converter that has met an
// unmappable character keeps reporting the error, even after resetState). The table is shared
// by every thread; two threads that ask at once only store the same answer twice.
bool InCp932(QChar c) {
    enum : quint8 { kUnknown, kYes, kNo };
    static std::atomic<quint8> known[0x10000];
    if (c.unicode() < 0x80)
        return true;
    std::atomic<quint8> &slot = known[c.unicode()];
    quint8 answer = slot.load(std::memory_order_relaxed);
    if (answer == kUnknown) {
        QStringEncoder probe(kCp932);
        const QByteArray bytes = probe.encode(QStringView(&c, 1));  // converts only when kept
        Q_UNUSED(bytes);
        answer = probe.hasError() ? kNo : kYes;
        slot.store(answer, std::memory_order_relaxed);
    }
    return answer == kYes;
}

// One step of reading UTF-8 at a position: a well-formed sequence, or the maximal ill-formed
// part of one (Unicode's practice for replacement characters), which may be cut by the end.
struct Utf8Step {
    qsizetype length = 0;
    bool wellFormed = false;
    bool cutByEnd = false;
};

Utf8Step Utf8StepAt(const unsigned char *bytes, qsizetype size, qsizetype i) {
    const unsigned char lead = bytes[i];
    Utf8Step step;
    if (lead < 0x80) {
        step.length = 1;
        step.wellFormed = true;
        return step;
    }
    // The continuation bytes a lead byte asks for, and the range of the first of them, which
    // rules out overlong forms, surrogates and code points above U+10FFFF.
    int need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        step.length = 1;  // a continuation byte, or a byte no sequence starts with
        return step;
    }
    for (int k = 1; k <= need; ++k) {
        if (i + k >= size) {
            step.length = k;
            step.cutByEnd = true;
            return step;
        }
        const unsigned char c = bytes[i + k];
        if (c < low || c > high) {
            step.length = k;
            return step;
        }
        low = 0x80;
        high = 0xBF;
    }
    step.length = need + 1;
    step.wellFormed = true;
    return step;
}

// The next position at or after i that does not hold ASCII.
qsizetype SkipAscii(const unsigned char *bytes, qsizetype size, qsizetype i) {
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
}

QString DecodeWellFormedUtf8(QByteArrayView bytes) {
    // Stateless: nothing is kept for a next call. A byte order mark is text and stays.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    return utf8.decode(bytes);
}

}  // namespace

bool DecodeMostlyUtf8(const QByteArray &bytes, QString *text) {
    QStringDecoder strict(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                      QStringConverter::Flag::ConvertInitialBom);
    QString whole = strict.decode(bytes);
    if (!strict.hasError()) {
        *text = std::move(whole);
        return true;
    }

    // Counted first, so that text that is not UTF-8 costs no second decoding.
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype multiByte = 0;
    qsizetype badBytes = 0;
    for (qsizetype i = SkipAscii(data, size, 0); i < size; i = SkipAscii(data, size, i)) {
        const Utf8Step step = Utf8StepAt(data, size, i);
        if (step.wellFormed)
            ++multiByte;
        else if (!step.cutByEnd)
            badBytes += step.length;
        i += step.length;
    }
    if (badBytes > multiByte / 1000)
        return false;

    QString out;
    out.reserve(size);
    qsizetype goodStart = 0;
    for (qsizetype i = SkipAscii(data, size, 0); i < size; i = SkipAscii(data, size, i)) {
        const Utf8Step step = Utf8StepAt(data, size, i);
        if (!step.wellFormed) {
            out += DecodeWellFormedUtf8(QByteArrayView(bytes).sliced(goodStart, i - goodStart));
            out += QChar::ReplacementCharacter;
            goodStart = i + step.length;
        }
        i += step.length;
    }
    out += DecodeWellFormedUtf8(QByteArrayView(bytes).sliced(goodStart));
    *text = std::move(out);
    return true;
}

namespace {

// ASCII characters the converter may move: ICU's table for the code page (Qt's converter on
// Linux) swaps SUB, FS and DEL, where the code page keeps every ASCII byte as it is.
bool IsMovedControl(QChar c) {
    return c == QChar(0x1A) || c == QChar(0x1C) || c == QChar(0x7F);
}

}  // namespace

QByteArray Cp932FromUnicode(const QString &input, bool *lossless) {
    const QString text = ToCp932CodePoints(input);
    if (std::none_of(text.cbegin(), text.cend(), IsMovedControl)) {
        QStringEncoder encoder(kCp932);
        const QByteArray out = encoder.encode(text);
        if (!encoder.hasError()) {
            if (lossless)
                *lossless = true;
            return out;
        }
    }

    // The converter's own substitute is a double-byte character; users expect '?'. The text
    // is encoded again in runs of characters the code page holds, with one '?' for each
    // character between them and the moved controls as their own bytes, so the work stays
    // linear in the text.
    bool allHeld = true;
    QByteArray out;
    out.reserve(text.size() * 2);
    const QStringView view(text);
    QStringEncoder runs(kCp932);  // meets only characters the code page holds
    qsizetype runStart = 0;
    const auto endRun = [&](qsizetype end) {
        if (end > runStart)
            out += runs.encode(view.sliced(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        qsizetype len = 1;
        bool mappable;
        if (c.isSurrogate()) {
            // The code page holds nothing outside the BMP, and a lone surrogate is no character.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                len = 2;
            mappable = false;
        } else {
            mappable = InCp932(c);
        }
        if (IsMovedControl(c)) {
            endRun(i);
            out += char(c.unicode());
            runStart = i + 1;
        } else if (!mappable) {
            endRun(i);
            out += '?';
            runStart = i + len;
            allHeld = false;
        }
        i += len;
    }
    endRun(text.size());
    if (lossless)
        *lossless = allHeld;
    return out;
}

namespace {

QString Cp932RunToUnicode(QByteArrayView bytes) {
    // The codec keeps a lead byte cut off at the end as pending input and shows nothing for
    // it; an answer can end that way, so mark it instead of losing it.
    qsizetype i = 0;
    bool cutLead = false;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (lead && i + 1 == bytes.size())
            cutLead = true;
        i += lead ? 2 : 1;
    }
    QStringDecoder decoder(kCp932);
    QString text = decoder.decode(cutLead ? bytes.first(bytes.size() - 1) : bytes);
    if (cutLead)
        text += QChar::ReplacementCharacter;
    return text;
}

}  // namespace

QString Cp932ToUnicode(const QByteArray &bytes) {
    if (!HasHighBytes(bytes))
        return QString::fromLatin1(bytes);
    // The bytes the code page leaves unassigned (0x80, 0xA0, 0xFD to 0xFF) show as U+FFFD.
    return DecodeMarkingUnassigned(bytes, Cp932RunToUnicode);
}

QByteArray RecodeUtf8Response(const QByteArray &answer, QStringView nameOrTld) {
    QString text;
    if (DecodeUtf16WithBom(answer, &text))
        return Cp932FromUnicode(text);
    if (!HasHighBytes(answer))
        return answer;
    if (!DecodeMostlyUtf8(answer, &text)) {
        const AnswerCharset charset = AnswerCharsetOf(answer, nameOrTld);
        if (charset == AnswerCharset::Cp932)
            return answer;
        return Cp932FromUnicode(DecodeInCharset(answer, charset));
    }
    // A byte order mark marks the encoding and is no character of the list's text.
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return Cp932FromUnicode(text);
}
