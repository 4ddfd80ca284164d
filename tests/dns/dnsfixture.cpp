/*
 * Encodes an answer described as plain fields and master-file lines into DNS wire bytes, and
 * decodes a query's wire bytes back into plain fields, with libldns doing both. ReplyTo reads the
 * query through ReadQuery and copies its id and question into a shape, which a caller can then
 * hand to AnswerWire. A record that does not parse, or a packet that does not encode, ends the
 * process in AnswerWire.
 */
#include "dnsfixture.h"

#include <ldns/ldns.h>

#include <QTest>
#include <cstdlib>

namespace {

// A question line has no TTL or data, so it needs its own parser. 3600 is the TTL for lines that
// name none. Once pushed, the record belongs to pkt.
bool Push(ldns_pkt *pkt, ldns_pkt_section section, const QByteArray &line) {
    ldns_rr *rr = nullptr;
    const ldns_status status =
        section == LDNS_SECTION_QUESTION
            ? ldns_rr_new_question_frm_str(&rr, line.constData(), nullptr, nullptr)
            : ldns_rr_new_frm_str(&rr, line.constData(), 3600, nullptr, nullptr);
    if (status != LDNS_STATUS_OK || !rr) {
        qWarning("not a record: %s (%s)", line.constData(), ldns_get_errorstr_by_id(status));
        return false;
    }
    return ldns_pkt_push_rr(pkt, section, rr);
}

}  // namespace

QByteArray AnswerWire(const AnswerShape &shape) {
    ldns_pkt *pkt = ldns_pkt_new();
    ldns_pkt_set_id(pkt, shape.id);
    ldns_pkt_set_qr(pkt, shape.qr);
    ldns_pkt_set_aa(pkt, shape.aa);
    ldns_pkt_set_tc(pkt, shape.tc);
    ldns_pkt_set_rcode(pkt, static_cast<uint8_t>(shape.rcode));
    ldns_pkt_set_opcode(pkt, static_cast<ldns_pkt_opcode>(shape.opcode));
    // The full rcode is the extended part times 16 plus the header's four bits: 1 with rcode 0
    // gives 16.
    if (shape.ednsExtendedRcode != 0) {
        ldns_pkt_set_edns_udp_size(pkt, 1232);
        ldns_pkt_set_edns_extended_rcode(pkt, static_cast<uint8_t>(shape.ednsExtendedRcode));
    }
    bool ok = shape.question.isEmpty() || Push(pkt, LDNS_SECTION_QUESTION, shape.question);
    // Push stands before ok, so it still runs after a failure and all bad lines are reported.
    for (const QByteArray &line : shape.answer)
        ok = Push(pkt, LDNS_SECTION_ANSWER, line) && ok;
    for (const QByteArray &line : shape.authority)
        ok = Push(pkt, LDNS_SECTION_AUTHORITY, line) && ok;
    for (const QByteArray &line : shape.additional)
        ok = Push(pkt, LDNS_SECTION_ADDITIONAL, line) && ok;
    uint8_t *wire = nullptr;
    size_t size = 0;
    if (ldns_pkt2wire(&wire, pkt, &size) != LDNS_STATUS_OK)
        ok = false;
    ldns_pkt_free(pkt);
    QByteArray bytes;
    if (ok && wire)
        bytes = QByteArray(reinterpret_cast<const char *>(wire), static_cast<qsizetype>(size));
    std::free(wire);
    if (!ok)
        qFatal("answer not built");
    return bytes;
}

bool ReadQuery(const QByteArray &wire, QueryRead *query) {
    ldns_pkt *pkt = nullptr;
    if (ldns_wire2pkt(&pkt, reinterpret_cast<const uint8_t *>(wire.constData()),
                      static_cast<size_t>(wire.size())) != LDNS_STATUS_OK) {
        ldns_pkt_free(pkt);
        return false;
    }
    query->id = ldns_pkt_id(pkt);
    query->rd = ldns_pkt_rd(pkt);
    query->qr = ldns_pkt_qr(pkt);
    query->opcode = ldns_pkt_get_opcode(pkt);
    query->ednsUdpSize = ldns_pkt_edns(pkt) ? ldns_pkt_edns_udp_size(pkt) : 0;
    const ldns_rr_list *question = ldns_pkt_question(pkt);
    query->questions = static_cast<int>(ldns_rr_list_rr_count(question));
    // Without a question, name, type and qclass keep what the caller had in them.
    if (query->questions > 0) {
        const ldns_rr *q = ldns_rr_list_rr(question, 0);
        char *name = ldns_rdf2str(ldns_rr_owner(q));
        query->name = name;
        std::free(name);
        query->type = ldns_rr_get_type(q);
        query->qclass = ldns_rr_get_class(q);
    }
    ldns_pkt_free(pkt);
    return true;
}

AnswerShape ReplyTo(const QByteArray &wire, AnswerShape shape) {
    QueryRead query;
    // An unreadable query, or one without exactly one question, leaves the shape as given.
    if (!ReadQuery(wire, &query) || query.questions != 1)
        return shape;
    shape.id = query.id;
    char *type = ldns_rr_type2str(static_cast<ldns_rr_type>(query.type));
    shape.question = query.name + " IN " + type;
    std::free(type);
    return shape;
}
