// The zone transfer job against a scripted server on loopback, for what a real server does
// not do on demand (closing mid-transfer, another id, unsigned messages, a flood), and against
// a real NSD for the transfers themselves, with and without TSIG.

// Before libldns: without it, ldns/common.h defines bool, true and false as macros, which
// breaks clang's reading of libstdc++ and turns false into an int.
#include <stdbool.h>

#include <ldns/ldns.h>
#include <QBuffer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "dns/axfrjob.h"
#include "support/blackhole.h"
#include "support/nsdserver.h"

namespace {

// Upper bound for the waits on the job's finished() and on dig. It is well above the 300 and 400
// ms limits that boundedInTimeAndBytes expects to fire and below the 60 s ones it keeps out of the
// way, so a limit that does not fire shows as an unfinished transfer.
constexpr int kWaitMs = 20000;
constexpr char kZone[] = "example.test";
constexpr char kSecret[] = "bWPmCM71cE22riOam4Ioiq1nIYQzQQXvn1AwnMchYDDpc2E=";
constexpr char kOtherSecret[] = "YW3ctEmwek2kBCVpMPEriFehwL3et2WlQM4dfL6xRFSenR==";

// The key name is the same whatever the secret, so a peer with kOtherSecret is known by name and
// fails on the signature, not on an unknown key.
TsigKey Key(const char *secret = kSecret, const char *algorithm = "hmac-sha256") {
    return TsigKey{"transfer-key", algorithm, secret};
}

// The zone's records as master-file lines: the SOA, then `delegations` delegations of two NS
// records each with made-up names.
QList<QByteArray> ZoneRecords(int delegations, quint32 serial = 2027010301) {
    // Gives 2 + 2 * delegations records: 20 delegations make 42. The SOA must stay first, as
    // ScriptedAxfrServer repeats the first record to close the zone and the "zone changed" row
    // takes it as its second SOA. The tab after the owner matters too, since Owners() cuts there.
    QList<QByteArray> records;
    records.append(QByteArray(kZone) + ".\t3600\tIN\tSOA\tns1." + kZone + ". hostmaster." + kZone +
                   ". " + QByteArray::number(serial) + " 7200 900 1209600 300");
    records.append(QByteArray(kZone) + ".\t3600\tIN\tNS\tns1." + kZone + ".");
    for (int i = 0; i < delegations; ++i) {
        const QByteArray owner = "name" + QByteArray::number(i) + '.' + kZone + '.';
        // The host number runs from 0 to 6 and starts again: name7 gets host0, as 7 % 7 is 0,
        // which is the line scriptedTransfers looks for.
        records.append(owner + "\t86400\tIN\tNS\tns1.host" + QByteArray::number(i % 7) +
                       ".example.net.");
        records.append(owner + "\t86400\tIN\tNS\tns2.host" + QByteArray::number(i % 7) +
                       ".example.net.");
    }
    return records;
}

// The records from ZoneRecords() carry their own TTL, so $TTL only matters for a line without one.
QByteArray MasterText(const QList<QByteArray> &records) {
    QByteArray text = "$TTL 3600\n";
    for (const QByteArray &record : records)
        text += record + '\n';
    return text;
}

// The owners of the lines written, in order.
QByteArrayList Owners(const QByteArray &text) {
    // Text that ends in a newline splits into one empty piece too many, which would spoil the
    // count. Lower case makes the comparison ignore letter case, as DNS names do.
    QByteArrayList owners;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty())
            owners.append(line.left(line.indexOf('\t')).toLower());
    }
    return owners;
}

// Cuts and lowers like the overload for text, so the two lists are equal when the job wrote these
// records in this order.
QByteArrayList Owners(const QList<QByteArray> &records) {
    QByteArrayList owners;
    for (const QByteArray &record : records)
        owners.append(record.left(record.indexOf('\t')).toLower());
    return owners;
}

// The message indexes from first to last.
QList<int> Range(int first, int last) {
    // Both ends are included: Range(1, 99) has 99 indexes and Range(1, 100) has 100, the two sides
    // of the limit on unsigned messages. A last below first gives an empty list.
    QList<int> range;
    for (int i = first; i <= last; ++i)
        range.append(i);
    return range;
}

// Frees the rdf together with its data. What the server keeps in an RdfPtr is a clone or a new
// rdf, so freeing it leaves the packets alone.
struct RdfFree {
    void operator()(ldns_rdf *rdf) const { ldns_rdf_deep_free(rdf); }
};
using RdfPtr = std::unique_ptr<ldns_rdf, RdfFree>;

// A server that answers one AXFR query as its script says, its messages built with libldns.
class ScriptedAxfrServer : public QObject {
public:
    // The defaults give a complete, unsigned answer without errors. Message indexes count from 0,
    // so -1 matches no message. records must not be empty, since its first entry is copied to the
    // end, and perMessage must be above 0, or the split into messages would not advance.
    struct Script {
        QList<QByteArray> records;       // the zone, first SOA included; the closing SOA is added
        int perMessage = 3;              // records per message
        std::optional<TsigKey> key;      // signs with it (a wrong one, for a test) when given
        QList<int> unsignedMessages;     // message indexes sent without TSIG
        int wrongIdAt = -1;              // the message sent with another id
        int closeAfter = -1;             // messages sent before the connection is closed
        int rcode = LDNS_RCODE_NOERROR;  // of the first message, which then ends the answer
        bool silent = false;             // reads the query and says nothing
        QByteArray extraRecord;          // put in the second message (a record outside, say)
    };

    // Port 0 lets the system pick a free port, which port() reads back. The server works from the
    // event loop of the thread it lives in, so a test has to keep that loop running while it waits
    // for an answer.
    explicit ScriptedAxfrServer(Script script) : m_script(std::move(script)) {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    // The query as received, and whether it was signed with the script's key and valid.
    ldns_pkt *query() const { return m_query.get(); }
    // Stays false when the script has no key, when the query is unsigned and when verification
    // fails, so a false value alone does not tell which.
    bool querySignedValid() const { return m_querySignedValid; }

private:
    struct PktFree {
        void operator()(ldns_pkt *pkt) const { ldns_pkt_free(pkt); }
    };

    // TCP may deliver the query in pieces, so bytes are gathered until the two-byte length and the
    // whole message are there: a length of 45 waits for 47 bytes. Once m_query is set, further
    // data is dropped, so one server object answers a single query, over all its connections
    // together.
    void onRead(QTcpSocket *socket) {
        m_received += socket->readAll();
        if (m_query || m_received.size() < 2)
            return;
        // Without the uchar casts, a byte above 127 would turn negative where char is signed and
        // spoil the length.
        const int length = (uchar(m_received.at(0)) << 8) | uchar(m_received.at(1));
        if (m_received.size() < 2 + length)
            return;
        const QByteArray wire = m_received.mid(2, length);
        ldns_pkt *query = nullptr;
        if (ldns_wire2pkt(&query, reinterpret_cast<const uint8_t *>(wire.constData()),
                          size_t(wire.size())) != LDNS_STATUS_OK) {
            socket->abort();
            return;
        }
        // m_query takes ownership, and the raw pointer stays good for the lines below. From here
        // on query() is non-null, for a silent script as well, which abortReportsNothing waits
        // for.
        m_query.reset(query);
        RdfPtr mac;
        // The MAC, field 3 of the TSIG data, is kept whatever the verification says, because the
        // first signature of the answer has to cover it. A server with the wrong secret therefore
        // still answers and signs, and it is up to the client to reject that. The nullptr says
        // that no earlier MAC went into the query's signature.
        if (m_script.key && ldns_pkt_tsig(query)) {
            m_querySignedValid = ldns_pkt_tsig_verify(
                query, reinterpret_cast<const uint8_t *>(wire.constData()), size_t(wire.size()),
                m_script.key->name.constData(), m_script.key->secretBase64.constData(), nullptr);
            mac.reset(ldns_rdf_clone(ldns_rr_rdf(ldns_pkt_tsig(query), 3)));
        }
        if (m_script.silent)
            return;
        answer(socket, ldns_pkt_id(query), std::move(mac));
    }

    // Builds and sends every message; the prior MAC chains each signature to the last.
    void answer(QTcpSocket *socket, quint16 id, RdfPtr priorMac) {
        // The repeated first record closes the transfer. With 20 delegations that makes 43
        // records, cut by threes into 15 messages, the last of which, index 14, holds the closing
        // SOA alone. QVERIFY and QCOMPARE below return from the function when they fail, so it has
        // to stay void.
        QList<QByteArray> records = m_script.records;
        records.append(records.constFirst());
        QList<QList<QByteArray>> messages;
        for (qsizetype i = 0; i < records.size(); i += m_script.perMessage)
            messages.append(records.mid(i, m_script.perMessage));
        // Placed at the end of message index 1, so the job has taken in a good message before it
        // meets this record. An answer of a single message goes out without it.
        if (!m_script.extraRecord.isEmpty() && messages.size() > 1)
            messages[1].append(m_script.extraRecord);
        // One message without records, which still carries the question and, with a key, a
        // signature.
        if (m_script.rcode != LDNS_RCODE_NOERROR)
            messages = {{}};
        // Wire bytes of the messages sent since the last signature, without their length prefixes.
        QByteArray unsignedRun;
        for (qsizetype index = 0; index < messages.size(); ++index) {
            // Checked before the message is built, so closeAfter is the number of messages sent: 6
            // lets out indexes 0 to 5, 18 records. disconnectFromHost() first writes what is
            // queued, so the client can read these before it sees the close.
            if (index == m_script.closeAfter) {
                socket->disconnectFromHost();
                return;
            }
            ldns_pkt *pkt = ldns_pkt_new();
            // The cast wraps 65535 + 1 to 0, so the altered id differs from the real one for any
            // value.
            ldns_pkt_set_id(pkt, index == m_script.wrongIdAt ? quint16(id + 1) : id);
            ldns_pkt_set_qr(pkt, true);
            ldns_pkt_set_aa(pkt, true);
            ldns_pkt_set_rcode(pkt, uint8_t(m_script.rcode));
            // The later messages go out without a question. The packet takes over the record, so
            // it is freed along with it.
            if (index == 0) {
                ldns_rr *question = ldns_rr_new();
                ldns_rr_set_owner(question, ldns_dname_new_frm_str(kZone));
                ldns_rr_set_type(question, LDNS_RR_TYPE_AXFR);
                ldns_rr_set_class(question, LDNS_RR_CLASS_IN);
                ldns_rr_set_question(question, true);
                ldns_pkt_push_rr(pkt, LDNS_SECTION_QUESTION, question);
            }
            for (const QByteArray &text : messages.at(index)) {
                ldns_rr *rr = nullptr;
                QVERIFY(ldns_rr_new_frm_str(&rr, text.constData(), 3600, nullptr, nullptr) ==
                        LDNS_STATUS_OK);
                ldns_pkt_push_rr(pkt, LDNS_SECTION_ANSWER, rr);
            }
            const bool sign = m_script.key && !m_script.unsignedMessages.contains(int(index));
            if (sign) {
                // After an unsigned run the signature covers the prior MAC, then the run.
                QByteArray covered(reinterpret_cast<const char *>(ldns_rdf_data(priorMac.get())),
                                   qsizetype(ldns_rdf_size(priorMac.get())));
                // With indexes 2 and 3 unsigned, message 4 is signed over the MAC of message 1,
                // then the bytes of 2 and 3, then its own. Without a run this adds nothing and the
                // prior MAC stands alone.
                covered += unsignedRun;
                RdfPtr macAndRun(ldns_rdf_new_frm_data(
                    LDNS_RDF_TYPE_INT16_DATA, size_t(covered.size()), covered.constData()));
                // Message 0 is signed over the query's MAC and the full set of TSIG variables. The
                // later ones use the short form with the timers only, asked for by the final 1,
                // and take MAC and run as one prior value. 300 is the clock difference allowed, in
                // seconds.
                const ldns_status status =
                    index == 0
                        ? ldns_pkt_tsig_sign(pkt, m_script.key->name.constData(),
                                             m_script.key->secretBase64.constData(), 300,
                                             m_script.key->algorithmDomain().constData(),
                                             priorMac.get())
                        : ldns_pkt_tsig_sign_next(pkt, m_script.key->name.constData(),
                                                  m_script.key->secretBase64.constData(), 300,
                                                  m_script.key->algorithmDomain().constData(),
                                                  macAndRun.get(), 1);
                QCOMPARE(status, LDNS_STATUS_OK);
                // Cloned because the packet that owns the MAC is freed below, while the next
                // signature still needs it.
                priorMac.reset(ldns_rdf_clone(ldns_rr_rdf(ldns_pkt_tsig(pkt), 3)));
            }
            uint8_t *wire = nullptr;
            size_t size = 0;
            QCOMPARE(ldns_pkt2wire(&wire, pkt, &size), LDNS_STATUS_OK);
            ldns_pkt_free(pkt);
            const QByteArray bytes(reinterpret_cast<const char *>(wire), qsizetype(size));
            std::free(wire);
            // A signature covers the run before it, so the run starts anew. An unsigned message
            // joins the run, and whichever message is signed next must account for it.
            if (sign)
                unsignedRun.clear();
            else
                unsignedRun += bytes;
            // Over TCP a two-byte length, high byte first, goes ahead of each message: 300 bytes
            // give 1 and 44. It is no part of what gets signed, which is why unsignedRun took the
            // bytes without it.
            QByteArray framed(2, Qt::Uninitialized);
            framed[0] = char(size >> 8);
            framed[1] = char(size & 0xff);
            socket->write(framed + bytes);
        }
        socket->disconnectFromHost();
    }

    Script m_script;
    QTcpServer m_server;
    QByteArray m_received;
    std::unique_ptr<ldns_pkt, PktFree> m_query;
    bool m_querySignedValid = false;
};

// finishedCount is kept beside finished to catch a job that reports twice. text is what reached
// the output device, filled in for failed transfers as well.
struct Transfer {
    bool finished = false;
    int finishedCount = 0;
    AxfrResult result;
    QByteArray text;
};

// Runs one job and copies out what the tests look at, since the job and its buffer end with this
// function. The buffer is declared before the job, so it outlives the job that writes to it. The
// spy is connected before start(), so a signal sent from inside start() is counted, finished stays
// false and the test fails.
Transfer RunTransfer(const QByteArray &zone, quint16 port, const std::optional<TsigKey> &key,
                     AxfrLimits limits = {}) {
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    AxfrJob job(zone, QStringLiteral("127.0.0.1"), port, key, &out, limits);
    QSignalSpy spy(&job, &AxfrJob::finished);
    job.start();
    Transfer transfer;
    // Never inside start().
    transfer.finished = spy.count() == 0 && spy.wait(kWaitMs);
    QTest::qWait(20);  // a second finished() would come now
    transfer.finishedCount = int(spy.count());
    transfer.result = job.result();
    transfer.text = out.data();
    return transfer;
}

}  // namespace

// Qt Test runs a slot once for each row of the _data slot that shares its name. The slots build
// their own server and job on each run, so no state passes from one row to the next.
class TestAxfrJob : public QObject {
    Q_OBJECT
private slots:
    void scriptedTransfers_data();
    void scriptedTransfers();
    void boundedInTimeAndBytes_data();
    void boundedInTimeAndBytes();
    void abortReportsNothing();
    void nsdTransfers_data();
    void nsdTransfers();
    void nsdLongZoneSigned();
    void scriptedUnsignedRunsAcceptedByDig();
};

// The server signs when serverSecret is not empty and the client when clientKey is true, so a row
// can set the two at odds. Message indexes count from 0, while the error texts count messages from
// 1.
void TestAxfrJob::scriptedTransfers_data() {
    QTest::addColumn<int>("delegations");
    QTest::addColumn<bool>("clientKey");
    QTest::addColumn<QByteArray>("serverSecret");  // empty: the server does not sign
    QTest::addColumn<QList<int>>("unsignedMessages");
    QTest::addColumn<int>("wrongIdAt");
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QByteArray>("extraRecord");
    QTest::addColumn<QString>("error");  // a piece of the error; empty: the transfer succeeds
    QTest::addColumn<int>("written");    // records written before the failure; -1: any

    const QByteArray secret = kSecret;
    const QByteArray none;
    const int ok = LDNS_RCODE_NOERROR;
    // 20 delegations: 42 records and the closing SOA, 15 messages of three.
    QTest::newRow("open") << 20 << bool(false) << none << QList<int>{} << -1 << -1 << ok << none
                          << QString() << -1;
    QTest::newRow("signed, every message")
        << 20 << bool(true) << secret << QList<int>{} << -1 << -1 << ok << none << QString() << -1;
    QTest::newRow("signed, a run left unsigned")
        << 20 << bool(true) << secret << QList<int>{1, 2, 3, 4, 5, 9} << -1 << -1 << ok << none
        << QString() << -1;
    // 160 delegations give 322 records and the closing SOA, 108 messages. Indexes 1 to 99 are the
    // longest run the job is to accept; index 100 is signed and covers them.
    QTest::newRow("signed, 99 unsigned in a row")
        << 160 << bool(true) << secret << Range(1, 99) << -1 << -1 << ok << none << QString() << -1;
    // One unsigned message more breaks the limit. The three records expected are those of message
    // 0, as nothing after it was covered by a signature.
    QTest::newRow("signed, 100 unsigned in a row")
        << 160 << bool(true) << secret << Range(1, 100) << -1 << -1 << ok << none
        << QStringLiteral("more than 99 messages in a row") << 3;
    // Index 14 is the last of the 15 messages, so no later signature can cover it.
    QTest::newRow("last message unsigned")
        << 20 << bool(true) << secret << QList<int>{14} << -1 << -1 << ok << none
        << QStringLiteral("last message carries no valid TSIG") << -1;
    QTest::newRow("first message unsigned")
        << 20 << bool(true) << secret << QList<int>{0} << -1 << -1 << ok << none
        << QStringLiteral("first answer carries no TSIG") << -1;
    QTest::newRow("server does not sign")
        << 20 << bool(true) << none << QList<int>{} << -1 << -1 << ok << none
        << QStringLiteral("first answer carries no TSIG") << -1;
    QTest::newRow("server signs with another secret")
        << 20 << bool(true) << QByteArray(kOtherSecret) << QList<int>{} << -1 << -1 << ok << none
        << QStringLiteral("TSIG verification failed") << -1;
    // Index 4 is the fifth message. The four before it hold 4 * 3 = 12 records, which a transfer
    // without a key may write as they come.
    QTest::newRow("another id") << 20 << bool(false) << none << QList<int>{} << 4 << -1 << ok
                                << none << QStringLiteral("message 5 answers another query") << 12;
    QTest::newRow("closed mid-transfer")
        << 20 << bool(false) << none << QList<int>{} << -1 << 6 << ok << none
        << QStringLiteral("before the zone's end, after 18") << 18;
    // Messages 0 to 4 are signed and give 15 records. Indexes 5 and 6 are sent too, but the
    // connection closes before a signature covers them, so their six records must not show up in
    // the output.
    QTest::newRow("closed mid-run of unsigned messages")
        << 20 << bool(true) << secret << QList<int>{5, 6} << -1 << 7 << ok << none
        << QStringLiteral("before the zone's end") << 15;
    QTest::newRow("closed before any answer")
        << 20 << bool(false) << none << QList<int>{} << -1 << 0 << ok << none
        << QStringLiteral("without an answer") << -1;
    QTest::newRow("refused") << 20 << bool(false) << none << QList<int>{} << -1 << -1
                             << int(LDNS_RCODE_REFUSED) << none
                             << QStringLiteral("refused the transfer of example.test (REFUSED)")
                             << -1;
    QTest::newRow("notauth, signed")
        << 20 << bool(true) << secret << QList<int>{} << -1 << -1 << int(LDNS_RCODE_NOTAUTH) << none
        << QStringLiteral("refused the transfer") << -1;
    QTest::newRow("servfail") << 20 << bool(false) << none << QList<int>{} << -1 << -1
                              << int(LDNS_RCODE_SERVFAIL) << none
                              << QStringLiteral("answered SERVFAIL") << -1;
    QTest::newRow("record outside the zone")
        << 20 << bool(false) << none << QList<int>{} << -1 << -1 << ok
        << QByteArray("www.example.org.\t300\tIN\tA\t192.0.2.1")
        << QStringLiteral("record outside the zone") << -1;
    // The extra record is an SOA of the same zone with serial 2027010302, while the transfer began
    // with 2027010301.
    QTest::newRow("zone changed") << 20 << bool(false) << none << QList<int>{} << -1 << -1 << ok
                                  << ZoneRecords(0, 2027010302).constFirst()
                                  << QStringLiteral("the zone changed") << -1;
}

void TestAxfrJob::scriptedTransfers() {
    QFETCH(int, delegations);
    QFETCH(bool, clientKey);
    QFETCH(QByteArray, serverSecret);
    QFETCH(QString, error);
    QFETCH(int, written);
    ScriptedAxfrServer::Script script;
    script.records = ZoneRecords(delegations);
    if (!serverSecret.isEmpty())
        script.key = Key(serverSecret.constData());
    QFETCH(QList<int>, unsignedMessages);
    QFETCH(int, wrongIdAt);
    QFETCH(int, closeAfter);
    QFETCH(int, rcode);
    QFETCH(QByteArray, extraRecord);
    script.unsignedMessages = unsignedMessages;
    script.wrongIdAt = wrongIdAt;
    script.closeAfter = closeAfter;
    script.rcode = rcode;
    script.extraRecord = extraRecord;
    ScriptedAxfrServer server(script);
    // The client's key holds kSecret in all keyed rows; a wrong secret is put on the server's
    // side.
    const std::optional<TsigKey> key = clientKey ? std::optional<TsigKey>(Key()) : std::nullopt;

    const Transfer transfer = RunTransfer(kZone, server.port(), key);
    QVERIFY(transfer.finished);
    QCOMPARE(transfer.finishedCount, 1);

    // The query: an AXFR of the zone without recursion, signed when a key is given.
    QVERIFY(server.query());
    QCOMPARE(ldns_pkt_rd(server.query()), false);
    QCOMPARE(ldns_rr_get_type(ldns_rr_list_rr(ldns_pkt_question(server.query()), 0)),
             LDNS_RR_TYPE_AXFR);
    QCOMPARE(ldns_pkt_tsig(server.query()) != nullptr, clientKey);
    // The server can confirm the query's signature only with the secret the client used, so the
    // other rows are left out.
    if (clientKey && serverSecret == kSecret)
        QVERIFY(server.querySignedValid());

    // A failed transfer must still account for its output: the byte and record counts have to
    // match the text written. The error must not contain the key's secret.
    if (!error.isEmpty()) {
        QVERIFY2(!transfer.result.ok, transfer.text.constData());
        QVERIFY2(transfer.result.error.contains(error), qPrintable(transfer.result.error));
        QVERIFY(!transfer.result.error.contains(QLatin1String(kSecret)));
        QCOMPARE(transfer.result.bytesWritten, qint64(transfer.text.size()));
        QCOMPARE(qint64(Owners(transfer.text).size()), transfer.result.records);
        // What came before the failure, and with a key only what a signature covered.
        if (written >= 0)
            QCOMPARE(transfer.result.records, qint64(written));
        return;
    }
    QVERIFY2(transfer.result.ok, qPrintable(transfer.result.error));
    QCOMPARE(transfer.result.serial, quint32(2027010301));
    // 42 records for 20 delegations, though 43 were sent: the closing SOA marks the end and is not
    // written a second time. The comparison of owners also fixes their order.
    QCOMPARE(transfer.result.records, qint64(script.records.size()));
    QCOMPARE(transfer.result.bytesWritten, qint64(transfer.text.size()));
    QCOMPARE(Owners(transfer.text), Owners(script.records));
    QVERIFY(transfer.text.contains("name7.example.test.\t86400\tIN\tNS\tns2.host0.example.net."));
}

// The rows for a time limit make that one short and leave the others far off, so the error can be
// pinned to the limit under test. The errors give seconds: 300 ms reads as 0.3 s.
void TestAxfrJob::boundedInTimeAndBytes_data() {
    QTest::addColumn<QString>("server");  // scripted, silent, blackhole (connect hangs), closed
    QTest::addColumn<int>("connectMs");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<int>("totalMs");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QString>("error");
    // The default cap also marks the rows that do not test it: the check at the end of the test
    // compares maxBytes with this same default.
    const qint64 noCap = AxfrLimits().maxBytes;
    QTest::newRow("silent server, idle limit")
        << QStringLiteral("silent") << 5000 << 300 << 60000 << noCap
        << QStringLiteral("nothing received for 0.3 s");
    QTest::newRow("silent server, whole-transfer limit")
        << QStringLiteral("silent") << 5000 << 60000 << 400 << noCap
        << QStringLiteral("the transfer took longer than 0.4 s");
    QTest::newRow("connection never opens")
        << QStringLiteral("blackhole") << 300 << 60000 << 60000 << noCap
        << QStringLiteral("no connection within 0.3 s");
    QTest::newRow("connection refused") << QStringLiteral("closed") << 5000 << 60000 << 60000
                                        << noCap << QStringLiteral("connecting to 127.0.0.1:");
    QTest::newRow("byte cap") << QStringLiteral("scripted") << 5000 << 60000 << 60000
                              << qint64(2000) << QStringLiteral("passed its limit of 2000 bytes");
}

void TestAxfrJob::boundedInTimeAndBytes() {
    QFETCH(QString, server);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, error);
    ScriptedAxfrServer::Script script;
    // 1002 records and the closing SOA, in 11 messages of up to 100. A record takes at least 11
    // bytes on the wire, so the answer passes 11000 bytes, far above the cap of 2000.
    script.records = ZoneRecords(500);
    script.perMessage = 100;
    script.silent = server == QLatin1String("silent");
    ScriptedAxfrServer scripted(script);
    Blackhole blackhole;
    // The scripted server listens in all rows; the blackhole and closed rows merely point the job
    // at another port.
    quint16 port = scripted.port();
    if (server == QLatin1String("blackhole")) {
        QVERIFY(blackhole.start());
        port = blackhole.port();
    } else if (server == QLatin1String("closed")) {
        port = ClosedPort();
    }
    AxfrLimits limits;
    QFETCH(int, connectMs);
    QFETCH(int, idleMs);
    QFETCH(int, totalMs);
    limits.connectTimeoutMs = connectMs;
    limits.idleTimeoutMs = idleMs;
    limits.totalTimeoutMs = totalMs;
    limits.maxBytes = maxBytes;
    const Transfer transfer = RunTransfer(kZone, port, std::nullopt, limits);
    QVERIFY(transfer.finished);
    QCOMPARE(transfer.finishedCount, 1);
    QVERIFY(!transfer.result.ok);
    QVERIFY2(transfer.result.error.contains(error), qPrintable(transfer.result.error));
    if (maxBytes != AxfrLimits().maxBytes)
        QVERIFY(transfer.result.bytesReceived > maxBytes);
}

// After abort() there must be no finished(), neither at once nor from a timer later on. Waiting
// for the query first makes sure the abort meets a job that is waiting for its answer. The 300 ms
// are three times the idle limit, so an idle timer left running would fire within them.
void TestAxfrJob::abortReportsNothing() {
    ScriptedAxfrServer::Script script;
    script.records = ZoneRecords(5);
    script.silent = true;
    ScriptedAxfrServer server(script);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    AxfrLimits limits;
    limits.idleTimeoutMs = 100;
    AxfrJob job(kZone, QStringLiteral("127.0.0.1"), server.port(), std::nullopt, &out, limits);
    QSignalSpy spy(&job, &AxfrJob::finished);
    job.start();
    QTRY_VERIFY(server.query());
    job.abort();
    QTest::qWait(300);  // past the idle limit
    QCOMPARE(spy.count(), 0);
}

// The algorithm goes to the server and the client alike, so no row tests a mismatch there. What
// varies is the secret, the algorithm as such and the zone asked for.
void TestAxfrJob::nsdTransfers_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("clientSecret");  // empty: no key
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("algorithm");  // of the key, both sides
    QTest::newRow("open zone") << QByteArray("open.test") << QByteArray() << QString()
                               << QByteArray("hmac-sha256");
    // NSD matches its access list on the key too: a zone open to unsigned queries only.
    QTest::newRow("open zone, signed query")
        << QByteArray("open.test") << QByteArray(kSecret) << QStringLiteral("refused the transfer")
        << QByteArray("hmac-sha256");
    QTest::newRow("tsig zone") << QByteArray("keyed.test") << QByteArray(kSecret) << QString()
                               << QByteArray("hmac-sha256");
    QTest::newRow("tsig zone without key")
        << QByteArray("keyed.test") << QByteArray() << QStringLiteral("refused the transfer")
        << QByteArray("hmac-sha256");
    // NSD knows the key's name but holds another secret, so the refusal carries a TSIG error
    // beside the rcode, and the job has to report both.
    QTest::newRow("tsig zone, wrong key")
        << QByteArray("keyed.test") << QByteArray(kOtherSecret)
        << QStringLiteral("refused the transfer of keyed.test (NOTAUTH, BADSIG)")
        << QByteArray("hmac-sha256");
    QTest::newRow("tsig zone, hmac-sha384") << QByteArray("keyed.test") << QByteArray(kSecret)
                                            << QString() << QByteArray("hmac-sha384");
    QTest::newRow("tsig zone, hmac-sha512") << QByteArray("keyed.test") << QByteArray(kSecret)
                                            << QString() << QByteArray("hmac-sha512");
    QTest::newRow("no transfer") << QByteArray("closed.test") << QByteArray()
                                 << QStringLiteral("refused the transfer")
                                 << QByteArray("hmac-sha256");
    QTest::newRow("zone not served")
        << QByteArray("other.test") << QByteArray() << QStringLiteral("refused the transfer")
        << QByteArray("hmac-sha256");
}

void TestAxfrJob::nsdTransfers() {
    NSD_OR_SKIP();
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, clientSecret);
    QFETCH(QString, error);
    QFETCH(QByteArray, algorithm);
    NsdServer nsd;
    nsd.setTsigKey({"transfer-key.", algorithm, kSecret});
    QHash<QByteArray, QList<QByteArray>> zones;
    // One server holds the three zones with the same records under different origins; other.test
    // is left out, for the row that asks for a zone not served. Replacing kZone changes the owners
    // and the names inside the zone, while the example.net hosts stay as they are.
    for (const auto &[origin, transfer] :
         {std::pair{QByteArray("open.test"), NsdServer::Transfer::Open},
          std::pair{QByteArray("keyed.test"), NsdServer::Transfer::Tsig},
          std::pair{QByteArray("closed.test"), NsdServer::Transfer::None}}) {
        QList<QByteArray> records = ZoneRecords(30);
        for (QByteArray &record : records)
            record.replace(kZone, origin);
        zones.insert(origin, records);
        nsd.addZone(origin, MasterText(records), transfer);
    }
    NSD_START(nsd);
    const std::optional<TsigKey> key =
        clientSecret.isEmpty() ? std::nullopt
                               : std::optional<TsigKey>(Key(clientSecret, algorithm.constData()));
    // libldns 1.8.3 cannot compute hmac-sha384; a libldns that can must transfer with it.
    if (key && !TsigAlgorithmWorks(algorithm))
        error = QStringLiteral("libldns could not sign the query with ") +
                QString::fromLatin1(algorithm);
    const Transfer transfer = RunTransfer(zone, nsd.port(), key);
    QVERIFY(transfer.finished);
    QCOMPARE(transfer.finishedCount, 1);
    if (!error.isEmpty()) {
        QVERIFY(!transfer.result.ok);
        QVERIFY2(transfer.result.error.contains(error), qPrintable(transfer.result.error));
        QCOMPARE(transfer.result.records, qint64(0));
        return;
    }
    QVERIFY2(transfer.result.ok, qPrintable(transfer.result.error));
    QCOMPARE(transfer.result.serial, quint32(2027010301));
    // NSD sends the records in an order of its own: the same set, the SOA first.
    QByteArrayList got = Owners(transfer.text);
    QByteArrayList want = Owners(zones.value(zone));
    // Checked before the sort, which does not keep the order. Sorting leaves duplicates in place,
    // so each delegated name must still turn up twice, once for each NS record.
    QCOMPARE(got.constFirst(), zone + '.');
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    QCOMPARE(got, want);
}

// A zone of many messages, each signature chained to the one before (NSD 4 signs them all).
void TestAxfrJob::nsdLongZoneSigned() {
    NSD_OR_SKIP();
    NsdServer nsd;
    nsd.setTsigKey({"transfer-key.", "hmac-sha256", kSecret});
    // 40002 records. A DNS message over TCP holds at most 65535 bytes, so the zone has to be
    // spread over many messages.
    QList<QByteArray> records = ZoneRecords(20000);
    nsd.addZone(kZone, MasterText(records), NsdServer::Transfer::Tsig);
    NSD_START(nsd);
    const Transfer transfer = RunTransfer(kZone, nsd.port(), Key());
    QVERIFY(transfer.finished);
    QVERIFY2(transfer.result.ok, qPrintable(transfer.result.error));
    QCOMPARE(transfer.result.records, qint64(records.size()));
    qInfo("%d messages, %d signed, %lld bytes received", transfer.result.messages,
          transfer.result.signedMessages, transfer.result.bytesReceived);
    QVERIFY(transfer.result.messages > 10);
    QCOMPARE(Owners(transfer.text).size(), records.size());
}

// The scripted server's unsigned runs are what BIND's own verifier accepts, so the cases above
// test the job against signatures as RFC 8945 makes them, not against a mirror of its code.
void TestAxfrJob::scriptedUnsignedRunsAcceptedByDig() {
    const QString dig = QStandardPaths::findExecutable(QStringLiteral("dig"));
    if (dig.isEmpty())
        QSKIP("dig is not installed (Debian: bind9-dnsutils)");
    // The second round is the counter-check: the server signs with another secret while dig keeps
    // kSecret, so dig has to complain. Without it, a change in dig's wording could let the first
    // round pass for nothing.
    for (const bool wrongSecret : {false, true}) {
        ScriptedAxfrServer::Script script;
        script.records = ZoneRecords(20);
        script.key = Key(wrongSecret ? kOtherSecret : kSecret);
        // Two runs, of three messages and of two; the messages at indexes 4 and 9 sign over them.
        script.unsignedMessages = {1, 2, 3, 7, 8};
        ScriptedAxfrServer server(script);
        QProcess process;
        process.start(dig, {QStringLiteral("@127.0.0.1"), QStringLiteral("-p"),
                            QString::number(server.port()), QStringLiteral("-y"),
                            QStringLiteral("hmac-sha256:transfer-key:") + QLatin1String(kSecret),
                            QLatin1String(kZone), QStringLiteral("AXFR")});
        // The server answers from this thread's event loop. qWaitFor() keeps that loop turning,
        // whereas QProcess::waitForFinished() would block it and dig would wait for an answer that
        // could not be sent.
        QVERIFY(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs));
        const QByteArray out = process.readAllStandardOutput();
        // 42 records and the closing SOA, in 15 messages. Both rounds must get the whole zone, so
        // that the verdict below rests on the signatures and not on a transfer cut short.
        QVERIFY2(out.contains("XFR size: 43 records (messages 15"), out.constData());
        const bool accepted = !out.contains("TSIG could not be validated") &&
                              !out.contains("failed") && !out.contains("tsig verify");
        QVERIFY2(accepted != wrongSecret, out.constData());
    }
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included after
// the class because Q_OBJECT stands in a .cpp file and the generated code needs the full
// definition.
QTEST_GUILESS_MAIN(TestAxfrJob)
#include "tst_axfrjob.moc"
