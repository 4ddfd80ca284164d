#include "text/codepage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr char kCp932[] = "windows-31j";

bool HasHighBytes(const QByteArray &bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

QByteArray Cp932FromUnicode(const QString &text, bool *lossless) {
    QStringEncoder encoder(kCp932);
    QByteArray out = encoder.encode(text);
    const bool ok = !encoder.hasError();
    if (lossless)
        *lossless = ok;
    if (ok)
        return out;

    // The converter's own substitute is a double-byte character; users expect '?'. Redo the
    // text one code point at a time so that each missing character becomes exactly one '?'.
    out.clear();
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QStringEncoder one(kCp932);
        const QByteArray bytes = one.encode(QStringView(text).mid(i, len));
        out += one.hasError() ? QByteArray(1, '?') : bytes;
        i += len;
    }
    return out;
}

QString Cp932ToUnicode(const QByteArray &bytes) {
    if (!HasHighBytes(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(kCp932);
    return decoder.decode(bytes);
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
