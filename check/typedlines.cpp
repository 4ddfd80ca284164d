/*
 * Cuts a text into lines in one pass, with endLine dropping the blank ones.
 */
#include "check/typedlines.h"

#include "check/domainname.h"

QList<QString> SplitTypedLines(const QString &text) {
    QList<QString> lines;
    qsizetype start = 0;
    const auto endLine = [&](qsizetype end) {
        const QString line = text.mid(start, end - start);
        if (!TrimBlanks(line).isEmpty())
            lines.append(line);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        endLine(i);
        // CR LF counts as one end: in "a\r\nb" the LF at 2 is skipped and the next line starts at
        // 3.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // The last line may have no line end.
    endLine(text.size());
    return lines;
}
