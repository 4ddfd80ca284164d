#include "check/domainname.h"

#include "text/bytestring.h"
#include "text/codepage.h"

bool IsFullName(const QByteArray &text) {
    return TailEquals(text, ".jp") || TailEquals(text, ".com") || TailEquals(text, ".net");
}

bool IsFullName(const QString &text) {
    // The suffixes are ASCII and no code page 932 trail byte is a dot, so testing the encoded
    // bytes is the same as testing the characters, even for text the code page lacks.
    return IsFullName(Cp932FromUnicode(text));
}

bool IsJpFamily(const QByteArray &name) {
    return TailEquals(name, ".co.jp") || TailEquals(name, ".ne.jp") || TailEquals(name, ".jp");
}

QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags) {
    QList<QString> names;
    if (text.isEmpty())
        return names;
    if (IsFullName(text)) {
        names.append(text);
        return names;
    }
    for (const Suffix &suffix : kSuffixes) {
        if (flags.*suffix.flag)
            names.append(text + QLatin1String(suffix.text));
    }
    return names;
}
