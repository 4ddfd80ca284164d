/*
 * Feeds hand-written RDAP JSON to ExtractRdapFields and compares the RecordFields it returns with
 * literal values. Three tests are table-driven: a _data slot fills the columns and rows, and Qt
 * Test then calls the slot of the same base name once per row, which reads the row with QFETCH.
 * The others build one answer and check it directly, one of them against what ExtractWhoisFields
 * reads for the same name. The tests share no changing state, so the order in which they run does
 * not matter.
 */
#include <QTest>

#include "record/rdapfields.h"
#include "record/whoisfields.h"

// A table cell is stored by its meta-type. The dnssec column of partial_data needs the optional
// itself, because "not given" and "false" are different results there.
Q_DECLARE_METATYPE(std::optional<bool>)

class TestRdapFields : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds tests among the private slots. A slot ending in _data is not a test: it must
    // carry the name of its test plus that suffix, or its rows are never used.
    void domain();
    void statuses_data();
    void statuses();
    void partial_data();
    void partial();
    void registrar_data();
    void registrar();
    void sameAsWhois();
    void bounds();
};

namespace {

const QByteArray kDomain = R"({
  "objectClassName": "domain",
  "ldhName": "EXAMPLE.COM",
  "status": ["client delete prohibited", "client transfer prohibited", "server hold"],
  "events": [
    {"eventAction": "registration", "eventDate": "1995-08-14T04:00:00Z"},
    {"eventAction": "expiration", "eventDate": "2026-08-13T04:00:00Z"},
    {"eventAction": "last changed", "eventDate": "2024-08-14T07:01:34+02:00"},
    {"eventAction": "last update of RDAP database", "eventDate": "2026-03-14T09:26:53Z"}
  ],
  "entities": [
    {"objectClassName": "entity", "roles": ["registrant"],
     "vcardArray": ["vcard", [["version", {}, "text", "4.0"], ["fn", {}, "text", "Holder"]]]},
    {"objectClassName": "entity", "roles": ["registrar"],
     "publicIds": [{"type": "IANA Registrar ID", "identifier": "376"}],
     "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                              ["fn", {}, "text", "Example Registrar,\u001b Inc."]]]}
  ],
  "nameservers": [
    {"objectClassName": "nameserver", "ldhName": "A.IANA-SERVERS.NET"},
    {"objectClassName": "nameserver", "ldhName": "b.iana-servers.net."}
  ],
  "secureDNS": {"delegationSigned": true}
})";

}  // namespace

void TestRdapFields::domain() {
    const RecordFields f = ExtractRdapFields(kDomain);
    QCOMPARE(f.created, QStringLiteral("1995-08-14T04:00:00Z"));
    QCOMPARE(f.expires, QStringLiteral("2026-08-13T04:00:00Z"));
    // The offset is kept as written: the same instant in UTC, 05:01:34Z, would fail here.
    QCOMPARE(f.updated, QStringLiteral("2024-08-14T07:01:34+02:00"));
    // The registrar's entity, not the registrant's; its control character is a blank.
    QCOMPARE(f.registrar, QStringLiteral("Example Registrar, Inc."));
    QCOMPARE(f.registrarIanaId, QStringLiteral("376"));
    // List comparison minds the order, so the statuses must come out in the order of the JSON
    // array.
    QCOMPARE(f.status, (QStringList{QStringLiteral("clientDeleteProhibited"),
                                    QStringLiteral("clientTransferProhibited"),
                                    QStringLiteral("serverHold")}));
    QCOMPARE(f.nameservers, (QStringList{QStringLiteral("a.iana-servers.net"),
                                         QStringLiteral("b.iana-servers.net")}));
    // Compared with an optional, so that a value left unset fails just as false would.
    QCOMPARE(f.dnssec, std::optional<bool>(true));
    // The answer has an expiry but says nothing of a drop, and none may be worked out from the
    // expiry here.
    QVERIFY(!f.drop);
}

// RDAP writes statuses as words with blanks, EPP as one word with inner capitals. The rows fix the
// mapping between the two, and what becomes of a value outside it.
void TestRdapFields::statuses_data() {
    QTest::addColumn<QString>("rdap");
    QTest::addColumn<QString>("epp");
    // The one row where the word itself changes: RDAP's "active" stands for EPP's "ok".
    QTest::newRow("active is ok") << "active"
                                  << "ok";
    QTest::newRow("inactive") << "inactive"
                              << "inactive";
    QTest::newRow("redemption") << "redemption period"
                                << "redemptionPeriod";
    QTest::newRow("pending delete") << "pending delete"
                                    << "pendingDelete";
    QTest::newRow("auto renew") << "auto renew period"
                                << "autoRenewPeriod";
    QTest::newRow("client hold") << "client hold"
                                 << "clientHold";
    QTest::newRow("server renew") << "server renew prohibited"
                                  << "serverRenewProhibited";
    // A server may already send the EPP spelling. Its inner capitals must survive, unlike those of
    // an unknown word.
    QTest::newRow("already epp") << "clientUpdateProhibited"
                                 << "clientUpdateProhibited";
    // A status without an EPP code is kept in lower case, not dropped.
    QTest::newRow("no epp code") << "Locked"
                                 << "locked";
}

void TestRdapFields::statuses() {
    QFETCH(QString, rdap);
    QFETCH(QString, epp);
    // The value is pasted in without escaping, so a row must not hold a quote or a backslash.
    const QByteArray json = "{\"status\": [\"" + rdap.toUtf8() + "\"]}";
    QCOMPARE(ExtractRdapFields(json).status, QStringList{epp});
}

// Broken or sparse answers. The "empty" column is what isEmpty() must say: one readable field is
// enough to make it false.
void TestRdapFields::partial_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("registrarIanaId");
    QTest::addColumn<std::optional<bool>>("dnssec");
    // Neither text that is not JSON nor JSON with an array at its top is an error to the caller:
    // both give an empty record.
    QTest::newRow("not json") << QByteArray("<html>") << true << "" << std::optional<bool>();
    QTest::newRow("array") << QByteArray("[1,2]") << true << "" << std::optional<bool>();
    QTest::newRow("empty object") << QByteArray("{}") << true << "" << std::optional<bool>();
    // A known "false" is information, so this record is not empty although nothing else was read.
    QTest::newRow("unsigned") << QByteArray(R"({"secureDNS": {"delegationSigned": false}})")
                              << false << "" << std::optional<bool>(false);
    // The text "true" is no JSON boolean and leaves the field unset.
    QTest::newRow("signed as text") << QByteArray(R"({"secureDNS": {"delegationSigned": "true"}})")
                                    << true << "" << std::optional<bool>();
    // Some servers send the identifier as a number; it is read as the text "292".
    QTest::newRow("numeric iana id")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "IANA Registrar ID", "identifier": 292}]}]})")
        << false << "292" << std::optional<bool>();
    // One character that is no digit rejects the whole identifier: neither "29" nor "292" may come
    // out.
    QTest::newRow("iana id not digits")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "IANA Registrar ID", "identifier": "29 2"}]}]})")
        << true << "" << std::optional<bool>();
    // The type decides, not the place: the digits "77" would pass as an identifier.
    QTest::newRow("other id type")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "Registry ID", "identifier": "77"}]}]})")
        << true << "" << std::optional<bool>();
    QTest::newRow("bad event date")
        << QByteArray(R"({"events": [{"eventAction": "expiration", "eventDate": "soon"}]})") << true
        << "" << std::optional<bool>();
}

void TestRdapFields::partial() {
    QFETCH(QByteArray, json);
    QFETCH(bool, empty);
    QFETCH(QString, registrarIanaId);
    QFETCH(std::optional<bool>, dnssec);
    const RecordFields f = ExtractRdapFields(json);
    // The expiry has no column of its own, so in the "bad event date" row it is this check that
    // shows the date was not taken over.
    QCOMPARE(f.isEmpty(), empty);
    QCOMPARE(f.registrarIanaId, registrarIanaId);
    QCOMPARE(f.dnssec, dnssec);
}

// The registrar's name: its vCard's "fn", else its "org" (text or structured).
void TestRdapFields::registrar_data() {
    // The cell holds a vCard's property list without its "version" entry, which registrar() puts
    // in front.
    QTest::addColumn<QByteArray>("vcard");
    QTest::addColumn<QString>("name");
    QTest::newRow("fn") << QByteArray(R"([["fn", {}, "text", "Fn Name"],
                                          ["org", {}, "text", "Org Name"]])")
                        << "Fn Name";
    QTest::newRow("no fn: org") << QByteArray(R"([["org", {}, "text", "Org Name"]])") << "Org Name";
    // A name of blanks counts as none, so the organization is used.
    QTest::newRow("empty fn: org") << QByteArray(R"([["fn", {}, "text", " "],
                                                    ["org", {}, "text", "Org Name"]])")
                                   << "Org Name";
    // A structured value is an array; its first part is the name and the unit is left out.
    QTest::newRow("structured org")
        << QByteArray(R"([["org", {}, "text", ["Org Name", "Unit"]]])") << "Org Name";
    QTest::newRow("neither") << QByteArray(R"([["email", {}, "text", "a@example.net"]])") << "";
}

void TestRdapFields::registrar() {
    QFETCH(QByteArray, vcard);
    QFETCH(QString, name);
    // The row's opening bracket is cut by mid(1), since the list is already open before "version".
    // The row's last bracket closes the list, and "]}]}" closes the vCard, the entity, the
    // entities and the object. A row needs at least one property, or a comma would be left
    // hanging.
    const QByteArray json = R"({"entities": [{"roles": ["registrar"], "vcardArray": ["vcard",
        [["version", {}, "text", "4.0"], )" +
                            vcard.mid(1) + "]}]}";
    QCOMPARE(ExtractRdapFields(json).registrar, name);
}

// One .com name, its WHOIS answer and its RDAP record: the same fields, statuses included
// ("ok" over WHOIS is "active" over RDAP), so that a watched name shows no change when the
// other protocol answers.
void TestRdapFields::sameAsWhois() {
    const QString whois = QStringLiteral(
        "   Domain Name: SAMENAME.COM\r\n"
        "   Registry Domain ID: 1234567_DOMAIN_COM-VRSN\r\n"
        "   Updated Date: 2025-02-03T04:05:06Z\r\n"
        "   Creation Date: 2001-02-03T04:05:06Z\r\n"
        "   Registry Expiry Date: 2030-02-03T04:05:06Z\r\n"
        "   Registrar: Same Registrar, LLC\r\n"
        "   Registrar IANA ID: 9999\r\n"
        "   Domain Status: ok https://icann.org/epp#ok\r\n"
        "   Domain Status: clientTransferProhibited "
        "https://icann.org/epp#clientTransferProhibited\r\n"
        "   Name Server: NS1.SAMEHOST.NET\r\n"
        "   Name Server: NS2.SAMEHOST.NET\r\n"
        "   DNSSEC: unsigned\r\n"
        ">>> Last update of whois database: 2026-03-14T09:26:53Z <<<\r\n");
    // The same facts in other spellings: a root dot on the domain and on one host, other letter
    // case, and events in another order than the WHOIS lines.
    const QByteArray rdap = R"({"objectClassName": "domain", "ldhName": "SAMENAME.COM.",
      "status": ["active", "client transfer prohibited"],
      "events": [{"eventAction": "registration", "eventDate": "2001-02-03T04:05:06Z"},
                 {"eventAction": "expiration", "eventDate": "2030-02-03T04:05:06Z"},
                 {"eventAction": "last changed", "eventDate": "2025-02-03T04:05:06Z"},
                 {"eventAction": "last update of RDAP database",
                  "eventDate": "2026-03-14T09:26:53Z"}],
      "entities": [{"roles": ["registrar"],
                    "publicIds": [{"type": "IANA Registrar ID", "identifier": "9999"}],
                    "vcardArray": ["vcard", [["version", {}, "text", "4.0"],
                                             ["fn", {}, "text", "Same Registrar, LLC"]]]}],
      "nameservers": [{"ldhName": "ns1.samehost.net."}, {"ldhName": "NS2.SAMEHOST.NET"}],
      "secureDNS": {"delegationSigned": false}})";
    const RecordFields w = ExtractWhoisFields(whois, u"com");
    const RecordFields r = ExtractRdapFields(rdap);
    // The WHOIS side is first held to literal values, so that two empty status lists could not
    // pass as equal below.
    QCOMPARE(w.status,
             (QStringList{QStringLiteral("ok"), QStringLiteral("clientTransferProhibited")}));
    QCOMPARE(r.status, w.status);
    QCOMPARE(r.created, w.created);
    QCOMPARE(r.expires, w.expires);
    QCOMPARE(r.updated, w.updated);
    QCOMPARE(r.registrar, w.registrar);
    QCOMPARE(r.registrarIanaId, w.registrarIanaId);
    QCOMPARE(r.nameservers, w.nameservers);
    QCOMPARE(r.dnssec, w.dnssec);
}

// Lists and values are cut as a WHOIS record's are; a placeholder event date is left out.
void TestRdapFields::bounds() {
    // Year one is a well-formed date, so it has to be refused for its value. The 1000 letters are
    // there to exceed the length limit.
    QByteArray json = R"({"events": [{"eventAction": "registration",
                                      "eventDate": "0001-01-01T00:00:00Z"}],
        "entities": [{"roles": ["registrar"], "vcardArray": ["vcard",
            [["version", {}, "text", "4.0"], ["fn", {}, "text", ")" +
                      QByteArray(1000, 'R') + R"("]]]}], "status": [)";
    // The first entry goes without a comma. The numbers make the entries distinct, so a shorter
    // list is due to the limit and not to dropped duplicates.
    for (int i = 0; i < 500; ++i)
        json += (i ? ",\"status " : "\"status ") + QByteArray::number(i) + '"';
    json += "], \"nameservers\": [";
    for (int i = 0; i < 500; ++i)
        json += (i ? ",{\"ldhName\": \"ns" : "{\"ldhName\": \"ns") + QByteArray::number(i) +
                ".example.net\"}";
    json += "]}";
    const RecordFields f = ExtractRdapFields(json);
    QVERIFY(f.created.isEmpty());
    // Compared with the limits exactly: the inputs above must stay longer than these constants for
    // the checks to hold.
    QCOMPARE(f.registrar.size(), kMaxRecordValueChars);
    QCOMPARE(f.status.size(), kMaxRecordListItems);
    QCOMPARE(f.nameservers.size(), kMaxRecordListItems);
    // The cut keeps the head of the list, not its tail.
    QCOMPARE(f.nameservers.first(), QStringLiteral("ns0.example.net"));
}

// Runs without a display, as nothing here needs a GUI. The .moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRdapFields)
#include "tst_rdapfields.moc"
