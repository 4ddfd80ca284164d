#include "whois/whoisverdict.h"

#include <QByteArrayView>
#include <QList>
#include <QUrl>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "outcome/verdict.h"
#include "text/answertext.h"
#include "whois/whoisclassify.h"
#include "whois/whoisplatforms.h"
#include "whois/whoisrules.h"

namespace {

using Sv = std::string_view;
using namespace std::string_view_literals;

// Bytes of a line put in the normal form; a longer line is prose, its rest is not read.
constexpr qsizetype kLineMax = 320;
// A line longer than this (in the normal form) is prose, never a statement of the answer.
constexpr size_t kStatementMax = 200;
// A label of more words is a sentence with a colon in it, not a field.
constexpr int kLabelWordsMax = 5;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool IsCommentMark(char c) {
    return c == '%' || c == '#' || c == '>' || c == '*' || c == ';';
}

bool StartsWith(Sv text, Sv prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool Contains(Sv text, Sv part) {
    return text.find(part) != Sv::npos;
}

Sv TrimSv(Sv text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '.'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '.'))
        text.remove_suffix(1);
    return text;
}

// One line in the normal form (see PhraseAt), written into a buffer of its own so that no
// line allocates. gap is where the first run of blanks with a tab or of two or more blanks
// stood (a separator of "Label<TAB>value" layouts), or -1.
struct NormalLine {
    char text[kLineMax];
    size_t size = 0;
    qsizetype gap = -1;
    bool comment = false;  // it began with a comment mark ('%', '#', '>>>', '*', ';', "[ ")
    Sv view() const { return Sv(text, size); }
};

void Normalize(QByteArrayView raw, NormalLine &line) {
    qsizetype begin = 0;
    qsizetype end = raw.size();
    line.comment = false;
    while (begin < end && (IsBlank(raw.at(begin)) || IsCommentMark(raw.at(begin)))) {
        if (IsCommentMark(raw.at(begin)))
            line.comment = true;
        ++begin;
    }
    // The .jp registry's notices: "[ JPRS database provides … ]".
    if (begin + 1 < end && raw.at(begin) == '[' && raw.at(begin + 1) == ' ')
        line.comment = true;
    while (end > begin &&
           (IsBlank(raw.at(end - 1)) || raw.at(end - 1) == '.' || raw.at(end - 1) == '!'))
        --end;
    if (end - begin > kLineMax)
        end = begin + kLineMax;
    size_t n = 0;
    int blanks = 0;
    bool tab = false;
    line.gap = -1;
    for (qsizetype i = begin; i < end; ++i) {
        const char c = raw.at(i);
        if (IsBlank(c)) {
            ++blanks;
            tab = tab || c == '\t';
            continue;
        }
        if (blanks > 0) {
            if (line.gap < 0 && (tab || blanks > 1))
                line.gap = qsizetype(n);
            line.text[n++] = ' ';
        }
        blanks = 0;
        tab = false;
        line.text[n++] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    line.size = n;
}

// A domain name as compared: ASCII letters in lower case, a name in Unicode in its ACE form,
// without the root dot.
QByteArray ComparableName(QByteArrayView name) {
    while (!name.isEmpty() && name.back() == '.')
        name.chop(1);
    bool ascii = true;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
    }
    if (!ascii) {
        const QByteArray ace = QUrl::toAce(QString::fromUtf8(name));
        // An empty result means the conversion refused the name; its own bytes are then compared,
        // with only ASCII letters lowered.
        if (!ace.isEmpty())
            return ace.toLower();
    }
    return name.toByteArray().toLower();
}

// The first word of a value, without the quotes, brackets and punctuation around it.
Sv FirstToken(Sv value) {
    while (!value.empty() &&
           (value.front() == ' ' || value.front() == '"' || value.front() == '\'' ||
            value.front() == '(' || value.front() == '<' || value.front() == '.'))
        value.remove_prefix(1);
    size_t end = 0;
    while (end < value.size() && value[end] != ' ' && value[end] != '"' && value[end] != '\'' &&
           value[end] != ')' && value[end] != '>' && value[end] != ',' && value[end] != ';' &&
           value[end] != '(')
        ++end;
    Sv token = value.substr(0, end);
    while (!token.empty() && (token.back() == '.' || token.back() == ':'))
        token.remove_suffix(1);
    return token;
}

bool SameName(Sv token, const QByteArray &name) {
    if (token.empty())
        return false;
    if (token == Sv(name.constData(), size_t(name.size())))
        return true;
    for (const char c : token) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return ComparableName(QByteArrayView(token.data(), qsizetype(token.size()))) == name;
    }
    return false;
}

bool LooksLikeName(Sv token) {
    return token.find('.') != Sv::npos && token.size() > 2 && token.find('@') == Sv::npos &&
           token.find('/') == Sv::npos;
}

// A field of a line in the normal form: "label: value", "label......: value",
// "label:.....value", "[label] value", "label<TAB>value".
struct Field {
    Sv label;  // as written in the normal form, dots of a leader dropped
    Sv value;
    bool found = false;
};

Field SplitField(const NormalLine &line) {
    Sv text = line.view();
    Field field;
    // An item letter before a bracketed label: "a. [Domain Name]".
    if (text.size() > 4 && text[0] >= 'a' && text[0] <= 'z' && text[1] == '.' && text[2] == ' ' &&
        text[3] == '[')
        text.remove_prefix(3);
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == Sv::npos)
            return field;
        field.label = TrimSv(text.substr(1, close - 1));
        field.value = TrimSv(text.substr(close + 1));
        field.found = !field.label.empty();
        return field;
    }
    size_t colon = text.find(':');
    if (colon != Sv::npos && colon > 0 && colon + 2 < text.size() && text[colon + 1] == '/' &&
        text[colon + 2] == '/')
        colon = Sv::npos;  // a URL, not a label
    size_t cut = colon;
    size_t valueAt = colon == Sv::npos ? Sv::npos : colon + 1;
    if (line.gap >= 0 && (colon == Sv::npos || size_t(line.gap) < colon)) {
        cut = size_t(line.gap);
        valueAt = cut + 1;
    }
    if (cut == Sv::npos) {
        // A dotted leader without a colon: "Domain name.........example.tn".
        const size_t dots = text.find("...");
        if (dots == Sv::npos || dots == 0)
            return field;
        cut = dots;
        valueAt = dots;
    }
    field.label = TrimSv(text.substr(0, cut));
    field.value = TrimSv(text.substr(valueAt));
    field.found = !field.label.empty();
    return field;
}

// A label in a canonical form: '_', '-' and '/' made blanks, runs of blanks one.
struct Label {
    char text[64];
    size_t size = 0;
    int words = 0;
    Sv view() const { return Sv(text, size); }
};

bool MakeLabel(Sv written, Label &label) {
    label.size = 0;
    label.words = 0;
    if (written.size() >= sizeof label.text)
        return false;
    bool blank = true;
    for (const char c : written) {
        const bool separator = c == ' ' || c == '_' || c == '-' || c == '/';
        if (separator) {
            blank = true;
            continue;
        }
        if (blank) {
            if (label.size > 0)
                label.text[label.size++] = ' ';
            ++label.words;
        }
        blank = false;
        label.text[label.size++] = c;
    }
    return label.words > 0 && label.words <= kLabelWordsMax;
}

enum class LabelKind { Name, Status, Error, Evidence, Other };

bool AnyOf(Sv label, std::initializer_list<Sv> words) {
    for (const Sv word : words) {
        if (label == word)
            return true;
    }
    return false;
}

bool AnyPart(Sv label, std::initializer_list<Sv> parts) {
    for (const Sv part : parts) {
        if (Contains(label, part))
            return true;
    }
    return false;
}

// Words with the letters a-z each holds, so that a text lacking one of them is passed over
// without a search.
class Words {
public:
    Words(std::initializer_list<Sv> words) {
        for (const Sv word : words)
            m_words.push_back(
                {word, WhoisLetters(QByteArrayView(word.data(), qsizetype(word.size())))});
    }
    // Whether one of the words stands in text, whose letters are given.
    bool inside(Sv text, quint32 letters) const {
        for (const Word &word : m_words) {
            if ((word.letters & ~letters) == 0 && Contains(text, word.text))
                return true;
        }
        return false;
    }

private:
    struct Word {
        Sv text;
        quint32 letters;
    };
    std::vector<Word> m_words;
};

LabelKind KindOf(Sv label, const WhoisRules &rules) {
    for (const QByteArray &name : rules.recordLabels) {
        if (label == Sv(name.constData(), size_t(name.size())))
            return LabelKind::Name;
    }
    if (AnyOf(label, {"status"sv, "state"sv, "domain status"sv, "domain state"sv,
                      "registration status"sv, "query status"sv, "estado"sv, "statut"sv, "stato"sv,
                      "status code"sv, "\xe7\x8a\xb6\xe6\x85\x8b"sv, "\xec\x83\x81\xed\x83\x9c"sv}))
        return LabelKind::Status;
    bool letters = false;
    for (const char c : label) {
        if ((c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80)
            letters = true;
    }
    if (!letters || StartsWith(label, "error") ||
        AnyOf(label,
              {"result"sv, "response"sv, "message"sv, "reply"sv, "answer"sv, "whois"sv, "info"sv}))
        return LabelKind::Error;
    if (AnyPart(label, {"whois database"sv, "last update of"sv}) || Contains(label, "dnssec"))
        return LabelKind::Other;
    // Searched only where the label holds every letter a-z of the word.
    static const Words kEvidence{
        "regist"sv, "creat"sv, "expir"sv, "paid"sv, "valid"sv, "renew"sv, "updat"sv, "modif"sv,
        "changed"sv, "activ"sv, "commence"sv, "sponsor"sv, "server"sv, "nserver"sv, "dns"sv,
        "holder"sv, "owner"sv, "admin"sv, "tech"sv, "contact"sv, "billing"sv, "domain id"sv,
        "roid"sv, "fecha"sv, "vencimiento"sv, "titular"sv, "criado"sv, "alterado"sv, "scadenza"sv,
        "titulaire"sv, "enregistr"sv, "creaci"sv, "creaz"sv, "aggiorn"sv, "erstell"sv, "ablauf"sv,
        "serveur"sv, "servidor"sv,
        "cr\xc3\xa9"
        "ation"sv,
        "ge\xc3\xa4ndert"sv,
        // Korean "등록" (registered), "네임서버"; Japanese "登録", "有効期限",
        // "ネームサーバ".
        "\xeb\x93\xb1\xeb\xa1\x9d"sv, "\xeb\x84\xa4\xec\x9e\x84\xec\x84\x9c\xeb\xb2\x84"sv,
        "\xe7\x99\xbb\xe9\x8c\xb2"sv, "\xe6\x9c\x89\xe5\x8a\xb9\xe6\x9c\x9f\xe9\x99\x90"sv,
        "\xe3\x83\x8d\xe3\x83\xbc\xe3\x83\xa0\xe3\x82\xb5\xe3\x83\xbc\xe3\x83\x90"sv};
    if (kEvidence.inside(label,
                         WhoisLetters(QByteArrayView(label.data(), qsizetype(label.size())))) ||
        label == "ns" || StartsWith(label, "ns "))
        return LabelKind::Evidence;
    return LabelKind::Other;
}

// Whether a status value begins with an EPP status code (RFC 5731), in the normal form.
bool IsEppStatus(Sv value) {
    const Sv code = value.substr(0, value.find(' '));
    for (const Sv prefix : {"client"sv, "server"sv, "pending"sv}) {
        if (StartsWith(code, prefix) && code.size() > prefix.size())
            return true;
    }
    return AnyOf(code, {"ok"sv, "active"sv, "inactive"sv, "addperiod"sv, "autorenewperiod"sv,
                        "renewperiod"sv, "redemptionperiod"sv, "transferperiod"sv});
}

// A value that stands for none, or a link: no evidence of a registration.
bool IsPlaceholder(Sv value) {
    if (value.size() > 16 && value.front() != 'h' && value.front() != 'w')
        return false;
    while (!value.empty() && (value.front() == '(' || value.front() == '<' || value.front() == '['))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ')' || value.back() == '>' || value.back() == ']'))
        value.remove_suffix(1);
    // A link alone tells where to look, not that the name is registered ("Registrars:
    // https://nic.example/registrars" in a free answer).
    if (StartsWith(value, "http://") || StartsWith(value, "https://") || StartsWith(value, "www."))
        return true;
    return value.empty() || AnyOf(value, {"-"sv, "--"sv, "n/a"sv, "na"sv, "none"sv, "null"sv,
                                          "nil"sv, "empty"sv, "not available"sv, "not applicable"sv,
                                          "unknown"sv, "not set"sv, "0000-00-00"sv, "0"sv});
}

// Whether a line may be a field: a colon or a tab near its start, or a bracketed label.
bool MayBeField(QByteArrayView raw, qsizetype first) {
    if (first < raw.size() && raw.at(first) == '[')
        return true;
    const size_t head = size_t(qMin<qsizetype>(raw.size(), 64));
    return std::memchr(raw.data(), ':', head) || std::memchr(raw.data(), '\t', head);
}

// The start of a paragraph of notices or terms: no sentence in it speaks of the name.
bool StartsNotice(Sv text) {
    // The markers by their first byte: a line is compared with those that can begin it.
    static const std::array<std::vector<Sv>, 256> kByFirst = [] {
        std::array<std::vector<Sv>, 256> table;
        for (const Sv marker : {"terms of use"sv,
                                "terms and conditions"sv,
                                "terms of service"sv,
                                "notice"sv,
                                "disclaimer"sv,
                                "the data in"sv,
                                "the data is"sv,
                                "the data contained"sv,
                                "the whois"sv,
                                "this whois"sv,
                                "whois data"sv,
                                "by submitting"sv,
                                "by querying"sv,
                                "by using"sv,
                                "by accessing"sv,
                                "access to"sv,
                                "copyright"sv,
                                "all rights reserved"sv,
                                "for more information"sv,
                                "url of the icann"sv,
                                "please note"sv,
                                "note:"sv,
                                "note "sv,
                                "notes"sv,
                                "important"sv,
                                "the information"sv,
                                "this information"sv,
                                "legal"sv,
                                "you agree"sv,
                                "nota"sv,
                                "aviso"sv,
                                "the above"sv,
                                "the compilation"sv,
                                "the registrar of record"sv,
                                "this service"sv,
                                "use of this"sv,
                                "rights restricted"sv,
                                "(c)"sv,
                                "\xc2\xa9"sv,
                                "domains up to"sv})
            table[static_cast<unsigned char>(marker.front())].push_back(marker);
        return table;
    }();
    for (const Sv marker : kByFirst[static_cast<unsigned char>(text.front())]) {
        if (StartsWith(text, marker))
            return true;
    }
    return false;
}

const WhoisPhrase *FindPhrase(const QList<WhoisPhrase> &phrases, Sv text, QByteArrayView name,
                              quint32 letters) {
    const QByteArrayView view(text.data(), qsizetype(text.size()));
    for (const WhoisPhrase &phrase : phrases) {
        if ((phrase.letters & ~letters) == 0 && PhraseInLine(phrase, view, name))
            return &phrase;
    }
    return nullptr;
}

// Words of a status value that say the name is free: one word as the whole value ("Free
// State" is a contact's province), a phrase at its start ("220 Available").
const QList<WhoisPhrase> &FreeStatusWords() {
    static const QList<WhoisPhrase> words = [] {
        QList<WhoisPhrase> list;
        for (const char *word :
             {"free", "available", "vacant", "unregistered", "libre", "disponible"})
            list.append(
                WhoisPhrase{QByteArray(word), PhraseAt::WholeLine, QString(), WhoisLetters(word)});
        for (const char *phrase : {"not registered", "no object found", "220 available",
                                   "not found", "available for registration"})
            list.append(WhoisPhrase{QByteArray(phrase), PhraseAt::LineStart, QString(),
                                    WhoisLetters(phrase)});
        return list;
    }();
    return words;
}

const QList<WhoisPhrase> &ReservedStatusWords() {
    static const QList<WhoisPhrase> words = [] {
        QList<WhoisPhrase> list;
        for (const char *word : {"reserved", "blocked", "premium", "prohibited", "restricted"}) {
            list.append(WhoisPhrase{QByteArray(word), PhraseAt::LineStart,
                                    QString::fromLatin1(word == QByteArrayView("prohibited") ||
                                                                word == QByteArrayView("restricted")
                                                            ? "reserved"
                                                            : word),
                                    WhoisLetters(word)});
        }
        return list;
    }();
    return words;
}

// What one pass over the lines found.
struct Scan {
    bool paired = false;    // a name label carries the queried name
    bool evidence = false;  // a further field of a registered name has a value
    bool notFound = false;  // a not-found statement of the answer itself
    bool ownNotFound = false;
    QByteArrayView limitLine;
    ReasonCode limitKind = ReasonCode::None;  // RateLimited, Unavailable or Refused
    QByteArrayView reservedLine;
    QString reservedKind;
    QByteArray otherName;  // the name a name label carries instead (a copy: lines are reused)
    bool weakLimit = false;
};

struct Judge {
    const WhoisRules &rules;
    bool own = false;  // the TLD's own not-found wordings alone say "free"
    QList<WhoisPhrase> extraNotFound;
    QByteArray name;
    Scan scan;
    quint32 nameLetters = 0;
    // The letters of the text last searched: one line is searched for several lists.
    Sv lettersOf;
    quint32 letters = 0;

    const WhoisPhrase *find(const QList<WhoisPhrase> &phrases, Sv text) {
        if (text.data() != lettersOf.data() || text.size() != lettersOf.size()) {
            lettersOf = text;
            letters =
                WhoisLetters(QByteArrayView(text.data(), qsizetype(text.size()))) | nameLetters;
        }
        return FindPhrase(phrases, text, QByteArrayView(name), letters);
    }

    bool notFoundIn(Sv text) {
        if (find(rules.notFound, text))
            return true;
        return !own && (find(rules.moreNotFound, text) || find(extraNotFound, text));
    }

    // A limit, outage or refusal in a line: it counts in a field's value too ("WHOIS LIMIT:
    // excessive querying"), unlike a not-found wording.
    void limits(Sv text, QByteArrayView raw) {
        if (text.size() > kStatementMax)
            return;
        if (scan.limitLine.isEmpty()) {
            if (find(rules.rateLimited, text))
                scan.limitKind = ReasonCode::RateLimited;
            else if (find(rules.outage, text))
                scan.limitKind = ReasonCode::Unavailable;
            else if (find(rules.refused, text))
                scan.limitKind = ReasonCode::Refused;
            if (scan.limitKind != ReasonCode::None)
                scan.limitLine = raw;
        }
        if (!scan.weakLimit && find(rules.weakRateLimited, text))
            scan.weakLimit = true;
    }

    // A line (or a field's value) that is the answer's own statement. A status value is read
    // for not-found and reserved words only: "serverHold (temporarily suspended)" is a status.
    void statement(Sv text, QByteArrayView raw, bool withLimits = true) {
        if (text.size() > kStatementMax)
            return;
        if (withLimits)
            limits(text, raw);
        if (notFoundIn(text)) {
            scan.notFound = true;
            if (own)
                scan.ownNotFound = true;
        }
        if (scan.reservedLine.isEmpty()) {
            if (const WhoisPhrase *reserved = find(rules.reserved, text)) {
                scan.reservedLine = raw;
                scan.reservedKind = reserved->kind;
            }
        }
    }

    void status(Sv value, Sv text, QByteArrayView raw) {
        // An EPP status is a registered name's ("clientTransferProhibited https://…").
        if (!own && IsEppStatus(value)) {
            scan.evidence = true;
            return;
        }
        // The value is the statement; a registry's own wording is written with its label
        // ("status: free").
        const bool before = scan.notFound;
        scan.notFound = false;
        statement(value, raw, false);
        if (own)
            statement(text, raw, false);
        const bool free = scan.notFound;
        scan.notFound = before || free;
        if (free)
            return;
        if (!own && find(FreeStatusWords(), value)) {
            scan.notFound = true;
            return;
        }
        if (const WhoisPhrase *word = find(ReservedStatusWords(), value)) {
            if (scan.reservedLine.isEmpty()) {
                scan.reservedLine = raw;
                scan.reservedKind = word->kind;
            }
            return;
        }
        if (!IsPlaceholder(value))
            scan.evidence = true;
    }

    // Whether a line holds the name asked, letter case ignored. The search starts from the
    // name's first dot, rarer in text than its letters.
    bool HasName(QByteArrayView raw) const {
        const qsizetype n = name.size();
        if (n == 0 || raw.size() < n)
            return false;
        const qsizetype anchor = qMax<qsizetype>(name.indexOf('.'), 0);
        const char key = name.at(anchor);
        const char *data = raw.data();
        qsizetype from = anchor;
        while (from < raw.size() - (n - 1 - anchor)) {
            const void *hit =
                std::memchr(data + from, key, size_t(raw.size() - (n - 1 - anchor) - from));
            if (!hit)
                return false;
            const qsizetype at = static_cast<const char *>(hit) - data;
            if (qstrnicmp(data + at - anchor, size_t(n), name.constData(), size_t(n)) == 0)
                return true;
            from = at + 1;
        }
        return false;
    }

    void nameValue(Sv value, QByteArrayView raw) {
        const Sv token = FirstToken(value);
        if (SameName(token, name)) {
            scan.paired = true;
        } else if (scan.otherName.isEmpty() && LooksLikeName(token)) {
            // Quoted as the answer wrote it.
            const QByteArrayView lower(token.data(), qsizetype(token.size()));
            scan.otherName = lower.toByteArray();
            for (qsizetype i = 0; i + lower.size() <= raw.size(); ++i) {
                if (raw.sliced(i, lower.size()).compare(lower, Qt::CaseInsensitive) == 0) {
                    scan.otherName = raw.sliced(i, lower.size()).toByteArray();
                    break;
                }
            }
        }
    }

    void run(QByteArrayView all) {
        NormalLine line;
        Label label;
        bool notice = false;         // inside a paragraph of notices or terms
        bool pendingName = false;    // a name label alone: its value is on the next line
        bool pendingValue = false;   // a label of a registered name's field alone
        bool pendingStatus = false;  // a status label alone: "Status:", its value below
        bool domainSection = false;  // under a "Domain" heading, "name: X" is the domain's
        for (qsizetype start = 0; start < all.size();) {
            const char *data = all.data() + start;
            const void *lf = std::memchr(data, '\n', size_t(all.size() - start));
            const qsizetype end = lf ? static_cast<const char *>(lf) - all.data() : all.size();
            QByteArrayView raw(data, end - start);
            start = end + 1;
            if (raw.endsWith('\r'))
                raw.chop(1);
            if (notice) {
                // Inside a notice only its end is looked for, without the normal form: a blank
                // line, the name asked, or a field of the record (registries put "Notes:" and
                // "NOTICE:" lines between fields too).
                qsizetype first = 0;
                bool comment = false;
                while (first < raw.size() &&
                       (IsBlank(raw.at(first)) || IsCommentMark(raw.at(first)))) {
                    comment = comment || IsCommentMark(raw.at(first));
                    ++first;
                }
                if (first == raw.size()) {
                    notice = false;
                    domainSection = false;
                    pendingValue = false;
                    pendingStatus = false;
                    continue;
                }
                if (!HasName(raw)) {
                    if (comment)
                        continue;
                    if (!MayBeField(raw, first))
                        continue;
                    Normalize(raw, line);
                    const Field field = SplitField(line);
                    if (!field.found || !MakeLabel(field.label, label) ||
                        KindOf(label.view(), rules) == LabelKind::Other)
                        continue;
                }
                notice = false;
            }
            Normalize(raw, line);
            lettersOf = Sv();  // the buffers are the same for every line
            const Sv text = line.view();
            if (text.empty()) {
                domainSection = false;
                pendingValue = false;
                pendingStatus = false;
                continue;
            }
            if (StartsNotice(text) && !HasName(raw)) {
                // A notice in comment lines is a line of its own: registries put their
                // verdict in the next comment line ("% This query returned 0 objects").
                notice = !line.comment;
                continue;
            }
            if (line.comment) {
                // Comment lines state ("% No match for X") but hold no fields.
                statement(text, raw);
                continue;
            }
            const Field field = SplitField(line);
            LabelKind kind = LabelKind::Other;
            const bool labelled = field.found && MakeLabel(field.label, label);
            if (labelled) {
                kind = KindOf(label.view(), rules);
                if (domainSection && label.view() == "name")
                    kind = LabelKind::Name;
            }
            if (pendingName) {
                pendingName = false;
                if (labelled && kind == LabelKind::Name && !field.value.empty()) {
                    nameValue(field.value, raw);
                    continue;
                }
                if (!labelled || kind == LabelKind::Other) {
                    // The name below its label; the line may still say it is free.
                    nameValue(text, raw);
                    statement(text, raw);
                    continue;
                }
            }
            if (pendingStatus) {
                pendingStatus = false;
                if (!labelled || kind == LabelKind::Other) {
                    status(text, text, raw);
                    continue;
                }
            }
            if (pendingValue) {
                pendingValue = false;
                if (!labelled || kind == LabelKind::Other) {
                    // The value of the label above, unless the line says the name is free.
                    const bool before = scan.notFound;
                    scan.notFound = false;
                    statement(text, raw);
                    if (!scan.notFound && !IsPlaceholder(text))
                        scan.evidence = true;
                    scan.notFound = before || scan.notFound;
                    continue;
                }
            }
            if (!labelled) {
                // "Domain X" and "Domain X (ACTIVE)" without a colon.
                if (StartsWith(text, "domain ") && SameName(FirstToken(text.substr(7)), name))
                    scan.paired = true;
                if (AnyOf(text, {"domain"sv, "domain information"sv, "domain details"sv}))
                    domainSection = true;
                statement(text, raw);
                continue;
            }
            // The label itself a statement: "Not found: X", "The queried object does not
            // exist: X", or the queried name: "x.cl: no existe".
            const Sv labelText = label.view();
            if (kind == LabelKind::Other &&
                (SameName(FirstToken(field.label), name) || notFoundIn(labelText) ||
                 find(rules.rateLimited, labelText) || find(rules.outage, labelText) ||
                 find(rules.reserved, labelText))) {
                statement(text, raw);
                continue;
            }
            switch (kind) {
                case LabelKind::Name:
                    if (field.value.empty()) {
                        pendingName = true;
                        if (label.view() == "domain")
                            domainSection = true;
                    } else {
                        nameValue(field.value, raw);
                        // "Domain: X is available" on one line.
                        if (field.value.find(' ') != Sv::npos)
                            statement(text, raw);
                    }
                    break;
                case LabelKind::Status:
                    if (field.value.empty())
                        pendingStatus = true;
                    else
                        status(field.value, text, raw);
                    break;
                case LabelKind::Error:
                    statement(text, raw);
                    break;
                case LabelKind::Evidence:
                    if (field.value.empty())
                        pendingValue = true;
                    else if (!IsPlaceholder(field.value))
                        scan.evidence = true;
                    break;
                case LabelKind::Other:
                    limits(text, raw);
                    break;
            }
        }
    }
};

WhoisVerdict Error(ErrorReason reason, bool rateLimited = false) {
    WhoisVerdict verdict;
    verdict.nResult = RESULT_ERROR;
    verdict.reason = std::move(reason);
    verdict.bRateLimited = rateLimited;
    return verdict;
}

WhoisVerdict Decided(LookupVerdict result) {
    WhoisVerdict verdict;
    verdict.nResult = result;
    return verdict;
}

bool AnyLineHas(const QByteArray &answer, const QList<WhoisPhrase> &phrases) {
    const QByteArrayView all(answer);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype lf = all.indexOf('\n', start);
        if (lf < 0)
            lf = all.size();
        const QByteArray normal = NormalWhoisLine(all.sliced(start, lf - start));
        for (const WhoisPhrase &phrase : phrases) {
            if (PhraseInLine(phrase, normal))
                return true;
        }
        start = lf + 1;
    }
    return false;
}

WhoisVerdict JudgeClassic(const QByteArray &answer, const WhoisRules &rules,
                          const QByteArray &asciiName) {
    WhoisVerdict verdict;
    verdict.nResult =
        LookupVerdictOfResult(ClassifyResponse(answer, rules.classic, &verdict.reason, asciiName));
    // Neither a record nor "No match": a rate-limit notice is told apart for the lanes that
    // slow down.
    if (verdict.nResult == RESULT_ERROR && verdict.reason.code == ReasonCode::NotRecord &&
        AnyLineHas(answer, rules.rateLimited)) {
        verdict.reason = ErrorReason(ReasonCode::RateLimited, {WhoisFirstLineExcerpt(answer)});
        verdict.bRateLimited = true;
    }
    return verdict;
}

// What the bytes of an answer are: binary (a NUL, or control bytes other than blanks and
// line ends in more than a tenth of it), or text to decode first (an escape sequence of
// ISO-2022-JP, or bytes that are not UTF-8: code page 932), or plain text. Eight bytes at a
// time: the common ASCII answer is told in one quick pass.
enum class Bytes { Text, Decode, Binary };

bool ValidUtf8(const QByteArray &answer) {
    const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
    const qsizetype n = answer.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int more = c >= 0xf5 ? -1 : c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : -1;
        if (more < 0 || i + more >= n)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
        }
        i += more + 1;
    }
    return true;
}

Bytes KindOfBytes(const QByteArray &answer) {
    const char *data = answer.constData();
    const size_t n = size_t(answer.size());
    if (std::memchr(data, '\0', n))
        return Bytes::Binary;
    if (std::memchr(data, 0x1b, n))
        return Bytes::Decode;
    quint64 high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, sizeof word);
        high |= word;
    }
    for (; i < n; ++i)
        high |= static_cast<unsigned char>(data[i]);
    if ((high & 0x8080808080808080ULL) != 0 && !ValidUtf8(answer))
        return Bytes::Decode;
    return Bytes::Text;
}

// Whether control bytes other than blanks and line ends make more than a tenth of an answer:
// no text a registry writes.
bool MostlyControl(const QByteArray &answer) {
    qsizetype control = 0;
    for (const char c : answer) {
        const auto u = static_cast<unsigned char>(c);
        control +=
            u < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != '\v' && u != 0x1b;
    }
    return control * 10 > answer.size();
}

}  // namespace

WhoisVerdict JudgeWhois(const QByteArray &received, const QString &tld, const QByteArray &asciiName,
                        WhoisScope scope) {
    if (received.isEmpty())
        return Error(ErrorReason(ReasonCode::EmptyAnswer));
    // A UTF-16 answer (byte order mark first), or one in its registry's legacy charset, is read
    // as its UTF-8; looked at only when the quick pass saw more than ASCII and UTF-8.
    const bool utf16 =
        received.size() >= 2 && ((uchar(received[0]) == 0xff && uchar(received[1]) == 0xfe) ||
                                 (uchar(received[0]) == 0xfe && uchar(received[1]) == 0xff));
    Bytes bytes = KindOfBytes(received);
    const QByteArray answer =
        utf16 || bytes == Bytes::Decode ? AnswerBytesForReading(received, tld) : received;
    if (utf16 || bytes == Bytes::Decode)
        bytes = KindOfBytes(answer);
    if (bytes == Bytes::Binary)
        return Error(ErrorReason(ReasonCode::BinaryAnswer, {QString::number(answer.size())}));
    const WhoisRules &rules = scope == WhoisScope::Own ? WhoisRulesFor(tld) : GenericWhoisRules();
    if (rules.classic != WhoisRegistry::None)
        return JudgeClassic(answer, rules, asciiName);

    const QByteArray text = bytes == Bytes::Decode ? DecodeAnswer(answer).toUtf8() : answer;
    Judge judge{rules, rules.ownNotFound, {}, ComparableName(asciiName), {}, 0, {}, 0};
    judge.nameLetters = WhoisLetters(judge.name);
    judge.run(text);
    // A platform's own wordings are looked for only in an answer that has no verdict yet
    // (they never make a record of the name free): its signature costs a search of the answer.
    const bool decided = !judge.scan.limitLine.isEmpty() || judge.scan.ownNotFound ||
                         !judge.scan.reservedLine.isEmpty() ||
                         (judge.scan.paired && judge.scan.evidence) || judge.scan.notFound;
    if (!decided && !judge.own && judge.scan.otherName.isEmpty()) {
        if (const WhoisPlatform *platform = WhoisPlatformOf(text)) {
            judge.extraNotFound = platform->notFound;
            judge.scan = Scan();
            judge.run(text);
        }
    }
    const Scan &scan = judge.scan;

    if (!scan.limitLine.isEmpty()) {
        return Error(ErrorReason(scan.limitKind, {WhoisReasonExcerpt(scan.limitLine)}),
                     scan.limitKind == ReasonCode::RateLimited);
    }
    // The registry's own status decides, whatever else the answer holds.
    if (scan.ownNotFound)
        return Decided(RESULT_NO_MATCH);
    if (!scan.reservedLine.isEmpty()) {
        return Error(ErrorReason(ReasonCode::Reserved,
                                 {scan.reservedKind, WhoisReasonExcerpt(scan.reservedLine)}));
    }
    if (scan.paired && scan.evidence) {
        if (scan.notFound)
            return Error(ErrorReason(ReasonCode::RecordAndNotFound));
        return Decided(RESULT_MATCH);
    }
    // A not-found statement, alone or below "Domain: X" without registration fields.
    if (scan.notFound && !judge.own)
        return Decided(RESULT_NO_MATCH);
    if (!scan.paired && !scan.otherName.isEmpty()) {
        return Error(ErrorReason(ReasonCode::OtherName, {WhoisReasonExcerpt(scan.otherName)}));
    }
    if (scan.weakLimit && !scan.paired)
        return Error(ErrorReason(ReasonCode::RateLimited, {WhoisFirstLineExcerpt(text)}), true);
    // Looked at only here: an answer with a verdict is text enough.
    if (MostlyControl(answer)) {
        return Error(ErrorReason(ReasonCode::BinaryAnswer, {QString::number(answer.size())}));
    }
    return Error(ErrorReason(ReasonCode::NotRecord, {WhoisFirstLineExcerpt(text)}));
}

int JudgeWhoisAnswer(const QByteArray &answer, const QString &tld, const QByteArray &asciiName,
                     QString *reason, WhoisScope scope) {
    WhoisVerdict verdict = JudgeWhois(answer, tld, asciiName, scope);
    if (reason)
        *reason = verdict.reason.text();
    return verdict.nResult;
}

void JudgeWhoisOutcome(LookupOutcome &outcome, const QString &tld, const QByteArray &asciiName) {
    WhoisVerdict verdict = JudgeWhois(outcome.received, tld, asciiName);
    outcome.nResult = verdict.nResult;
    outcome.reason = std::move(verdict.reason);
    outcome.bRateLimited = verdict.bRateLimited;
}
