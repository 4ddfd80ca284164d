#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>

#include "whois/whoistransaction.h"

// One WHOIS transaction of its own, waited for in a nested event loop until it reports: the
// exchange as the companion's lanes and the window's checks run it, without their scheduling.
// For the benchmarks that link the core.
inline LookupOutcome RunWhoisTransaction(const WhoisConfig &config, const WhoisEndpoint &endpoint,
                                         const QByteArray &asciiName, const QString &tld) {
    WhoisTransaction transaction(config);
    QEventLoop loop;
    LookupOutcome outcome;
    QObject::connect(&transaction, &WhoisTransaction::finished, &loop,
                     [&](const LookupOutcome &reported) {
                         outcome = reported;
                         loop.quit();
                     });
    transaction.start(endpoint, asciiName, tld);
    loop.exec();
    return outcome;
}
