/*
 * Cleans a name as typed and counts its labels. TypedLabelCount drops the root dot itself but does
 * not trim, so TrimTypedName has to run first.
 */
#include "registry/typedname.h"

#include <algorithm>

bool IsBlankAroundName(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\n') || c == QChar(0x3000);
}

QString TrimTypedName(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankAroundName(text.at(begin)))
        ++begin;
    while (end > begin && IsBlankAroundName(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool IsLabelDot(QChar c) {
    return c == QLatin1Char('.') || c == QChar(0x3002) || c == QChar(0xFF0E) || c == QChar(0xFF61);
}

QString DropRootDot(const QString &name) {
    if (!name.isEmpty() && IsLabelDot(name.back()))
        return name.left(name.size() - 1);
    return name;
}

int TypedLabelCount(const QString &name) {
    const QString bare = DropRootDot(name);
    if (bare.isEmpty())
        return 0;
    // One label more than there are dots, so empty labels count too: "a..b" has two dots and gives
    // 3.
    return 1 + int(std::count_if(bare.cbegin(), bare.cend(), IsLabelDot));
}
