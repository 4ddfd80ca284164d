#pragma once

#include <QByteArray>
#include <QMetaType>

#include "outcome/errorreason.h"
#include "outcome/verdict.h"

// How one look-up ended, over either protocol: the transports emit it, the checks read it.
struct LookupOutcome {
    LookupVerdict nResult = RESULT_ERROR;
    ErrorReason reason;   // why, after RESULT_ERROR and RESULT_TIMEOUT; null otherwise
    QByteArray received;  // the answer as received: zero bytes dropped, at most the cap
    // After an RDAP record (RESULT_MATCH): its JSON body as the service sent it, which the
    // record's fields are read from; received holds the record written in WHOIS style.
    QByteArray rdapJson;
    // The connection was made. False means the attempt failed before any answer could come:
    // no server, a rejected name, host not found, refused, connect timed out.
    bool bConnected = false;
    // The server said it is limiting this client (a WHOIS notice, RDAP 429), and how long it
    // asked to wait: -1 when it named no time.
    bool bRateLimited = false;
    int nRetryAfterSeconds = -1;
};

Q_DECLARE_METATYPE(LookupOutcome)
