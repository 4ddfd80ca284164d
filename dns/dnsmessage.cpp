#include "dns/dnsmessage.h"

#include <cstring>

#include <ldns/ldns.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

struct PktFree {
    void operator()(ldns_pkt *pkt) const { ldns_pkt_free(pkt); }
};
using Pkt = std::unique_ptr<ldns_pkt, PktFree>;

struct MallocFree {
    void operator()(char *text) const { std::free(text); }
};
using CText = std::unique_ptr<char, MallocFree>;

// Our EDNS0 buffer size: 1232 bytes fits an IPv6 minimum MTU without fragmentation, the size
// DNS operators agreed on; a longer answer comes truncated and is asked again over TCP.
constexpr uint16_t kEdnsUdpSize = 1232;

// The name in wire form (length-prefixed labels, zero-terminated), built label by label so
// that no escape of the master-file syntax ("\." or "\032") is ever read from the name: only
// letters, digits, hyphens and underscores, labels of 1 to 63 bytes, 255 bytes at most.
// Empty when the name is not one.
QByteArray WireName(const QByteArray &nameAce) {
    QByteArray name = nameAce;
    if (name.endsWith('.'))
        name.chop(1);
    if (name.isEmpty())
        return {};
    QByteArray wire;
    wire.reserve(name.size() + 2);
    for (const QByteArray &label : name.split('.')) {
        if (label.isEmpty() || label.size() > 63)
            return {};
        for (const char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!ok)
                return {};
        }
        wire.append(static_cast<char>(label.size()));
        wire.append(label);
    }
    wire.append('\0');
    if (wire.size() > 255)
        return {};
    return wire;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Whether a name of the answer (a DNAME rdf in wire form) is the wire name, ignoring ASCII
// case. Length bytes are at most 63, below 'A', so lowering every byte leaves them alone.
bool SameName(const ldns_rdf *rdf, const QByteArray &wireName) {
    if (!rdf || ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_DNAME ||
        ldns_rdf_size(rdf) != static_cast<size_t>(wireName.size()))
        return false;
    const auto *data = reinterpret_cast<const char *>(ldns_rdf_data(rdf));
    for (qsizetype i = 0; i < wireName.size(); ++i) {
        if (AsciiLower(data[i]) != AsciiLower(wireName.at(i)))
            return false;
    }
    return true;
}

// ldns writes bytes outside printable ASCII as \DDD, so the text is one clean line.
QByteArray RdfText(const ldns_rdf *rdf) {
    const CText text(rdf ? ldns_rdf2str(rdf) : nullptr);
    return text ? QByteArray(text.get()).toLower() : QByteArray();
}

QByteArray HostText(const ldns_rdf *rdf) {
    QByteArray text = RdfText(rdf);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

bool IsHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// A name server's name, lower case, without the trailing dot; empty unless it is a host name
// (labels of letters, digits, hyphens and underscores), which every server a registry
// delegates to has: anything else (the root, escapes, control bytes) names no server.
QByteArray ServerName(const ldns_rdf *rdf) {
    if (!rdf || ldns_rdf_get_type(rdf) != LDNS_RDF_TYPE_DNAME)
        return {};
    const auto *data = reinterpret_cast<const char *>(ldns_rdf_data(rdf));
    const size_t size = ldns_rdf_size(rdf);
    QByteArray name;
    size_t i = 0;
    while (i < size && data[i] != 0) {
        const auto length = static_cast<size_t>(static_cast<unsigned char>(data[i]));
        if (length > 63 || i + 1 + length >= size)
            return {};
        if (!name.isEmpty())
            name += '.';
        for (size_t k = i + 1; k <= i + length; ++k) {
            if (!IsHostByte(data[k]))
                return {};
            name += AsciiLower(data[k]);
        }
        i += 1 + length;
    }
    return i + 1 == size ? name : QByteArray();
}

// A master-file line of an NS, A or AAAA record: names in lower case, class and type in
// capitals, fields apart by tabs, as ldns writes them.
QByteArray RrLine(const ldns_rr *rr) {
    const char *type = "NS";
    if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_A)
        type = "A";
    else if (ldns_rr_get_type(rr) == LDNS_RR_TYPE_AAAA)
        type = "AAAA";
    const ldns_rdf *data = ldns_rr_rd_count(rr) > 0 ? ldns_rr_rdf(rr, 0) : nullptr;
    const QByteArray dataText =
        ldns_rr_get_type(rr) == LDNS_RR_TYPE_NS ? ServerName(data) + '.' : RdfText(data);
    return RdfText(ldns_rr_owner(rr)) + '\t' + QByteArray::number(ldns_rr_ttl(rr)) + "\tIN\t" +
           type + '\t' + dataText;
}

QString RcodeName(unsigned rcode) {
    switch (rcode) {
        case LDNS_RCODE_FORMERR:
            return QStringLiteral("FORMERR");
        case LDNS_RCODE_SERVFAIL:
            return QStringLiteral("SERVFAIL");
        case LDNS_RCODE_NXDOMAIN:
            return QStringLiteral("NXDOMAIN");
        case LDNS_RCODE_NOTIMPL:
            return QStringLiteral("NOTIMP");
        case LDNS_RCODE_REFUSED:
            return QStringLiteral("REFUSED");
        case LDNS_RCODE_NOTAUTH:
            return QStringLiteral("NOTAUTH");
        default:
            return QStringLiteral("RCODE %1").arg(rcode);
    }
}

DelegationAnswer Answer(DelegationKind kind, const QString &detail) {
    DelegationAnswer answer;
    answer.kind = kind;
    answer.detail = detail;
    return answer;
}

bool IsClassIn(const ldns_rr *rr) {
    return ldns_rr_get_class(rr) == LDNS_RR_CLASS_IN;
}

}  // namespace

QByteArray DnsQueryWire(const QByteArray &nameAce, DnsType type, quint16 id) {
    const QByteArray wireName = WireName(nameAce);
    if (wireName.isEmpty())
        return {};
    // Written directly (a fast client sends tens of thousands): the header (id, no flags, one
    // question, one additional record), the question of class IN, and an OPT record of the
    // root that gives our EDNS0 buffer size, no extended code, version 0, no flags.
    const auto u16 = [](char *at, quint16 value) {
        at[0] = static_cast<char>(value >> 8);
        at[1] = static_cast<char>(value & 0xff);
    };
    QByteArray wire(12 + wireName.size() + 4 + 11, '\0');
    char *at = wire.data();
    u16(at, id);
    u16(at + 4, 1);   // questions
    u16(at + 10, 1);  // additional records
    at += 12;
    std::memcpy(at, wireName.constData(), static_cast<size_t>(wireName.size()));
    at += wireName.size();
    u16(at, static_cast<quint16>(type));
    u16(at + 2, LDNS_RR_CLASS_IN);
    at += 4;
    // The OPT record: root owner (one zero byte), type, buffer size, TTL 0, no data.
    u16(at + 1, LDNS_RR_TYPE_OPT);
    u16(at + 3, kEdnsUdpSize);
    return wire;
}

DelegationAnswer ReadDelegationAnswer(const QByteArray &wire, const QByteArray &nameAce,
                                      DnsType type, quint16 id) {
    const QByteArray wireName = WireName(nameAce);
    if (wireName.isEmpty())
        return Answer(DelegationKind::Malformed, QStringLiteral("name not valid"));
    if (wire.size() < 12)
        return Answer(DelegationKind::Malformed, QStringLiteral("too short for DNS"));
    ldns_pkt *raw = nullptr;
    if (ldns_wire2pkt(&raw, reinterpret_cast<const uint8_t *>(wire.constData()),
                      static_cast<size_t>(wire.size())) != LDNS_STATUS_OK ||
        !raw) {
        ldns_pkt_free(raw);
        return Answer(DelegationKind::Malformed, QStringLiteral("not DNS"));
    }
    const Pkt pkt(raw);

    // Only an answer to this very query says anything of the name.
    if (!ldns_pkt_qr(pkt.get()) || ldns_pkt_get_opcode(pkt.get()) != LDNS_PACKET_QUERY)
        return Answer(DelegationKind::Malformed, QStringLiteral("not a response"));
    if (ldns_pkt_id(pkt.get()) != id)
        return Answer(DelegationKind::Malformed, QStringLiteral("id differs"));
    const ldns_rr_list *question = ldns_pkt_question(pkt.get());
    const ldns_rr *q =
        ldns_rr_list_rr_count(question) == 1 ? ldns_rr_list_rr(question, 0) : nullptr;
    if (!q || !SameName(ldns_rr_owner(q), wireName) ||
        ldns_rr_get_type(q) != static_cast<ldns_rr_type>(type) || !IsClassIn(q))
        return Answer(DelegationKind::Malformed, QStringLiteral("question differs"));

    // The header's four bits, widened by the OPT record's upper eight (BADVERS is 16).
    const unsigned rcode = (static_cast<unsigned>(ldns_pkt_edns_extended_rcode(pkt.get())) << 4) |
                           static_cast<unsigned>(ldns_pkt_get_rcode(pkt.get()));
    if (rcode == LDNS_RCODE_NXDOMAIN)
        return Answer(DelegationKind::NoDelegation, QStringLiteral("NXDOMAIN"));
    if (rcode == LDNS_RCODE_SERVFAIL)
        return Answer(DelegationKind::ServerFailure, QStringLiteral("SERVFAIL"));
    if (rcode != LDNS_RCODE_NOERROR)
        return Answer(DelegationKind::Refused, RcodeName(rcode));
    if (ldns_pkt_tc(pkt.get()))
        return Answer(DelegationKind::Truncated, QStringLiteral("TC"));

    // NS records of the name itself: a referral (authority) or the zone's own set (answer).
    QList<const ldns_rdf *> targets;
    QList<QByteArray> nsLines;
    QByteArray otherOwner;
    bool hasOtherOwner = false;
    bool namesNoHost = false;
    bool inAnswer = false;
    bool hasAddress = false;
    for (const ldns_rr_list *section :
         {ldns_pkt_answer(pkt.get()), ldns_pkt_authority(pkt.get())}) {
        const bool answerSection = section == ldns_pkt_answer(pkt.get());
        for (size_t i = 0; i < ldns_rr_list_rr_count(section); ++i) {
            const ldns_rr *rr = ldns_rr_list_rr(section, i);
            if (!IsClassIn(rr))
                continue;
            const ldns_rr_type rrType = ldns_rr_get_type(rr);
            const bool ours = SameName(ldns_rr_owner(rr), wireName);
            if (rrType == LDNS_RR_TYPE_NS) {
                if (!ours) {
                    // Up to 80 bytes of it: the detail is one short line.
                    if (!hasOtherOwner)
                        otherOwner = HostText(ldns_rr_owner(rr)).left(80);
                    hasOtherOwner = true;
                    continue;
                }
                const ldns_rdf *target = ldns_rr_rd_count(rr) == 1 ? ldns_rr_rdf(rr, 0) : nullptr;
                // An NS record that names no host (the root, say) delegates nothing.
                if (ServerName(target).isEmpty()) {
                    namesNoHost = true;
                    continue;
                }
                targets.append(target);
                nsLines.append(RrLine(rr));
                inAnswer = inAnswer || answerSection;
            } else if (answerSection && ours &&
                       (rrType == LDNS_RR_TYPE_A || rrType == LDNS_RR_TYPE_AAAA ||
                        rrType == LDNS_RR_TYPE_CNAME)) {
                // An alias says as much as an address: the name has data in this zone (a
                // wildcard CNAME answers a random probe so), and no delegation.
                hasAddress = true;
            }
        }
    }

    if (!targets.isEmpty()) {
        DelegationAnswer answer =
            Answer(DelegationKind::Delegated,
                   inAnswer ? QStringLiteral("NS in answer") : QStringLiteral("referral"));
        for (const ldns_rdf *target : targets)
            answer.nameservers.append(ServerName(target));
        std::sort(answer.nameservers.begin(), answer.nameservers.end());
        answer.nameservers.erase(std::unique(answer.nameservers.begin(), answer.nameservers.end()),
                                 answer.nameservers.end());
        // Glue: addresses of those servers, from the additional section.
        QList<QByteArray> glueLines;
        const ldns_rr_list *additional = ldns_pkt_additional(pkt.get());
        for (size_t i = 0; i < ldns_rr_list_rr_count(additional); ++i) {
            const ldns_rr *rr = ldns_rr_list_rr(additional, i);
            const ldns_rr_type rrType = ldns_rr_get_type(rr);
            if (!IsClassIn(rr) || (rrType != LDNS_RR_TYPE_A && rrType != LDNS_RR_TYPE_AAAA) ||
                ldns_rr_rd_count(rr) != 1)
                continue;
            const ldns_rdf *owner = ldns_rr_owner(rr);
            const QByteArray ownerWire =
                owner && ldns_rdf_get_type(owner) == LDNS_RDF_TYPE_DNAME
                    ? QByteArray(reinterpret_cast<const char *>(ldns_rdf_data(owner)),
                                 static_cast<qsizetype>(ldns_rdf_size(owner)))
                    : QByteArray();
            const bool isGlue =
                std::any_of(targets.cbegin(), targets.cend(),
                            [&](const ldns_rdf *t) { return SameName(t, ownerWire); });
            if (isGlue)
                glueLines.append(RrLine(rr));
        }
        for (QList<QByteArray> *lines : {&nsLines, &glueLines}) {
            std::sort(lines->begin(), lines->end());
            lines->erase(std::unique(lines->begin(), lines->end()), lines->end());
            for (const QByteArray &line : *lines)
                answer.zoneLines += line + '\n';
        }
        return answer;
    }
    if (hasAddress)
        return Answer(DelegationKind::Address, QStringLiteral("address"));
    if (namesNoHost)
        return Answer(DelegationKind::NoDelegation, QStringLiteral("NS naming no host"));
    if (hasOtherOwner)
        return Answer(
            DelegationKind::NoDelegation,
            QStringLiteral("NS of another owner: %1")
                .arg(otherOwner.isEmpty() ? QStringLiteral(".") : QString::fromLatin1(otherOwner)));
    return Answer(DelegationKind::NoDelegation, QStringLiteral("NODATA"));
}
