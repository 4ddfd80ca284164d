/*
 * Builds the texts of a results row from a CheckResult, in two forms that do not mix. RowCells
 * joins the small formatters into byte strings, while DomainCellText and ResponseCellUnicode give
 * Unicode. Both response functions decide by nResult first, so text left in a failed result is not
 * shown. Nothing here keeps state between calls.
 */
#include "check/rowtext.h"

#include <cstdio>

#include "text/answertext.h"
#include "text/codepage.h"

QByteArray FormatRowNumber(int number) {
    // Pads but never truncates: 7 becomes four spaces and "7", while 123456 keeps all six digits
    // and widens the cell.
    return QByteArray::number(number).rightJustified(5, ' ');
}

QByteArray FormatRowTime(const QTime &time) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
    return QByteArray(text);
}

QByteArray VerdictText(int result) {
    switch (result) {
        case RESULT_TIMEOUT:
            return QByteArrayLiteral("TIMEOUT");
        case RESULT_MATCH:
            return QByteArrayLiteral("MATCH");
        case RESULT_NO_MATCH:
            return QByteArrayLiteral("NO MATCH");
        // Any value without a case of its own reads as an error, so a new result code needs its
        // case here.
        default:
            return QByteArrayLiteral("ERROR");
    }
}

QByteArray ResponseCellText(const CheckResult &result) {
    if (result.nResult == RESULT_MATCH || result.nResult == RESULT_NO_MATCH)
        return result.strResponse;
    return QByteArray();
}

QList<QByteArray> RowCells(int rowCount, const CheckResult &result) {
    return {FormatRowNumber(rowCount + 1), FormatRowTime(result.stTime.time()), result.strDomain,
            VerdictText(result.nResult), ResponseCellText(result)};
}

QString DomainCellText(const CheckResult &result) {
    if (!result.strTypedDomain.isEmpty())
        return result.strTypedDomain;
    return Cp932ToUnicode(result.strDomain);
}

namespace {

QString LastLabel(QString name) {
    // A closing root dot would leave an empty last label. With no dot in the name, lastIndexOf
    // gives -1 and mid(0) keeps all of it.
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
}

// text cut to at most maxChars characters, into a buffer of its own.
QString CutWhole(const QString &text, qsizetype maxChars) {
    qsizetype size = qMin(text.size(), qMax<qsizetype>(maxChars, 0));
    // With maxChars 3, two letters followed by a surrogate pair are cut to 2 units, since unit 3
    // is only the pair's first half.
    if (size > 0 && size < text.size() && text.at(size - 1).isHighSurrogate())
        --size;
    return text.left(size);
}

}  // namespace

bool ListsAnswerConverted(const CheckResult &result) {
    if (result.nResult != RESULT_MATCH || result.source != AnswerSource::Whois)
        return false;
    const QString name =
        result.strSent.isEmpty() ? DomainCellText(result) : QString::fromLatin1(result.strSent);
    return LastLabel(name) == QLatin1String("jp");
}

QString ResponseCellUnicode(const CheckResult &result, qsizetype maxChars) {
    if (result.nResult != RESULT_MATCH && result.nResult != RESULT_NO_MATCH)
        return QString();
    if (ListsAnswerConverted(result)) {
        // A character of the code page takes one or two bytes: these bytes hold more than
        // maxChars characters, and a lead byte cut off at their end falls outside them.
        return CutWhole(Cp932ToUnicode(result.strResponse.left(2 * maxChars + 2)), maxChars);
    }
    return CutWhole(DecodeAnswer(result.strReceived, DomainCellText(result)), maxChars);
}
