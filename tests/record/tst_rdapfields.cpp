/*
 * Checks how an RDAP answer in JSON becomes a RecordFields. One test reads a full domain object
 * field by field, one maps single status words to their EPP spelling, and one feeds broken or
 * sparse JSON to see which fields stay unset. They all go through ExtractRdapFields and share no
 * state, so their order does not matter.
 */
#include <QTest>

#include "record/rdapfields.h"

// addColumn and QFETCH carry values through Qt's meta-type system, which has to know this type for
// the dnssec column of partial_data().
Q_DECLARE_METATYPE(std::optional<bool>)

class TestRdapFields : public QObject {
    Q_OBJECT

private slots:
    void domain();
    void statuses_data();
    void statuses();
    void partial_data();
    void partial();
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
    // Comes from "last changed", with its +02:00 kept; the later "last update of RDAP database" of
    // 2026 must not replace it.
    QCOMPARE(f.updated, QStringLiteral("2024-08-14T07:01:34+02:00"));
    // The registrar's entity, not the registrant's; its control character is a blank.
    QCOMPARE(f.registrar, QStringLiteral("Example Registrar, Inc."));
    QCOMPARE(f.registrarIanaId, QStringLiteral("376"));
    QCOMPARE(f.status, (QStringList{QStringLiteral("clientDeleteProhibited"),
                                    QStringLiteral("clientTransferProhibited"),
                                    QStringLiteral("serverHold")}));
    QCOMPARE(f.nameservers, (QStringList{QStringLiteral("a.iana-servers.net"),
                                         QStringLiteral("b.iana-servers.net")}));
    QCOMPARE(f.dnssec, std::optional<bool>(true));
    // None of the events gives a date on which the name becomes free, so no drop may be set.
    QVERIFY(!f.drop);
}

void TestRdapFields::statuses_data() {
    QTest::addColumn<QString>("rdap");
    QTest::addColumn<QString>("epp");
    // The one word here whose EPP form is a different word; the multi-word ones are joined in
    // camel case, as "client hold" to "clientHold".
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
    QTest::newRow("already epp") << "clientUpdateProhibited"
                                 << "clientUpdateProhibited";
    // A word without an EPP counterpart is kept in lower case rather than dropped.
    QTest::newRow("no epp code") << "Locked"
                                 << "locked";
}

void TestRdapFields::statuses() {
    QFETCH(QString, rdap);
    QFETCH(QString, epp);
    // The word goes in unescaped, so a row must not hold a quote or a backslash.
    const QByteArray json = "{\"status\": [\"" + rdap.toUtf8() + "\"]}";
    QCOMPARE(ExtractRdapFields(json).status, QStringList{epp});
}

void TestRdapFields::partial_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("registrarIanaId");
    QTest::addColumn<std::optional<bool>>("dnssec");
    // Input that is no JSON object gives an empty record, not an error.
    QTest::newRow("not json") << QByteArray("<html>") << true << "" << std::optional<bool>();
    QTest::newRow("array") << QByteArray("[1,2]") << true << "" << std::optional<bool>();
    QTest::newRow("empty object") << QByteArray("{}") << true << "" << std::optional<bool>();
    // A known "unsigned" is a value: dnssec is set to false, so the record is not empty.
    QTest::newRow("unsigned") << QByteArray(R"({"secureDNS": {"delegationSigned": false}})")
                              << false << "" << std::optional<bool>(false);
    // The text "true" is not a JSON boolean and leaves dnssec unset instead of being converted.
    QTest::newRow("signed as text") << QByteArray(R"({"secureDNS": {"delegationSigned": "true"}})")
                                    << true << "" << std::optional<bool>();
    // The identifier may be a number as well as a string; 292 is read as "292".
    QTest::newRow("numeric iana id")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "IANA Registrar ID", "identifier": 292}]}]})")
        << false << "292" << std::optional<bool>();
    // A blank among the digits rejects the whole identifier; it is not cut to "29".
    QTest::newRow("iana id not digits")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "IANA Registrar ID", "identifier": "29 2"}]}]})")
        << true << "" << std::optional<bool>();
    QTest::newRow("other id type")
        << QByteArray(R"({"entities": [{"roles": ["registrar"], "publicIds":
             [{"type": "Registry ID", "identifier": "77"}]}]})")
        << true << "" << std::optional<bool>();
    // An expiration that cannot be read as a date leaves the field empty, so the raw text "soon"
    // does not pass through.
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
    QCOMPARE(f.isEmpty(), empty);
    QCOMPARE(f.registrarIanaId, registrarIanaId);
    QCOMPARE(f.dnssec, dnssec);
}

QTEST_GUILESS_MAIN(TestRdapFields)
#include "tst_rdapfields.moc"
