#include "text/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <atomic>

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

}  // namespace

QByteArray Cp932FromUnicode(const QString &input, bool *lossless) {
    const QString text = ToCp932CodePoints(input);
    QStringEncoder encoder(kCp932);
    QByteArray out = encoder.encode(text);
    const bool ok = !encoder.hasError();
    if (lossless)
        *lossless = ok;
    if (ok)
        return out;

    // The converter's own substitute is a double-byte character; users expect '?'. The text
    // is encoded again in runs of characters the code page holds, with one '?' for each
    // character between them, so the work stays linear in the text.
    out.clear();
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
        if (!mappable) {
            endRun(i);
            out += '?';
            runStart = i + len;
        }
        i += len;
    }
    endRun(text.size());
    return out;
}

QString Cp932ToUnicode(const QByteArray &bytes) {
    if (!HasHighBytes(bytes))
        return QString::fromLatin1(bytes);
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
    QString text = decoder.decode(cutLead ? bytes.left(bytes.size() - 1) : bytes);
    if (cutLead)
        text += QChar::ReplacementCharacter;
    return text;
}

QByteArray RecodeUtf8Response(const QByteArray &answer) {
    if (!HasHighBytes(answer))
        return answer;
    // Stateless: a sequence cut off at the end is an error, not input kept for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(answer);
    if (utf8.hasError())
        return answer;
    return Cp932FromUnicode(text);
}
