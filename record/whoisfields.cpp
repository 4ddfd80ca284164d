/*
 * Reads a WHOIS answer into RecordFields in one pass from top to bottom. ExtractWhoisFields cuts
 * the text into lines and hands them in order to one Extractor, whose feed() splits a line, looks
 * its label up in a table and passes the value to apply(), which normalises and stores it.
 * Headings, continued values and contact blocks span lines, so what a line means depends on state
 * left by those before it, and lines must not be skipped or reordered. finish() has to follow the
 * last line, since the expiry is settled there.
 */
#include "record/whoisfields.h"

#include <QHash>

#include "record/recordvalues.h"

namespace {

// What a label stands for. The same values serve as parser state: section_ and continued_ hold the
// field that a line without a known label belongs to, and None there means that no field is open.
enum class Field {
    None,
    Created,
    Expires,
    RegistrarExpires,  // the registrar's date, which the registry's own expiry overrides
    Updated,
    Registrar,
    RegistrarIanaId,
    Status,
    Nameserver,
    Dnssec,
    FreeDate,
    DomainName,  // "Domain name:\n  EXAMPLE.TK is Active" gives a status
    BareStatus,  // "status", "state": also an address's state in a contact
    Contact,     // an address or phone line: a contact's block has begun
};

// Labels in lower case, blanks squeezed, trailing dots, digits and '_' dropped.
const QHash<QString, Field> &Labels() {
    // Built on the first call and then only read. A key must have the form LookUp() makes of a
    // label, or no line can match it: lower case, single blanks, no digit, dot or '_' at the end,
    // and at most 48 characters.
    static const QHash<QString, Field> labels = [] {
        struct Entry {
            const char *label;
            Field field;
        };
        static const Entry kEntries[] = {
            // Created.
            {"creation date", Field::Created},
            {"created date", Field::Created},
            {"created", Field::Created},
            {"created on", Field::Created},
            {"registered", Field::Created},
            {"registered on", Field::Created},
            {"registered date", Field::Created},
            {"registration date", Field::Created},
            {"registration time", Field::Created},
            {"record created", Field::Created},
            {"record created on", Field::Created},
            {"domain created", Field::Created},
            {"domain registered", Field::Created},
            {"domain record activated", Field::Created},
            {"first registration date", Field::Created},
            {"domain_datecreated", Field::Created},
            {"登録年月日", Field::Created},
            {"등록일", Field::Created},
            // Expires.
            {"registry expiry date", Field::Expires},
            {"registry expiration date", Field::Expires},
            {"expiration date", Field::Expires},
            {"expiration time", Field::Expires},
            {"expiry date", Field::Expires},
            {"expire date", Field::Expires},
            {"expire-date", Field::Expires},
            {"expires", Field::Expires},
            {"expires on", Field::Expires},
            {"expire", Field::Expires},
            {"record expires on", Field::Expires},
            {"record expires", Field::Expires},
            {"domain expiration date", Field::Expires},
            {"paid-till", Field::Expires},
            {"valid until", Field::Expires},
            {"renewal date", Field::Expires},
            {"有効期限", Field::Expires},
            {"사용 종료일", Field::Expires},
            {"registrar registration expiration date", Field::RegistrarExpires},
            // Updated.
            {"updated date", Field::Updated},
            {"updated", Field::Updated},
            {"update date", Field::Updated},
            {"last updated", Field::Updated},
            {"last updated date", Field::Updated},
            {"last update", Field::Updated},
            {"last-update", Field::Updated},
            {"last-updated", Field::Updated},
            {"last modified", Field::Updated},
            {"last-modified", Field::Updated},
            {"modified", Field::Updated},
            {"changed", Field::Updated},
            {"domain_datelastmodified", Field::Updated},
            {"最終更新", Field::Updated},
            {"최근 정보 변경일", Field::Updated},
            // Registrar.
            {"registrar", Field::Registrar},
            {"registrar name", Field::Registrar},
            {"registrar_name", Field::Registrar},
            {"sponsoring registrar", Field::Registrar},
            {"current registrar", Field::Registrar},
            {"current registar", Field::Registrar},
            {"authorized agency", Field::Registrar},
            {"등록대행자", Field::Registrar},
            {"registrar iana id", Field::RegistrarIanaId},
            {"sponsoring registrar iana id", Field::RegistrarIanaId},
            // Status.
            {"domain status", Field::Status},
            {"status", Field::BareStatus},
            {"state", Field::BareStatus},
            {"domain_status", Field::Status},
            {"registration status", Field::Status},
            {"状態", Field::Status},
            {"ドメイン状態", Field::Status},
            // Name servers.
            {"name server", Field::Nameserver},
            {"name servers", Field::Nameserver},
            {"nameserver", Field::Nameserver},
            {"nameservers", Field::Nameserver},
            {"nserver", Field::Nameserver},
            {"domain nameservers", Field::Nameserver},
            {"domain servers in listed order", Field::Nameserver},
            {"ns_name", Field::Nameserver},
            {"host name", Field::Nameserver},
            {"hostname", Field::Nameserver},
            {"primary server", Field::Nameserver},
            {"secondary server", Field::Nameserver},
            {"ネームサーバ", Field::Nameserver},
            {"호스트이름", Field::Nameserver},
            // DNSSEC.
            {"dnssec", Field::Dnssec},
            {"signed", Field::Dnssec},
            {"domain_signed", Field::Dnssec},
            // When the registry frees the name.
            {"free-date", Field::FreeDate},
            {"domain name", Field::DomainName},
            {"domain name servers", Field::Nameserver},
            {"address", Field::Contact},
            {"street", Field::Contact},
            {"street address", Field::Contact},
            {"city", Field::Contact},
            {"postal code", Field::Contact},
            {"zip code", Field::Contact},
            {"zipcode", Field::Contact},
            {"country", Field::Contact},
            {"phone", Field::Contact},
            {"phone number", Field::Contact},
            {"e-mail", Field::Contact},
            {"email", Field::Contact},
            {"fax", Field::Contact},
            {"fax-no", Field::Contact},
        };
        // insert() replaces an equal key, so a label listed twice would take the field of its
        // later entry. Otherwise the order of the entries has no effect.
        QHash<QString, Field> map;
        for (const Entry &e : kEntries)
            map.insert(QString::fromUtf8(e.label), e.field);
        return map;
    }();
    return labels;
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

// Brings a label to the form of the table's keys and looks it up: "Name  Server 2" becomes "name
// server 2", then loses "2" and the blank before it, and finds "name server". feed() also passes
// whole lines here to find headings without a colon, so the length limit turns long prose away
// before any of it is copied.
Field LookUp(QStringView rawLabel) {
    if (rawLabel.isEmpty() || rawLabel.size() > 48)
        return Field::None;
    // One buffer, kept with its capacity from line to line: no allocation per line.
    thread_local QString label;
    // resize(0) keeps the buffer, which clear() would give up.
    label.resize(0);
    bool blank = false;
    for (const QChar c : rawLabel) {
        if (c.isSpace()) {
            // A run of blanks is only remembered, and written as one blank once another character
            // follows. Blanks at the start are dropped because the label is still empty, and those
            // at the end because nothing follows them.
            blank = !label.isEmpty();
            continue;
        }
        if (blank)
            label += QLatin1Char(' ');
        blank = false;
        label += c.toLower();
    }
    // "domain.....:", "ns_name_01", "Name Server 2".
    while (!label.isEmpty() &&
           (label.endsWith(QLatin1Char('.')) || label.endsWith(QLatin1Char(' ')) ||
            label.endsWith(QLatin1Char('_')) || label.back().isDigit()))
        label.chop(1);
    return Labels().value(label, Field::None);
}

// One line cut in two. Both parts are views into the answer and own nothing, so they must not
// outlive it. Without a label the value is the whole line; bracketed implies labelled.
struct Line {
    QStringView label;
    QStringView value;
    bool labelled = false;
    bool bracketed = false;
};

// Splits a trimmed line into its label and value.
Line SplitLine(QStringView t) {
    Line line;
    // The .jp registry's item marks: "a. [Domain Name]".
    if (t.size() > 3 && t[0].isLower() && t[1] == QLatin1Char('.') && t[2] == QLatin1Char(' ') &&
        t[3] == QLatin1Char('['))
        t = t.mid(3);
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        // At least one character must stand between the brackets. "[]" or a missing ']' falls
        // through to the search for a colon or tab.
        if (close > 1) {
            line.label = t.mid(1, close - 1).trimmed();
            line.value = t.mid(close + 1).trimmed();
            line.labelled = line.bracketed = true;
            return line;
        }
    }
    // The first colon or tab within the first 61 characters decides. A colon that fails the tests
    // ends the search instead of moving on to the next one, so the whole line becomes an
    // unlabelled value.
    for (qsizetype i = 0; i < t.size() && i <= 60; ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char(':')) {
            // A label needs a letter before its colon. This also keeps t[i - 1] below in range
            // when the colon is the first character.
            bool letter = false;
            for (qsizetype k = 0; k < i && !letter; ++k)
                letter = t[k].isLetter();
            // Not a time or an address ("on 2005-04-15 21:43", "2001:db8::1"), nor a URL.
            const bool digitsAround =
                letter && t[i - 1].isDigit() && i + 1 < t.size() && t[i + 1].isDigit();
            if (!letter || digitsAround || t.mid(i + 1).startsWith(QLatin1StringView("//")))
                break;
            line.label = t.left(i).trimmed();
            line.value = t.mid(i + 1).trimmed();
            line.labelled = true;
            return line;
        }
        // Tab-separated form: "Name Server<tab>ns1.example.net" has no colon at all.
        if (c == QLatin1Char('\t')) {
            line.label = t.left(i).trimmed();
            line.value = t.mid(i + 1).trimmed();
            line.labelled = true;
            return line;
        }
    }
    line.value = t;
    return line;
}

// The line-by-line state machine. A heading opens section_, which lasts until an empty line,
// another heading or a different known label with a value; continued_ is the weaker form, left by
// a label that had its value on the same line. Use one object per answer: contactSeen_, jst_ and
// the stored values are not reset between calls.
class Extractor {
public:
    RecordFields fields;

    // Takes one line without its line break but with its leading blanks, since indentation tells a
    // value from a heading. It tries in turn a known label, a bare heading, a registrar's "Name:",
    // a value for the open section or continued label, and an "... on DATE" phrase.
    void feed(QStringView raw) {
        const QStringView t = raw.trimmed();
        if (t.isEmpty()) {
            // An empty line ends the block, so text below it is not taken for more name servers or
            // statuses.
            section_ = Field::None;
            continued_ = Field::None;
            return;
        }
        const bool indented = IsBlank(raw[0]);
        const Line line = SplitLine(t);
        // One "[Label]" line marks the whole answer as the .jp layout: from here on, dates without
        // an offset are read as +09:00.
        if (line.bracketed)
            jst_ = true;
        // Taken and cleared at once, so the permission covers just the next non-empty line.
        // apply() may grant it again further down.
        const bool nameAfterRegistrar = registrarNameNext_;
        registrarNameNext_ = false;

        Field field = Field::None;
        // An unlabelled line is tried as a heading unless it is indented inside an open section,
        // where it is a value.
        if (line.labelled) {
            field = LookUp(line.label);
        } else if (section_ == Field::None || !indented) {
            // A label alone on its line ("Name servers", "Registrar") heads the lines below.
            field = LookUp(t);
            if (field != Field::None) {
                section_ = field;
                sectionTaken_ = false;
                continued_ = Field::None;
                return;
            }
        }
        if (line.labelled && field == Field::None) {
            // "Registrar: HANDLE" followed by "Name: ...", or "Name:" inside a registrar
            // block: the registrar's name.
            if ((nameAfterRegistrar || (section_ == Field::Registrar && !sectionTaken_)) &&
                line.label.compare(QLatin1StringView("name"), Qt::CaseInsensitive) == 0) {
                // Right after "Registrar: HANDLE" the name replaces the handle already stored.
                // Inside a registrar block it counts only while no registrar is known.
                if (!line.value.isEmpty() && (nameAfterRegistrar || !registrarSet_))
                    setRegistrar(line.value, true);
                // Marks the block as used even when the name was empty, so that later lines of it
                // are not read as the registrar.
                sectionTaken_ = true;
                return;
            }
        }
        if (field == Field::None) {
            // A value under a heading or continuing the line above.
            const Field owner = section_ != Field::None ? section_ : continued_;
            // Under a heading values may stand at the margin, but a continuation must be indented.
            // Name servers also accept lines that seem labelled: "ns1.example.net 2001:db8::1"
            // splits at its first colon into the unknown label "ns1.example.net 2001", and passing
            // the whole line on still yields the host.
            if (owner != Field::None && (indented || section_ != Field::None) &&
                (!line.labelled || owner == Field::Nameserver)) {
                // A registrar block gives its first line only; what follows may be an address.
                if (owner == Field::Registrar && sectionTaken_)
                    return;
                apply(owner, t, false);
                sectionTaken_ = true;
                return;
            }
            // "Registered on 30th April 2003 at 00:00:00" gets here, because its first colon
            // stands between digits and so makes no label.
            if (!line.labelled)
                phrase(t);
            // An unknown line breaks the continuation, so indented text below it is not added to
            // the earlier field. An open section stays open.
            continued_ = Field::None;
            return;
        }
        if (line.value.isEmpty()) {
            // A heading: the values follow on the lines below.
            section_ = field;
            sectionTaken_ = false;
            continued_ = Field::None;
            return;
        }
        // A different known label ends the block. The same one keeps it open, as when a "Name
        // Server:" without a value precedes others with one.
        if (section_ != Field::None && field != section_)
            section_ = Field::None;
        apply(field, line.value, true);
        // Only fields that hold lists go on to the next lines: after "nameservers: a.example." an
        // indented "b.example." is a second server. A bare status does so only before the first
        // contact, when it still belongs to the domain.
        continued_ = (field == Field::Nameserver || field == Field::Status ||
                      (field == Field::BareStatus && !contactSeen_))
                         ? field
                         : Field::None;
    }

    // The registrar's date fills in only if no registry expiry could be read, whichever of the two
    // came first in the answer.
    void finish() {
        if (fields.expires.isEmpty())
            fields.expires = registrarExpires_;
    }

private:
    // Stores the registrar's name; force lets it replace one already stored. An empty value or a
    // bare URL is passed over without setting registrarSet_, so a later line can still supply the
    // name.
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
        QString name = CleanRecordText(v);
        if (name.isEmpty() || name.startsWith(QLatin1StringView("http"), Qt::CaseInsensitive))
            return;
        if (!registrarSet_ || force) {
            fields.registrar = name;
            registrarSet_ = true;
        }
    }

    // The first readable date wins. Text that is no date leaves target empty, so a later line with
    // the same field gets its turn.
    void setDate(QString &target, QStringView value) {
        if (!target.isEmpty())
            return;
        target = NormalizeRecordDate(value, jst_);
    }

    // Normalises a value and stores it in its field. labelled is true when the value stood on its
    // label's own line, false when it came from a line below or from a phrase; Registrar and
    // DomainName treat the two differently.
    void apply(Field field, QStringView value, bool labelled) {
        switch (field) {
            case Field::Created:
                setDate(fields.created, value);
                break;
            case Field::Expires:
                setDate(fields.expires, value);
                break;
            case Field::RegistrarExpires:
                setDate(registrarExpires_, value);
                break;
            case Field::Updated:
                setDate(fields.updated, value);
                break;
            case Field::Registrar:
                if (!registrarSet_) {
                    setRegistrar(value, false);
                    // Only a one-line "Registrar: HANDLE" lets the next line's "Name:" replace it.
                    registrarNameNext_ = labelled && registrarSet_;
                }
                break;
            case Field::RegistrarIanaId: {
                const QStringView v = value.trimmed();
                // Accepts one to ten ASCII digits and keeps them as text. The range is tested by
                // hand because QChar::isDigit() also accepts the digits of other scripts.
                bool digits = !v.isEmpty() && v.size() <= 10;
                for (const QChar c : v)
                    digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
                if (digits && fields.registrarIanaId.isEmpty())
                    fields.registrarIanaId = v.toString();
                break;
            }
            case Field::Status:
                // One line may list several statuses: "ok, clientHold" gives two. They keep the
                // answer's order, and repeats are dropped after normalising, so two spellings of
                // one EPP code count once.
                for (const QStringView part : value.tokenize(QLatin1Char(','))) {
                    const QString status = NormalizeRecordStatus(part);
                    if (!status.isEmpty() && !fields.status.contains(status))
                        fields.status.append(status);
                }
                break;
            case Field::Nameserver: {
                const QString host = NormalizeNameserver(value);
                // The host is already in lower case without its root dot, so "NS1.EXAMPLE.NET."
                // and "ns1.example.net" are one server.
                if (!host.isEmpty() && !fields.nameservers.contains(host))
                    fields.nameservers.append(host);
                break;
            }
            case Field::Dnssec:
                // Tests whether an answer is present, not what it says: a stored "unsigned" is
                // kept too, while an unclear value leaves the field open for a later line.
                if (!fields.dnssec)
                    fields.dnssec = ParseDnssecValue(value);
                break;
            case Field::FreeDate:
                if (!fields.drop) {
                    // jst_ is not needed here, as only the calendar day is kept and an offset
                    // would not change it. The registry names one day, so it fills both dates of
                    // the forecast.
                    const QDate date = RecordDateOf(NormalizeRecordDate(value));
                    if (date.isValid())
                        fields.drop = DropForecast{date, date, DropForecast::Source::Registry};
                }
                break;
            case Field::DomainName: {
                // "EXAMPLE.TK is Active".
                const qsizetype is = value.indexOf(QLatin1StringView(" is "));
                // For "EXAMPLE.TK is Active", " is " is found at 10 and the text from 14,
                // "Active", goes on as a status. On the label's own line the value is left alone.
                if (!labelled && is > 0)
                    apply(Field::Status, value.mid(is + 4), false);
                break;
            }
            case Field::BareStatus:
                // A contact's "State: CA" or its handle's "status: ok" is not the domain's.
                if (!contactSeen_)
                    apply(Field::Status, value, labelled);
                break;
            case Field::Contact:
                // Stays set for the rest of the answer: every bare "status" or "state" after the
                // first contact line is ignored.
                contactSeen_ = true;
                break;
            case Field::None:
                break;
        }
    }

    // "Record created on 2018-02-05", "Registered on 30th April 2003 at 00:00:00".
    void phrase(QStringView t) {
        // Cuts at the first " on ": in "Record created on 2018-02-05" it is at 14, so "Record
        // created" is looked up and the text from 18 is the date.
        const qsizetype on = t.indexOf(QLatin1StringView(" on "));
        if (on <= 0)
            return;
        const Field field = LookUp(t.left(on));
        if (IsPhraseLabel(field))
            apply(field, t.mid(on + 4), false);
    }

    // Kept apart from fields.expires until finish() can tell whether the registry gave its own
    // date.
    QString registrarExpires_;
    Field section_ = Field::None;
    Field continued_ = Field::None;
    // Whether the open section has already given a value; it limits a registrar block to one.
    bool sectionTaken_ = false;
    bool registrarSet_ = false;
    bool registrarNameNext_ = false;
    bool jst_ = false;
    bool contactSeen_ = false;
};

}  // namespace

RecordFields ExtractWhoisFields(const QString &answer) {
    Extractor extractor;
    const QStringView text(answer);
    qsizetype start = 0;
    // "<=" also feeds the empty line after a final '\n', which changes no stored field, and lets
    // an empty answer end after one round.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        QStringView line = text.mid(start, end - start);
        // WHOIS lines end in CR LF; the split at '\n' leaves the '\r' behind.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        extractor.feed(line);
        start = end + 1;
    }
    extractor.finish();
    return extractor.fields;
}
