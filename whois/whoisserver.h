#pragma once

#include <QByteArray>
#include <QtGlobal>

// The port of the WHOIS servers fixed when the program is built (their hosts are in the
// check's plan, PlanCheck).
inline constexpr quint16 WHOIS_PORT = FELDARIN_WHOIS_PORT;

struct WhoisEndpoint {
    QByteArray host;
    quint16 port = WHOIS_PORT;
};

// The registry whose server answers for a full name.
enum class WhoisRegistry { None, ComNet, Jp };

// The registry for a full name (code page 932) by its suffix (".com", ".net", ".co.jp",
// ".ne.jp", ".jp", in that order), read from the name as the registry will see it: ASCII
// letter case ignored, and full-width forms and ideographic full stops mapped as the punycode
// conversion maps them. WhoisRegistry::None for any other name.
WhoisRegistry RegistryFor(const QByteArray &domain);

// The same for a name in Unicode, as typed.
WhoisRegistry RegistryForName(const QString &name);
