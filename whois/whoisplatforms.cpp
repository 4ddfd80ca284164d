/*
 * Keeps a fixed table of registry platforms and tells which one an answer came from by searching
 * the answer's bytes for signature text. WhoisPlatformOf walks the table that WhoisPlatforms
 * builds on first use, and hands back a pointer into it. The entry found carries its own not-found
 * phrases; nothing here applies them to the answer.
 */
#include "whois/whoisplatforms.h"

#include <string_view>

namespace {

using At = PhraseAt;

WhoisPhrase P(const char *text, At at = At::Anywhere) {
    return WhoisPhrase{QByteArray(text), at, QString(), WhoisLetters(text)};
}

// Latin-1 is enough because internationalised TLDs are listed in their ACE form, such as
// "xn--ses554g".
QStringList Tlds(std::initializer_list<const char *> names) {
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

QList<WhoisPlatform> MakePlatforms() {
    return {
        // The CoCCA registry system: "Domain Name: X" above "Domain Status: No Object Found",
        // contacts' handles ending in "-CoCCA".
        {"CoCCA",
         {"CoCCA", "coccaregistry"},
         Tlds({"ai", "bi", "bj", "bw", "ci", "cx", "gs", "gy", "ht", "iq",
               "ki", "mg", "ms", "mu", "na", "ng", "pe", "ps", "rw", "zm"}),
         {P("domain status: no object found", At::WholeLine), P("no object found", At::WholeLine)}},
        // Java Whois Server, on the ccTLDs of several French overseas and African registries.
        {"JWhoisServer",
         {"JWhoisServer"},
         Tlds({"gf", "gp", "mq", "tg", "tn"}),
         {P("no object found")}},
        // ZA Central Registry: a leading "Available" above "Domain: X".
        {"ZACR",
         {"registry.net.za", "ZACR"},
         Tlds({"africa", "capetown", "cologne", "durban", "joburg", "koeln"}),
         {P("available", At::WholeLine)}},
        {"CentralNic",
         {"centralnic.com", "CentralNic"},
         Tlds({"baby", "cat", "coop", "icu", "love", "ren", "xn--ses554g"}),
         {P("the queried object does not exist", At::LineStart)}},
        {"Donuts",
         {"Donuts Inc"},
         Tlds({"attorney", "band", "degree", "dog", "group", "lawyer", "ltd", "mortgage", "navy",
               "rehab", "sale", "software", "tours", "vet"}),
         {P("domain not found", At::WholeLine)}},
        {"Afilias",
         {"AFILIAS", "Afilias"},
         Tlds({"aero", "au", "bz", "lc", "llc", "mobi", "xin"}),
         {P("not found", At::WholeLine)}},
        {"Nominet",
         {"Nominet"},
         Tlds({"cymru", "uk", "wales"}),
         {P("this domain name has not been registered", At::WholeLine)}},
    };
}

}  // namespace

const QList<WhoisPlatform> &WhoisPlatforms() {
    // Built once and const, so pointers to its elements stay valid after WhoisPlatformOf returns
    // them.
    static const QList<WhoisPlatform> platforms = MakePlatforms();
    return platforms;
}

const WhoisPlatform *WhoisPlatformOf(QByteArrayView answer) {
    // A view with an explicit size copies nothing, and a NUL byte in the answer does not end the
    // search.
    const std::string_view text(answer.data(), size_t(answer.size()));
    for (const WhoisPlatform &platform : WhoisPlatforms()) {
        // The shortest list now, Nominet's, has three TLDs, so this skips no current entry.
        if (platform.tlds.size() < 2)
            continue;
        // The search is case-sensitive, hence both "AFILIAS" and "Afilias". The first entry in
        // table order wins: an answer holding "Donuts Inc" and "Afilias" is taken as Donuts.
        for (const QByteArray &signature : platform.signatures) {
            if (text.find(std::string_view(signature.constData(), size_t(signature.size()))) !=
                std::string_view::npos)
                return &platform;
        }
    }
    return nullptr;
}
