#include "whois/whoisprotocol.h"

#include <QByteArrayView>
#include <QUrl>

#include "text/codepage.h"
#include "whois/whoisresult.h"

namespace {

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// False when a byte is a control byte; sets *nonAscii when a byte is 0x80 or above.
bool HasNoControlBytes(const QByteArray &bytes, bool *nonAscii) {
    for (const char c : bytes) {
        const auto uc = static_cast<unsigned char>(c);
        if (IsControlByte(uc))
            return false;
        if (uc >= 0x80 && nonAscii)
            *nonAscii = true;
    }
    return true;
}

}  // namespace

bool BuildWhoisRequest(const QByteArray &domain, QByteArray &request, QString *reason) {
    const auto reject = [reason](const char *why) {
        if (reason)
            *reason = QString::fromLatin1(why);
        return false;
    };
    bool nonAscii = false;
    if (domain.isEmpty())
        return reject("name rejected: empty");
    if (!HasNoControlBytes(domain, &nonAscii))
        return reject("name rejected: control character");

    QByteArray name = domain;
    if (nonAscii) {
        // The registries index internationalised names by their ACE form only.
        name = QUrl::toAce(Cp932ToUnicode(domain));
        // The ACE form is rebuilt from decoded text, so it is checked again before it goes out.
        if (name.isEmpty() || !HasNoControlBytes(name, nullptr))
            return reject("name rejected: no ASCII (punycode) form");
    }
    if (name.size() > kMaxWhoisNameBytes)
        return reject("name rejected: longer than 1022 bytes");

    request = name;
    request += '\n';
    return true;
}

int ClassifyResponse(const QByteArray &answer) {
    if (answer.isEmpty())
        return RESULT_ERROR;

    // A server may put a notice before its verdict, so every line start counts, not only the
    // first. After a CR LF ending the line still starts right after the LF.
    constexpr QByteArrayView kNoMatch("No match");
    qsizetype lineStart = 0;
    for (;;) {
        if (QByteArrayView(answer).sliced(lineStart).startsWith(kNoMatch))
            return RESULT_NO_MATCH;
        const qsizetype lf = answer.indexOf('\n', lineStart);
        if (lf < 0)
            return RESULT_MATCH;
        lineStart = lf + 1;
    }
}
