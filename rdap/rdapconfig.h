#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// The .com/.net registry's RDAP services, fixed when the program is built. Each base ends in a
// slash: a domain is asked for at {base}domain/{name}.
inline constexpr char RDAP_BASE_COM[] = FELDARIN_RDAP_BASE_COM;
inline constexpr char RDAP_BASE_NET[] = FELDARIN_RDAP_BASE_NET;

struct RdapConfig {
    QUrl comBase{QString::fromLatin1(RDAP_BASE_COM)};
    QUrl netBase{QString::fromLatin1(RDAP_BASE_NET)};
    // The whole exchange, from the first connection to the last byte of the answer, redirects
    // included, must end within the sum of the two.
    int connectTimeoutMs = 10000;
    int answerTimeoutMs = 2000;
    qsizetype maxBodyBytes = qsizetype(1) << 20;
    int maxRedirects = 3;
    // Certificate authorities to trust instead of the system's, for a test server or a local
    // mirror with an authority of its own. Certificates are verified either way.
    QList<QSslCertificate> extraCaCertificates;
};
