#include "whois/whoisprotocol.h"

#include <algorithm>

#include <QByteArrayView>
#include <QStringDecoder>
#include <QUrl>

namespace {

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Letters, digits, hyphens and the dots between labels: all a host name can hold.
bool IsHostNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.';
}

// No label is empty, and none begins or ends with a hyphen. A registry answers
// "No match" for a name that breaks this, which would read as free although nobody can
// register it: ".example.com", "example..com", "-shop.com".
bool HasValidLabels(const QByteArray &name) {
    for (const QByteArray &label : name.split('.')) {
        if (label.isEmpty() || label.front() == '-' || label.back() == '-')
            return false;
    }
    return true;
}

}  // namespace

bool IsNameBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QChar(0x3000);
}

QByteArray WhoisRequestName(const QByteArray &domain, QString *reason) {
    const auto reject = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return QByteArray();
    };
    if (domain.isEmpty())
        return reject("name rejected: empty");

    bool nonAscii = false;
    for (const char c : domain)
        nonAscii = nonAscii || static_cast<unsigned char>(c) >= 0x80;
    QString text;
    if (nonAscii) {
        QStringDecoder cp932("windows-31j", QStringConverter::Flag::Stateless);
        text = cp932.decode(domain);
        if (cp932.hasError())
            return reject("name rejected: not in code page 932");
    } else {
        text = QString::fromLatin1(domain);
    }
    // A blank is tested before control bytes, so that a tab counts as the blank it looks like.
    if (std::any_of(text.cbegin(), text.cend(), IsNameBlank))
        return reject("name rejected: blank inside");
    // No code page 932 trail byte is below 0x40, so the bytes can be tested as they are.
    for (const char c : domain) {
        if (IsControlByte(static_cast<unsigned char>(c)))
            return reject("name rejected: control character");
    }

    // The registries index internationalised names by their ACE form only.
    const QByteArray name = nonAscii ? QUrl::toAce(text) : domain;
    // The conversion checks the labels of a name outside ASCII; an ASCII name is checked the
    // same way ("example.com..com" is a bare name typed with its root dot) rather than asked
    // as free.
    if (name.isEmpty() || !std::all_of(name.cbegin(), name.cend(), IsHostNameByte) ||
        !HasValidLabels(name))
        return reject("name rejected: not a valid host name");
    if (name.size() > kMaxWhoisNameBytes)
        return reject("name rejected: longer than 1022 bytes");
    return name;
}

bool BuildWhoisRequest(const QByteArray &domain, QByteArray &request, QString *reason) {
    const QByteArray name = WhoisRequestName(domain, reason);
    if (name.isEmpty())
        return false;
    request = name;
    request += '\n';
    return true;
}
