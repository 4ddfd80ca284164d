#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

#include "whois/whoisrules.h"

// A registry platform: software or an operator that serves several TLDs with one layout. It
// is recognised from the answer's own signature, never from the TLD, so that its rules reach
// the TLDs on it that no rule names.
struct WhoisPlatform {
    const char *name;
    // Text that the platform prints in its answers, as it prints it (letter case kept); any
    // one of them present makes the answer the platform's.
    QList<QByteArray> signatures;
    // TLDs seen on the platform; a platform counts only when two or more share it.
    QStringList tlds;
    // The platform's own not-found statements, counted beside the generic ones.
    QList<WhoisPhrase> notFound;
};

// Every platform the program knows.
const QList<WhoisPlatform> &WhoisPlatforms();

// The platform whose signature the answer carries, or nullptr.
const WhoisPlatform *WhoisPlatformOf(QByteArrayView answer);
