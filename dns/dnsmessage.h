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
// zone's own servers, never a resolver.
QByteArray DnsQueryWire(const QByteArray &nameAce, DnsType type, quint16 id);

// What one answer says of the name asked.
enum class DelegationKind {
    Delegated,     // NS records owned by the name itself, in the answer or authority section
    Address,       // an address (A or AAAA) for the name itself; no delegation
    NoDelegation,  // NXDOMAIN, NODATA, or NS records of another owner only: no evidence
    Truncated,     // TC set: ask again over TCP
    ServerFailure, // SERVFAIL
    Refused,       // REFUSED, NOTAUTH, NOTIMP and other error codes
    Malformed,     // not an answer to this query (id, question, QR), or not DNS at all
};

struct DelegationAnswer {
    DelegationKind kind = DelegationKind::Malformed;
    // The delegation's name servers (Delegated only): ASCII, lower case, no trailing dot,
    // sorted, without duplicates.
    QList<QByteArray> nameservers;
    // The delegation as master-file lines ("example.com.\t172800\tIN\tNS\tns1.example.net."),
    // NS records first, then any glue; for the row's answer.
    QByteArray zoneLines;
    // For the eye: the rcode's name or why the answer was not read ("NXDOMAIN", "id differs").
    QString detail;
};

// Reads an answer to DnsQueryWire(nameAce, type, id). Never throws, whatever the bytes.
DelegationAnswer ReadDelegationAnswer(const QByteArray &wire, const QByteArray &nameAce,
                                      DnsType type, quint16 id);
