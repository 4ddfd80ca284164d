#pragma once

#include <QByteArray>
#include <QtGlobal>

// The registries' public WHOIS services, fixed when the program is built.
inline constexpr char WHOIS_SERVER_COM_NET[] = FELDARIN_WHOIS_SERVER_COM_NET;
inline constexpr char WHOIS_SERVER_JP[] = FELDARIN_WHOIS_SERVER_JP;
inline constexpr quint16 WHOIS_PORT = FELDARIN_WHOIS_PORT;

struct WhoisEndpoint {
    QByteArray host;
    quint16 port = WHOIS_PORT;
};

// Where each registry's server is reached. The program uses the built-in servers; tests and
// the command-line companion put other endpoints here.
struct WhoisServerTable {
    WhoisEndpoint comNet{WHOIS_SERVER_COM_NET, WHOIS_PORT};
    WhoisEndpoint jp{WHOIS_SERVER_JP, WHOIS_PORT};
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
