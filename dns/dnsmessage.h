#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// DNS wire format, built and read with libldns: the queries the program sends and what their
// answers say of a name's delegation. Names are ASCII (IDNA form), lower case, without a
// trailing dot.

// The record types the program asks for.
enum class DnsType : quint16 { A = 1, Ns = 2, Soa = 6, Aaaa = 28 };

// A query for nameAce of type, with id, recursion not desired (RD clear): the program asks a
// zone's own servers, never a resolver. It carries an EDNS0 OPT record offering 1232 bytes.
// Empty when nameAce is not a host name (labels of 1 to 63 letters, digits, hyphens or
// underscores, 255 bytes in all; a trailing dot is allowed): no escape of the master-file
// syntax is read from it.
QByteArray DnsQueryWire(const QByteArray &nameAce, DnsType type, quint16 id);

// What one answer says of the name asked, decided in this order: Malformed unless it answers
// this query (QR, opcode QUERY, id, one question of the name, type and class IN); then the
// rcode; then TC; then the records. No kind says that a name is free: they tell only whether
// there is a delegation.
enum class DelegationKind {
    Delegated,      // NS records owned by the name itself (class IN, naming host names), in
                    // the answer or authority section
    Address,        // an address (A or AAAA) or an alias (CNAME) of the name itself in the
                    // answer: data of the name in this zone, no delegation
    NoDelegation,   // NXDOMAIN, NODATA, or NS records of another owner only (an upward
                    // referral, the parent's): no evidence
    Truncated,      // TC set: ask again over TCP
    ServerFailure,  // SERVFAIL
    Refused,        // REFUSED, NOTAUTH, NOTIMP and other error codes
    Malformed,      // not an answer to this query (id, question, QR), or not DNS at all
};

struct DelegationAnswer {
    DelegationKind kind = DelegationKind::Malformed;
    // The delegation's name servers (Delegated only): ASCII, lower case, no trailing dot,
    // sorted, without duplicates.
    QList<QByteArray> nameservers;
    // The delegation as master-file lines ("example.com.\t172800\tIN\tNS\tns1.example.net.",
    // each ending in a line feed, names in lower case), the NS records sorted, then the glue
    // (A and AAAA records of the additional section owned by one of the name servers) sorted;
    // for the row's answer.
    QByteArray zoneLines;
    // For the eye: the rcode's name or why the answer was not read ("NXDOMAIN", "id differs").
    QString detail;
};

// Reads an answer to DnsQueryWire(nameAce, type, id). Never throws, whatever the bytes.
DelegationAnswer ReadDelegationAnswer(const QByteArray &wire, const QByteArray &nameAce,
                                      DnsType type, quint16 id);
