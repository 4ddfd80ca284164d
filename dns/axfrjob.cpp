/*
 * Transfers one zone by AXFR over TCP and writes it to a device as master file text, checking TSIG
 * signatures when a key is given. start() builds, signs and frames the query; onReadyRead cuts the
 * incoming stream into messages, and readMessage checks each one and passes its records to
 * writeRecords. With a key, records reach the device only once a signature covers them, which ties
 * the prior MAC, the unsigned run and the held text together. A run ends once, through fail() or
 * succeed(), which emit finished(), or silently through abort(); m_done guards that.
 */
#include "dns/axfrjob.h"

// Before libldns: without it, ldns/common.h defines bool, true and false as macros, which
// breaks clang's reading of libstdc++ and turns false into an int.
#include <stdbool.h>

#include <ldns/ldns.h>
#include <QDateTime>
#include <QIODevice>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <cstdlib>

namespace {

// Messages are QStrings: QLatin1String::arg takes no numbers.
QString L1(const char *text) {
    return QString::fromLatin1(text);
}

// The seconds of difference a signature's time may have from this machine's clock, as
// servers sign by default (RFC 8945).
constexpr quint16 kTsigFudgeSeconds = 300;
// RFC 8945: a server may leave out the signature of up to 99 messages in a row.
constexpr int kMaxUnsignedRun = 99;
// Positions in a TSIG record's data, counted from 0: algorithm, time signed, fudge, MAC, original
// id, error, other data. In an SOA the serial follows the two names, so its index is 2.
constexpr int kTsigMacIndex = 3;
constexpr int kTsigTimeIndex = 1;
constexpr int kTsigFudgeIndex = 2;
constexpr int kTsigErrorIndex = 5;
constexpr int kSoaSerialIndex = 2;
constexpr int kTsigTimeBytes = 6;
constexpr qint64 kReadBufferBytes = 256 * 1024;

struct PktFree {
    void operator()(ldns_pkt *pkt) const { ldns_pkt_free(pkt); }
};
// A deep free releases the data along with the rdf, so an RdfPtr must hold its own copy and never
// a pointer into a packet; hence the ldns_rdf_clone calls below.
struct RdfFree {
    void operator()(ldns_rdf *rdf) const { ldns_rdf_deep_free(rdf); }
};
using PktPtr = std::unique_ptr<ldns_pkt, PktFree>;
using RdfPtr = std::unique_ptr<ldns_rdf, RdfFree>;

QString RcodeName(int rcode) {
    if (const ldns_lookup_table *entry = ldns_lookup_by_id(ldns_rcodes, rcode))
        return QString::fromLatin1(entry->name);
    return L1("rcode %1").arg(rcode);
}

// The TSIG error codes a server puts in its unsigned answer (RFC 8945).
QString TsigErrorName(int code) {
    switch (code) {
        case 16:
            return L1("BADSIG");
        case 17:
            return L1("BADKEY");
        case 18:
            return L1("BADTIME");
        case 22:
            return L1("BADTRUNC");
        default:
            return L1("TSIG error %1").arg(code);
    }
}

// Names are compared as DNS names, without regard to letter case; a null on either side counts as
// different.
bool SameName(const ldns_rdf *a, const ldns_rdf *b) {
    return a && b && ldns_dname_compare(a, b) == 0;
}

QString Plural(qint64 count, const char *one, const char *many) {
    return QString::number(count) + QLatin1Char(' ') + L1(count == 1 ? one : many);
}

}  // namespace

// Finds out by trial: signs a small query that is never sent and looks at the status. A probe that
// cannot be built also counts as not working.
bool TsigAlgorithmWorks(const QByteArray &algorithm) {
    ldns_pkt *query = nullptr;
    if (ldns_pkt_query_new_frm_str(&query, "probe.invalid.", LDNS_RR_TYPE_SOA, LDNS_RR_CLASS_IN,
                                   0) != LDNS_STATUS_OK)
        return false;
    PktPtr owner(query);
    const QByteArray domain = algorithm + '.';
    // A throwaway secret: only whether libldns can compute the MAC is asked.
    return ldns_pkt_tsig_sign(query, "probe.", "cHJvYmU=", kTsigFudgeSeconds, domain.constData(),
                              nullptr) == LDNS_STATUS_OK;
}

struct AxfrJob::Ldns {
    RdfPtr zone;
    RdfPtr keyName;
    RdfPtr algorithm;
    // The MAC the next signature covers: the query's, then the last signed answer's.
    RdfPtr priorMac;
};

// The job writes to out but does not open, flush or close it here; that stays with the caller, who
// must keep it alive until the job is over.
AxfrJob::AxfrJob(const QByteArray &zoneAce, const QString &host, quint16 port,
                 std::optional<TsigKey> key, QIODevice *out, AxfrLimits limits, QObject *parent)
    : QObject(parent),
      m_zoneAce(zoneAce),
      m_host(host),
      m_port(port),
      m_key(std::move(key)),
      m_out(out),
      m_limits(limits),
      m_ldns(std::make_unique<Ldns>()) {
    // Three limits run side by side: connecting, silence between two reads, and the whole
    // transfer. The last one stops a server that sends just enough to keep the idle timer from
    // firing.
    for (QTimer *timer : {&m_connectTimer, &m_idleTimer, &m_totalTimer})
        timer->setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        // Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 s.
        onTimeout(L1("no connection within %1 s").arg(m_limits.connectTimeoutMs / 1000.0));
    });
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        onTimeout(L1("nothing received for %1 s").arg(m_limits.idleTimeoutMs / 1000.0));
    });
    connect(&m_totalTimer, &QTimer::timeout, this, [this] {
        onTimeout(L1("the transfer took longer than %1 s").arg(m_limits.totalTimeoutMs / 1000.0));
    });
}

// Defaulted here, where Ldns is a complete type, which deleting it needs.
AxfrJob::~AxfrJob() = default;

void AxfrJob::start() {
    // A job runs once; a second call does nothing, even after the first has ended.
    if (m_started)
        return;
    m_started = true;
    // Everything, a failure to begin included, is reported from the event loop.
    QTimer::singleShot(0, this, [this] {
        // abort() may have come between start() and this turn of the event loop.
        if (m_done)
            return;
        QByteArray zone = m_zoneAce;
        if (!zone.endsWith('.'))
            zone += '.';
        m_ldns->zone.reset(ldns_dname_new_frm_str(zone.constData()));
        // An empty name has become `.` by now, which parses as the root, so the emptiness of
        // m_zoneAce is tested as well.
        if (!m_ldns->zone || m_zoneAce.isEmpty()) {
            fail(L1("%1 is not a zone name").arg(QString::fromLatin1(m_zoneAce)));
            return;
        }
        // The query takes over the name it is given, so it gets a copy; the zone's own is needed
        // to check every answer.
        ldns_pkt *query = ldns_pkt_query_new(ldns_rdf_clone(m_ldns->zone.get()), LDNS_RR_TYPE_AXFR,
                                             LDNS_RR_CLASS_IN, 0);
        if (!query) {
            fail(L1("the query could not be built"));
            return;
        }
        PktPtr queryOwner(query);
        // A random id from 0 to 65535, set before signing because the signature covers it.
        // readMessage refuses messages that carry another one.
        m_id = quint16(QRandomGenerator::system()->bounded(65536));
        ldns_pkt_set_id(query, m_id);
        if (m_key) {
            // Kept in parsed form so that readMessage can compare them with the names in the
            // server's signatures.
            m_ldns->keyName.reset(ldns_dname_new_frm_str((m_key->name + '.').constData()));
            m_ldns->algorithm.reset(ldns_dname_new_frm_str(m_key->algorithmDomain().constData()));
            const ldns_status status = ldns_pkt_tsig_sign(
                query, m_key->name.constData(), m_key->secretBase64.constData(), kTsigFudgeSeconds,
                m_key->algorithmDomain().constData(), nullptr);
            if (status != LDNS_STATUS_OK || !ldns_pkt_tsig(query)) {
                fail(L1("libldns could not sign the query with %1 (%2)")
                         .arg(QString::fromLatin1(m_key->algorithm),
                              QString::fromLatin1(ldns_get_errorstr_by_id(status))));
                return;
            }
            // The server's first signature covers the query's MAC. It is copied out because the
            // query is freed when this function returns.
            m_ldns->priorMac.reset(
                ldns_rdf_clone(ldns_rr_rdf(ldns_pkt_tsig(query), kTsigMacIndex)));
        }
        uint8_t *wire = nullptr;
        size_t wireSize = 0;
        if (ldns_pkt2wire(&wire, query, &wireSize) != LDNS_STATUS_OK || !wire) {
            std::free(wire);
            fail(L1("the query could not be built"));
            return;
        }
        // Over TCP each DNS message follows its length in two bytes, high byte first: 300 bytes
        // are announced as 0x01 0x2C.
        QByteArray framed(2, Qt::Uninitialized);
        framed[0] = char(wireSize >> 8);
        framed[1] = char(wireSize & 0xff);
        framed.append(reinterpret_cast<const char *>(wire), qsizetype(wireSize));
        std::free(wire);

        m_socket = new QTcpSocket(this);
        // A bounded read buffer: while the output lags, TCP holds the server back rather than
        // memory taking in the zone.
        m_socket->setReadBufferSize(kReadBufferBytes);
        // framed is captured by value: the connection comes up after this function has returned.
        // From here on the idle timer takes over from the connect timer.
        connect(m_socket, &QTcpSocket::connected, this, [this, framed] {
            m_connected = true;
            m_connectTimer.stop();
            m_idleTimer.start(m_limits.idleTimeoutMs);
            m_socket->write(framed);
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &AxfrJob::onReadyRead);
        connect(m_socket, &QTcpSocket::disconnected, this, &AxfrJob::onClosed);
        connect(m_socket, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError error) {
                    // A server closing the connection is not yet an error: unread bytes may hold
                    // the rest of the zone, and onClosed reads them first. The disconnected signal
                    // may call it again, which m_done makes harmless.
                    if (error == QAbstractSocket::RemoteHostClosedError) {
                        onClosed();
                        return;
                    }
                    fail(L1("%1 %2: %3")
                             .arg(L1(m_connected ? "reading from" : "connecting to"), where(),
                                  m_socket->errorString()));
                });
        m_connectTimer.start(m_limits.connectTimeoutMs);
        m_totalTimer.start(m_limits.totalTimeoutMs);
        m_socket->connectToHost(m_host, m_port);
    });
}

QString AxfrJob::where() const {
    return (m_host.contains(QLatin1Char(':')) ? L1("[%1]:%2") : L1("%1:%2"))
        .arg(m_host)
        .arg(m_port);
}

// Ends the job without finished(). Setting m_done also stops a start() still waiting in the event
// loop.
void AxfrJob::abort() {
    m_done = true;
    stopAll();
}

void AxfrJob::stopAll() {
    m_connectTimer.stop();
    m_idleTimer.stop();
    m_totalTimer.stop();
    if (m_socket) {
        // Disconnected before the abort, since aborting can emit disconnected and lead back into
        // onClosed. The socket is not deleted here, because this may run inside one of its own
        // signals; it goes with the job, its parent.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

// Only the first outcome counts; later calls return at once. The signal comes last, when the
// sockets and timers are at rest and m_result is complete for the receiver.
void AxfrJob::fail(const QString &error) {
    if (m_done)
        return;
    m_done = true;
    stopAll();
    m_result.ok = false;
    m_result.error = error;
    emit finished();
}

void AxfrJob::succeed() {
    if (m_done)
        return;
    m_done = true;
    stopAll();
    m_result.ok = true;
    m_result.error.clear();
    emit finished();
}

void AxfrJob::onTimeout(const QString &what) {
    // Held records are counted too, so with a key the number can be higher than what was written.
    fail(L1("%1: %2, after %3")
             .arg(where(), what, Plural(m_result.records + m_heldRecords, "record", "records")));
}

void AxfrJob::onReadyRead() {
    if (m_done || !m_socket)
        return;
    m_idleTimer.start(m_limits.idleTimeoutMs);
    const QByteArray bytes = m_socket->readAll();
    m_result.bytesReceived += bytes.size();
    // The limit is tested before the bytes join the buffer, and it counts the two length bytes of
    // each message as well.
    if (m_result.bytesReceived > m_limits.maxBytes) {
        fail(L1("the transfer passed its limit of %1 bytes").arg(m_limits.maxBytes));
        return;
    }
    m_buffer += bytes;
    qsizetype at = 0;
    // A read may end anywhere, so only whole messages are taken and the rest waits. With 32 bytes
    // buffered and a first length of 29, at moves to 31; the one byte left is half a length and
    // stays for the next read.
    while (!m_done && m_buffer.size() - at >= 2) {
        const int length = (uchar(m_buffer.at(at)) << 8) | uchar(m_buffer.at(at + 1));
        if (length == 0) {
            fail(L1("the server sent an empty message"));
            return;
        }
        if (m_buffer.size() - at - 2 < length)
            break;
        const QByteArray wire = m_buffer.mid(at + 2, length);
        at += 2 + length;
        // False means that the job is over, by failure or by success, so whatever is left in the
        // buffer no longer matters.
        if (!readMessage(wire))
            return;
    }
    m_buffer.remove(0, at);
}

void AxfrJob::onClosed() {
    if (m_done)
        return;
    // What arrived before the close is read first; it may complete the zone, and then m_done is
    // set and no error follows.
    if (m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (m_done)
        return;
    fail(m_result.messages == 0
             ? L1("%1 closed the connection without an answer").arg(where())
             : L1("%1 closed the connection before the zone's end, after %2")
                   .arg(where(), Plural(m_result.records + m_heldRecords, "record", "records")));
}

bool AxfrJob::writeRecords(const QByteArray &text, qint64 records) {
    if (text.isEmpty())
        return true;
    // A short write counts as a failure. The counters move only after a full write, so they tell
    // what the device accepted.
    if (m_out->write(text) != text.size()) {
        fail(L1("the zone could not be written: %1").arg(m_out->errorString()));
        return false;
    }
    m_result.bytesWritten += text.size();
    m_result.records += records;
    return true;
}

// Checks one message and takes in its records. Returns true only when more messages are wanted; on
// false, fail() or succeed() has already been called. The signature is checked before the records
// are looked at, and nothing is written until the whole message has passed.
bool AxfrJob::readMessage(const QByteArray &wire) {
    const auto *data = reinterpret_cast<const uint8_t *>(wire.constData());
    const auto size = size_t(wire.size());
    ++m_result.messages;
    const int number = m_result.messages;
    const bool first = number == 1;
    ldns_pkt *parsed = nullptr;
    if (ldns_wire2pkt(&parsed, data, size) != LDNS_STATUS_OK || !parsed) {
        fail(L1("message %1 is not DNS").arg(number));
        return false;
    }
    PktPtr pkt(parsed);
    if (ldns_pkt_id(parsed) != m_id) {
        fail(L1("message %1 answers another query (id %2, asked %3)")
                 .arg(number)
                 .arg(ldns_pkt_id(parsed))
                 .arg(m_id));
        return false;
    }
    if (!ldns_pkt_qr(parsed) || ldns_pkt_get_opcode(parsed) != LDNS_PACKET_QUERY) {
        fail(L1("message %1 is not an answer to the query").arg(number));
        return false;
    }
    // Belongs to the packet, so it is not freed here and must not be used after pkt is gone.
    ldns_rr *tsig = ldns_pkt_tsig(parsed);
    const int rcode = ldns_pkt_get_rcode(parsed);
    // Looked at before the signature, because a refusal may come unsigned. A NOTAUTH with TSIG
    // error 17 is told as the rcode's name followed by BADKEY.
    if (rcode != LDNS_RCODE_NOERROR) {
        QString why = RcodeName(rcode);
        if (tsig && ldns_rr_rd_count(tsig) > kTsigErrorIndex) {
            const int code = ldns_rdf2native_int16(ldns_rr_rdf(tsig, kTsigErrorIndex));
            if (code != 0)
                why += L1(", ") + TsigErrorName(code);
        }
        const bool refused = rcode == LDNS_RCODE_REFUSED || rcode == LDNS_RCODE_NOTAUTH;
        fail(refused ? L1("%1 refused the transfer of %2 (%3)")
                           .arg(where(), QString::fromLatin1(m_zoneAce), why)
                     : L1("%1 answered %2").arg(where(), why));
        return false;
    }
    const ldns_rr_list *question = ldns_pkt_question(parsed);
    const size_t questions = question ? ldns_rr_list_rr_count(question) : 0;
    // Later messages of a transfer may leave the question out, but the first must repeat it, and a
    // question that is there must be the one asked.
    if (questions > 1 || (first && questions == 0)) {
        fail(L1("message %1 does not repeat the question").arg(number));
        return false;
    }
    if (questions == 1) {
        const ldns_rr *asked = ldns_rr_list_rr(question, 0);
        if (!SameName(ldns_rr_owner(asked), m_ldns->zone.get()) ||
            ldns_rr_get_type(asked) != LDNS_RR_TYPE_AXFR ||
            ldns_rr_get_class(asked) != LDNS_RR_CLASS_IN) {
            fail(L1("message %1 answers another question").arg(number));
            return false;
        }
    }

    bool signedHere = false;
    if (m_key) {
        if (tsig) {
            // At least seven fields are required, so the time, fudge and MAC read below by index
            // are there.
            if (ldns_rr_rd_count(tsig) <= kTsigErrorIndex + 1 ||
                !SameName(ldns_rr_owner(tsig), m_ldns->keyName.get()) ||
                !SameName(ldns_rr_rdf(tsig, 0), m_ldns->algorithm.get())) {
                fail(L1("message %1 is signed with another key or algorithm").arg(number));
                return false;
            }
            bool valid = false;
            // The first answer is verified as a full reply to the query's MAC. Later ones take the
            // other call, whose final 1 says that only the time fields of the TSIG record are
            // covered, as RFC 8945 has it for following messages.
            if (first) {
                valid =
                    ldns_pkt_tsig_verify(parsed, data, size, m_key->name.constData(),
                                         m_key->secretBase64.constData(), m_ldns->priorMac.get());
            } else {
                // After an unsigned run the signature covers the prior MAC, the unsigned
                // messages and this one, in that order: libldns puts the MAC it is given
                // before the message, so the run goes after the MAC's own bytes.
                QByteArray covered(
                    reinterpret_cast<const char *>(ldns_rdf_data(m_ldns->priorMac.get())),
                    qsizetype(ldns_rdf_size(m_ldns->priorMac.get())));
                covered += m_unsignedWire;
                RdfPtr macAndRun(ldns_rdf_new_frm_data(
                    LDNS_RDF_TYPE_INT16_DATA, size_t(covered.size()), covered.constData()));
                valid = macAndRun && ldns_pkt_tsig_verify_next(
                                         parsed, data, size, m_key->name.constData(),
                                         m_key->secretBase64.constData(), macAndRun.get(), 1);
            }
            if (!valid) {
                fail(L1("message %1: TSIG verification failed (wrong key?)").arg(number));
                return false;
            }
            const ldns_rdf *timeRdf = ldns_rr_rdf(tsig, kTsigTimeIndex);
            // The time is a 48-bit number, high byte first: the bytes 0 0 0 0 1 44 give 1 * 256 +
            // 44 = 300.
            if (ldns_rdf_size(timeRdf) == kTsigTimeBytes) {
                const uint8_t *t = ldns_rdf_data(timeRdf);
                qint64 signedAt = 0;
                for (int i = 0; i < kTsigTimeBytes; ++i)
                    signedAt = (signedAt << 8) | t[i];
                const qint64 fudge = ldns_rdf2native_int16(ldns_rr_rdf(tsig, kTsigFudgeIndex));
                const qint64 off = QDateTime::currentSecsSinceEpoch() - signedAt;
                // off is positive for a signature older than this clock and negative for one ahead
                // of it. With a fudge of 300 a difference of 300 s passes and 301 s fails, either
                // way.
                if (off > fudge || -off > fudge) {
                    fail(L1("message %1: signed %2 s away from this machine's clock (BADTIME)")
                             .arg(number)
                             .arg(off));
                    return false;
                }
            }
            // Moved on only after verification: this MAC starts the next signature's chain, and
            // the run it covered is done with.
            m_ldns->priorMac.reset(ldns_rdf_clone(ldns_rr_rdf(tsig, kTsigMacIndex)));
            m_unsignedRun = 0;
            m_unsignedWire.clear();
            signedHere = true;
            ++m_result.signedMessages;
        } else if (first) {
            fail(L1("the server's first answer carries no TSIG"));
            return false;
        } else if (++m_unsignedRun > kMaxUnsignedRun) {
            fail(L1("more than %1 messages in a row without TSIG").arg(kMaxUnsignedRun));
            return false;
        } else {
            // The bytes are kept exactly as received, since the next signature is computed over
            // them; a message parsed and written anew could differ.
            m_unsignedWire += wire;
        }
    }

    // The records: the zone's SOA first, then everything up to the SOA again.
    const ldns_rr_list *answer = ldns_pkt_answer(parsed);
    const size_t count = answer ? ldns_rr_list_rr_count(answer) : 0;
    // Only the first message must hold a record; a later empty one is let through.
    if (first && count == 0) {
        fail(L1("the first answer holds no record"));
        return false;
    }
    QByteArray text;
    qint64 records = 0;
    bool ended = false;
    for (size_t i = 0; i < count; ++i) {
        const ldns_rr *rr = ldns_rr_list_rr(answer, i);
        const ldns_rdf *owner = ldns_rr_owner(rr);
        const bool apex = SameName(owner, m_ldns->zone.get());
        const bool soa = apex && ldns_rr_get_type(rr) == LDNS_RR_TYPE_SOA;
        // Tested at the top of the loop, so a closing SOA must be the last record of its message.
        if (ended) {
            fail(L1("records after the zone's closing SOA"));
            return false;
        }
        if (!apex && !ldns_dname_is_subdomain(owner, m_ldns->zone.get())) {
            fail(L1("message %1 holds a record outside the zone").arg(number));
            return false;
        }
        if (ldns_rr_get_class(rr) != LDNS_RR_CLASS_IN) {
            fail(L1("message %1 holds a record not of class IN").arg(number));
            return false;
        }
        if (!m_sawFirstSoa) {
            // The field count is tested first, so that reading the serial below stays in range.
            if (!soa || ldns_rr_rd_count(rr) <= kSoaSerialIndex) {
                fail(L1("the transfer does not begin with the zone's SOA"));
                return false;
            }
            m_sawFirstSoa = true;
            m_result.serial = ldns_rdf2native_int32(ldns_rr_rdf(rr, kSoaSerialIndex));
        } else if (soa) {
            const quint32 serial = ldns_rr_rd_count(rr) > kSoaSerialIndex
                                       ? ldns_rdf2native_int32(ldns_rr_rdf(rr, kSoaSerialIndex))
                                       : 0;
            // Both SOAs must carry the same serial; otherwise the records between them may mix two
            // states of the zone.
            if (serial != m_result.serial) {
                fail(L1("the zone changed during the transfer (serial %1, then %2)")
                         .arg(m_result.serial)
                         .arg(serial));
                return false;
            }
            ended = true;
            // The closing SOA is not written: SOA, NS, A, SOA gives three records, with the SOA
            // once at the top.
            continue;
        }
        char *line = ldns_rr2str(rr);
        if (!line) {
            fail(L1("message %1 holds a record that cannot be written").arg(number));
            return false;
        }
        // ldns_rr2str ends its text with a line break, so the records join into lines without a
        // separator. The string is the caller's to free.
        text += line;
        std::free(line);
        ++records;
    }
    // Without this test a stream cut short and closed with an unsigned SOA would pass as whole,
    // with its last records never verified.
    if (ended && m_key && !signedHere) {
        fail(L1("the last message carries no valid TSIG"));
        return false;
    }
    // Unsigned records wait for the signature that covers them.
    if (m_key && !signedHere) {
        m_heldText += text;
        m_heldRecords += records;
    } else {
        // Held text goes out first, to keep the server's order: if messages 2 and 3 are unsigned
        // and 4 is signed, all three are written now, 2 and 3 before 4. The exchanges empty the
        // store, so nothing is written twice.
        const QByteArray held = std::exchange(m_heldText, QByteArray());
        if (!writeRecords(held, std::exchange(m_heldRecords, 0)) || !writeRecords(text, records))
            return false;
    }
    if (ended) {
        // Reached only after the last records were written, so a failed write cannot be followed
        // by success.
        succeed();
        return false;
    }
    return true;
}
