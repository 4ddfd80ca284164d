/*
 * Builds the byte strings of a results row, with RowCells putting them in column order, while
 * DomainCellText gives the name as Unicode.
 */
#include "check/rowtext.h"

#include <cstdio>

#include "text/codepage.h"

QByteArray FormatRowNumber(int number) {
    // The width is a minimum: 42 gets three spaces in front, and 123456 stays whole.
    return QByteArray::number(number).rightJustified(5, ' ');
}

QByteArray FormatRowTime(const QTime &time) {
    char text[16];
    // An invalid time has -1 for each part and comes out as "-1:-1:-1", which still fits.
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
    // The row's own number is one past the rows before it, so an empty list gives 1.
    return {FormatRowNumber(rowCount + 1), FormatRowTime(result.stTime.time()), result.strDomain,
            VerdictText(result.nResult), ResponseCellText(result)};
}

QString DomainCellText(const CheckResult &result) {
    if (!result.strTypedDomain.isEmpty())
        return result.strTypedDomain;
    return Cp932ToUnicode(result.strDomain);
}
