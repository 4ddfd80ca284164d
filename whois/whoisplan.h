#pragma once

#include <QByteArray>
#include <QString>

#include "whois/whoisserver.h"

// Everything one WHOIS query of a full name needs before a socket exists.
struct WhoisPlan {
    WhoisEndpoint endpoint;
    WhoisRegistry registry = WhoisRegistry::None;  // whose rules judge the answer
    QByteArray request;                            // the request line, line feed included
};

// The pre-flight of a query: the server for the name (from the table) and its request line.
// False, with *reason (when given) saying why, for a name that must never leave the program:
// one that no server serves, one that BuildWhoisRequest refuses, and a .com or .net name
// below the second level, which cannot be registered. Such a rejection is
// deterministic, so trying the name again gives the same answer. plan is filled only on true.
bool PlanWhoisQuery(const QByteArray &domain, const WhoisServerTable &servers, WhoisPlan &plan,
                    QString *reason = nullptr);
