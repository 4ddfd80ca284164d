/*
 * Checks both directions of the DNS message code: the queries that DnsQueryWire builds and the
 * verdicts that ReadDelegationAnswer gives on replies. Queries are parsed back field by field and
 * then compared with the bytes libldns produces for the same question. Replies start as an
 * AnswerShape of textual records, become wire bytes through AnswerWire, and are read back with the
 * name, type and id that were supposedly asked. Most reply rows start from one matching reply and
 * change a single aspect, so the verdict can be traced to that change.
 */
#include <QTest>
#include <cstdlib>
#include <utility>

#include "dns/dnsmessage.h"
#include "dnsfixture.h"

// Last: included before the C++ headers, ldns.h makes clang 14 fail on libstdc++ (__is_signed).
#include <ldns/ldns.h>

namespace {

// readAnswer passes this id as the expected one, so a reply built with another id must be
// rejected. The raw bytes of the "11 bytes" row begin with it as well.
constexpr quint16 kId = 0x5a3c;

// An answer to "shop.example. IN NS" with id kId unless the caller changes them.
AnswerShape Reply(int rcode = 0) {
    // Fields not set here keep the defaults of AnswerShape. The question has to match what row()
    // asks, or the reply would be malformed before its records are looked at.
    AnswerShape shape;
    shape.id = kId;
    shape.rcode = rcode;
    shape.question = "shop.example. IN NS";
    return shape;
}

// Its owner is the parent zone, as in a negative answer from the parent's servers.
const QByteArray kSoa =
    "example. 900 IN SOA a.nic.example. hostmaster.nic.example. 2027010301 1800 900 604800 900";

}  // namespace

class TestDnsMessage : public QObject {
    Q_OBJECT
private slots:
    void queryWire_data();
    void queryWire();
    void queryRefusesNonNames_data();
    void queryRefusesNonNames();
    void readAnswer_data();
    void readAnswer();
};

void TestDnsMessage::queryWire_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("id");
    QTest::addColumn<QByteArray>("sent");

    // The ids include 0 and 65535, the ends of the 16-bit range, where a sign or width mistake
    // would show.
    QTest::newRow("ns") << QByteArray("shop.example") << int(DnsType::Ns) << 0x1234
                        << QByteArray("shop.example.");
    QTest::newRow("a, id 0") << QByteArray("probe.example") << int(DnsType::A) << 0
                             << QByteArray("probe.example.");
    QTest::newRow("aaaa, id 65535, idna")
        << QByteArray("xn--bcher-kva.example") << int(DnsType::Aaaa) << 0xffff
        << QByteArray("xn--bcher-kva.example.");
    // The final dot must not be doubled, and the letters go out in the case given.
    QTest::newRow("trailing dot taken")
        << QByteArray("Shop.Example.") << int(DnsType::Soa) << 7 << QByteArray("Shop.Example.");
    // 63 bytes is the longest label DNS allows; the refusal rows hold the 64-byte counterpart.
    QTest::newRow("63-byte label") << QByteArray(63, 'a') + ".example" << int(DnsType::Ns) << 9
                                   << QByteArray(63, 'a') + ".example.";
}

// The query is one question, class IN, recursion not desired, with an EDNS0 buffer size.
void TestDnsMessage::queryWire() {
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    QFETCH(int, id);
    QFETCH(QByteArray, sent);
    const QByteArray wire =
        DnsQueryWire(name, static_cast<DnsType>(type), static_cast<quint16>(id));
    QueryRead query;
    // The separate field checks come first because they name the field that is wrong, which the
    // byte comparison at the end cannot do.
    QVERIFY(ReadQuery(wire, &query));
    QCOMPARE(query.id, id);
    QCOMPARE(query.questions, 1);
    QCOMPARE(query.name, sent);
    QCOMPARE(query.type, type);
    QCOMPARE(query.qclass, 1);
    QVERIFY(!query.rd);
    QVERIFY(!query.qr);
    QCOMPARE(query.opcode, 0);
    QCOMPARE(query.ednsUdpSize, 1232);
    // Byte for byte what libldns makes of the same query.
    ldns_rdf *qname = nullptr;
    QCOMPARE(ldns_str2rdf_dname(&qname, name.constData()), LDNS_STATUS_OK);
    // The packet takes over qname without copying it, so ldns_pkt_free below releases both.
    ldns_pkt *pkt = ldns_pkt_query_new(qname, static_cast<ldns_rr_type>(type), LDNS_RR_CLASS_IN, 0);
    QVERIFY(pkt);
    // The packet is brought in line with our query: same id, no recursion, and a UDP size, which
    // is what makes ldns append the OPT record.
    ldns_pkt_set_id(pkt, static_cast<uint16_t>(id));
    ldns_pkt_set_rd(pkt, false);
    ldns_pkt_set_edns_udp_size(pkt, 1232);
    uint8_t *ldnsWire = nullptr;
    size_t ldnsSize = 0;
    const ldns_status status = ldns_pkt2wire(&ldnsWire, pkt, &ldnsSize);
    // Freed before the status is checked, because a failing QCOMPARE returns from the function at
    // once.
    ldns_pkt_free(pkt);
    QCOMPARE(status, LDNS_STATUS_OK);
    // Copies the bytes, so the C buffer can be released before the last comparison.
    const QByteArray expected(reinterpret_cast<const char *>(ldnsWire),
                              static_cast<qsizetype>(ldnsSize));
    std::free(ldnsWire);
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(wire.toHex(), expected.toHex());
}

// Each row breaks one rule for names, and queryRefusesNonNames expects the same refusal for all of
// them.
void TestDnsMessage::queryRefusesNonNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("root") << QByteArray(".");
    QTest::newRow("empty label") << QByteArray("shop..example");
    QTest::newRow("leading dot") << QByteArray(".shop.example");
    QTest::newRow("64-byte label") << QByteArray(64, 'a') + ".example";
    // Every label is within its limit and only the total is too long: four times 64 bytes, 8 for
    // "example" and 1 for the root make 265.
    QTest::newRow("over 255 bytes") << (QByteArray(63, 'a') + '.').repeated(4) + "example";
    // After C++ unescaping the name holds a backslash and a dot, which master-file syntax reads as
    // one label containing a dot.
    QTest::newRow("escaped dot") << QByteArray("shop\\.example");
    // \046 is the decimal escape for a dot, so this is the previous case in its other spelling.
    QTest::newRow("decimal escape") << QByteArray("shop\\046example");
    QTest::newRow("space") << QByteArray("shop example");
    // The explicit length of 13 keeps the bytes after the zero; without it the array would end at
    // "shop", a valid name.
    QTest::newRow("zero byte") << QByteArray("shop\0.example", 13);
    // The literal is split because the "c" of "cher" is a hex digit and would be read as part of
    // \xbc.
    QTest::newRow("utf-8") << QByteArray(
        "b\xc3\xbc"
        "cher.example");
}

// A name that is not plain letters, digits and hyphens in labels is never sent: an escape of
// the master-file syntax would ask another question than the one checked.
void TestDnsMessage::queryRefusesNonNames() {
    QFETCH(QByteArray, name);
    // An empty array is how DnsQueryWire reports a refusal.
    QVERIFY(DnsQueryWire(name, DnsType::Ns, 1).isEmpty());
    // The reader refuses such a name too, even though the reply itself is well formed.
    const QByteArray anyAnswer = AnswerWire(Reply());
    QCOMPARE(ReadDelegationAnswer(anyAnswer, name, DnsType::Ns, kId).kind,
             DelegationKind::Malformed);
}

void TestDnsMessage::readAnswer_data() {
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QByteArray>("asked");
    QTest::addColumn<int>("type");
    QTest::addColumn<DelegationKind>("kind");
    QTest::addColumn<QList<QByteArray>>("nameservers");
    QTest::addColumn<QByteArray>("zoneLines");

    const QList<QByteArray> none;
    const QByteArray shop = "shop.example";
    const int ns = int(DnsType::Ns);
    // Builds a row that asks for the NS set of shop.example. The shape is encoded during the call,
    // so a block may change it afterwards and add a second row. Rows that need other bytes,
    // another name or another type call newRow directly.
    auto row = [&](const char *tag, const AnswerShape &shape, DelegationKind kind,
                   const QList<QByteArray> &servers = {}, const QByteArray &lines = {}) {
        QTest::newRow(tag) << AnswerWire(shape) << shop << ns << kind << servers << lines;
    };

    {
        // A referral from the TLD's servers: NS in authority, glue beside unrelated addresses.
        AnswerShape shape = Reply();
        // ns2 comes twice and NS1 in mixed case: the expected list is in lower case, sorted and
        // without duplicates.
        shape.authority = {"shop.example. 172800 IN NS ns2.host.example.",
                           "shop.example. 172800 IN NS NS1.Host.Example.",
                           "shop.example. 172800 IN NS ns2.host.example."};
        // Only address records of a listed server are kept as glue. The address of other.example
        // and the TXT record of ns2 must both disappear.
        shape.additional = {"ns1.host.example. 172800 IN A 192.0.2.1",
                            "ns1.host.example. 172800 IN AAAA 2001:db8::1",
                            "other.example. 172800 IN A 192.0.2.9",
                            "ns2.host.example. 172800 IN TXT \"not an address\""};
        row("referral with glue", shape, DelegationKind::Delegated,
            {"ns1.host.example", "ns2.host.example"},
            "shop.example.\t172800\tIN\tNS\tns1.host.example.\n"
            "shop.example.\t172800\tIN\tNS\tns2.host.example.\n"
            "ns1.host.example.\t172800\tIN\tA\t192.0.2.1\n"
            "ns1.host.example.\t172800\tIN\tAAAA\t2001:db8::1\n");
    }
    {
        // The zone's own servers answer with its NS set (no zone cut below the suffix).
        AnswerShape shape = Reply();
        // Here the NS set stands in the answer section and not in authority; both places count as
        // a delegation.
        shape.aa = true;
        shape.answer = {"shop.example. 3600 IN NS ns.shop.example."};
        shape.additional = {"ns.shop.example. 3600 IN A 198.51.100.7"};
        row("ns in answer, in-zone glue", shape, DelegationKind::Delegated, {"ns.shop.example"},
            "shop.example.\t3600\tIN\tNS\tns.shop.example.\n"
            "ns.shop.example.\t3600\tIN\tA\t198.51.100.7\n");
    }
    {
        // Owner and question in other letter cases than the name asked.
        AnswerShape shape = Reply();
        // Names compare without regard to case, while the zone lines use one lower-case spelling.
        shape.question = "SHOP.Example. IN NS";
        shape.authority = {"Shop.EXAMPLE. 172800 IN NS ns1.host.example."};
        row("name case differs", shape, DelegationKind::Delegated, {"ns1.host.example"},
            "shop.example.\t172800\tIN\tNS\tns1.host.example.\n");
    }
    {
        AnswerShape shape = Reply(LDNS_RCODE_NXDOMAIN);
        shape.authority = {kSoa};
        row("nxdomain", shape, DelegationKind::NoDelegation);
    }
    {
        // The response code outranks the records: a name said not to exist has no delegation, even
        // with a matching NS record in the reply.
        AnswerShape shape = Reply(LDNS_RCODE_NXDOMAIN);
        shape.authority = {"shop.example. 172800 IN NS ns1.host.example."};
        row("nxdomain beside ns records", shape, DelegationKind::NoDelegation);
    }
    {
        // The name exists without NS records: response code NOERROR, an empty answer and the SOA
        // in authority.
        AnswerShape shape = Reply();
        shape.aa = true;
        shape.authority = {kSoa};
        row("nodata with the parent's soa", shape, DelegationKind::NoDelegation);
    }
    {
        // A lame server points back at the root.
        AnswerShape shape = Reply();
        // The owner of these records is the root and not the name asked, so following them would
        // report servers that know nothing of shop.example.
        shape.authority = {". 518400 IN NS a.root-servers.example.",
                           ". 518400 IN NS b.root-servers.example."};
        shape.additional = {"a.root-servers.example. 518400 IN A 192.0.2.53"};
        row("upward referral", shape, DelegationKind::NoDelegation);
    }
    {
        // The owner must equal the name asked. A parent's records do not count, nor do a child's
        // in the next block.
        AnswerShape shape = Reply();
        shape.authority = {"example. 172800 IN NS a.nic.example."};
        row("ns of the parent", shape, DelegationKind::NoDelegation);
    }
    {
        AnswerShape shape = Reply();
        shape.authority = {"www.shop.example. 172800 IN NS ns1.host.example."};
        row("ns of a child", shape, DelegationKind::NoDelegation);
    }
    {
        // The additional section supplies glue only; an NS record there proves no delegation.
        AnswerShape shape = Reply();
        shape.additional = {"shop.example. 172800 IN NS ns1.host.example."};
        row("ns in additional only", shape, DelegationKind::NoDelegation);
    }
    {
        // Same owner and type as a valid delegation, but class CH instead of IN.
        AnswerShape shape = Reply();
        shape.authority = {"shop.example. 172800 CH NS ns1.host.example."};
        row("ns of another class", shape, DelegationKind::NoDelegation);
    }
    {
        // The root as target names no host, and with no usable server left there is no delegation.
        AnswerShape shape = Reply();
        shape.authority = {"shop.example. 172800 IN NS ."};
        row("ns naming the root", shape, DelegationKind::NoDelegation);
    }
    {
        // The first target holds a space (\032) and the second a dot inside a label, so neither is
        // a host name. Such records are dropped one by one: the second row adds a proper server
        // and gets a delegation with just that one.
        AnswerShape shape = Reply();
        shape.authority = {"shop.example. 172800 IN NS ns\\032x.host.example.",
                           "shop.example. 172800 IN NS ns\\.x.host.example."};
        row("ns naming no host", shape, DelegationKind::NoDelegation);
        shape.authority.append("shop.example. 172800 IN NS ns1.host.example.");
        row("ns naming no host beside a server", shape, DelegationKind::Delegated,
            {"ns1.host.example"}, "shop.example.\t172800\tIN\tNS\tns1.host.example.\n");
    }
    {
        // The question was for NS, yet an address for the name itself shows that the name is in
        // use, which gets its own kind.
        AnswerShape shape = Reply();
        shape.answer = {"shop.example. 300 IN A 192.0.2.80"};
        row("address of the name", shape, DelegationKind::Address);
    }
    {
        // With both present the delegation wins, and the address of the name does not show up
        // among the zone lines.
        AnswerShape shape = Reply();
        shape.answer = {"shop.example. 300 IN AAAA 2001:db8::80"};
        shape.authority = {"shop.example. 172800 IN NS ns1.host.example."};
        row("address beside a delegation", shape, DelegationKind::Delegated, {"ns1.host.example"},
            "shop.example.\t172800\tIN\tNS\tns1.host.example.\n");
    }
    {
        AnswerShape shape = Reply();
        shape.answer = {"www.shop.example. 300 IN A 192.0.2.80"};
        row("address of another name", shape, DelegationKind::NoDelegation);
    }
    {
        // An alias counts like an address, provided its owner is the name asked, in any letter
        // case.
        AnswerShape shape = Reply();
        shape.answer = {"Shop.Example. 300 IN CNAME elsewhere.host.example."};
        row("alias of the name", shape, DelegationKind::Address);
        shape.answer = {"www.shop.example. 300 IN CNAME elsewhere.host.example."};
        row("alias of another name", shape, DelegationKind::NoDelegation);
    }
    {
        AnswerShape shape = Reply();
        shape.tc = true;
        row("truncated", shape, DelegationKind::Truncated);
    }
    {
        // A complete NS record does not help: with the TC bit set the server list may be partial,
        // so the verdict stays Truncated.
        AnswerShape shape = Reply();
        shape.tc = true;
        shape.authority = {"shop.example. 172800 IN NS ns1.host.example."};
        row("truncated referral", shape, DelegationKind::Truncated);
    }
    // SERVFAIL has a kind of its own, while the four codes after it share Refused.
    row("servfail", Reply(LDNS_RCODE_SERVFAIL), DelegationKind::ServerFailure);
    row("refused", Reply(LDNS_RCODE_REFUSED), DelegationKind::Refused);
    row("notauth", Reply(LDNS_RCODE_NOTAUTH), DelegationKind::Refused);
    row("notimp", Reply(LDNS_RCODE_NOTIMPL), DelegationKind::Refused);
    row("formerr", Reply(LDNS_RCODE_FORMERR), DelegationKind::Refused);
    {
        // BADVERS: NOERROR in the header, 16 with the OPT record's bits.
        AnswerShape shape = Reply();
        // The full code is the OPT bits times 16 plus the header's four bits, here 1 * 16 + 0.
        // Reading the header alone would accept the delegation below.
        shape.ednsExtendedRcode = 1;
        shape.authority = {"shop.example. 172800 IN NS ns1.host.example."};
        row("extended rcode", shape, DelegationKind::Refused);
    }

    // Not an answer to this query: nothing in it counts, a delegation least of all.
    const QList<QByteArray> delegation = {"shop.example. 172800 IN NS ns1.host.example."};
    {
        AnswerShape shape = Reply();
        // Flips the lowest bit, giving 0x5a3d, so a comparison of only part of the id could miss
        // it.
        shape.id = kId ^ 1;
        shape.authority = delegation;
        row("wrong id", shape, DelegationKind::Malformed);
    }
    {
        AnswerShape shape = Reply();
        shape.qr = false;
        shape.authority = delegation;
        row("not a response", shape, DelegationKind::Malformed);
    }
    {
        AnswerShape shape = Reply();
        shape.opcode = LDNS_PACKET_NOTIFY;
        shape.authority = delegation;
        row("notify, not a query", shape, DelegationKind::Malformed);
    }
    // The first entry spells out std::pair so that the element type of the list can be deduced;
    // the others convert to it.
    for (const auto &[tag, question] : {std::pair{"other name", "shop2.example. IN NS"},
                                        {"parent name", "example. IN NS"},
                                        {"other type", "shop.example. IN A"},
                                        {"other class", "shop.example. CH NS"}}) {
        AnswerShape shape = Reply();
        shape.question = question;
        shape.authority = delegation;
        row(QByteArray("wrong question: ").append(tag).constData(), shape,
            DelegationKind::Malformed);
    }
    {
        AnswerShape shape = Reply();
        shape.question.clear();
        shape.authority = delegation;
        row("no question", shape, DelegationKind::Malformed);
    }
    {
        // The question is required for negative replies as well: without it, "no such name" could
        // be about any name.
        AnswerShape shape = Reply(LDNS_RCODE_NXDOMAIN);
        shape.question.clear();
        row("nxdomain without question", shape, DelegationKind::Malformed);
    }
    {
        // Cut inside its last record: not DNS, whatever its first bytes say.
        AnswerShape shape = Reply();
        shape.authority = delegation;
        const QByteArray whole = AnswerWire(shape);
        QTest::newRow("cut short") << whole.left(whole.size() - 3) << shop << ns
                                   << DelegationKind::Malformed << none << QByteArray();
    }
    QTest::newRow("empty") << QByteArray() << shop << ns << DelegationKind::Malformed << none
                           << QByteArray();
    // Shorter than the 12-byte DNS header, though it begins with the expected id and the response
    // bit.
    QTest::newRow("11 bytes") << QByteArray::fromHex("5a3c8400000100000000") << shop << ns
                              << DelegationKind::Malformed << none << QByteArray();
    // Read as a header, the first two letters would be the id 0x4854, which is not kId.
    QTest::newRow("text") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << shop << ns
                          << DelegationKind::Malformed << none << QByteArray();
    {
        // A header that counts more records than follow.
        AnswerShape shape = Reply();
        QByteArray wire = AnswerWire(shape);
        wire[9] = 3;  // ANCOUNT low byte
        QTest::newRow("counts over the end")
            << wire << shop << ns << DelegationKind::Malformed << none << QByteArray();
    }
    {
        // The name asked may carry its trailing dot.
        AnswerShape shape = Reply();
        // The result must be the same as without the dot; in particular the zone lines must not
        // end the owner in two dots.
        shape.authority = delegation;
        QTest::newRow("asked with trailing dot")
            << AnswerWire(shape) << QByteArray("shop.example.") << ns << DelegationKind::Delegated
            << QList<QByteArray>{"ns1.host.example"}
            << QByteArray("shop.example.\t172800\tIN\tNS\tns1.host.example.\n");
    }
    {
        // The wildcard probe's A query: an address of the probe itself.
        AnswerShape shape = Reply();
        // The A question needs its own name and type, and an address is the expected finding here
        // and not a side effect of an NS query.
        shape.question = "qwertyuiopasdfghjklz.example. IN A";
        shape.answer = {"qwertyuiopasdfghjklz.example. 300 IN A 192.0.2.80"};
        QTest::newRow("probe address")
            << AnswerWire(shape) << QByteArray("qwertyuiopasdfghjklz.example") << int(DnsType::A)
            << DelegationKind::Address << none << QByteArray();
    }
}

void TestDnsMessage::readAnswer() {
    QFETCH(QByteArray, wire);
    QFETCH(QByteArray, asked);
    QFETCH(int, type);
    QFETCH(DelegationKind, kind);
    QFETCH(QList<QByteArray>, nameservers);
    QFETCH(QByteArray, zoneLines);
    // The id is fixed to kId, so rows about a wrong id change the reply and not this call.
    const DelegationAnswer answer =
        ReadDelegationAnswer(wire, asked, static_cast<DnsType>(type), kId);
    QCOMPARE(answer.kind, kind);
    // Order matters in this comparison, so it also checks the sorting of the servers.
    QCOMPARE(answer.nameservers, nameservers);
    QCOMPARE(answer.zoneLines, zoneLines);
    // Every verdict must come with an explanation, Delegated included.
    QVERIFY(!answer.detail.isEmpty());
}

QTEST_GUILESS_MAIN(TestDnsMessage)
#include "tst_dnsmessage.moc"
