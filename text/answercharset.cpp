#include "text/answercharset.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "text/codepage.h"

namespace {

// The legacy charset of each registry that states one or whose language has only one, by TLD
// (A-label). Every registry below that was seen answering non-ASCII text answered it in UTF-8,
// which is read first whatever the table says; a row only decides how bytes that are not
// UTF-8 are read, where code page 932 would be wrong.
// - Stated: the WHOIS client of Debian 12 (whois 5.5.17) lists the registry's server as
//   answering in that charset (whois.registro.br, whois.fi, whois.nic.hu, whois.isnic.is,
//   whois.dns.lu, whois.norid.no: ISO-8859-1; whois.kg: windows-1251). The .hu registry was
//   seen answering UTF-8 ("Nincs találat") all the same.
// - By language: registries stated or seen to answer UTF-8, whose language has one legacy
//   family, read by its widest member: German (.de, .at, .ch, .li: Latin-1), simplified Chinese
//   (.cn, 中国, 中國: GB18030), traditional Chinese (.tw, 台湾, 台灣: Big5), Korean (.kr, 한국:
//   EUC-KR as code page 949); Russian (.ru, .su, .рф) is read as KOI8-R, the charset of
//   Russian mail and news (RFC 1489), though windows-1251 is as old.
// - .jp: code page 932, the program's own, into which the registry's UTF-8 and ISO-2022-JP
//   answers are converted for the list; it keeps the code page even where the bytes break it.
constexpr struct {
    const char *tld;
    AnswerCharset charset;
} kKnown[] = {
    {"at", AnswerCharset::Latin1},
    {"br", AnswerCharset::Latin1},
    {"ch", AnswerCharset::Latin1},
    {"cn", AnswerCharset::Gb18030},
    {"de", AnswerCharset::Latin1},
    {"fi", AnswerCharset::Latin1},
    {"hu", AnswerCharset::Latin1},
    {"is", AnswerCharset::Latin1},
    {"jp", AnswerCharset::Cp932},
    {"kg", AnswerCharset::Cp1251},
    {"kr", AnswerCharset::EucKr},
    {"li", AnswerCharset::Latin1},
    {"lu", AnswerCharset::Latin1},
    {"no", AnswerCharset::Latin1},
    {"ru", AnswerCharset::Koi8R},
    {"su", AnswerCharset::Koi8R},
    {"tw", AnswerCharset::Big5},
    {"xn--3e0b707e", AnswerCharset::EucKr},
    {"xn--fiqs8s", AnswerCharset::Gb18030},
    {"xn--fiqz9s", AnswerCharset::Gb18030},
    {"xn--kprw13d", AnswerCharset::Big5},
    {"xn--kpry57d", AnswerCharset::Big5},
    {"xn--p1ai", AnswerCharset::Koi8R},
};

bool IsDot(QChar c) {
    // The full stops that IDNA reads as dots: ASCII, ideographic, full-width, half-width.
    return c == QLatin1Char('.') || c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61);
}

// The TLD of a name or TLD as typed: its last label (a trailing dot ignored), lower case, as
// an A-label ("ｒｅｉ．ｊｐ" gives "jp", "пример.рф" "xn--p1ai"). Empty when there is none.
QString TldOf(QStringView nameOrTld) {
    if (!nameOrTld.isEmpty() && IsDot(nameOrTld.back()))
        nameOrTld.chop(1);
    qsizetype start = nameOrTld.size();
    while (start > 0 && !IsDot(nameOrTld.at(start - 1)))
        --start;
    const QStringView label = nameOrTld.sliced(start);
    const bool ascii =
        std::all_of(label.cbegin(), label.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return label.toString().toLower();
    return QString::fromLatin1(QUrl::toAce(label.toString())).toLower();
}

const char *IcuName(AnswerCharset charset) {
    switch (charset) {
        case AnswerCharset::Latin1:
            return "windows-1252";
        case AnswerCharset::Cp1251:
            return "windows-1251";
        case AnswerCharset::Koi8R:
            return "KOI8-R";
        case AnswerCharset::Gb18030:
            return "GB18030";
        case AnswerCharset::Big5:
            return "Big5";
        case AnswerCharset::EucKr:
            return "windows-949";
        case AnswerCharset::Cp932:
            break;
    }
    return "windows-31j";
}

bool HasHighBytes(QByteArrayView bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

AnswerCharset KnownAnswerCharset(QStringView nameOrTld) {
    const QString tld = TldOf(nameOrTld);
    for (const auto &row : kKnown) {
        if (tld == QLatin1String(row.tld))
            return row.charset;
    }
    return AnswerCharset::Cp932;
}

namespace {

// AnswerCharsetOf, and the code page 932 text when deciding took it (empty otherwise).
AnswerCharset CharsetAndCp932Text(QByteArrayView bytes, QStringView nameOrTld, QString *text) {
    if (nameOrTld.isEmpty())
        return AnswerCharset::Cp932;
    const AnswerCharset known = KnownAnswerCharset(nameOrTld);
    if (known != AnswerCharset::Cp932 || TldOf(nameOrTld) == QLatin1String("jp"))
        return known;
    if (!HasHighBytes(bytes))
        return AnswerCharset::Cp932;
    // A cut lead byte at the very end is the size cap's doing, not evidence against the code
    // page; Cp932ToUnicode marks it the same way.
    *text = Cp932ToUnicode(bytes.toByteArray());
    const qsizetype bad = text->count(QChar::ReplacementCharacter);
    const bool cutEnd = text->endsWith(QChar::ReplacementCharacter);
    if (bad > (cutEnd ? 1 : 0)) {
        text->clear();
        return AnswerCharset::Latin1;
    }
    return AnswerCharset::Cp932;
}

}  // namespace

AnswerCharset AnswerCharsetOf(QByteArrayView bytes, QStringView nameOrTld) {
    QString text;
    return CharsetAndCp932Text(bytes, nameOrTld, &text);
}

QString DecodeLegacyAnswer(QByteArrayView bytes, QStringView nameOrTld) {
    QString text;
    const AnswerCharset charset = CharsetAndCp932Text(bytes, nameOrTld, &text);
    if (charset == AnswerCharset::Cp932 && !text.isEmpty())
        return text;
    return DecodeInCharset(bytes, charset);
}

QString DecodeInCharset(QByteArrayView bytes, AnswerCharset charset) {
    if (charset == AnswerCharset::Cp932)
        return Cp932ToUnicode(bytes.toByteArray());
    if (!HasHighBytes(bytes))
        return QString::fromLatin1(bytes);
    if (!QStringDecoder(IcuName(charset)).isValid()) {
        // A Qt without ICU has Latin-1 only: every byte stays visible as a character.
        return QString::fromLatin1(bytes);
    }
    return DecodeMarkingUnassigned(bytes, [charset](QByteArrayView run) {
        // The converter keeps a lead byte cut off at the end as pending input and shows
        // nothing for it: an ASCII line feed after it, which no charset here takes as a trail
        // byte, makes it a broken sequence, and is taken off again.
        QStringDecoder decoder(IcuName(charset), QStringConverter::Flag::Stateless);
        QByteArray input = run.toByteArray();
        input += '\n';
        QString text = decoder.decode(input);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        return text;
    });
}

QString DecodeMarkingUnassigned(QByteArrayView bytes,
                                const std::function<QString(QByteArrayView)> &decode) {
    const auto marked = [&decode](QByteArrayView run) {
        QString text = decode(run);
        text.replace(QChar(0x1A), QChar::ReplacementCharacter);
        return text;
    };
    if (!bytes.contains('\x1A'))
        return marked(bytes);
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    for (qsizetype sub = bytes.indexOf('\x1A'); sub >= 0; sub = bytes.indexOf('\x1A', start)) {
        out += marked(bytes.sliced(start, sub - start));
        out += QChar(0x1A);
        start = sub + 1;
    }
    out += marked(bytes.sliced(start));
    return out;
}

bool DecodeUtf16WithBom(QByteArrayView bytes, QString *text) {
    if (bytes.size() < 2)
        return false;
    const auto b0 = static_cast<unsigned char>(bytes.at(0));
    const auto b1 = static_cast<unsigned char>(bytes.at(1));
    const bool little = b0 == 0xFF && b1 == 0xFE;
    if (!little && !(b0 == 0xFE && b1 == 0xFF))
        return false;

    if (LostItsZeroBytes(bytes)) {
        *text = QString::fromLatin1(bytes.sliced(2));
        return true;
    }
    const QByteArrayView units = bytes.sliced(2);
    const qsizetype count = units.size() / 2;
    QString out(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i) {
        const auto lo = static_cast<unsigned char>(units.at(2 * i + (little ? 0 : 1)));
        const auto hi = static_cast<unsigned char>(units.at(2 * i + (little ? 1 : 0)));
        out[i] = QChar(static_cast<char16_t>(hi << 8 | lo));
    }
    // A surrogate that is not half of a pair is no character.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    if (units.size() % 2 != 0)
        out += QChar::ReplacementCharacter;
    *text = std::move(out);
    return true;
}

bool LostItsZeroBytes(QByteArrayView bytes) {
    return !bytes.contains('\0') && bytes.contains('\n');
}
