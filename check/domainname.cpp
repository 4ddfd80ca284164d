#include "check/domainname.h"

#include <algorithm>

#include "text/codepage.h"
#include "whois/whoisprotocol.h"
#include "whois/whoisserver.h"

namespace {

bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
}

}  // namespace

QString TrimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsNameBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsNameBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool IsFullName(const QByteArray &text) {
    return RegistryFor(text) != WhoisRegistry::None;
}

bool IsFullName(const QString &text) {
    return RegistryForName(TrimBlanks(text)) != WhoisRegistry::None;
}

bool IsJpFamily(const QByteArray &name) {
    return RegistryFor(name) == WhoisRegistry::Jp;
}

QList<QString> NamesToCheck(const QString &text, const SuffixFlags &flags) {
    QList<QString> names;
    const QString name = TrimBlanks(text);
    if (name.isEmpty())
        return names;
    if (IsFullName(name)) {
        names.append(name);
        return names;
    }
    for (const Suffix &suffix : kSuffixes) {
        if (flags.*suffix.flag)
            names.append(name + QLatin1String(suffix.text));
    }
    return names;
}

PreparedName PrepareTypedName(const QString &typed) {
    PreparedName prepared;
    prepared.shown = TrimBlanks(typed);
    bool lossless = false;
    prepared.domain = Cp932FromUnicode(prepared.shown, &lossless);

    // Blanks and control characters are named before a lack of the code page, which an emoji
    // beside them would otherwise hide.
    if (std::any_of(prepared.shown.cbegin(), prepared.shown.cend(), IsNameBlank))
        prepared.reason = QStringLiteral("name rejected: blank inside");
    else if (std::any_of(prepared.shown.cbegin(), prepared.shown.cend(), IsControl))
        prepared.reason = QStringLiteral("name rejected: control character");
    else if (!lossless)
        prepared.reason = QStringLiteral("name rejected: not in code page 932");
    else
        prepared.request = WhoisRequestName(prepared.domain, &prepared.reason);
    return prepared;
}
