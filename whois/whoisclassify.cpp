#include "whois/whoisclassify.h"

#include <QByteArrayView>
#include <QList>
#include <cstring>

#include "outcome/verdict.h"
#include "text/answertext.h"
#include "text/codepage.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

QByteArrayView SkipBlanks(QByteArrayView line) {
    qsizetype i = 0;
    while (i < line.size() && IsBlank(line.at(i)))
        ++i;
    return line.sliced(i);
}

bool StartsWithIgnoringCase(QByteArrayView line, const char *prefix) {
    const auto n = static_cast<qsizetype>(std::strlen(prefix));
    return line.size() >= n && qstrnicmp(line.data(), prefix, static_cast<size_t>(n)) == 0;
}

bool ComNetRecordLine(QByteArrayView line) {
    return StartsWithIgnoringCase(SkipBlanks(line), "domain name:");
}

// The name a .com/.net record line carries, without blanks and the root dot.
QByteArrayView ComNetRecordName(QByteArrayView line) {
    QByteArrayView value = SkipBlanks(SkipBlanks(line).sliced(12));
    qsizetype end = 0;
    while (end < value.size() && !IsBlank(value.at(end)) && value.at(end) != '\r')
        ++end;
    value = value.first(end);
    while (value.endsWith('.'))
        value.chop(1);
    return value;
}

// "[ドメイン名]" in each of the registry's encodings, and "[Domain Name]". In ISO-2022-JP the
// name is a JIS X 0208 run between a designation to it (ESC $ B, or the older ESC $ @) and one
// back to ASCII (ESC ( B, or JIS X 0201 Roman ESC ( J).
const QList<QByteArray> &JpFieldMarkers() {
    static const QList<QByteArray> markers = [] {
        const QString name = QString::fromUtf16(u"[ドメイン名]");
        QList<QByteArray> list{QByteArrayLiteral("[Domain Name]"), name.toUtf8(),
                               Cp932FromUnicode(name)};
        for (const char *toJis : {"\x1b$B", "\x1b$@"}) {
            for (const char *toAscii : {"\x1b(B", "\x1b(J"}) {
                list.append(QByteArray("[") + toJis + QByteArray("%I%a%$%sL>") + toAscii +
                            QByteArray("]"));
            }
        }
        return list;
    }();
    return markers;
}

bool JpRecordLine(QByteArrayView line) {
    if (line.startsWith("Domain Information:"))
        return true;
    // The .co.jp and .ne.jp layouts label each field with a letter: "a. [ドメイン名]".
    QByteArrayView field = SkipBlanks(line);
    if (field.size() >= 2 && IsAsciiLetter(field.at(0)) && field.at(1) == '.')
        field = SkipBlanks(field.sliced(2));
    for (const QByteArray &marker : JpFieldMarkers()) {
        if (field.startsWith(marker))
            return true;
    }
    return false;
}

bool IsBlankLine(QByteArrayView line) {
    for (const char c : line) {
        if (!IsBlank(c) && c != '\r')
            return false;
    }
    return true;
}

}  // namespace

QString WhoisReasonExcerpt(QByteArrayView line) {
    QString text = DecodeAnswer(line.toByteArray());
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    text = text.trimmed();
    qsizetype end = 0;
    for (int chars = 0; end < text.size() && chars < kReasonExcerptChars; ++chars) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    text.truncate(end);
    return text;
}

QString WhoisFirstLineExcerpt(QByteArrayView answer) {
    for (qsizetype start = 0; start < answer.size();) {
        qsizetype lf = answer.indexOf('\n', start);
        if (lf < 0)
            lf = answer.size();
        const QByteArrayView line = answer.sliced(start, lf - start);
        if (!IsBlankLine(line))
            return WhoisReasonExcerpt(line);
        start = lf + 1;
    }
    return QStringLiteral("only blank lines");
}

int ClassifyResponse(const QByteArray &answer, WhoisRegistry registry, ErrorReason *reason,
                     QByteArrayView asciiName) {
    if (reason)
        *reason = ErrorReason();
    if (answer.isEmpty()) {
        if (reason)
            *reason = ErrorReason(ReasonCode::EmptyAnswer);
        return RESULT_ERROR;
    }

    // A server may put a notice before its verdict, so every line counts, not only the first.
    // Lines end at LF; a CR before it belongs to the line end.
    bool record = false;
    bool noMatch = false;
    QByteArrayView otherName;  // of a .com/.net record line that is not of the name asked
    const QByteArrayView all(answer);
    for (qsizetype start = 0; start <= all.size();) {
        qsizetype lf = all.indexOf('\n', start);
        if (lf < 0)
            lf = all.size();
        const QByteArrayView line = all.sliced(start, lf - start);
        if (line.startsWith("No match"))
            noMatch = true;
        if (!record) {
            switch (registry) {
                case WhoisRegistry::ComNet:
                    record = ComNetRecordLine(line);
                    // A record of another name is no record of the name asked: its dates and
                    // registrar would be shown under the wrong name.
                    if (record && !asciiName.isEmpty()) {
                        const QByteArrayView carried = ComNetRecordName(line);
                        if (carried.compare(asciiName, Qt::CaseInsensitive) != 0) {
                            record = false;
                            if (otherName.isEmpty() && !carried.isEmpty())
                                otherName = carried;
                        }
                    }
                    break;
                case WhoisRegistry::Jp:
                    record = JpRecordLine(line);
                    break;
                case WhoisRegistry::None:
                    break;
            }
        }
        start = lf + 1;
    }
    // A record with a "No match" line beside it is neither taken nor free: reading it as free
    // would report a registered name as available.
    if (record && noMatch) {
        if (reason)
            *reason = ErrorReason(ReasonCode::RecordAndNotFound);
        return RESULT_ERROR;
    }
    if (noMatch)
        return RESULT_NO_MATCH;
    if (record)
        return RESULT_MATCH;
    if (!otherName.isEmpty()) {
        if (reason) {
            *reason = ErrorReason(ReasonCode::OtherName, {WhoisReasonExcerpt(otherName)});
        }
        return RESULT_ERROR;
    }
    if (reason)
        *reason = ErrorReason(ReasonCode::NotRecord, {WhoisFirstLineExcerpt(all)});
    return RESULT_ERROR;
}
