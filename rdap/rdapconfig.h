#pragma once

#include <QList>
#include <QSslCertificate>
#include <QtGlobal>

// The limits of an RDAP look-up; which service is asked comes from the check's plan
// (PlanCheck, which holds the .com/.net services fixed when the program is built).
struct RdapConfig {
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
