#include "cli/namelist.h"

#include <QStringDecoder>

namespace {

bool IsBlank(const QString &line) {
    for (const QChar c : line) {
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

}  // namespace

QStringList ReadNameLines(const QByteArray &input) {
    // The decoder drops a leading byte order mark; bytes that are not UTF-8 become U+FFFD,
    // which code page 932 cannot hold, so such a name ends in ERROR without a connection.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8.decode(input);
    QStringList names;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!IsBlank(line))
            names.append(line);
    }
    return names;
}

QStringList TypedNames(const QStringList &arguments, const std::function<QByteArray()> &readInput) {
    if (arguments.isEmpty())
        return ReadNameLines(readInput());
    QStringList typed;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-"))
            typed += ReadNameLines(readInput());
        else
            typed.append(argument);
    }
    return typed;
}

QStringList FullNames(const QStringList &typed, const SuffixFlags &suffixes) {
    QStringList names;
    for (const QString &text : typed)
        names += NamesToCheck(text, suffixes);
    return names;
}
