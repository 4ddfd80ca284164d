#include "whois/whoisserver.h"

#include <QUrl>

#include "text/codepage.h"

namespace {

bool IsAscii(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The name as the registry will see it, for the suffix test: an ASCII name in lower case, any
// other name in the ASCII-compatible form it is sent in. A name the punycode conversion
// refuses is never sent; it is mapped as near as can be (compatibility forms, case folding,
// ideographic full stops as dots), so that its suffix still decides whether it is a full name.
QString ComparableName(const QString &name) {
    if (IsAscii(name))
        return name.toLower();
    const QByteArray ace = QUrl::toAce(name);
    if (!ace.isEmpty())
        return QString::fromLatin1(ace).toLower();
    QString mapped = name.normalized(QString::NormalizationForm_KC).toCaseFolded();
    mapped.replace(QChar(0x3002), QLatin1Char('.'));  // NFKC turns U+FF61 into U+3002
    return mapped;
}

WhoisRegistry RegistryOfComparable(const QString &name) {
    if (name.endsWith(QLatin1String(".com")) || name.endsWith(QLatin1String(".net")))
        return WhoisRegistry::ComNet;
    // ".co.jp" and ".ne.jp" end in ".jp" as well; the one test covers all three.
    if (name.endsWith(QLatin1String(".jp")))
        return WhoisRegistry::Jp;
    return WhoisRegistry::None;
}

}  // namespace

WhoisRegistry RegistryFor(const QByteArray &domain) {
    return RegistryForName(Cp932ToUnicode(domain));
}

WhoisRegistry RegistryForName(const QString &name) {
    return RegistryOfComparable(ComparableName(name));
}
