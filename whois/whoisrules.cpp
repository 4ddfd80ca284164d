#include "whois/whoisrules.h"

#include <QHash>
#include <cstring>
#include <string_view>

// The rules live in code rather than in a data file: the table is checked by the compiler,
// cannot fail to load or parse at run time, and reaches the fuzzer and the tests without a
// resource to initialise in the static core library.

namespace {

using At = PhraseAt;

WhoisPhrase P(const char *text, At at = At::Anywhere) {
    return WhoisPhrase{QByteArray(text), at, QString(), WhoisLetters(text)};
}

WhoisPhrase R(const char *kind, const char *text, At at = At::Anywhere) {
    return WhoisPhrase{QByteArray(text), at, QString::fromLatin1(kind), WhoisLetters(text)};
}

WhoisRules MakeGeneric() {
    WhoisRules rules;
    // The not-found statements common across registries, and those of the record-shaped
    // free answers ("Domain Name: X" above "Domain Status: No Object Found"). They count only
    // as the answer's own statement: a line of its own, outside notices and terms, or the
    // value of a status field; never inside another field's value.
    rules.notFound = {
        P("no match for"),
        P("no match", At::LineStart),
        P("no match", At::LineEnd),
        P("not found"),
        P("no data found"),
        P("no data was found"),
        P("does not exist"),
        P("not been registered"),
        P("is not registered"),
        P("not registered"),
        P("domain name not known"),
        P("returned 0 objects"),
        P("does not have any data for"),
        P("no entries found"),
        P("no object found"),
        P("object_not_found"),
        P("no matching record"),
        P("no matching objects found"),
        P("nothing found"),
        P("no such domain"),
        P("no domains matched"),
        P("no information available about"),
        P("no information was found"),
        P("does not have an entry"),
        P("domain unknown", At::WholeLine),
        P("not exist"),
        P("no record found"),
        P("no records found"),
        P("no matching"),
        P("unknown domain", At::LineStart),
        // In the other languages registries answer in.
        P("no existe"),
        P("no se encuentra registrado"),
        P("no encontrado"),
        P("n\xc3\xa3o encontrado"),
        P("nicht gefunden"),
        P("non trovato"),
        P("nincs tal\xc3\xa1lat"),
        P("nincs talalat"),
        P("is available for purchase"),
        P("@ is available"),
        // Only as the end of a line: terms of use speak of whether a name "is available for
        // registration" in the middle of a sentence.
        P("is available for registration", At::LineEnd),
        // A leading "Available" above "Domain: X".
        P("available", At::WholeLine),
        P("@ is free", At::WholeLine),
    };
    rules.recordLabels = {"domain name",
                          "domain",
                          "domainname",
                          "query",
                          "dominio",
                          "nombre de dominio",
                          "nom de domaine",
                          "domaine",
                          "domeinnaam",
                          "domain ace",
                          "domena",
                          "dom\xc3\xadnio",
                          "dom\xc3\xa4n",
                          "dom\xc3\xa4ne",
                          "\xd0\xb4\xd0\xbe\xd0\xbc\xd0\xb5\xd0\xbd",
                          "\xeb\x8f\x84\xeb\xa9\x94\xec\x9d\xb8\xec\x9d\xb4\xeb\xa6\x84",
                          "\xe3\x83\x89\xe3\x83\xa1\xe3\x82\xa4\xe3\x83\xb3\xe5\x90\x8d"};
    // Worded about the name itself: "All rights reserved" and "premium registry lock" stand
    // in many records, and notes on premium names in terms are not about the name asked.
    rules.reserved = {
        R("reserved", "is reserved"),
        R("reserved", "has been reserved"),
        R("reserved", "reserved by"),
        R("reserved", "reserved name", At::LineStart),
        R("reserved", "reserved domain", At::LineStart),
        R("not available for registration", "not available for registration"),
        R("blocked", "is blocked"),
        R("blocked", "has been blocked"),
        R("premium", "@ is a premium"),
        R("premium", "premium domain @"),
    };
    rules.rateLimited = {
        P("limit exceeded"),   P("exceeded*limit"),       P("too many requests"),
        P("too many queries"), P("too many connections"), P("quota*exceeded"),
        P("exceeded*quota"),   P("rate limited"),         P("query rate of"),
        P("try again later"),  P("exceeded the maximum"), P("queries per hour exceeded"),
    };
    rules.outage = {
        P("temporarily"),           P("service unavailable"),
        P("server busy"),           P("server is busy"),
        P("connection failed"),     P("database error"),
        P("internal error"),        P("internal server error"),
        P("please try again"),      P("database is currently down"),
        P("database is down"),      P("http/1.", At::LineStart),
        P("http/2", At::LineStart), P("under maintenance"),
    };
    rules.refused = {
        P("access denied"),      P("request denied"), P("a c c e s s d e n i e d"),
        P("connection refused"), P("query refused"),  P("you have been banned"),
        P("blacklisted"),
    };
    rules.weakRateLimited = {P("excessive querying")};
    return rules;
}

struct Entry {
    QStringList tlds;
    WhoisRules rules;
};

WhoisRules Classic(WhoisRegistry registry) {
    WhoisRules rules;
    rules.classic = registry;
    return rules;
}

WhoisRules NotFound(QList<WhoisPhrase> phrases) {
    WhoisRules rules;
    rules.notFound = std::move(phrases);
    return rules;
}

QList<Entry> MakeEntries() {
    const auto tlds = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names)
            list.append(QString::fromLatin1(name));
        return list;
    };
    // Wordings seen from one registry that the generic set does not know: they count beside
    // it, for that registry only.
    const auto more = [](QList<WhoisPhrase> phrases) {
        WhoisRules rules;
        rules.moreNotFound = std::move(phrases);
        return rules;
    };
    WhoisRules korea = NotFound({P("not found"), P("등록되어 있지 않습니다")});
    return {
        {tlds({"com", "net"}), Classic(WhoisRegistry::ComNet)},
        {tlds({"jp"}), Classic(WhoisRegistry::Jp)},
        // DENIC answers a free name with a record shape: "Domain: X", "Status: free".
        {tlds({"de"}), NotFound({P("status: free", At::WholeLine)})},
        {tlds({"it", "eu"}), NotFound({P("status: available", At::WholeLine)})},
        // The CoCCA registry system: "Domain Name: X", "Domain Status: No Object Found".
        {tlds({"ai", "cx", "gs"}), NotFound({P("domain status: no object found", At::WholeLine)})},
        {tlds({"cn"}), NotFound({P("no matching record")})},
        {tlds({"ru", "su", "xn--p1ai"}), NotFound({P("no entries found")})},
        // AFNIC's servers answer for these.
        {tlds({"fr", "pm", "re", "tf", "wf", "yt"}), NotFound({P("no entries found")})},
        // "X is free": the name asked, so that "Use of this service is free" says nothing.
        {tlds({"nl"}), NotFound({P("@ is free", At::WholeLine)})},
        {tlds({"ch", "li"}), NotFound({P("the domain name is not registered")})},
        {tlds({"hu"}), NotFound({P("no match", At::LineEnd)})},
        {tlds({"int"}), NotFound({P("returned 0 objects"), P("does not have any data for")})},
        {tlds({"kz"}), NotFound({P("nothing found for this query")})},
        // "query_status: 220 Available" beside "domain_name: X"; a record says "200 Active".
        {tlds({"nz"}), NotFound({P("query_status: 220", At::LineStart)})},
        {tlds({"pl"}), NotFound({P("no information available about domain name")})},
        {tlds({"tk"}), NotFound({P("domain name not known")})},
        {tlds({"kr"}), korea},
        {tlds({"rs", "xn--90a3ac"}), more({P("error:103", At::LineStart)})},
        {tlds({"tw", "xn--kpry57d", "xn--kprw13d"}), more({P("no found", At::WholeLine)})},
        // The registry of .nl runs .aw too: "X is free".
        {tlds({"aw"}), more({P("@ is free", At::WholeLine)})},
        {tlds({"arpa"}), more({P("but this server does not have")})},
        {tlds({"za"}), more({P("no information available", At::LineStart)})},
        {tlds({"xn--55qw42g", "xn--zfr164b"}), more({P("not find matchingrecord")})},
    };
}

struct Table {
    WhoisRules generic = MakeGeneric();
    QList<WhoisRules> rules;
    QHash<QString, qsizetype> index;
    QStringList tlds;

    Table() {
        for (Entry &entry : MakeEntries()) {
            WhoisRules merged = std::move(entry.rules);
            merged.recordLabels = generic.recordLabels + merged.recordLabels;
            merged.reserved = generic.reserved + merged.reserved;
            merged.rateLimited = generic.rateLimited + merged.rateLimited;
            merged.outage = generic.outage + merged.outage;
            merged.refused = generic.refused + merged.refused;
            merged.weakRateLimited = generic.weakRateLimited + merged.weakRateLimited;
            merged.ownNotFound = !merged.notFound.isEmpty();
            if (!merged.ownNotFound)
                merged.notFound = generic.notFound;
            rules.append(std::move(merged));
            for (const QString &tld : entry.tlds) {
                index.insert(tld, rules.size() - 1);
                tlds.append(tld);
            }
        }
        tlds.sort();
    }
};

const Table &TheTable() {
    static const Table table;
    return table;
}

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first place of needle in haystack from `from` on, or -1. The standard library's search
// (memchr, then memcmp) is several times faster on these short lines than Qt's.
qsizetype Find(QByteArrayView haystack, QByteArrayView needle, qsizetype from) {
    const std::string_view in(haystack.data(), static_cast<size_t>(haystack.size()));
    const size_t at = in.find(std::string_view(needle.data(), static_cast<size_t>(needle.size())),
                              static_cast<size_t>(from));
    return at == std::string_view::npos ? -1 : static_cast<qsizetype>(at);
}

}  // namespace

quint32 WhoisLetters(QByteArrayView text) {
    quint32 letters = 0;
    for (const char c : text) {
        if (c >= 'a' && c <= 'z')
            letters |= 1u << (c - 'a');
    }
    return letters;
}

const WhoisRules &WhoisRulesFor(QStringView tld) {
    const Table &table = TheTable();
    const qsizetype dot = tld.lastIndexOf(QLatin1Char('.'));
    const QString last = (dot < 0 ? tld : tld.sliced(dot + 1)).toString().toLower();
    const auto it = table.index.constFind(last);
    return it == table.index.constEnd() ? table.generic : table.rules.at(*it);
}

const WhoisRules &GenericWhoisRules() {
    return TheTable().generic;
}

const QStringList &WhoisRuleTlds() {
    return TheTable().tlds;
}

QByteArray NormalWhoisLine(QByteArrayView line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end &&
           (IsBlankByte(line.at(begin)) || line.at(begin) == '%' || line.at(begin) == '#' ||
            line.at(begin) == '>' || line.at(begin) == '*' || line.at(begin) == ';'))
        ++begin;
    while (end > begin &&
           (IsBlankByte(line.at(end - 1)) || line.at(end - 1) == '.' || line.at(end - 1) == '!'))
        --end;
    // Written through the buffer: appending byte by byte costs most of a verdict's time.
    QByteArray normal(end - begin, Qt::Uninitialized);
    char *out = normal.data();
    qsizetype n = 0;
    bool blank = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = line.at(i);
        if (IsBlankByte(c)) {
            blank = true;
            continue;
        }
        if (blank)
            out[n++] = ' ';
        blank = false;
        out[n++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    normal.truncate(n);
    return normal;
}

bool PhraseInLine(const WhoisPhrase &phrase, QByteArrayView normalLine, QByteArrayView name) {
    const QByteArrayView text(phrase.text);
    if (text.size() > normalLine.size() + (name.isEmpty() ? 0 : name.size()))
        return false;
    // Most wordings are one plain part: a single search, placed as the phrase must stand.
    if (!std::memchr(text.data(), '*', size_t(text.size())) &&
        !std::memchr(text.data(), '@', size_t(text.size()))) {
        switch (phrase.at) {
            case PhraseAt::Anywhere:
                return Find(normalLine, text, 0) >= 0;
            case PhraseAt::LineStart:
                return normalLine.startsWith(text);
            case PhraseAt::LineEnd:
                return normalLine.endsWith(text);
            case PhraseAt::WholeLine:
                return normalLine == text;
        }
    }
    qsizetype pos = 0;
    qsizetype partBegin = 0;
    bool first = true;
    while (true) {
        qsizetype partEnd = text.indexOf('*', partBegin);
        const bool last = partEnd < 0;
        if (last)
            partEnd = text.size();
        const QByteArrayView written = text.sliced(partBegin, partEnd - partBegin);
        // A '@' in a part stands for the queried name: the part is compared with it in place.
        char buffer[512];
        QByteArrayView part = written;
        const qsizetype at = written.indexOf('@');
        if (at >= 0) {
            if (name.isEmpty() || written.size() - 1 + name.size() > qsizetype(sizeof buffer))
                return false;
            std::memcpy(buffer, written.data(), size_t(at));
            std::memcpy(buffer + at, name.data(), size_t(name.size()));
            std::memcpy(buffer + at + name.size(), written.data() + at + 1,
                        size_t(written.size() - at - 1));
            part = QByteArrayView(buffer, written.size() - 1 + name.size());
        }
        const bool atStart =
            first && (phrase.at == PhraseAt::LineStart || phrase.at == PhraseAt::WholeLine);
        const bool atEnd =
            last && (phrase.at == PhraseAt::LineEnd || phrase.at == PhraseAt::WholeLine);
        qsizetype found;
        if (atEnd) {
            // The last part must close the line; a part that also opens it must be all of it.
            found = normalLine.size() - part.size();
            if (found < pos || normalLine.sliced(found) != part)
                return false;
        } else {
            found = Find(normalLine, part, pos);
            if (found < 0)
                return false;
        }
        if (atStart && found != 0)
            return false;
        pos = found + part.size();
        if (last)
            return true;
        first = false;
        partBegin = partEnd + 1;
    }
}
