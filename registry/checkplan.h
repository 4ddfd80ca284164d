#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

// Which protocols a check may ask.
enum class CheckProtocol {
    Whois,  // WHOIS only
    Rdap,   // RDAP only
    Auto,   // the registry's own order (see CheckPlan)
};

enum class PlanProtocol { Whois, Rdap };

// One way of asking a name's registry.
struct PlanStep {
    PlanProtocol protocol = PlanProtocol::Whois;
    QByteArray host;  // WHOIS: the server's host name or address
    quint16 port = 43;
    QUrl rdapBase;  // RDAP: the service's base, ending in '/': {base}domain/{sent}
    // RDAP: the service is the registry's own but IANA does not list it. Its 404 alone is not
    // NO MATCH: the next step (WHOIS) must confirm it, and without one the row is ERROR.
    bool notFoundNeedsConfirmation = false;
};

// Everything a check of one typed name needs before anything connects: the name analysed
// once, and the protocols in the order they are asked. The first step is the primary one; a
// second step is asked only when every attempt of the first failed before any answer could
// come, or to confirm a not-found answer that needs confirmation.
struct CheckPlan {
    QString typed;         // as given
    QString shown;         // what the row shows: as typed, blanks around it dropped
    QByteArray sent;       // the name as it goes out: ASCII, IDNA (punycode) form
    QString publicSuffix;  // its ICANN public suffix, ASCII form, lower case ("co.uk")
    QString tld;           // its last label, ASCII form, lower case ("uk", "xn--p1ai")
    QString registry;      // who answers for it, for people: the suffix's registry name
    QString reason;        // why the name never leaves the program; no steps then
    QList<PlanStep> steps;

    bool isRejected() const { return !reason.isEmpty(); }
};

// What a user named for some public suffixes: `--server SUFFIX=HOST[:PORT]` and
// `--rdap SUFFIX=URL`. The longest suffix that ends the name wins. Suffixes are ASCII, lower
// case, without a leading dot ("com", "co.uk"). A name whose WHOIS server was replaced asks
// only RDAP services named here, never the built-in ones.
struct PlanOverrides {
    struct Server {
        QString suffix;
        QByteArray host;
        quint16 port = 43;
    };
    struct Rdap {
        QString suffix;
        QUrl base;
    };
    QList<Server> servers;
    QList<Rdap> rdap;
};
