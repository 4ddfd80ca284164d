#include "record/whoisfields.h"

#include <array>
#include <initializer_list>
#include <string_view>

#include "record/recordvalues.h"

namespace {

using Word = std::u16string_view;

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
    static constexpr int kMaxChars = 48;
    static constexpr int kMaxWords = 7;

    bool build(QStringView raw) {
        n_ = 0;
        words_ = 0;
        int depth = 0;
        bool blank = false;
        for (const QChar qc : raw) {
            const char16_t c = qc.unicode();
            if (c == u'(') {
                ++depth;
                continue;
            }
            if (c == u')') {
                depth = depth > 0 ? depth - 1 : 0;
                continue;
            }
            if (depth > 0)
                continue;
            char16_t lower = 0;
            if (c < 0x80) {
                if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
                    lower = c;
                else if (c >= u'A' && c <= u'Z')
                    lower = static_cast<char16_t>(c + 32);
            } else if (qc.isLetterOrNumber() || qc.isMark()) {
                lower = qc.toLower().unicode();
            } else if (qc.isSpace()) {
                lower = 0;
            } else {
                lower = c;  // CJK punctuation and the like stay part of the word
            }
            if (lower == 0) {
                blank = n_ > 0;
                continue;
            }
            if (blank && !push(u' '))
                return false;
            blank = false;
            if (!push(lower))
                return false;
        }
        // Trailing numbers: "Name Server 2", "nserver1".
        while (n_ > 0 && (buf_[n_ - 1] == u' ' || (buf_[n_ - 1] >= u'0' && buf_[n_ - 1] <= u'9')))
            --n_;
        // The words.
        int start = 0;
        for (int i = 0; i <= n_; ++i) {
            if (i == n_ || buf_[i] == u' ') {
                if (i > start) {
                    if (words_ == kMaxWords)
                        return false;
                    word_[words_++] = Word(buf_.data() + start, static_cast<size_t>(i - start));
                }
                start = i + 1;
            }
        }
        return words_ > 0;
    }

    Word key() const { return Word(buf_.data(), static_cast<size_t>(n_)); }
    int size() const { return words_; }
    Word at(int i) const { return word_[static_cast<size_t>(i)]; }
    Word first() const { return word_[0]; }
    Word last() const { return word_[static_cast<size_t>(words_ - 1)]; }

    bool is(Word w) const { return key() == w; }
    bool has(Word w) const {
        for (int i = 0; i < words_; ++i) {
            if (word_[static_cast<size_t>(i)] == w)
                return true;
        }
        return false;
    }
    bool hasAny(std::initializer_list<Word> ws) const {
        for (const Word w : ws) {
            if (has(w))
                return true;
        }
        return false;
    }
    bool hasPrefix(Word p) const {
        for (int i = 0; i < words_; ++i) {
            if (word_[static_cast<size_t>(i)].substr(0, p.size()) == p)
                return true;
        }
        return false;
    }
    bool hasInside(Word part) const {
        for (int i = 0; i < words_; ++i) {
            if (word_[static_cast<size_t>(i)].find(part) != Word::npos)
                return true;
        }
        return false;
    }
    // Every word but those from..to (exclusive) is one of ws.
    bool restIn(int from, int to, std::initializer_list<Word> ws) const {
        for (int i = 0; i < words_; ++i) {
            if (i >= from && i < to)
                continue;
            bool found = false;
            for (const Word w : ws)
                found = found || word_[static_cast<size_t>(i)] == w;
            if (!found)
                return false;
        }
        return true;
    }
    int indexOf(Word w) const {
        for (int i = 0; i < words_; ++i) {
            if (word_[static_cast<size_t>(i)] == w)
                return i;
        }
        return -1;
    }

private:
    bool push(char16_t c) {
        if (n_ == kMaxChars)
            return false;
        buf_[static_cast<size_t>(n_++)] = c;
        return true;
    }

    std::array<char16_t, kMaxChars> buf_{};
    std::array<Word, kMaxWords> word_{};
    int n_ = 0;
    int words_ = 0;
};

bool IsIn(Word w, std::initializer_list<Word> ws) {
    for (const Word x : ws) {
        if (w == x)
            return true;
    }
    return false;
}

// The roles whose contact blocks and lines a record holds.
bool IsRole(Word w) {
    return IsIn(w, {u"registrant", u"admin", u"administrative", u"administrator", u"tech",
                    u"technical", u"billing", u"owner", u"holder", u"zone", u"titular", u"contacto",
                    u"contact", u"registrante", u"legal", u"responsible"});
}

// What a contact's address, phone or mail line is labelled.
bool IsContactDetail(Word w) {
    return IsIn(
        w, {u"address",  u"street", u"city",      u"postal", u"zip",  u"zipcode",  u"postcode",
            u"country",  u"phone",  u"telephone", u"tel",    u"fax",  u"email",    u"e",
            u"province", u"county", u"direccion", u"ciudad", u"pais", u"telefono", u"locality"});
}

// Words that make a label something else than a field of the domain: the time of the
// database or of the answer, a link, the registrar's abuse desk.
bool IsOtherThing(Word w) {
    return IsIn(w, {u"database", u"whois", u"query", u"printed", u"response", u"generated",
                    u"cache", u"url", u"abuse", u"website", u"web", u"www", u"transferred"});
}

int DateRank(const LabelKey &k) {
    if (k.has(u"registry"))
        return kRegistryRank;
    if (k.has(u"registrar"))
        return kRegistrarRank;
    return kPlainRank;
}

bool IsExpiryLabel(const LabelKey &k) {
    if (k.hasPrefix(u"expir") || k.hasPrefix(u"vencim") || k.hasPrefix(u"scaden"))
        return true;
    if (k.has(u"exp") && k.has(u"date"))
        return true;
    if (k.is(u"paid till") || k.is(u"valid until") || k.is(u"validity") || k.is(u"renewal") ||
        k.is(u"renewal date") || k.is(u"expire date"))
        return true;
    return false;
}

bool IsUpdatedLabel(const LabelKey &k) {
    return k.hasInside(u"updat") || k.hasInside(u"modif") || k.has(u"changed") ||
           k.hasPrefix(u"actualiz") || k.is(u"last update");
}

bool IsCreatedLabel(const LabelKey &k) {
    if (k.hasInside(u"creat") || k.hasPrefix(u"creaci") || k.hasPrefix(u"cria") ||
        k.hasPrefix(u"activat") || k.hasPrefix(u"commence"))
        return true;
    for (const Word w : {Word(u"registered"), Word(u"registration"), Word(u"registro")}) {
        const int at = k.indexOf(w);
        if (at >= 0 &&
            k.restIn(at, at + 1,
                     {u"domain", u"date", u"time", u"first", u"on", u"record", u"de", u"fecha"}))
            return true;
    }
    return false;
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
    if (k.first().front() >= 0x80)
        return ClassifyOther(k.key());
    const Word first = k.first();
    const Word last = k.last();

    // A contact's block or line: "Registrant:", "Owner contact:", "Admin Email", "City".
    if (IsRole(first)) {
        if (k.size() == 1 ||
            k.restIn(0, 1,
                     {u"contact", u"contacts", u"information", u"c", u"administrativo", u"tecnico",
                      u"financiero", u"de", u"cobranza"}))
            return {Field::ContactHeading, kContactRank};
        return {Field::ContactDetail, kContactRank};
    }
    if (IsContactDetail(first) || k.is(u"state province"))
        return {Field::ContactDetail, kContactRank};
    for (int i = 0; i < k.size(); ++i) {
        if (IsOtherThing(k.at(i)))
            return {};
    }

    // Statuses: only the domain's own ("Domain Status", "status"), not a query's or a renewal's.
    if (IsIn(last, {u"status", u"state", u"flags", u"eppstatus", u"estatus", u"estado"}) ||
        IsIn(first, {u"estatus", u"estado"})) {
        const bool spanish = IsIn(first, {u"estatus", u"estado"});
        if (spanish)
            return k.restIn(0, 1, {u"del", u"de", u"dominio"}) ? Label{Field::Status, kPlainRank}
                                                               : Label{};
        if (!k.restIn(k.size() - 1, k.size(), {u"domain", u"registration", u"epp", u"object"}))
            return {};
        if (last == u"eppstatus" || k.has(u"epp"))
            return {Field::EppStatus, kPlainRank};
        if (k.size() > 1)
            return {Field::Status, kPlainRank};
        if (last == u"status")
            return {Field::BareStatus, kPlainRank};
        return {Field::State, kPlainRank};
    }
    if (k.hasPrefix(u"dnssec") || k.is(u"signed") || k.is(u"domain signed"))
        return {Field::Dnssec, kPlainRank};
    if (k.has(u"iana"))
        return k.has(u"registrar") || k.size() <= 2 ? Label{Field::RegistrarIanaId, kPlainRank}
                                                    : Label{};
    if (k.is(u"free date"))
        return {Field::FreeDate, kPlainRank};

    // Dates.
    if (IsExpiryLabel(k))
        return {Field::Expires, DateRank(k)};
    if (IsUpdatedLabel(k))
        return {Field::Updated, DateRank(k)};
    if (IsCreatedLabel(k))
        return {Field::Created, DateRank(k)};

    // The registrar: "Registrar", "Sponsoring Registrar Organization", "Registration Service
    // Provider", not its address, links or handle's other lines.
    const bool registrar = k.has(u"registrar") || k.has(u"registar") || k.hasPrefix(u"sponsor") ||
                           (k.has(u"registration") && k.has(u"service") && k.has(u"provider")) ||
                           k.is(u"authorized agency");
    if (registrar) {
        for (int i = 0; i < k.size(); ++i) {
            const Word w = k.at(i);
            if (IsContactDetail(w) ||
                IsIn(w, {u"id", u"server", u"mail", u"voice", u"code", u"contact", u"state",
                         u"number", u"type", u"iana", u"status"}))
                return {};
        }
        return {Field::Registrar, kPlainRank};
    }

    // Name servers: "Name Server", "nserver", "NS 1", "DNS servers", "Host Name", not their
    // handles or addresses, nor DNSSEC.
    const bool nameserver = k.has(u"nserver") || k.hasPrefix(u"nameserver") ||
                            (k.has(u"name") && (k.has(u"server") || k.has(u"servers"))) ||
                            k.is(u"ns") || k.is(u"ns name") || (k.has(u"dns") && !k.is(u"dns")) ||
                            k.is(u"host name") || k.is(u"hostname") || k.is(u"primary server") ||
                            k.is(u"secondary server") || k.is(u"domain servers in listed order") ||
                            (k.hasPrefix(u"servidor") && k.has(u"nombres"));
    if (nameserver) {
        for (int i = 0; i < k.size(); ++i) {
            if (IsIn(k.at(i), {u"handle", u"ip", u"ipv", u"addr", u"address", u"id"}))
                return {};
        }
        return {Field::Nameserver, kPlainRank};
    }
    if (k.is(u"dns"))
        return {Field::BareDns, kPlainRank};
    if (k.is(u"domain name") || k.is(u"domain"))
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

qsizetype Indent(QStringView raw) {
    qsizetype i = 0;
    while (i < raw.size() && IsBlank(raw[i]))
        ++i;
    return i;
}

struct Line {
    QStringView label;
    QStringView value;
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
    bool letter = false;
    for (qsizetype i = 0; i < t.size() && i <= 60; ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char(':')) {
            // Not a time or an address ("on 2005-04-15 21:43", "2001:db8::1"), nor a URL.
            const bool digitsAround =
                letter && t[i - 1].isDigit() && i + 1 < t.size() && t[i + 1].isDigit();
            if (!letter || digitsAround || t.mid(i + 1).startsWith(QLatin1StringView("//")))
                break;
            line.label = t.left(i).trimmed();
            line.value = SkipLeader(t.mid(i + 1).trimmed());
            line.labelled = true;
            return line;
        }
        if (c == QLatin1Char('\t')) {
            line.label = t.left(i).trimmed();
            line.value = SkipLeader(t.mid(i + 1).trimmed());
            line.labelled = true;
            return line;
        }
        letter = letter || c.isLetter();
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
        const QStringView t = raw.trimmed();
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
        const Line line = SplitLine(t);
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
                line.label.compare(QLatin1StringView("name"), Qt::CaseInsensitive) == 0) {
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
                const QString host = NormalizeNameserver(value);
                if (!host.isEmpty() && !fields.nameservers.contains(host))
                    fields.nameservers.append(host);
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
        const qsizetype on = t.left(48).indexOf(QLatin1StringView(" on "));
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
    return extractor.fields;
}
