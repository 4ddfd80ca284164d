#pragma once

#include <QByteArray>
#include <QList>
#include <QTest>

#include "dns/dnsmessage.h"

// DNS answers for the tests, built with libldns from master-file lines, never by hand.
struct AnswerShape {
    quint16 id = 0;
    bool qr = true;
    bool aa = false;
    bool tc = false;
    int rcode = 0;
    int opcode = 0;
    int ednsExtendedRcode = 0;  // the OPT record's upper eight rcode bits (1 with rcode 0: BADVERS)
    // The question as master-file text ("shop.example. IN NS"); empty: no question.
    QByteArray question;
    QList<QByteArray> answer;  // "shop.example. 3600 IN NS ns1.host.example."
    QList<QByteArray> authority;
    QList<QByteArray> additional;
};

// The wire form of shape; empty (and a test failure) when a line does not parse.
QByteArray AnswerWire(const AnswerShape &shape);

// The id and question of a query as libldns reads it; false when it is not one.
struct QueryRead {
    quint16 id = 0;
    QByteArray name;  // as sent, with its trailing dot
    int type = 0;
    int qclass = 0;
    bool rd = true;
    bool qr = true;
    int opcode = -1;
    int ednsUdpSize = 0;
    int questions = 0;
};
bool ReadQuery(const QByteArray &wire, QueryRead *query);

// shape with the id and question of the query in wire ("NAME. IN TYPE").
AnswerShape ReplyTo(const QByteArray &wire, AnswerShape shape);

namespace QTest {
template <>
inline char *toString(const DelegationKind &kind) {
    static const char *const names[] = {"Delegated",     "Address", "NoDelegation", "Truncated",
                                        "ServerFailure", "Refused", "Malformed"};
    const auto index = static_cast<size_t>(kind);
    return qstrdup(index < sizeof(names) / sizeof(*names) ? names[index] : "?");
}
}  // namespace QTest

Q_DECLARE_METATYPE(DelegationKind)
