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
    QDate date;
    QTime time;
    std::optional<int> offset;
    bool fraction = false;  // the time gives a fraction of a second
    bool valid() const { return date.isValid(); }
};

Instant ParseInstant(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?)?\s*)"
                       R"((Z|[+-]\d{2}(?::?\d{2})?|\(JST\)|\(GMT[+-]\d{1,2}:\d{2}\))?$)"));
    const QRegularExpressionMatch m = re.match(text);
    Instant instant;
    if (!m.hasMatch())
        return instant;
    instant.date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (m.capturedLength(4) > 0) {
        const int ms =
            m.capturedLength(7) > 0 ? (m.captured(7) + QStringLiteral("00")).left(3).toInt() : 0;
        instant.time =
            QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
        instant.fraction = m.capturedLength(7) > 0;
    }
    const QString zone = m.captured(8);
    if (zone == QLatin1StringView("Z")) {
        instant.offset = 0;
    } else if (zone == QLatin1StringView("(JST)")) {
        instant.offset = 9 * 3600;
    } else if (!zone.isEmpty()) {
        static const QRegularExpression offsetRe(QStringLiteral(R"(([+-])(\d{1,2}):?(\d{2})?)"));
        const QRegularExpressionMatch o = offsetRe.match(zone);
        const int seconds = o.captured(2).toInt() * 3600 + o.captured(3).toInt() * 60;
        instant.offset = o.captured(1) == QLatin1StringView("-") ? -seconds : seconds;
    }
    return instant;
}

// Equal as instants where both give a time and an offset; as wall-clock times where either
// gives no offset; as dates where either gives no time.
// Where only one gives a fraction of a second, to the second: a manifest may leave it out.
bool SameInstant(Instant a, Instant b) {
    if (!a.valid() || !b.valid())
        return false;
    if (!a.time.isValid() || !b.time.isValid())
        return a.date == b.date;
    if (a.fraction != b.fraction) {
        a.time = QTime(a.time.hour(), a.time.minute(), a.time.second());
        b.time = QTime(b.time.hour(), b.time.minute(), b.time.second());
    }
    if (a.offset && b.offset) {
        return QDateTime(a.date, a.time, Qt::OffsetFromUTC, *a.offset) ==
               QDateTime(b.date, b.time, Qt::OffsetFromUTC, *b.offset);
    }
    return QDateTime(a.date, a.time, Qt::UTC) == QDateTime(b.date, b.time, Qt::UTC);
}

// A status's letters and digits in lower case: "CLIENT_TRANSFER_PROHIBITED",
// "client transfer prohibited" and "clientTransferProhibited" are one status.
QString StatusKey(const QString &status) {
    QString key;
    for (const QChar c : status) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

QSet<QString> Keys(const QStringList &list, bool status) {
    QSet<QString> set;
    for (const QString &s : list)
        set.insert(status ? StatusKey(s) : s.toLower());
    return set;
}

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

class TestWhoisFields : public QObject {
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void expiryPrecedence();
    void controlCharacters();
    void realAnswers_data();
    void realAnswers();
};

void TestWhoisFields::layouts_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("fields");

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
    const RecordFields jpJapanese =
        Fields("2001-05-14", "2027-05-31", "2026-06-01T01:05:09+09:00", "", "", {"active"},
               {"ns1.example.jp", "ns2.example.net"});
    QTest::newRow("jp japanese, utf-8") << kJpJapanese.toUtf8() << Describe(jpJapanese);
    QTest::newRow("jp japanese, code page 932")
        << Encoded(kJpJapanese, "windows-31j") << Describe(jpJapanese);
    QTest::newRow("jp japanese, iso-2022-jp")
        << Encoded(kJpJapanese, "ISO-2022-JP") << Describe(jpJapanese);
    // A time without an offset in the .jp registry's layout is Japan time.
    QTest::newRow("co.jp japanese, iso-2022-jp")
        << Encoded(kCoJpJapanese, "ISO-2022-JP")
        << Describe(Fields("2001-03-22", "", "2026-04-01T01:05:57+09:00", "", "", {"connected"},
                           {"ns1.example.co.jp", "ns2.example.co.jp"}));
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
            RecordFields f =
                Fields("2005-10-15T20:00:00Z", "2019-10-15T21:00:00Z", "", "EXAMPLE-SU", "",
                       {"registered", "not delegated"}, {"ns1.example.ru"});
            f.drop = DropForecast{QDate(2019, 11, 18), QDate(2019, 11, 18),
                                  DropForecast::Source::Registry};
            return Describe(f);
        }();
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
    QCOMPARE(Describe(ExtractWhoisFields(DecodeAnswer(answer))), fields);
}

// The registry's own expiry wins over the registrar's, whichever comes first.
void TestWhoisFields::expiryPrecedence() {
    const QString registrarFirst = QStringLiteral(
        "Registrar Registration Expiration Date: 2027-01-01T00:00:00Z\n"
        "Registry Expiry Date: 2026-01-01T00:00:00Z\n");
    const QString registryFirst = QStringLiteral(
        "Registry Expiry Date: 2026-01-01T00:00:00Z\n"
        "Registrar Registration Expiration Date: 2027-01-01T00:00:00Z\n");
    QCOMPARE(ExtractWhoisFields(registrarFirst).expires, QStringLiteral("2026-01-01T00:00:00Z"));
    QCOMPARE(ExtractWhoisFields(registryFirst).expires, QStringLiteral("2026-01-01T00:00:00Z"));
}

// Escape sequences, tabs and other control characters never reach a value.
void TestWhoisFields::controlCharacters() {
    const QString answer = QString::fromUtf8(
        "Registrar: Evil\x1b[31m Registrar\x07\n"
        "Domain Status: client\x1bHold\n"
        "Name Server: ns1.\x1b.example\n");
    const RecordFields f = ExtractWhoisFields(answer);
    QCOMPARE(f.registrar, QStringLiteral("Evil [31m Registrar"));
    QCOMPARE(f.status, QStringList{QStringLiteral("clientHold")});
    QVERIFY(f.nameservers.isEmpty());
}

// Every field the manifests give for the registered answers of the collections of real
// answers is read the same way. A value the program gives must be the manifest's; a field it
// leaves out counts as missing, and is allowed only where the list below names the fault of
// the manifest or of the capture.
void TestWhoisFields::realAnswers_data() {
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("least");
    QTest::newRow("two registries") << int(RealAnswerSet::TwoRegistries) << 0;
    QTest::newRow("many tlds") << int(RealAnswerSet::ManyTlds) << 700;
    QTest::newRow("more tlds") << int(RealAnswerSet::MoreTlds) << 550;
}

void TestWhoisFields::realAnswers() {
    QFETCH(int, set);
    QFETCH(int, least);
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

    int right = 0, missing = 0, wrong = 0, excused = 0;
    QStringList failures;
    for (const QJsonValue &value : answers.fixtures()) {
        const QJsonObject fixture = value.toObject();
        if (fixture.value(QLatin1StringView("expected")).toString() != QLatin1StringView("MATCH"))
            continue;
        const QString id = fixture.value(QLatin1StringView("id")).toString();
        QFile answerFile(answers.answerPath(fixture));
        QVERIFY2(answerFile.open(QIODevice::ReadOnly), qPrintable(id));
        const RecordFields got = ExtractWhoisFields(DecodeAnswer(answerFile.readAll()));
        const QJsonObject want = fixture.value(QLatin1StringView("fields")).toObject();
        for (auto it = want.begin(); it != want.end(); ++it) {
            const QString key = it.key();
            if (faults.contains(id + QLatin1Char('/') + key)) {
                ++excused;
                continue;
            }
            bool same = false;
            QString gotText;
            if (key == QLatin1StringView("created") || key == QLatin1StringView("expires") ||
                key == QLatin1StringView("updated")) {
                gotText = key == QLatin1StringView("created")   ? got.created
                          : key == QLatin1StringView("expires") ? got.expires
                                                                : got.updated;
                same = SameInstant(ParseInstant(it.value().toString()), ParseInstant(gotText));
            } else if (key == QLatin1StringView("registrar")) {
                gotText = got.registrar;
                same = gotText == it.value().toString().trimmed();
            } else if (key == QLatin1StringView("status")) {
                gotText = got.status.join(QLatin1Char(','));
                same = Keys(got.status, true) == Keys(ToStringList(it.value()), true);
            } else if (key == QLatin1StringView("nameservers")) {
                gotText = got.nameservers.join(QLatin1Char(','));
                same = Keys(got.nameservers, false) == Keys(ToStringList(it.value()), false);
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown manifest field ") + key));
            }
            if (same) {
                ++right;
                continue;
            }
            ++(gotText.isEmpty() ? missing : wrong);
            failures.append(
                id + QLatin1Char(' ') + key +
                (gotText.isEmpty() ? QStringLiteral(" missing: want ")
                                   : QStringLiteral(" WRONG: want ")) +
                QString::fromUtf8(
                    QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)) +
                QStringLiteral(" got ") + gotText);
        }
    }
    qInfo().noquote() << QStringLiteral("fields: %1 right, %2 missing, %3 wrong, %4 excused")
                             .arg(right)
                             .arg(missing)
                             .arg(wrong)
                             .arg(excused);
    QVERIFY(right + missing + wrong >= least);
    for (const QString &failure : failures)
        qWarning().noquote() << failure;
    QVERIFY2(failures.isEmpty(), "fields differ from the manifest's (listed above)");
}

QTEST_GUILESS_MAIN(TestWhoisFields)
#include "tst_whoisfields.moc"
