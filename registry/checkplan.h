#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include "outcome/errorreason.h"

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
    // RDAP: the service is the one IANA's bootstrap lists for the TLD, which the program keeps
    // fresh (BootstrapUpkeep); a service named by an override or fixed at build time is not.
    bool fromIanaBootstrap = false;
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
    bool gtld = false;     // its TLD is a generic one (the registry table's type "gtld")
    ErrorReason reason;    // why the name never leaves the program; no steps then
    QString warning;       // what the user should know of a name that is checked: mixed scripts
    QList<PlanStep> steps;

    bool isRejected() const { return !reason.isNull(); }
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

class RegistryData;

// Analyses one typed full name (as NamesToCheck gives it) and plans its check; nothing
// connects. The name:
// - loses the blanks around it (TrimTypedName, CR and LF included) and one root dot;
// - is rejected, with today's reasons, when it holds a blank or a control character, is not a
//   host name (an empty or hyphen-edged label, a character no host name holds), or in its sent
//   form has a label over 63 bytes or is over 253 bytes;
// - is rejected when IDNA2008 does not allow it (IdnaLookupName: libidn2's reason, or a
//   context rule's), ASCII names and their xn-- labels included;
// - goes out as typed when it is ASCII, otherwise in its IDNA (punycode) form, in any script;
//   a label that mixes scripts is checked, with a warning;
// - needs a delegated last label ("no such top-level domain: .xx", the label as typed) and
//   must be exactly one label below its ICANN public suffix (example.co.uk yes;
//   www.example.co.uk, x.github.io and the suffix alone no).
// Steps, before the protocol restricts them: .com/.net names WHOIS then RDAP, the .jp family
// WHOIS alone (both with the servers fixed when the program is built); any other TLD its RDAP
// service first (a supplemental one with notFoundNeedsConfirmation) and its WHOIS server
// after it, or WHOIS alone, or no step and "the registry of .xx offers no look-up service".
// Overrides replace the server or service of the longest suffix that ends the name; a name
// whose WHOIS server was replaced asks only the RDAP services the overrides name.
// registry is "com-net" for .com and .net, "jp" for the .jp family, otherwise the TLD.
CheckPlan PlanCheck(const QString &typed, const RegistryData &registries,
                    const PlanOverrides &overrides, CheckProtocol protocol);

// The override key of .com and .net together, as --server has always taken it.
inline constexpr char kComNetOverrideKey[] = "com-net";

enum class OverrideKind { Server, Rdap };

// The SUFFIX of `--server SUFFIX=...` or `--rdap SUFFIX=...` in the form PlanOverrides holds:
// ASCII (A-labels), lower case, without a leading dot. It must be an ICANN public suffix by the
// list's own rules or a delegated TLD; `com-net` is taken for a server. Otherwise an empty
// string, and *error (when given) says why: a usage error.
QString OverrideSuffix(const QString &text, OverrideKind kind, const RegistryData &registries,
                       QString *error = nullptr);

// The override that applies to a name (ASCII, lower case): the longest suffix that ends it, at
// a label boundary. `com-net` counts as "com" or "net", below an entry of its own for either;
// of equal entries the last given wins. nullptr when none applies.
const PlanOverrides::Server *MatchServerOverride(const QString &asciiLowerName,
                                                 const PlanOverrides &overrides);
const PlanOverrides::Rdap *MatchRdapOverride(const QString &asciiLowerName,
                                             const PlanOverrides &overrides);
