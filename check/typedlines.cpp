/*
 * Turns typed text into names by feeding it as UTF-8 to one splitter in a single piece; feed() and
 * finish() fill the same list, which is then filtered in order.
 */
#include "check/typedlines.h"

#include "check/linesplitter.h"

QList<QString> SplitTypedLines(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    LineSplitter splitter;
    QList<LineSplitter::Line> lines;
    splitter.feed(utf8.constData(), utf8.size(), lines);
    splitter.finish(lines);
    QList<QString> names;
    for (const LineSplitter::Line &line : lines) {
        const QString name = line.tooLong ? LongLineName(line.bytes) : NameFromLine(line.bytes);
        if (!IsBlankLine(name))
            names.append(name);
    }
    return names;
}
