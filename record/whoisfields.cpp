#include "record/whoisfields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "record/recordvalues.h"

namespace {

using Word = std::u16string_view;
using namespace std::string_view_literals;

enum class Field {
    None,
    Created,
    Expires,
    Updated,
    Registrar,
    RegistrarIanaId,
    Status,      // "Domain Status": the domain's own
    BareStatus,  // "status": also a contact's, once contacts have begun
    State,       // "state", "flags": also an address's state
    EppStatus,   // "eppstatus": EPP codes only
    Nameserver,
    BareDns,  // "DNS:", which some registries use for the domain's own name
    Dnssec,
    FreeDate,
    DomainName,      // "Domain name:\n  EXAMPLE.TK is Active" gives a status
    ContactHeading,  // "Registrant:", "Administrative contact:": a contact's block follows
    ContactDetail,   // "Registrant Name", "City", "Phone": a contact's own line
};

// How much a date's label says it is the domain's: the registry's own label outweighs a
// plain one, which outweighs the registrar's; a contact's date is never the domain's.
enum Rank { kNoRank = -1, kContactRank = 0, kRegistrarRank = 1, kPlainRank = 2, kRegistryRank = 3 };

struct Label {
    Field field = Field::None;
    int rank = kPlainRank;
};

// A label as words: lower case, split at blanks and punctuation, parenthesised text and
// trailing numbers left out ("Name Server (DB)", "NS 1", "ns_name_01", "Domain.....").
// Built in a fixed buffer: no allocation per line.
class LabelKey {
public:
    static constexpr int kMaxRawChars = 64;
    static constexpr int kMaxWords = 7;

    bool build(QStringView raw) {
        // What an ASCII character becomes: itself in lower case, or 0 for a separator.
        static constexpr auto kAscii = [] {
            std::array<char16_t, 128> table{};
            for (char16_t c = u'a'; c <= u'z'; ++c)
                table[c] = c;
            for (char16_t c = u'A'; c <= u'Z'; ++c)
                table[c] = static_cast<char16_t>(c + 32);
            for (char16_t c = u'0'; c <= u'9'; ++c)
                table[c] = c;
            return table;
        }();
        if (raw.size() > kMaxRawChars)
            return false;
        int n = 0;
        int depth = 0;
        bool blank = false;
        int words = 0;
        std::array<int, kMaxWords + 1> starts{};
        const QChar *p = raw.data();
        const qsizetype size = raw.size();
        for (qsizetype i = 0; i < size;) {
            char16_t c = p[i].unicode();
            char16_t lower = c < 0x80 ? kAscii[c] : 0;
            if (lower == 0) {
                ++i;
                if (c < 0x80) {
                    if (c == u'(')
                        ++depth;
                    else if (c == u')')
                        depth = depth > 0 ? depth - 1 : 0;
                    else if (depth == 0)
                        blank = n > 0;
                    continue;
                }
                const QChar qc(c);
                if (qc.isSpace()) {
                    blank = depth == 0 ? n > 0 : blank;
                    continue;
                }
                // Letters of other scripts, and CJK punctuation and the like, are part of the
                // word.
                lower = qc.isLetterOrNumber() || qc.isMark() ? qc.toLower().unicode() : c;
                if (depth > 0)
                    continue;
                --i;  // taken below as a run of one
            } else if (depth > 0) {
                ++i;
                continue;
            }
            if (blank || n == 0) {
                if (words == kMaxWords + 1)
                    return false;
                if (blank)
                    buf_[static_cast<size_t>(n++)] = u' ';
                starts[static_cast<size_t>(words++)] = n;
            }
            blank = false;
            if (c >= 0x80) {
                buf_[static_cast<size_t>(n++)] = lower;
                ++i;
                continue;
            }
            // A run of ASCII letters and digits, copied in lower case.
            do {
                buf_[static_cast<size_t>(n++)] = lower;
                if (++i == size)
                    break;
                c = p[i].unicode();
                lower = c < 0x80 ? kAscii[c] : 0;
            } while (lower != 0);
        }
        // Trailing numbers: "Name Server 2", "nserver1".
        while (n > 0 && (buf_[static_cast<size_t>(n - 1)] == u' ' ||
                         (buf_[static_cast<size_t>(n - 1)] >= u'0' &&
                          buf_[static_cast<size_t>(n - 1)] <= u'9')))
            --n;
        n_ = n;
        // The words, each with its hash for the table of words.
        while (words > 0 && starts[static_cast<size_t>(words - 1)] >= n)
            --words;
        if (words > kMaxWords)
            return false;
        words_ = words;
        for (int w = 0; w < words; ++w) {
            const int start = starts[static_cast<size_t>(w)];
            const int end = w + 1 < words ? starts[static_cast<size_t>(w + 1)] - 1 : n;
            const Word word(buf_.data() + start, static_cast<size_t>(end - start));
            word_[static_cast<size_t>(w)] = word;
            hash_[static_cast<size_t>(w)] = Hash(word);
        }
        return words_ > 0;
    }

    // A hash of a word from its length and three of its letters: enough to spread the table's
    // words, and no work for each letter.
    static size_t Hash(Word w) {
        const size_t n = w.size();
        return n * 131u + w[0] * 31u + w[n - 1] * 7u + w[n / 2];
    }

    Word key() const { return Word(buf_.data(), static_cast<size_t>(n_)); }
    int size() const { return words_; }
    Word at(int i) const { return word_[static_cast<size_t>(i)]; }
    size_t hashAt(int i) const { return hash_[static_cast<size_t>(i)]; }
    Word first() const { return word_[0]; }

    bool is(Word w) const { return key() == w; }
    bool has(Word w) const {
        for (int i = 0; i < words_; ++i) {
            if (word_[static_cast<size_t>(i)] == w)
                return true;
        }
        return false;
    }

private:
    std::array<char16_t, 2 * kMaxRawChars> buf_{};
    std::array<Word, kMaxWords> word_{};
    std::array<size_t, kMaxWords> hash_{};
    int n_ = 0;
    int words_ = 0;
};

// What each word of a label may say, as bits: one hash look-up a word, then the rules below
// test bits only.
enum WordBit : quint64 {
    kRole = 1ull << 0,         // registrant, admin, tech, owner, holder ...
    kDetail = 1ull << 1,       // address, city, phone, email ...
    kOther = 1ull << 2,        // database, whois, url, abuse ...: not a field of the domain
    kStatus = 1ull << 3,       // status
    kState = 1ull << 4,        // state, flags
    kEppStatus = 1ull << 5,    // eppstatus
    kEstatus = 1ull << 6,      // estatus, estado
    kStatusLead = 1ull << 7,   // domain, registration, epp, object
    kSpanishLead = 1ull << 8,  // del, de, dominio
    kHeadingRest = 1ull << 9,  // contact, information, c, administrativo ...
    kRegistry = 1ull << 10,
    kRegistrar = 1ull << 11,  // registrar, registar
    kRegistration = 1ull << 12,
    kRegistered = 1ull << 13,   // registered, registration, registro
    kCreatedRest = 1ull << 14,  // domain, date, time, first, on, record, de, fecha
    kDate = 1ull << 15,
    kExp = 1ull << 16,
    kIana = 1ull << 17,
    kDns = 1ull << 18,
    kName = 1ull << 19,
    kServer = 1ull << 20,  // server, servers
    kNserver = 1ull << 21,
    kNsBad = 1ull << 22,         // handle, ip, ipv, addr, address, id
    kRegistrarBad = 1ull << 23,  // id, server, mail, voice, code, contact, state, number ...
    kService = 1ull << 24,
    kProvider = 1ull << 25,
    kNombres = 1ull << 26,
    kChanged = 1ull << 27,
    // From the word's letters rather than the table:
    kExpir = 1ull << 32,       // expir..., vencim..., scaden...
    kUpdat = 1ull << 33,       // ...updat..., ...modif..., actualiz...
    kCreat = 1ull << 34,       // ...creat..., creaci..., cria..., activat..., commence...
    kDnssec = 1ull << 35,      // dnssec...
    kNameserver = 1ull << 36,  // nameserver...
    kSponsor = 1ull << 37,     // sponsor...
    kServidor = 1ull << 38,    // servidor...
};

bool StartsWith(Word w, Word p) {
    return w.size() >= p.size() && w.compare(0, p.size(), p) == 0;
}

// Whether w holds part, from a position where part's first letter is.
bool Holds(Word w, Word part) {
    for (size_t i = 0; i + part.size() <= w.size(); ++i) {
        if (w[i] == part[0] && w.compare(i, part.size(), part) == 0)
            return true;
    }
    return false;
}

// The bits a word's letters give, whether or not it is in the table.
quint64 LetterBits(Word w) {
    quint64 bits = 0;
    if (w.size() < 4)
        return bits;
    switch (w[0]) {
        case u'e':
            if (StartsWith(w, u"expir"sv))
                bits |= kExpir;
            else if (StartsWith(w, u"erstellt"sv))
                bits |= kCreat;
            break;
        case u'\u00e9':
            if (StartsWith(w, u"échéance"sv))
                bits |= kExpir;
            break;
        case u'g':
            if (StartsWith(w, u"geändert"sv))
                bits |= kUpdat;
            break;
        case u'v':
            if (StartsWith(w, u"vencim"sv))
                bits |= kExpir;
            break;
        case u's':
            if (StartsWith(w, u"scaden"sv))
                bits |= kExpir;
            else if (StartsWith(w, u"sponsor"sv))
                bits |= kSponsor;
            else if (StartsWith(w, u"servidor"sv))
                bits |= kServidor;
            break;
        case u'a':
            if (StartsWith(w, u"actualiz"sv) || StartsWith(w, u"aktualisiert"sv) ||
                StartsWith(w, u"alterad"sv))
                bits |= kUpdat;
            else if (StartsWith(w, u"activat"sv) || StartsWith(w, u"activad"sv))
                bits |= kCreat;
            else if (StartsWith(w, u"ablauf"sv))
                bits |= kExpir;
            break;
        case u'c':
            if (StartsWith(w, u"creaci"sv) || StartsWith(w, u"creaz"sv) ||
                StartsWith(w, u"créa"sv) || StartsWith(w, u"cria"sv) ||
                StartsWith(w, u"commence"sv))
                bits |= kCreat;
            break;
        case u'r':
            if (StartsWith(w, u"registriert"sv))
                bits |= kCreat;
            break;
        case u'd':
            if (StartsWith(w, u"dnssec"sv))
                bits |= kDnssec;
            break;
        case u'n':
            if (StartsWith(w, u"nameserver"sv))
                bits |= kNameserver;
            break;
        default:
            break;
    }
    // Inside a word too: "domain_datecreated", "datelastmodified", "clientUpdate...".
    if (Holds(w, u"updat"sv) || Holds(w, u"modif"sv))
        bits |= kUpdat;
    if (Holds(w, u"creat"sv))
        bits |= kCreat;
    return bits;
}

quint64 WordBits(Word w, size_t hash) {
    // An open-addressed table of the words, by LabelKey's hash.
    struct Slot {
        Word word;
        quint64 bits = 0;
    };
    static constexpr size_t kSlots = 512;
    static const std::array<Slot, kSlots> kWords = [] {
        struct Entry {
            const char16_t *word;
            quint64 bits;
        };
        static const Entry kEntries[] = {
            {u"registrant", kRole},
            {u"admin", kRole},
            {u"administrative", kRole},
            {u"administrator", kRole},
            {u"tech", kRole},
            {u"technical", kRole},
            {u"billing", kRole},
            {u"owner", kRole},
            {u"holder", kRole},
            {u"zone", kRole},
            {u"titular", kRole},
            {u"contacto", kRole},
            {u"registrante", kRole},
            {u"legal", kRole},
            {u"responsible", kRole},
            {u"contact", kRole | kHeadingRest | kRegistrarBad},
            {u"contacts", kHeadingRest},
            {u"information", kHeadingRest},
            {u"c", kHeadingRest},
            {u"administrativo", kHeadingRest},
            {u"tecnico", kHeadingRest},
            {u"financiero", kHeadingRest},
            {u"cobranza", kHeadingRest},
            {u"address", kDetail | kNsBad},
            {u"street", kDetail},
            {u"city", kDetail},
            {u"postal", kDetail},
            {u"zip", kDetail},
            {u"zipcode", kDetail},
            {u"postcode", kDetail},
            {u"country", kDetail},
            {u"phone", kDetail},
            {u"telephone", kDetail},
            {u"tel", kDetail},
            {u"fax", kDetail},
            {u"email", kDetail},
            {u"e", kDetail},
            {u"province", kDetail},
            {u"county", kDetail},
            {u"direccion", kDetail},
            {u"ciudad", kDetail},
            {u"pais", kDetail},
            {u"telefono", kDetail},
            {u"locality", kDetail},
            {u"database", kOther},
            {u"whois", kOther},
            {u"query", kOther},
            {u"printed", kOther},
            {u"response", kOther},
            {u"generated", kOther},
            {u"cache", kOther},
            {u"url", kOther},
            {u"abuse", kOther},
            {u"website", kOther},
            {u"web", kOther},
            {u"www", kOther},
            {u"transferred", kOther},
            {u"status", kStatus | kRegistrarBad},
            {u"state", kState | kRegistrarBad},
            {u"flags", kState},
            {u"eppstatus", kEppStatus},
            {u"estatus", kEstatus},
            {u"estado", kEstatus},
            {u"domain", kStatusLead | kCreatedRest},
            {u"registration", kStatusLead | kRegistration | kRegistered},
            {u"epp", kStatusLead},
            {u"object", kStatusLead},
            {u"del", kSpanishLead},
            {u"de", kSpanishLead | kCreatedRest | kHeadingRest},
            {u"dominio", kSpanishLead},
            {u"registry", kRegistry},
            {u"registrar", kRegistrar},
            {u"registar", kRegistrar},
            {u"registered", kRegistered},
            {u"registro", kRegistered},
            {u"date", kDate | kCreatedRest},
            {u"time", kCreatedRest},
            {u"first", kCreatedRest},
            {u"on", kCreatedRest},
            {u"record", kCreatedRest},
            {u"fecha", kCreatedRest},
            {u"exp", kExp},
            {u"iana", kIana | kRegistrarBad},
            {u"dns", kDns},
            {u"name", kName},
            {u"server", kServer | kRegistrarBad},
            {u"servers", kServer},
            {u"nserver", kNserver},
            {u"handle", kNsBad},
            {u"ip", kNsBad},
            {u"ipv", kNsBad},
            {u"addr", kNsBad},
            {u"id", kNsBad | kRegistrarBad},
            {u"mail", kRegistrarBad},
            {u"voice", kRegistrarBad},
            {u"code", kRegistrarBad},
            {u"number", kRegistrarBad},
            {u"type", kRegistrarBad},
            {u"service", kService},
            {u"provider", kProvider},
            {u"nombres", kNombres},
            {u"changed", kChanged},
        };
        std::array<Slot, kSlots> table{};
        for (const Entry &e : kEntries) {
            const Word word(e.word);
            size_t i = LabelKey::Hash(word) % kSlots;
            while (!table[i].word.empty() && table[i].word != word)
                i = (i + 1) % kSlots;
            table[i].word = word;
            table[i].bits |= e.bits | LetterBits(word);
        }
        return table;
    }();
    for (size_t i = hash % kSlots;; i = (i + 1) % kSlots) {
        const Slot &slot = kWords[i];
        if (slot.word.empty())
            return LetterBits(w);
        if (slot.word == w)
            return slot.bits;
    }
}

// Labels that are not in Latin letters, compared whole.
Label ClassifyOther(Word key) {
    struct Entry {
        Word label;
        Field field;
    };
    static const Entry kEntries[] = {
        {u"登録年月日", Field::Created},    {u"등록일", Field::Created},
        {u"有効期限", Field::Expires},      {u"사용 종료일", Field::Expires},
        {u"最終更新", Field::Updated},      {u"최근 정보 변경일", Field::Updated},
        {u"등록대행자", Field::Registrar},  {u"状態", Field::Status},
        {u"ドメイン状態", Field::Status},   {u"ネームサーバ", Field::Nameserver},
        {u"호스트이름", Field::Nameserver},
    };
    for (const Entry &e : kEntries) {
        if (key == e.label)
            return {e.field, kPlainRank};
    }
    return {};
}

// What a label says the value is, by its words: the same field has many labels, in several
// languages, and registries write them differently.
Label Classify(const LabelKey &k) {
    // Japanese and Korean labels are compared whole; Latin ones by their words.
    if (k.first().front() >= 0x1100)
        return ClassifyOther(k.key());
    const int n = k.size();
    // A contact's block or line: "Registrant:", "Owner contact:", "Admin Email", "City". Most
    // lines of an answer are a contact's: they are told by their first words alone.
    const quint64 first = WordBits(k.at(0), k.hashAt(0));
    if (first & kRole) {
        for (int i = 1; i < n; ++i) {
            if (!(WordBits(k.at(i), k.hashAt(i)) & kHeadingRest))
                return {Field::ContactDetail, kContactRank};
        }
        return {Field::ContactHeading, kContactRank};
    }
    if ((first & kDetail) || k.is(u"state province"sv))
        return {Field::ContactDetail, kContactRank};

    std::array<quint64, LabelKey::kMaxWords> bits{};
    bits[0] = first;
    quint64 any = first;
    for (int i = 1; i < n; ++i) {
        bits[static_cast<size_t>(i)] = WordBits(k.at(i), k.hashAt(i));
        any |= bits[static_cast<size_t>(i)];
    }
    const quint64 last = bits[static_cast<size_t>(n - 1)];
    // Whether every word but the one at `skip` has one of mask's bits.
    auto restHas = [&](int skip, quint64 mask) {
        for (int i = 0; i < n; ++i) {
            if (i != skip && !(bits[static_cast<size_t>(i)] & mask))
                return false;
        }
        return true;
    };
    if (any & kOther)
        return {};

    // Statuses: only the domain's own ("Domain Status", "status"), not a query's or a renewal's.
    if (first & kEstatus)
        return restHas(0, kSpanishLead) ? Label{Field::Status, kPlainRank} : Label{};
    if (last & (kStatus | kState | kEppStatus)) {
        if (!restHas(n - 1, kStatusLead))
            return {};
        if ((last & kEppStatus) || k.has(u"epp"sv))
            return {Field::EppStatus, kPlainRank};
        if (n > 1)
            return {Field::Status, kPlainRank};
        if (last & kStatus)
            return {Field::BareStatus, kPlainRank};
        return {Field::State, kPlainRank};
    }
    if ((any & kDnssec) || k.is(u"signed"sv) || k.is(u"domain signed"sv))
        return {Field::Dnssec, kPlainRank};
    if (any & kIana)
        return (any & kRegistrar) || n <= 2 ? Label{Field::RegistrarIanaId, kPlainRank} : Label{};
    if (k.is(u"free date"sv))
        return {Field::FreeDate, kPlainRank};

    // Dates: the registry's own label outweighs a plain one, which outweighs the registrar's.
    const int rank = (any & kRegistry)    ? kRegistryRank
                     : (any & kRegistrar) ? kRegistrarRank
                                          : kPlainRank;
    if ((any & kExpir) || ((any & kExp) && (any & kDate)) || k.is(u"paid till"sv) ||
        k.is(u"valid until"sv) || k.is(u"validity"sv) || k.is(u"renewal"sv) ||
        k.is(u"renewal date"sv))
        return {Field::Expires, rank};
    if ((any & (kUpdat | kChanged)) || k.is(u"last update"sv))
        return {Field::Updated, rank};
    if (any & kCreat)
        return {Field::Created, rank};
    for (int i = 0; i < n; ++i) {
        if ((bits[static_cast<size_t>(i)] & kRegistered) && restHas(i, kCreatedRest))
            return {Field::Created, rank};
    }

    // The registrar: "Registrar", "Sponsoring Registrar Organization", "Registration Service
    // Provider", not its address, links or handle's other lines.
    if ((any & (kRegistrar | kSponsor)) ||
        ((any & kRegistration) && (any & kService) && (any & kProvider)) ||
        k.is(u"authorized agency"sv))
        return (any & (kRegistrarBad | kDetail)) ? Label{} : Label{Field::Registrar, kPlainRank};

    // Name servers: "Name Server", "nserver", "NS 1", "DNS servers", "Host Name", not their
    // handles or addresses, nor DNSSEC.
    const bool nameserver = (any & (kNserver | kNameserver)) ||
                            ((any & kName) && (any & kServer)) || ((any & kDns) && n > 1) ||
                            ((any & kServidor) && (any & kNombres)) || k.is(u"ns"sv) ||
                            k.is(u"ns name"sv) || k.is(u"host name"sv) || k.is(u"hostname"sv) ||
                            k.is(u"primary server"sv) || k.is(u"secondary server"sv) ||
                            k.is(u"domain servers in listed order"sv);
    if (nameserver)
        return (any & kNsBad) ? Label{} : Label{Field::Nameserver, kPlainRank};
    if (k.is(u"dns"sv))
        return {Field::BareDns, kPlainRank};
    if (k.is(u"domain name"sv) || k.is(u"domain"sv))
        return {Field::DomainName, kPlainRank};
    return {};
}

Label LookUp(QStringView rawLabel) {
    thread_local LabelKey key;
    if (rawLabel.isEmpty() || rawLabel.size() > 64 || !key.build(rawLabel))
        return {};
    return Classify(key);
}

// Phrases read as "PHRASE on VALUE" on a line without a separator. Not "Last updated on":
// there it is the time of the registry's database, not the domain's last change.
bool IsPhraseLabel(Field f) {
    return f == Field::Created || f == Field::Expires;
}

// Tells an indented line from one at the margin; feed() asks it about the first character before
// trimming.
bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool HasDigit(QStringView t) {
    for (const QChar c : t) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return true;
    }
    return false;
}

bool IsSpaceAt(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r') || (u >= 0x80 && c.isSpace());
}

// QStringView::trimmed without its call for the common line.
QStringView Trimmed(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsSpaceAt(s[b]))
        ++b;
    while (e > b && IsSpaceAt(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

qsizetype Indent(QStringView raw) {
    qsizetype i = 0;
    while (i < raw.size() && IsBlank(raw[i]))
        ++i;
    return i;
}

struct Line {
    QStringView label;  // as written: the label's key ignores blanks
    QStringView value;  // after a separator: trimmed once the label is known
    bool labelled = false;
    bool bracketed = false;
};

// A value after a dotted leader ("Registrar:..........NAME") starts at the name.
QStringView SkipLeader(QStringView v) {
    if (v.size() >= 2 && v[0] == QLatin1Char('.') && v[1] == QLatin1Char('.')) {
        qsizetype i = 0;
        while (i < v.size() && (v[i] == QLatin1Char('.') || IsBlank(v[i])))
            ++i;
        return v.mid(i);
    }
    return v;
}

// Where the first ':' or tab of the n characters at p is; n when there is none. Four
// characters at a time: a lane of a 64-bit word that equals one of them has a zero after the
// exclusive or, which the word's arithmetic shows without a branch a character.
qsizetype FindSeparator(const QChar *p, qsizetype n) {
    constexpr quint64 kOnes = 0x0001000100010001ull;
    constexpr quint64 kHighs = 0x8000800080008000ull;
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 v;
        std::memcpy(&v, p + i, sizeof v);
        const quint64 colon = v ^ (kOnes * u':');
        const quint64 tab = v ^ (kOnes * u'\t');
        if ((((colon - kOnes) & ~colon) | ((tab - kOnes) & ~tab)) & kHighs)
            break;
    }
    for (; i < n; ++i) {
        if (p[i] == QLatin1Char(':') || p[i] == QLatin1Char('\t'))
            return i;
    }
    return n;
}

// Splits a trimmed line into its label and value.
Line SplitLine(QStringView t) {
    Line line;
    // The .jp registry's item marks: "a. [Domain Name]".
    if (t.size() > 3 && t[0].isLower() && t[1] == QLatin1Char('.') && t[2] == QLatin1Char(' ') &&
        t[3] == QLatin1Char('['))
        t = t.mid(3);
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close > 1) {
            line.label = t.mid(1, close - 1).trimmed();
            line.value = t.mid(close + 1).trimmed();
            line.labelled = line.bracketed = true;
            return line;
        }
    }
    // The first ':' or tab within the first 61 characters.
    const QChar *chars = t.data();
    const qsizetype headSize = std::min<qsizetype>(t.size(), 61);
    const qsizetype sep = FindSeparator(chars, headSize);
    const bool found = sep < headSize;
    const qsizetype tab = found && chars[sep] == QLatin1Char('\t') ? sep : -1;
    const qsizetype colon = found && tab < 0 ? sep : -1;
    if (tab >= 0) {
        line.label = t.left(tab);
        line.value = t.mid(tab + 1);  // trimmed once the label is known
        line.labelled = true;
        return line;
    }
    if (colon > 0) {
        bool letter = false;
        for (qsizetype k = 0; k < colon && !letter; ++k)
            letter = t[k].isLetter();
        // Not a time or an address ("on 2005-04-15 21:43", "2001:db8::1"), nor a URL.
        const bool digitsAround =
            t[colon - 1].isDigit() && colon + 1 < t.size() && t[colon + 1].isDigit();
        const bool url = colon + 2 < t.size() && t[colon + 1] == QLatin1Char('/') &&
                         t[colon + 2] == QLatin1Char('/');
        if (letter && !digitsAround && !url) {
            line.label = t.left(colon);
            line.value = t.mid(colon + 1);  // trimmed once the label is known
            line.labelled = true;
            return line;
        }
    }
    line.value = t;
    return line;
}

// The best date a record gives for one field: the highest rank, the first of equal rank.
struct DateSlot {
    QString value;
    int rank = kNoRank;
    int seq = 0;
};

// A numeric date whose order the form cannot tell, kept until the answer has been read: its
// other dates, or the registry's known order, may tell it.
struct PendingDate {
    DateSlot *slot = nullptr;
    QStringView text;
    int rank = kNoRank;
    int seq = 0;
    bool jst = false;
};

class Extractor {
public:
    RecordFields fields;

    explicit Extractor(DateOrder registryOrder) : order_(registryOrder) {}

    void feed(QStringView raw) {
        const QStringView t = Trimmed(raw);
        ++seq_;
        if (t.isEmpty()) {
            endParagraph();
            return;
        }
        // A comment line ("% Registrar:", "# ...") holds no field.
        if (t[0] == QLatin1Char('%') || t[0] == QLatin1Char('#'))
            return;
        const qsizetype indent = Indent(raw);
        const bool indented = indent > 0;
        // A contact's block ends at a blank line, or, when its lines are indented under its
        // heading, at the first line that is not.
        if (inContact_) {
            if (contactIndented_ < 0)
                contactIndented_ = indent > contactIndent_ ? 1 : 0;
            if (contactIndented_ == 1 && indent <= contactIndent_)
                inContact_ = false;
        }
        Line line = SplitLine(t);
        if (line.bracketed)
            jst_ = true;
        const bool nameAfterRegistrar = registrarNameNext_;
        registrarNameNext_ = false;

        Label label;
        if (line.labelled) {
            label = LookUp(line.label);
        } else if (((section_ == Field::None && continued_ == Field::None) || !indented) &&
                   t.size() <= 48 && !HasDigit(t)) {
            // A label alone on its line ("Name servers", "Registrar") heads the lines below.
            label = LookUp(t);
            if (label.field == Field::ContactHeading) {
                beginContact(indent);
                return;
            }
            if (label.field != Field::None && label.field != Field::ContactDetail) {
                section_ = label.field;
                sectionRank_ = label.rank;
                sectionTaken_ = false;
                continued_ = Field::None;
                return;
            }
            label = {};
        }
        Field field = label.field;
        if (line.labelled) {
            // A state waits for the line after it: "State: Texas" above "Country: US" is an
            // address's.
            if (field == Field::ContactDetail)
                pendingState_ = {};
            else
                commitState();
        }
        if (field == Field::ContactDetail) {
            contactSeen_ = true;
            lastWasDetail_ = true;
            return;
        }
        if (line.labelled && !line.bracketed)
            line.value = SkipLeader(line.value.trimmed());
        if (line.labelled)
            lastWasDetail_ = false;
        if (field == Field::ContactHeading) {
            if (line.value.isEmpty())
                beginContact(indent);
            return;
        }
        if (line.labelled && field == Field::None) {
            // "Registrar: HANDLE" followed by "Name: ...", or "Name:" inside a registrar
            // block: the registrar's name.
            if ((nameAfterRegistrar || (section_ == Field::Registrar && !sectionTaken_)) &&
                line.label.trimmed().compare(QLatin1StringView("name"), Qt::CaseInsensitive) == 0) {
                if (!line.value.isEmpty() && (nameAfterRegistrar || !registrarSet_))
                    setRegistrar(line.value, true);
                sectionTaken_ = true;
                return;
            }
        }
        if (field == Field::None) {
            // A value under a heading or continuing the line above.
            const Field owner = section_ != Field::None ? section_ : continued_;
            if (owner != Field::None && (indented || section_ != Field::None) &&
                (!line.labelled || owner == Field::Nameserver)) {
                if (owner == Field::Registrar && sectionTaken_)
                    return;
                apply(owner, sectionRank_, t, false);
                sectionTaken_ = true;
                return;
            }
            if (!line.labelled)
                phrase(t);
            continued_ = Field::None;
            return;
        }
        if (line.value.isEmpty()) {
            // A heading: the values follow on the lines below.
            section_ = field;
            sectionRank_ = label.rank;
            sectionTaken_ = false;
            continued_ = Field::None;
            return;
        }
        if (section_ != Field::None && field != section_)
            section_ = Field::None;
        apply(field, label.rank, line.value, true);
        continued_ = (field == Field::Nameserver || field == Field::Status ||
                      (field == Field::BareStatus && !contactSeen_))
                         ? field
                         : Field::None;
    }

    void finish() {
        endParagraph();
        // Numeric dates whose order their own form could not tell: the registry's known order,
        // else the order the answer's other dates showed, when they all showed the same.
        DateOrder order = order_;
        if (order == DateOrder::Unknown && seenDayFirst_ != seenMonthFirst_)
            order = seenDayFirst_ ? DateOrder::DayFirst : DateOrder::MonthFirst;
        if (order != DateOrder::Unknown) {
            for (int i = 0; i < pendingDates_; ++i) {
                const PendingDate &p = pending_[static_cast<size_t>(i)];
                DateSlot &slot = *p.slot;
                if (p.rank < slot.rank || (p.rank == slot.rank && p.seq > slot.seq))
                    continue;
                const QString value = NormalizeRecordDate(p.text, p.jst, order);
                if (!value.isEmpty())
                    slot = DateSlot{value, p.rank, p.seq};
            }
        }
        fields.created = created_.value;
        fields.expires = expires_.value;
        fields.updated = updated_.value;
    }

private:
    void beginContact(qsizetype indent) {
        inContact_ = true;
        contactIndent_ = indent;
        contactIndented_ = -1;
        section_ = Field::None;
        continued_ = Field::None;
    }

    void endParagraph() {
        commitState();
        section_ = Field::None;
        continued_ = Field::None;
        inContact_ = false;
        lastWasDetail_ = false;
    }

    void commitState() {
        if (!pendingState_.isEmpty())
            addStatuses(pendingState_, false);
        pendingState_ = {};
    }

    void setRegistrar(QStringView value, bool force) {
        // A URL after the name ("MarkMonitor Inc. (http://www.markmonitor.com)") is not
        // part of it.
        QStringView v = value;
        for (qsizetype paren = v.indexOf(QLatin1Char('(')); paren >= 0;
             paren = v.indexOf(QLatin1Char('('), paren + 1)) {
            const QStringView inside = v.mid(paren + 1).trimmed();
            if (paren > 0 && (inside.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive) ||
                              inside.startsWith(QLatin1StringView("www."), Qt::CaseInsensitive))) {
                v = v.left(paren);
                break;
            }
        }
        QString name = CleanRecordText(v.left(kMaxRecordValueChars));
        if (name.isEmpty() || name.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive))
            return;
        if (!registrarSet_ || force) {
            fields.registrar = name;
            registrarSet_ = true;
        }
    }

    void setDate(DateSlot &slot, QStringView value, int rank) {
        if (rank <= kContactRank || rank <= slot.rank)
            return;
        const DateOrder form = NumericDateOrder(value);
        if (form == DateOrder::DayFirst)
            seenDayFirst_ = true;
        else if (form == DateOrder::MonthFirst)
            seenMonthFirst_ = true;
        const QString date = NormalizeRecordDate(value, jst_, order_);
        if (!date.isEmpty()) {
            slot = DateSlot{date, rank, seq_};
        } else if (form == DateOrder::Ambiguous && pendingDates_ < int(pending_.size())) {
            pending_[static_cast<size_t>(pendingDates_++)] =
                PendingDate{&slot, value, rank, seq_, jst_};
        }
    }

    // A date, a state or a status is the domain's only outside its contacts' blocks.
    bool domainContext() const { return !inContact_; }

    void addStatuses(QStringView value, bool eppOnly) {
        for (const QStringView part : value.tokenize(QLatin1Char(','))) {
            if (fields.status.size() >= kMaxRecordListItems)
                return;
            const QString status = NormalizeRecordStatus(part.left(kMaxRecordValueChars));
            if (status.isEmpty() || (eppOnly && !IsEppStatus(status)) ||
                fields.status.contains(status))
                continue;
            fields.status.append(status);
        }
    }

    void apply(Field field, int rank, QStringView value, bool labelled) {
        switch (field) {
            case Field::Created:
                if (domainContext())
                    setDate(created_, value, rank);
                break;
            case Field::Expires:
                if (domainContext())
                    setDate(expires_, value, rank);
                break;
            case Field::Updated:
                if (domainContext())
                    setDate(updated_, value, rank);
                break;
            case Field::Registrar:
                if (!registrarSet_) {
                    setRegistrar(value, false);
                    registrarNameNext_ = labelled && registrarSet_;
                } else if (labelled && registrarHandle_ == value) {
                    // "Authorised Registrar: HANDLE", later "Registrar: HANDLE" and its
                    // "Name:": the name wins over the handle.
                    registrarNameNext_ = true;
                }
                if (labelled && registrarHandle_.isEmpty())
                    registrarHandle_ = value;
                break;
            case Field::RegistrarIanaId: {
                const QStringView v = value.trimmed();
                bool digits = !v.isEmpty() && v.size() <= 10;
                for (const QChar c : v)
                    digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
                if (digits && fields.registrarIanaId.isEmpty())
                    fields.registrarIanaId = v.toString();
                break;
            }
            case Field::Status:
                if (domainContext())
                    addStatuses(value, false);
                break;
            case Field::EppStatus:
                if (domainContext() && !contactSeen_)
                    addStatuses(value, true);
                break;
            case Field::Nameserver: {
                if (fields.nameservers.size() >= kMaxRecordListItems)
                    break;
                // A list's bullet ("- ns1.example.net") is not part of the name.
                QStringView host = value;
                while (!host.isEmpty() && (host[0] == QLatin1Char('-') ||
                                           host[0] == QLatin1Char('*') || IsBlank(host[0])))
                    host = host.mid(1);
                const QString name = NormalizeNameserver(host);
                if (!name.isEmpty() && !fields.nameservers.contains(name))
                    fields.nameservers.append(name);
                break;
            }
            case Field::Dnssec:
                if (!fields.dnssec)
                    fields.dnssec = ParseDnssecValue(value);
                break;
            case Field::FreeDate:
                if (!fields.drop) {
                    const QDate date = RecordDateOf(NormalizeRecordDate(value));
                    if (date.isValid())
                        fields.drop = DropForecast{date, date, DropForecast::Source::Registry};
                }
                break;
            case Field::BareDns:
                // "DNS: example.dk" names the domain itself, not a name server.
                if (labelled && !domainName_.isEmpty() &&
                    NormalizeNameserver(value) == NormalizeNameserver(domainName_))
                    break;
                apply(Field::Nameserver, rank, value, labelled);
                break;
            case Field::DomainName: {
                if (labelled && domainName_.isEmpty())
                    domainName_ = value;
                // "EXAMPLE.TK is Active".
                const qsizetype is = value.indexOf(QLatin1StringView(" is "));
                if (!labelled && is > 0)
                    apply(Field::Status, rank, value.mid(is + 4), false);
                break;
            }
            case Field::BareStatus:
                // A contact's handle's "status: ok" is not the domain's.
                if (!contactSeen_)
                    apply(Field::Status, rank, value, labelled);
                break;
            case Field::State:
                // An address's state: in a contact's block, after its address lines, or
                // followed by them (see feed).
                if (domainContext() && !lastWasDetail_ && !contactSeen_ && labelled)
                    pendingState_ = value;
                break;
            case Field::ContactHeading:
            case Field::ContactDetail:
            case Field::None:
                break;
        }
    }

    // "Record created on 2018-02-05", "Registered on 30th April 2003 at 00:00:00".
    void phrase(QStringView t) {
        if (t.size() > 80)
            return;
        qsizetype on = -1;
        for (qsizetype i = 1; i + 3 < t.size() && i < 40 && on < 0; ++i) {
            if (t[i] == QLatin1Char(' ') && t[i + 1] == QLatin1Char('o') &&
                t[i + 2] == QLatin1Char('n') && t[i + 3] == QLatin1Char(' '))
                on = i;
        }
        if (on <= 0)
            return;
        const Label label = LookUp(t.left(on));
        if (IsPhraseLabel(label.field))
            apply(label.field, label.rank, t.mid(on + 4), false);
    }

    DateOrder order_;
    DateSlot created_;
    DateSlot expires_;
    DateSlot updated_;
    std::array<PendingDate, 8> pending_{};
    int pendingDates_ = 0;
    QStringView pendingState_;
    QStringView domainName_;
    QStringView registrarHandle_;
    Field section_ = Field::None;
    int sectionRank_ = kPlainRank;
    Field continued_ = Field::None;
    qsizetype contactIndent_ = 0;
    int contactIndented_ = -1;  // unknown until the line after the heading
    int seq_ = 0;
    bool sectionTaken_ = false;
    bool registrarSet_ = false;
    bool registrarNameNext_ = false;
    bool jst_ = false;
    bool contactSeen_ = false;
    bool inContact_ = false;
    bool lastWasDetail_ = false;
    bool seenDayFirst_ = false;
    bool seenMonthFirst_ = false;
};

}  // namespace

DateOrder RegistryDateOrder(QStringView tld) {
    // Taken from the registries' own answers, where a date whose day is over 12 shows the
    // order the registry writes all its dates in.
    static const char16_t *const kDayFirst[] = {u"fr", u"pt"};
    static const char16_t *const kMonthFirst[] = {u"tk", u"cf"};
    for (const char16_t *t : kDayFirst) {
        if (tld.compare(QStringView(t), Qt::CaseInsensitive) == 0)
            return DateOrder::DayFirst;
    }
    for (const char16_t *t : kMonthFirst) {
        if (tld.compare(QStringView(t), Qt::CaseInsensitive) == 0)
            return DateOrder::MonthFirst;
    }
    return DateOrder::Unknown;
}

RecordFields ExtractWhoisFields(const QString &answer, QStringView tld) {
    Extractor extractor(RegistryDateOrder(tld));
    const QStringView text(answer);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        extractor.feed(line);
        start = end + 1;
    }
    extractor.finish();
    return std::move(extractor.fields);
}
