/*
 * Runs ExtractWhoisFields over made-up WHOIS answers and over collections of captured ones, and
 * checks the RecordFields it returns. The layout rows hold raw bytes that pass through
 * DecodeAnswer first; expected and actual records are then flattened to text by Describe, so a
 * single comparison covers them whole. Captured answers are held against a manifest field by field
 * instead: dates as instants through ParseInstant and SameInstant, status and host lists as
 * unordered sets through Keys. The smaller tests between these each fix one rule, such as the
 * order of day and month, size limits or which expiry wins.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include "record/whoisfields.h"
#include "support/realanswers.h"
#include "text/answertext.h"

namespace {

// A date as the manifest or the program writes it, for comparing instants: the date, the
// time when one is given, the offset in seconds when one is given.
struct Instant {
    // An invalid date marks the whole Instant as unread.
    QDate date;
    // A default QTime is invalid, which stands for "no time given" and is distinct from midnight.
    QTime time;
    // Unset and 0 differ: 0 is UTC, unset means that the text names no zone.
    std::optional<int> offset;
    bool fraction = false;  // the time gives a fraction of a second
    bool valid() const { return date.isValid(); }
};

// Takes the text apart with one anchored pattern: groups 1 to 3 are the date, 4 to 6 the time, 7
// the fraction, 8 the zone. A text that does not fit as a whole returns an invalid Instant, not a
// partial one.
Instant ParseInstant(const QString &text) {
    // Static, so the pattern is compiled once for the many calls. The time is optional only as a
    // whole: a time without seconds does not match. The blanks before group 8 let in forms such as
    // "01:05:09 (JST)".
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?)?\s*)"
                       R"((Z|[+-]\d{2}(?::?\d{2})?|\(JST\)|\(GMT[+-]\d{1,2}:\d{2}\))?$)"));
    const QRegularExpressionMatch m = re.match(text);
    Instant instant;
    if (!m.hasMatch())
        return instant;
    // QDate turns an impossible day such as 2019-02-30 into an invalid date, so such a text counts
    // as unread although the pattern matched.
    instant.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (m.capturedLength(4) > 0) {
        // Brings the fraction to milliseconds by adding two zeros and keeping three digits: "5"
        // gives 500, "24" gives 240, "55172" gives 551. Further digits are cut, not rounded.
        const int ms =
            m.capturedLength(7) > 0 ? (m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
        instant.time =
            QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        instant.fraction = m.capturedLength(7) > 0;
    }
    const QString zone = m.captured(8);
    // An empty zone passes through the whole chain and leaves the offset unset.
    if (zone == QLatin1StringView("Z")) {
        instant.offset = 0;
    } else if (zone == QLatin1StringView("(JST)")) {
        // Japan is nine hours ahead of UTC and has no summer time, so one constant will do: 32400
        // seconds.
        instant.offset = 9 * 3600;
    } else if (!zone.isEmpty()) {
        // Not anchored, so it finds the number inside "(GMT+0:00)" as well as in a bare "-0700".
        // Missing minutes, as in "+03", capture nothing, and toInt() makes 0 of that.
        static const QRegularExpression offsetRe(QStringLiteral(R"(([+-])(\d{1,2}):?(\d{2})?)"));
        const QRegularExpressionMatch o = offsetRe.match(zone);
        const int seconds = o.captured(2).toInt() * 3600 + o.captured(3).toInt() * 60;
        // The sign is put on the sum, so the minutes follow the hours: -03:30 is -12600 seconds,
        // not -9000.
        instant.offset = o.captured(1) == QLatin1StringView("-") ? -seconds : seconds;
    }
    return instant;
}

// Equal as instants where both give a time and an offset; as wall-clock times where either
// gives no offset; as dates where either gives no time.
// Where only one gives a fraction of a second, to the second: a manifest may leave it out.
bool SameInstant(Instant a, Instant b) {
    // Unread never equals anything, not even another unread text, so an empty result cannot pass
    // against a manifest date that cannot be read.
    if (!a.valid() || !b.valid())
        return false;
    if (!a.time.isValid() || !b.time.isValid())
        return a.date == b.date;
    // Drops the milliseconds on both sides. The parameters are copies, so the callers' values stay
    // as they are. Where both give a fraction, it is compared.
    if (a.fraction != b.fraction) {
        a.time = QTime(a.time.hour(), a.time.minute(), a.time.second());
        b.time = QTime(b.time.hour(), b.time.minute(), b.time.second());
    }
    // Across zones the calendar days may differ: 2019-06-01T04:52:02+09:00 equals
    // 2019-05-31T19:52:02Z.
    if (a.offset && b.offset) {
        return QDateTime(a.date, a.time, Qt::OffsetFromUTC, *a.offset) ==
               QDateTime(b.date, b.time, Qt::OffsetFromUTC, *b.offset);
    }
    // UTC is a neutral frame here and no claim about the zone. Local time would bring in the
    // summer-time gaps of the machine running the test. So 01:05:57 equals 01:05:57+09:00.
    return QDateTime(a.date, a.time, Qt::UTC) == QDateTime(b.date, b.time, Qt::UTC);
}

// A status's letters and digits in lower case: "CLIENT_TRANSFER_PROHIBITED",
// "client transfer prohibited" and "clientTransferProhibited" are one status.
QString StatusKey(const QString &status) {
    // Built anew from the characters that count; the test for letters is Unicode's, so accented
    // ones stay.
    QString key;
    for (const QChar c : status) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

// As sets the lists compare without regard to order or repeats. Host names are only put in lower
// case, because their dots and hyphens are part of the name and StatusKey would drop them.
QSet<QString> Keys(const QStringList &list, bool status) {
    QSet<QString> set;
    for (const QString &s : list)
        set.insert(status ? StatusKey(s) : s.toLower());
    return set;
}

// A value that is no array gives an empty list, and an entry that is no string gives an empty
// text, since Qt's JSON conversions fall back to defaults instead of failing.
QStringList ToStringList(const QJsonValue &v) {
    QStringList list;
    for (const QJsonValue &e : v.toArray())
        list.append(e.toString());
    return list;
}

// The fields as one comparable text: every field, so that a field read where the answer has
// none shows as a difference too.
QString Describe(const RecordFields &f) {
    QStringList parts;
    // Each part carries its name, so a failed comparison shows which field differs. DNSSEC has
    // three forms: "yes", "no" and nothing when unset. An empty record reads "created=|expires=|"
    // and so on, down to "drop=".
    parts << QStringLiteral("created=") + f.created << QStringLiteral("expires=") + f.expires
          << QStringLiteral("updated=") + f.updated << QStringLiteral("registrar=") + f.registrar
          << QStringLiteral("iana=") + f.registrarIanaId
          << QStringLiteral("status=") + f.status.join(QLatin1Char(','))
          << QStringLiteral("ns=") + f.nameservers.join(QLatin1Char(','))
          << QStringLiteral("dnssec=") +
                 (f.dnssec ? (*f.dnssec ? QStringLiteral("yes") : QStringLiteral("no")) : QString())
          << QStringLiteral("drop=") +
                 (f.drop ? f.drop->from.toString(Qt::ISODate) + QStringLiteral("..") +
                               f.drop->to.toString(Qt::ISODate) +
                               (f.drop->source == DropForecast::Source::Registry
                                    ? QStringLiteral(" registry")
                                    : QStringLiteral(" estimate"))
                         : QString());
    return parts.join(QLatin1Char('|'));
}

// Builds an expected record. The three dates and two registrar texts are neighbours of one type,
// so a swapped pair compiles and shows up only as a failing row. The drop cannot be given here and
// stays unset; a row that expects one sets it afterwards.
RecordFields Fields(const QString &created, const QString &expires, const QString &updated,
                    const QString &registrar, const QString &iana, const QStringList &status,
                    const QStringList &nameservers, std::optional<bool> dnssec = std::nullopt) {
    RecordFields f;
    f.created = created;
    f.expires = expires;
    f.updated = updated;
    f.registrar = registrar;
    f.registrarIanaId = iana;
    f.status = status;
    f.nameservers = nameservers;
    f.dnssec = dnssec;
    return f;
}

// An encoding name that Qt cannot resolve leaves the encoder invalid, so the rows that call this
// depend on the codecs Qt was built with.
QByteArray Encoded(const QString &text, const char *encoding) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// The .jp registry's Japanese layout for a .jp name, and for a .co.jp name with item marks.
const QString kJpJapanese = QString::fromUtf8(
    "[ JPRS データベース ]\n"
    "\n"
    "Domain Information: [ドメイン情報]\n"
    "[Domain Name]                   EXAMPLE.JP\n"
    "\n"
    "[登録者名]                      例示株式会社\n"
    "[Registrant]                    Example Co.,Ltd\n"
    "\n"
    "[Name Server]                   NS1.EXAMPLE.JP\n"
    "[Name Server]                   ns2.example.net\n"
    "[Signing Key]                   \n"
    "\n"
    "[登録年月日]                    2001/05/14\n"
    "[有効期限]                      2027/05/31\n"
    "[状態]                          Active\n"
    "[最終更新]                      2026/06/01 01:05:09 (JST)\n"
    "\n"
    "Contact Information: [公開連絡窓口]\n"
    "[名前]                          例示株式会社\n"
    "[最終更新]                      2019/01/01 00:00:00 (JST)\n");
// Differs from the text above where it matters: item marks such as "p." stand before the labels,
// the last update has no "(JST)" behind it, and the status carries a date in brackets that is not
// an expiry.
const QString kCoJpJapanese = QString::fromUtf8(
    "Domain Information: [ドメイン情報]\n"
    "a. [ドメイン名]                 EXAMPLE.CO.JP\n"
    "g. [組織名]                     例示株式会社\n"
    "p. [ネームサーバ]               ns1.example.co.jp\n"
    "p. [ネームサーバ]               ns2.example.co.jp\n"
    "s. [署名鍵]                     \n"
    "[状態]                          Connected (2027/03/31)\n"
    "[登録年月日]                    2001/03/22\n"
    "[接続年月日]                    2001/03/22\n"
    "[最終更新]                      2026/04/01 01:05:57\n");
}  // namespace

// layouts checks whole records, so a field read by mistake fails as surely as one missed.
// dateOrder, bounds, expiryPrecedence and controlCharacters look at single fields under one rule.
// realAnswers measures the reader against captured answers.
class TestWhoisFields : public QObject {
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void dateOrder_data();
    void dateOrder();
    void bounds();
    void expiryPrecedence();
    void controlCharacters();
    void realAnswers_data();
    void realAnswers();
};

// Each row sets a trap of some registry's layout. The expected record is stored as its Describe
// text, in the form layouts() gives the actual one.
void TestWhoisFields::layouts_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("fields");

    // Several labels begin with "Registrar" but do not hold its name: its server, its URL and an
    // abuse contact left empty. The last line dates the database, not the domain, and must not
    // replace the updated date.
    QTest::newRow("icann")
        << QByteArray(
               "   Domain Name: EXAMPLE.COM\r\n"
               "   Registry Domain ID: 2336799_DOMAIN_COM-VRSN\r\n"
               "   Registrar WHOIS Server: whois.registrar.example\r\n"
               "   Registrar URL: http://www.registrar.example\r\n"
               "   Updated Date: 2024-08-14T07:01:34Z\r\n"
               "   Creation Date: 1995-08-14T04:00:00Z\r\n"
               "   Registry Expiry Date: 2026-08-13T04:00:00Z\r\n"
               "   Registrar: Example Registrar, Inc.\r\n"
               "   Registrar IANA ID: 376\r\n"
               "   Registrar Abuse Contact Email:\r\n"
               "   Domain Status: clientDeleteProhibited "
               "https://icann.org/epp#clientDeleteProhibited\r\n"
               "   Domain Status: serverHold https://icann.org/epp#serverHold\r\n"
               "   Name Server: A.IANA-SERVERS.NET\r\n"
               "   Name Server: B.IANA-SERVERS.NET\r\n"
               "   DNSSEC: signedDelegation\r\n"
               "   URL of the ICANN Whois Inaccuracy Complaint Form: "
               "https://www.icann.org/wicf/\r\n"
               ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\r\n")
        << Describe(Fields("1995-08-14T04:00:00Z", "2026-08-13T04:00:00Z", "2024-08-14T07:01:34Z",
                           "Example Registrar, Inc.", "376",
                           {"clientDeleteProhibited", "serverHold"},
                           {"a.iana-servers.net", "b.iana-servers.net"}, true));
    // "Name Server:" is empty and must not take the DNSSEC line below as its value. The link in
    // brackets is cut from the registrar, and times without an offset get none.
    QTest::newRow("icann registrar's layout")
        << QByteArray(
               "Domain Name: example.org\n"
               "Updated Date: 2018-12-10 01:00:04\n"
               "Created Date: 2018-02-09 11:59:43\n"
               "Registrar Registration Expiration Date: 2020-02-09 11:59:43\n"
               "Registrar: Example Registrar LLC (https://registrar.example)\n"
               "Domain Status: ok http://icann.org/epp#ok\n"
               "Name Server:\n"
               "DNSSEC: unsigned\n")
        << Describe(Fields("2018-02-09T11:59:43", "2020-02-09T11:59:43", "2018-12-10T01:00:04",
                           "Example Registrar LLC", "", {"ok"}, {}, false));
    // The labels stand in square brackets, and so does the banner, which holds no field. An empty
    // signing key leaves DNSSEC unset: no key shown is not taken for "unsigned".
    QTest::newRow("jp english")
        << QByteArray(
               "[ JPRS database provides information on network administration. ]\n"
               "\n"
               "Domain Information:\n"
               "[Domain Name]                   EXAMPLE.JP\n"
               "[Registrant]                    Example Co.,Ltd\n"
               "[Name Server]                   ns1.example.jp\n"
               "[Name Server]                   ns2.example.jp\n"
               "[Signing Key]\n"
               "[Created on]                    2001/05/14\n"
               "[Expires on]                    2027/05/31\n"
               "[Status]                        Active\n"
               "[Last Updated]                  2026/06/01 04:52:02 (JST)\n")
        << Describe(Fields("2001-05-14", "2027-05-31", "2026-06-01T04:52:02+09:00", "", "",
                           {"active"}, {"ns1.example.jp", "ns2.example.jp"}));
    // The date behind "Connected" belongs to the status, so the expiry stays empty. "Lock Status"
    // is not read as a status of the domain, nor does "Connected Date" stand in for the
    // registration.
    QTest::newRow("co.jp english")
        << QByteArray(
               "Domain Information:\n"
               "a. [Domain Name]                EXAMPLE.CO.JP\n"
               "g. [Organization]               Example K.K.\n"
               "p. [Name Server]                ns1.example.co.jp\n"
               "s. [Signing Key]                \n"
               "[State]                         Connected (2027/03/31)\n"
               "[Lock Status]                   AgentChangeLocked\n"
               "[Registered Date]               2001/03/22\n"
               "[Connected Date]                2001/03/22\n"
               "[Last Update]                   2026/04/01 01:05:57 (JST)\n")
        << Describe(Fields("2001-03-22", "", "2026-04-01T01:05:57+09:00", "", "", {"connected"},
                           {"ns1.example.co.jp"}));
    // One expected record serves three encodings of the same text. The contact block at its end
    // has a last update of 2019 under the same label as the domain's; the domain's, of 2026, must
    // stand.
    const RecordFields jpJapanese =
        Fields("2001-05-14", "2027-05-31", "2026-06-01T01:05:09+09:00", "", "", {"active"},
               {"ns1.example.jp", "ns2.example.net"});
    QTest::newRow("jp japanese, utf-8") << kJpJapanese.toUtf8() << Describe(jpJapanese);
    // DecodeAnswer is given the bytes alone, so it has to find out the encoding from them.
    QTest::newRow("jp japanese, code page 932")
        << Encoded(kJpJapanese, "windows-31j") << Describe(jpJapanese);
    // This encoding switches character sets with escape sequences. Decoding must therefore come
    // before control characters are removed, or the Japanese labels would be lost.
    QTest::newRow("jp japanese, iso-2022-jp")
        << Encoded(kJpJapanese, "ISO-2022-JP") << Describe(jpJapanese);
    // A time without an offset in the .jp registry's layout is Japan time.
    QTest::newRow("co.jp japanese, iso-2022-jp")
        << Encoded(kCoJpJapanese, "ISO-2022-JP")
        << Describe(Fields("2001-03-22", "", "2026-04-01T01:05:57+09:00", "", "", {"connected"},
                           {"ns1.example.co.jp", "ns2.example.co.jp"}));
    // The person's block further down has a "changed" line of its own; the first one, in the
    // domain's block, is kept. A remark between two host lines does not end the list, and its
    // address is not taken for a host.
    QTest::newRow("ripe style")
        << QByteArray(
               "% Copyright (c)2024 by NIC.AT (1)\n"
               "domain:         example.at\n"
               "registrar:      Example GmbH ( https://nic.at/registrar/597 )\n"
               "nserver:        ns1.example.at\n"
               "remarks:        192.0.2.1\n"
               "nserver:        ns2.example.at.\n"
               "changed:        20221101 00:10:24\n"
               "source:         AT-DOM\n"
               "\n"
               "personname:     Someone\n"
               "street address: Somewhere 1\n"
               "changed:        20200101 00:00:00\n")
        << Describe(Fields("", "", "2022-11-01T00:10:24", "Example GmbH", "", {},
                           {"ns1.example.at", "ns2.example.at"}));
    // "free-date" becomes the drop. The state holds two statuses parted by a comma. "Last updated
    // on" speaks of the database, so the updated field stays empty.
    QTest::newRow("free-date") << QByteArray(
                                      "domain:        EXAMPLE.SU\n"
                                      "nserver:       ns1.example.ru.\n"
                                      "state:         REGISTERED, NOT DELEGATED\n"
                                      "person:        Private Person\n"
                                      "registrar:     EXAMPLE-SU\n"
                                      "created:       2005-10-15T20:00:00Z\n"
                                      "paid-till:     2019-10-15T21:00:00Z\n"
                                      "free-date:     2019-11-18\n"
                                      "source:        TCI\n"
                                      "\n"
                                      "Last updated on 2019-10-12T08:06:33Z\n")
                               <<
        [] {
            // A function called on the spot, because Fields() has no parameter for the drop.
            RecordFields f =
                Fields("2005-10-15T20:00:00Z", "2019-10-15T21:00:00Z", "", "EXAMPLE-SU", "",
                       {"registered", "not delegated"}, {"ns1.example.ru"});
            // The registry names one day, so the span starts and ends on it, and the source says
            // that it is no estimate.
            f.drop = DropForecast{QDate(2019, 11, 18), QDate(2019, 11, 18),
                                  DropForecast::Source::Registry};
            return Describe(f);
        }();
    // The labels stand alone and their values are indented below. The registrar is the first line
    // of its block, with the tag in square brackets kept and the URL line left out. The time of
    // the lookup at the end is none of the domain's dates.
    QTest::newRow("headed blocks")
        << QByteArray(
               "    Domain name:\n"
               "        example.uk\n"
               "\n"
               "    Registrar:\n"
               "        Example Ltd t/a Example [Tag = EXAMPLE]\n"
               "        URL: http://www.example.co.uk\n"
               "\n"
               "    Relevant dates:\n"
               "        Registered on: 22-Oct-2017\n"
               "        Expiry date:  22-Oct-2027\n"
               "        Last updated:  29-Jun-2025\n"
               "\n"
               "    Name servers:\n"
               "        ns.example.co.uk          192.0.2.2\n"
               "        ns2.example.co.uk\n"
               "\n"
               "    WHOIS lookup made at 09:41:55 12-Oct-2025\n")
        << Describe(Fields("2017-10-22", "2027-10-22", "2025-06-29",
                           "Example Ltd t/a Example [Tag = EXAMPLE]", "", {},
                           {"ns.example.co.uk", "ns2.example.co.uk"}));
    // The dates are sentences without a colon. The fee line names a day but no year, so no expiry
    // can be read from it. "Registrar" inside a status phrase does not start a registrar.
    QTest::newRow("headed phrases")
        << QByteArray(
               "Domain:\n"
               "     example.gg\n"
               "\n"
               "Domain Status:\n"
               "     Active\n"
               "     Delete Prohibited by Registrar\n"
               "\n"
               "Registrar:\n"
               "     Example Inc. (http://www.example.com)\n"
               "\n"
               "Relevant dates:\n"
               "     Registered on 30th April 2003 at 00:00:00.000\n"
               "     Registry fee due on 30th April each year\n")
        << Describe(Fields("2003-04-30T00:00:00.000", "", "", "Example Inc.", "",
                           {"active", "clientDeleteProhibited"}, {}));
    // A tab parts label and value. The street under the registrar is not added to its name. One
    // host listed twice, for its two addresses, counts once. "before 1 January 1996" is a limit,
    // so no creation date is given.
    QTest::newRow("tab separated, heading without colon")
        << QByteArray(
               "Domain name\texample.ch\n"
               "Registrar\tExample SAS\n"
               "boulevard Somewhere 1\n"
               "\n"
               "DNSSEC\tyes\n"
               "\n"
               "Name servers\n"
               "ns1.example.ch\t192.0.2.29\n"
               "ns1.example.ch\t2001:db8::2f\n"
               "ns2.example.ch\n"
               "\n"
               "First registration date\tbefore 1 January 1996\n")
        << Describe(Fields("", "", "", "Example SAS", "", {}, {"ns1.example.ch", "ns2.example.ch"},
                           true));
    // Section headings repeat the words of labels: "DNSSEC" and "Registrar" stand alone, followed
    // by a blank line. The values have to come from the dotted lines below, not from whatever
    // follows the heading.
    QTest::newRow("dotted labels, sections")
        << QByteArray(
               "domain.............: example.fi\n"
               "status.............: Registered\n"
               "created............: 15.12.2015 09:48:01\n"
               "expires............: 15.12.2026 09:37:54\n"
               "modified...........: 19.2.2025\n"
               "\n"
               "Nameservers\n"
               "\n"
               "nserver............: ns1.example.fi [OK]\n"
               "\n"
               "DNSSEC\n"
               "\n"
               "dnssec.............: no\n"
               "\n"
               "Registrar\n"
               "\n"
               "registrar..........: Example Oy\n"
               "www................: www.example.fi\n")
        << Describe(Fields("2015-12-15T09:48:01", "2026-12-15T09:37:54", "2025-02-19", "Example Oy",
                           "", {"registered"}, {"ns1.example.fi"}, false));
    // The second host has no label and continues the line above. "renewal date" serves as the
    // expiry. Under the registrar's heading the first line is the name, and the street is left
    // out.
    QTest::newRow("continued values, registrar heading")
        << QByteArray(
               "DOMAIN NAME:           example.pl\n"
               "nameservers:           ns1.example.pl.\n"
               "                       ns2.example.pl.\n"
               "created:               2002.09.19 13:00:00\n"
               "last modified:         2025.08.17 11:43:34\n"
               "renewal date:          2026.09.18 14:00:00\n"
               "dnssec:                Unsigned\n"
               "\n"
               "REGISTRAR:\n"
               "Example, Inc.\n"
               "1 Some Street\n")
        << Describe(Fields("2002-09-19T13:00:00", "2026-09-18T14:00:00", "2025-08-17T11:43:34",
                           "Example, Inc.", "", {}, {"ns1.example.pl", "ns2.example.pl"}, false));
    // The record comes twice, in Korean and in English. The expiry and the update are found in the
    // first half alone, the status in the second alone, and the host in both but listed once. The
    // registrar is the Korean one, which comes first; its link is cut while the brackets belonging
    // to the name stay.
    QTest::newRow("korean")
        << QString::fromUtf8(
               "도메인이름                  : example.kr\n"
               "등록일                      : 2012. 05. 19.\n"
               "최근 정보 변경일            : 2017. 10. 17.\n"
               "사용 종료일                 : 2027. 05. 19.\n"
               "등록대행자                  : 예시(주)(http://registrar.example.kr)\n"
               "DNSSEC                      : 미서명\n"
               "1차 네임서버 정보\n"
               "   호스트이름               : ns1.example.net\n"
               "\n"
               "Domain Name                 : example.kr\n"
               "Registered Date             : 2012. 05. 19.\n"
               "Authorized Agency           : Example(http://registrar.example.kr)\n"
               "Domain Status               : clientTransferProhibited\n"
               "Primary Name Server\n"
               "   Host Name                : ns1.example.net\n")
               .toUtf8()
        << Describe(Fields("2012-05-19", "2027-05-19", "2017-10-17", QString::fromUtf8("예시(주)"),
                           "", {"clientTransferProhibited"}, {"ns1.example.net"}, false));
    // "State" is part of an address here, and "status: linked" after the blank line is not the
    // domain's. Of two registrar lines the current one is taken. The misspelt labels are part of
    // what is tested.
    QTest::newRow("contacts' state and status")
        << QByteArray(
               "Domain Name............: example.kz\n"
               "Organization Using Domain Name\n"
               "Name...................: Example\n"
               "City...................: Almaty\n"
               "State..................: Almaty\n"
               "Primary server.........: ns1.example.kz\n"
               "Secondary server.......: ns2.example.kz\n"
               "Domain created: 2003-08-18 11:20:09 (GMT+0:00)\n"
               "Last modified : 2020-10-02 10:56:07 (GMT+0:00)\n"
               "Domain status : clientTransferProhibited -\n"
               "                clientDeleteProhibited -\n"
               "Registar created: FIRST\n"
               "Current Registar: CURRENT\n"
               "\n"
               "status:           linked\n")
        << Describe(Fields("2003-08-18T11:20:09+00:00", "", "2020-10-02T10:56:07+00:00", "CURRENT",
                           "", {"clientTransferProhibited", "clientDeleteProhibited"},
                           {"ns1.example.kz", "ns2.example.kz"}));
    // The registrar is first given as a handle; the name below it in the same block replaces it.
    // That block's creation date must not replace the domain's, and the registrant's "Name" is not
    // the registrar's.
    QTest::newRow("registrar handle then name")
        << QByteArray(
               "Domain:                       example.sk\n"
               "Created:                      2003-07-24\n"
               "Valid Until:                  2026-07-24\n"
               "Updated:                      2025-06-22\n"
               "Domain Status:                clientTransferProhibited, clientUpdateProhibited\n"
               "Nameserver:                   ns1.example.sk\n"
               "\n"
               "Domain registrant:            reg-1\n"
               "Name:                         Someone\n"
               "Authorised Registrar:         EXAM-0001\n"
               "\n"
               "Registrar:                    EXAM-0001\n"
               "Name:                         Example Registrar Limited\n"
               "Created:                      2018-06-27\n")
        << Describe(Fields("2003-07-24", "2026-07-24", "2025-06-22", "Example Registrar Limited",
                           "", {"clientTransferProhibited", "clientUpdateProhibited"},
                           {"ns1.example.sk"}));
    // A heading without a colon opens a block of labelled lines. With both an organization and a
    // name in it, the name is taken.
    QTest::newRow("registrar block with name")
        << QByteArray(
               "Domain:             example.it\n"
               "Status:             ok\n"
               "Created:            2018-08-28 09:00:00\n"
               "Expire Date:        2026-08-28\n"
               "\n"
               "Registrar\n"
               "  Organization:     Example S.r.l.\n"
               "  Name:             EXAMPLE-REG\n"
               "\n"
               "Nameservers\n"
               "  ns1.example.it\n")
        << Describe(Fields("2018-08-28T09:00:00", "2026-08-28", "", "EXAMPLE-REG", "", {"ok"},
                           {"ns1.example.it"}));
    // Underscores part the words of a label, and a number may follow them. "query_status" tells
    // how the query went, so no status comes of it.
    QTest::newRow("underscore labels")
        << QByteArray(
               "domain_name: example.nz\n"
               "query_status: 200 Active\n"
               "domain_datelastmodified: 2019-01-02T04:55:30+13:00\n"
               "domain_signed: no\n"
               "registrar_name: Example\n"
               "ns_name_01: ns1.example.net\n"
               "ns_name_02: ns2.example.net\n")
        << Describe(Fields("", "", "2019-01-02T04:55:30+13:00", "Example", "", {},
                           {"ns1.example.net", "ns2.example.net"}, false));
    // Dates follow a phrase instead of a colon. The rule of dashes under the heading is passed
    // over, and the host list goes on behind it.
    QTest::newRow("record phrases") << QByteArray(
                                           "Domain Name: example.mo\n"
                                           "Record created on 2005-04-15 21:43:27\n"
                                           "Record expires on 2026-11-02\n"
                                           "\n"
                                           "Domain name servers:\n"
                                           "-----------------------------------------------------\n"
                                           "ns1.example.net\n")
                                    << Describe(Fields("2005-04-15T21:43:27", "2026-11-02", "", "",
                                                       "", {}, {"ns1.example.net"}));
    // The status hides in a sentence after the domain's name. 29 cannot be a month, so the date
    // tells its own order without help.
    QTest::newRow("name is status")
        << QByteArray(
               "   Domain name:\n"
               "      EXAMPLE.TK is Active\n"
               "\n"
               "   Domain Nameservers:\n"
               "      NS1.EXAMPLE.COM\n"
               "\n"
               "   Domain registered: 11/29/2016\n")
        << Describe(Fields("2016-11-29", "", "", "", "", {"active"}, {"ns1.example.com"}));
    // Labels by their words, in several languages and spellings.
    QTest::newRow("spanish labels")
        << QByteArray(
               "Nombre de Dominio: ejemplo.example\n"
               "Fecha de Creaci\xc3\xb3n: 2003-03-06 00:00:00\n"
               "Fecha de Vencimiento: 2028-03-06 00:00:00\n"
               "Ultima Actualizaci\xc3\xb3n: 2025-11-17 20:35:01\n"
               "Estatus del dominio: ACTIVO\n"
               "Servidor(es) de Nombres de Dominio:\n"
               "   - ns1.ejemplo.example\n")
        << Describe(Fields("2003-03-06T00:00:00", "2028-03-06T00:00:00", "2025-11-17T20:35:01", "",
                           "", {"activo"}, {"ns1.ejemplo.example"}));
    // The literals are split after some letters because a hex escape in C++ takes in every hex
    // digit that follows: "\xa9" directly before "a" or "c" would be read as one longer number.
    // Before "n" no split is needed.
    QTest::newRow("french and german labels")
        << QByteArray(
               "Date de cr\xc3\xa9"
               "ation: 7 d\xc3\xa9"
               "cembre 2001\n"
               "\xc3\x89"
               "ch\xc3\xa9"
               "ance: 7 d\xc3\xa9"
               "cembre 2029\n"
               "Ge\xc3\xa4ndert: 1. M\xc3\xa4rz 2024\n")
        << Describe(Fields("2001-12-07", "2029-12-07", "2024-03-01", "", "", {}, {}));
    // The ID is no number, so it is not taken for an IANA identifier. Of the sponsoring lines the
    // organization gives the name and the country nothing. "Activation" and "Renewal" serve as the
    // creation and expiry dates.
    QTest::newRow("registrar by other words")
        << QByteArray(
               "Domain Name: EXAMPLE.EXAMPLE\n"
               "Sponsoring Registrar ID: exreg\n"
               "Sponsoring Registrar Organization: Example Registrar Ltd\n"
               "Sponsoring Registrar Country: XX\n"
               "Last Updated On: 13-Aug-2024 17:27:08 UTC\n"
               "Activation: 2016-08-01\n"
               "Renewal: 21-March-2030\n")
        << Describe(Fields("2016-08-01", "2030-03-21", "2024-08-13T17:27:08Z",
                           "Example Registrar Ltd", "", {}, {}));
    QTest::newRow("registration service provider")
        << QByteArray(
               "Domain: example.example\n"
               "Registration Service Provider: Example Provider Oy\n"
               "Registered: 21.3.2002\n"
               "Paid-till: 2029-03-21\n")
        << Describe(Fields("2002-03-21", "2029-03-21", "", "Example Provider Oy", "", {}, {}));
    // Leaders and separators.
    QTest::newRow("blanks before the colon")
        << QByteArray(
               "Domain : example.example\n"
               "Status : Client Updt Lock\n"
               "Expiry : 2030-01-30\n"
               "NS 1   : ns1.example.net\n"
               "NS 2   : ns2.example.net\n")
        << Describe(Fields("", "2030-01-30", "", "", "", {"client updt lock"},
                           {"ns1.example.net", "ns2.example.net"}));
    // The dots come after the colon in most lines and before it in the last. Both "Activation" and
    // "Creation date" could give the creation date; the first is kept, so the time in the later
    // line does not show up.
    QTest::newRow("dotted leaders")
        << QByteArray(
               "Domain:.............example.example\n"
               "Registrar:..........EXAMPLE REGISTRAR SARL\n"
               "Activation:.........2016-08-01\n"
               "Expiration:.........2030-08-12\n"
               "Name Server (DB):...ns1.example.net\n"
               "Creation date.......: 2016-08-01 10:00:00\n")
        << Describe(Fields("2016-08-01", "2030-08-12", "", "EXAMPLE REGISTRAR SARL", "", {},
                           {"ns1.example.net"}));
    // Two tabs in a row are one separator, not an empty value followed by text.
    QTest::newRow("tab leaders") << QByteArray(
                                        "Registrar\t\tTab Registrar\n"
                                        "Expiration Date\t\t2030-05-05\n"
                                        "Name Server\t\tns1.example.net\n")
                                 << Describe(Fields("", "2030-05-05", "", "Tab Registrar", "", {},
                                                    {"ns1.example.net"}));
    // The heading begins like "DNSSEC" but opens a host list, which the blank line ends. The
    // unsigned answer above it must stay as it is.
    QTest::newRow("dns servers heading, not dnssec")
        << QByteArray(
               "   Domain name: example.example\n"
               "   DNSSEC: unsigned\n"
               "   DNS servers:\n"
               "      ns1.example.net\n"
               "      ns2.example.net\n"
               "\n"
               "   Registered:    1999-06-05\n")
        << Describe(Fields("1999-06-05", "", "", "", "", {}, {"ns1.example.net", "ns2.example.net"},
                           false));
    // The registry's labels over others; a contact's dates and states are not the domain's.
    QTest::newRow("registry expiry below another")
        << QByteArray(
               "Domain Name: EXAMPLE.COM\n"
               "Expiration Date: 2020-01-01\n"
               "Registrar Registration Expiration Date: 2021-01-01\n"
               "Registry Expiry Date: 2031-01-01T00:00:00Z\n")
        << Describe(Fields("", "2031-01-01T00:00:00Z", "", "", "", {}, {}));
    // The block's indented dates come before the domain's own, so taking the first date found
    // would give 2020 and 2019. They are passed over together with the state.
    QTest::newRow("dates in a contact's block")
        << QByteArray(
               "Domain Name: EXAMPLE.EXAMPLE\n"
               "Registrant:\n"
               "    Name: Someone\n"
               "    Expires: 2020-01-01\n"
               "    Created: 2019-01-01\n"
               "    State: Texas\n"
               "Expires: 2030-06-01\n"
               "Created: 2001-06-01\n")
        << Describe(Fields("2001-06-01", "2030-06-01", "", "", "", {}, {}));
    // The state has no contact heading above it. The status must still come from the "Domain
    // Status" line further down.
    QTest::newRow("state of an address")
        << QByteArray(
               "Domain Name: example.example\n"
               "Registrar: Example Registrar\n"
               "State: Texas\n"
               "Country: US\n"
               "\n"
               "Domain Status: ok\n")
        << Describe(Fields("", "", "", "Example Registrar", "", {"ok"}, {}));
    // The same label twice with two meanings: before the contact heading it is the domain's
    // status, under it a part of an address. Nothing is indented, so the heading alone marks the
    // block.
    QTest::newRow("state after an address, flat contact block")
        << QByteArray(
               "Domain: example.example\n"
               "State: active\n"
               "\n"
               "Owner contact:\n"
               "Organization: Example Org\n"
               "City: Austin\n"
               "State: Texas\n")
        << Describe(Fields("", "", "", "", "", {"active"}, {}));
    // The first word ties each line to a contact. An expiry or creation date behind such a word is
    // not the domain's, so the record stays empty.
    QTest::newRow("prefixed contact lines") << QByteArray(
                                                   "Domain Name: example.example\n"
                                                   "Registrant State/Province: Texas\n"
                                                   "Registrant Expiration Date: 2020-01-01\n"
                                                   "Admin Creation Date: 2019-01-01\n")
                                            << Describe(RecordFields());
    // Year one and the first day of Unix time are both filler for "no date". The real expiry
    // beside them is still read.
    QTest::newRow("placeholder dates") << QByteArray(
                                              "Domain Name: example.example\n"
                                              "Creation Date: 0001-01-01T00:00:00Z\n"
                                              "Updated Date: 1970-01-01\n"
                                              "Registry Expiry Date: 2030-01-01\n")
                                       << Describe(Fields("", "2030-01-01", "", "", "", {}, {}));
    // Two rules side by side: "status" takes the registry's own words, while "eppstatus" takes
    // only EPP codes, so "serverRecoverProhibited", which is none, is dropped.
    QTest::newRow("epp statuses only under an epp label")
        << QByteArray(
               "domain: example.example\n"
               "status: ACTIVE\n"
               "eppstatus: serverUpdateProhibited\n"
               "eppstatus: serverRecoverProhibited\n")
        << Describe(Fields("", "", "", "", "", {"active", "serverUpdateProhibited"}, {}));
    // A percent sign marks a remark, so "Registrar:" behind it opens no block and the line of
    // equals signs is no name. Nothing else here is about the domain.
    QTest::newRow("database and query lines")
        << QByteArray(
               "query_status: 200 Active\n"
               "Domain Name: example.example\n"
               "% Registrar:\n"
               "% ==========\n"
               ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\n")
        << Describe(RecordFields());
    // An answer for an unregistered name must give an empty record, although it quotes the name
    // and holds a date.
    QTest::newRow("free answer") << QByteArray(
                                        "No match for \"EXAMPLE-FREE.COM\".\r\n"
                                        ">>> Last update of whois database: "
                                        "2026-03-14T09:26:53Z <<<\r\n")
                                 << Describe(RecordFields());
    QTest::newRow("empty") << QByteArray() << Describe(RecordFields());
}

void TestWhoisFields::layouts() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, fields);
    // No TLD is handed over, so these rows have to be readable from the answer's own text.
    QCOMPARE(Describe(ExtractWhoisFields(DecodeAnswer(answer))), fields);
}

// A numeric date whose order its own numbers cannot tell is read in the registry's known
// order, else in the order the answer's other dates show, else left out.
void TestWhoisFields::dateOrder_data() {
    // The column "tld" chooses whether a registry's known order applies; an empty one leaves the
    // decision to the answer's dates.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("tld");
    QTest::addColumn<QString>("created");
    QTest::addColumn<QString>("expires");
    // 05/04/2002 may be 5 April or 4 May. 27/10/2030 can only be day first and so settles the
    // other: 2002-04-05.
    const QString both = QStringLiteral("Created: 05/04/2002\nExpires: 27/10/2030\n");
    QTest::newRow("other date shows day first") << both << ""
                                                << "2002-04-05"
                                                << "2030-10-27";
    // 10/27 can only be month first, so the same creation date now becomes 4 May.
    QTest::newRow("other date shows month first") << "Created: 05/04/2002\nExpires: 10/27/2030\n"
                                                  << ""
                                                  << "2002-05-04"
                                                  << "2030-10-27";
    // Both dates fit both ways and neither helps the other, so both are left out rather than
    // guessed.
    QTest::newRow("nothing tells") << "Created: 05/04/2002\nExpires: 06/04/2030\n"
                                   << ""
                                   << ""
                                   << "";
    // One date proves day first, another month first, so neither may decide for the creation date.
    // The expiry is still read, because its own numbers tell.
    QTest::newRow("the answer's dates disagree")
        << "Created: 05/04/2002\nExpires: 27/10/2030\nUpdated: 10/27/2024\n"
        << ""
        << ""
        << "2030-10-27";
    // The registry's order settles both dates, though nothing in the answer does.
    QTest::newRow("registry known day first") << "Created: 05/04/2002\nExpires: 06/04/2030\n"
                                              << "fr"
                                              << "2002-04-05"
                                              << "2030-04-06";
    // The same text as above under another TLD gives other days: it is the TLD that decides here.
    QTest::newRow("registry known month first") << "Created: 05/04/2002\nExpires: 06/04/2030\n"
                                                << "tk"
                                                << "2002-05-04"
                                                << "2030-06-04";
    // Dashes are treated like slashes. The creation date settles the expiry, whose time must come
    // through unchanged.
    QTest::newRow("dashes, day first by the other date")
        << "Creation Date: 30-10-2002\nExpiration Date: 02-11-2029 23:59:00\n"
        << ""
        << "2002-10-30"
        << "2029-11-02T23:59:00";
}

void TestWhoisFields::dateOrder() {
    QFETCH(QString, answer);
    QFETCH(QString, tld);
    QFETCH(QString, created);
    QFETCH(QString, expires);
    // The answer is already text, so it goes in without DecodeAnswer.
    const RecordFields f = ExtractWhoisFields(answer, tld);
    QCOMPARE(f.created, created);
    QCOMPARE(f.expires, expires);
}

// A hostile answer cannot make a record large: its lists and values are cut.
void TestWhoisFields::bounds() {
    // One value of 5000 characters against the length limit; the loop below then goes for the list
    // limit.
    QString answer = QStringLiteral("Domain Name: EXAMPLE.COM\nRegistrar: ") +
                     QString(5000, QLatin1Char('R')) + QLatin1Char('\n');
    // arg() fills both places with the same number. The entries are therefore distinct, and
    // dropping duplicates could not be what shortens the lists.
    for (int i = 0; i < 28635; ++i)
        answer += QStringLiteral("Name Server: NS%1.EXAMPLE.NET\nDomain Status: code%1\n").arg(i);
    const RecordFields f = ExtractWhoisFields(answer);
    QCOMPARE(f.nameservers.size(), kMaxRecordListItems);
    // The first entries are kept, so an answer with too many still shows its leading hosts.
    QCOMPARE(f.nameservers.first(), QStringLiteral("ns0.example.net"));
    QCOMPARE(f.status.size(), kMaxRecordListItems);
    QCOMPARE(f.registrar.size(), kMaxRecordValueChars);
}

// The registry's own expiry wins over the registrar's, whichever comes first.
void TestWhoisFields::expiryPrecedence() {
    // Two texts with the same lines in opposite order. This one fails if the first expiry found is
    // kept for good, the other if a later one replaces whatever came before.
    const QString registrarFirst = QStringLiteral(
        "Registrar Registration Expiration Date: 2027-01-01T00:00:00Z\n"
        "Registry Expiry Date: 2026-01-01T00:00:00Z\n");
    const QString registryFirst = QStringLiteral(
        "Registry Expiry Date: 2026-01-01T00:00:00Z\n"
        "Registrar Registration Expiration Date: 2027-01-01T00:00:00Z\n");
    // The registrar's date is the later one, so picking the latest date would fail in both checks.
    QCOMPARE(ExtractWhoisFields(registrarFirst).expires, QStringLiteral("2026-01-01T00:00:00Z"));
    QCOMPARE(ExtractWhoisFields(registryFirst).expires, QStringLiteral("2026-01-01T00:00:00Z"));
}

// Escape sequences, tabs and other control characters never reach a value.
void TestWhoisFields::controlCharacters() {
    // Each line puts an escape character in another place: inside a name, in the middle of a
    // status code and between the dots of a host.
    const QString answer = QString::fromUtf8(
        "Registrar: Evil\x1b[31m Registrar\x07\n"
        "Domain Status: client\x1bHold\n"
        "Name Server: ns1.\x1b.example\n");
    const RecordFields f = ExtractWhoisFields(answer);
    // The escape turns into a blank, and its printable rest "[31m" stays. The bell at the end
    // vanishes with the trimming.
    QCOMPARE(f.registrar, QStringLiteral("Evil [31m Registrar"));
    // With a blank in place of the escape the status reads "client Hold", which is still
    // recognized as the EPP code.
    QCOMPARE(f.status, QStringList{QStringLiteral("clientHold")});
    // A broken host is dropped as a whole; neither of its pieces is kept, nor are they joined.
    QVERIFY(f.nameservers.isEmpty());
}

// Every field the manifests give for the registered answers of the collections of real
// answers is read the same way. A value the program gives must be the manifest's; a field it
// leaves out counts as missing, and is allowed only where the list below names the fault of
// the manifest or of the capture.
void TestWhoisFields::realAnswers_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("least");
    // "least" is the number of compared fields a collection must reach. Without it, a collection
    // that gave no comparisons would pass with nothing tested; 0 switches that off for this set.
    QTest::newRow("two registries") << int(RealAnswerSet::TwoRegistries) << 0;
    QTest::newRow("many tlds") << int(RealAnswerSet::ManyTlds) << 700;
    QTest::newRow("more tlds") << int(RealAnswerSet::MoreTlds) << 550;
}

void TestWhoisFields::realAnswers() {
    QFETCH(int, set);
    QFETCH(int, least);
    // Provides "answers", which the loop below takes its fixtures and file paths from.
    REAL_ANSWERS_OR_SKIP(answers, static_cast<RealAnswerSet>(set));

    // Where the manifest's own reading or the capture is at fault, the field is not compared,
    // and each such pair is counted apart:
    const QHash<QString, QString> faults = {
        // The registrar keeps the URL the answer writes after its name.
        {QStringLiteral("kr_git.kr/registrar"), QStringLiteral("manifest keeps the URL")},
        {QStringLiteral("kr_google.kr/registrar"), QStringLiteral("manifest keeps the URL")},
        // The statuses are the first words of phrases ("Delete" for "Delete Prohibited by
        // Registrar") and of "Registered until cancelled".
        {QStringLiteral("gg_google.gg/status"), QStringLiteral("manifest cuts phrases")},
        // "Registered" for the phrase "Registered until expiry date".
        {QStringLiteral("uk_git.uk/status"), QStringLiteral("manifest cuts a phrase")},
        {QStringLiteral("uk_google.uk/status"), QStringLiteral("manifest cuts a phrase")},
        // "query_status: 200 Active" is the result of the query, not a status of the domain.
        {QStringLiteral("nz_gre.nz/status"), QStringLiteral("query status, not the domain's")},
        {QStringLiteral("nz_vote.nz/status"), QStringLiteral("query status, not the domain's")},
        // The registry's "state: active" is its own status of the domain; the manifest of
        // the other collection counts it for the same registry's answers.
        {QStringLiteral("php-whois_se_google.se/status"),
         QStringLiteral("manifest leaves out the registry's state")},
        {QStringLiteral("php-whois_se_xn--ppettider-z7a.se/status"),
         QStringLiteral("manifest leaves out the registry's state")},
        {QStringLiteral("richardpenman_google.at/registrar"),
         QStringLiteral("manifest keeps the URL")},
    };

    // Each pair is counted twice: as the program reads the answer, with its TLD's known day and
    // month order; and with no TLD, as for a registry no rule was written for. The first must
    // be right; the second may miss a date the order would tell, but never be wrong.
    struct Count {
        // "missing" is a field left empty, "wrong" a value that differs. They are kept apart
        // because without a TLD the one is tolerated and the other never is.
        int right = 0, missing = 0, wrong = 0;
    };
    Count program, generic;
    // Kept out of both counts, so an excused field does not help to reach "least".
    int excused = 0;
    // Collected over the whole run, so that one failing test lists its differences together
    // instead of stopping at the first.
    QStringList failures;
    // Compares one manifest field and books the result in "count". It records failures instead of
    // asserting, since a QVERIFY in here would return from the lambda alone and the test would go
    // on. With missingFails false, an empty result is counted but not reported.
    const auto compare = [&](const QString &id, const QString &key, const QJsonValue &want,
                             const RecordFields &got, Count &count, bool missingFails) {
        bool same = false;
        QString gotText;
        if (key == QLatin1StringView("created") || key == QLatin1StringView("expires") ||
            key == QLatin1StringView("updated")) {
            gotText = key == QLatin1StringView("created")   ? got.created
                      : key == QLatin1StringView("expires") ? got.expires
                                                            : got.updated;
            // As instants, because manifest and program may write one moment with different
            // offsets or precision.
            same = SameInstant(ParseInstant(want.toString()), ParseInstant(gotText));
        } else if (key == QLatin1StringView("registrar")) {
            gotText = got.registrar;
            // The registrar must match to the letter, case included; only blanks around the
            // manifest's text are forgiven.
            same = gotText == want.toString().trimmed();
        } else if (key == QLatin1StringView("status")) {
            gotText = got.status.join(QLatin1Char(','));
            // The order of statuses and their spelling do not matter here; one too many or too few
            // does.
            same = Keys(got.status, true) == Keys(ToStringList(want), true);
        } else if (key == QLatin1StringView("nameservers")) {
            gotText = got.nameservers.join(QLatin1Char(','));
            same = Keys(got.nameservers, false) == Keys(ToStringList(want), false);
        } else {
            // A field name not known here fails the test. Passing over it would leave that part of
            // the manifest unchecked without a sign.
            failures.append(QStringLiteral("unknown manifest field ") + key);
            return;
        }
        if (same) {
            ++count.right;
            return;
        }
        // The brackets make the increment apply to whichever counter the condition picks.
        ++(gotText.isEmpty() ? count.missing : count.wrong);
        // A wrong value goes on to the report in either mode.
        if (gotText.isEmpty() && !missingFails)
            return;
        // A JSON document can hold an array but no single value in this API, so the wanted value
        // is wrapped in one: the report shows a text as ["..."] and a list in double brackets.
        failures.append(
            id + QLatin1Char(' ') + key + (missingFails ? QString() : QStringLiteral(" (no TLD)")) +
            (gotText.isEmpty() ? QStringLiteral(" missing: want ")
                               : QStringLiteral(" WRONG: want ")) +
            QString::fromUtf8(QJsonDocument(QJsonArray{want}).toJson(QJsonDocument::Compact)) +
            QStringLiteral(" got ") + gotText);
    };
    for (const QJsonValue &value : answers.fixtures()) {
        const QJsonObject fixture = value.toObject();
        // The manifest also lists answers that are not of a registered name; those have no fields
        // to compare.
        if (fixture.value(QLatin1StringView("expected")).toString() != QLatin1StringView("MATCH"))
            continue;
        const QString id = fixture.value(QLatin1StringView("id")).toString();
        QFile answerFile(answers.answerPath(fixture));
        // A capture that cannot be opened fails at once with its id, rather than being read as an
        // empty answer whose fields are all missing.
        QVERIFY2(answerFile.open(QIODevice::ReadOnly), qPrintable(id));
        const QString answer = DecodeAnswer(answerFile.readAll());
        QString tld = fixture.value(QLatin1StringView("tld")).toString();
        // Without a TLD of its own, a fixture uses the last label of its suffix: "co.jp" gives
        // "jp".
        if (tld.isEmpty())
            tld =
                fixture.value(QLatin1StringView("suffix")).toString().section(QLatin1Char('.'), -1);
        const RecordFields got = ExtractWhoisFields(answer, tld);
        // The same decoded text a second time, so any difference between the two records comes
        // from the TLD alone.
        const RecordFields withoutTld = ExtractWhoisFields(answer);
        // A fixture without "fields" gives an empty object, and the loop below does nothing for
        // it.
        const QJsonObject want = fixture.value(QLatin1StringView("fields")).toObject();
        // The manifest's keys lead: a field that the program reads but the manifest does not list
        // is not judged here.
        for (auto it = want.begin(); it != want.end(); ++it) {
            // The list is keyed by "id/field", so a fault excuses that field in both comparisons
            // and no other field of the same answer.
            if (faults.contains(id + QLatin1Char('/') + it.key())) {
                ++excused;
                continue;
            }
            // With the TLD, a missing value is a failure as well as a wrong one.
            compare(id, it.key(), it.value(), got, program, true);
            // Without it, a date whose order cannot be told may be missing, as the "nothing tells"
            // row of dateOrder_data shows in small.
            compare(id, it.key(), it.value(), withoutTld, generic, false);
        }
    }
    // Printed before the checks, since a failing QVERIFY leaves the function and the totals are
    // most useful then.
    qInfo().noquote() << QStringLiteral("fields: %1 right, %2 missing, %3 wrong, %4 excused")
                             .arg(program.right)
                             .arg(program.missing)
                             .arg(program.wrong)
                             .arg(excused);
    qInfo().noquote() << QStringLiteral(
                             "without the TLD's date order: %1 right, %2 missing, %3 wrong")
                             .arg(generic.right)
                             .arg(generic.missing)
                             .arg(generic.wrong);
    // Counts what was compared, right or not, so it tests how much was covered and leaves the
    // judgement to the last check.
    QVERIFY(program.right + program.missing + program.wrong >= least);
    // Listed before the final check, whose message refers to these lines.
    for (const QString &failure : failures)
        qWarning().noquote() << failure;
    QVERIFY2(failures.isEmpty(), "fields differ from the manifest's (listed above)");
}

// Starts the test with a core application and no display. The .moc include must follow the class,
// as the generated code needs its full definition.
QTEST_GUILESS_MAIN(TestWhoisFields)
#include "tst_whoisfields.moc"
