#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "dns/dnsmessage.h"

// A zone server to ask.
struct DnsServerAddress {
    QHostAddress address;
    quint16 port = 53;

    friend bool operator==(const DnsServerAddress &a, const DnsServerAddress &b) {
        return a.address == b.address && a.port == b.port;
    }
};

// The limits of one query.
struct DnsQuerySettings {
    int udpTimeoutMs = 1500;  // the first wait for a UDP answer; each retry waits twice as long
    int udpRetries = 2;       // a lost UDP query is sent again this many times
    int tcpTimeoutMs = 5000;  // a truncated answer's TCP exchange, connect to last byte
    int maxAnswerBytes = 65535;
};

// What became of one query.
struct DnsQueryResult {
    // The answer read. Its kind is Malformed when none came, and Truncated when a truncated
    // answer came but its TCP exchange failed; either way answered is false (see error).
    DelegationAnswer answer;
    // Whether a server's answer was read whole; false: every try was lost, refused by the
    // network or timed out, a truncated answer could not be completed over TCP, or the query
    // was not sent at all (no server, not a name), and error says which. Nothing is evidence
    // then.
    bool answered = false;
    QString error;
    int sent = 0;             // datagrams and TCP queries sent, retries included
    DnsServerAddress server;  // the server whose answer this is, or the last one tried
};

// Sends queries to zone servers, many at once over one UDP socket of each address family
// (bound on first use to an ephemeral port the system picks), with ids from the system's
// random source. An answer counts only from a server the query was sent to (address and
// port), with its id and question; anything else is dropped and the query keeps waiting, so
// that a forger off the path must guess the port and the id. A truncated answer is asked again
// over TCP of the server that sent it (one connection per exchange, bounded by tcpTimeoutMs
// and maxAnswerBytes, at most 32 open at once; more wait their turn). Retries go to the set's next
// server, each waiting twice as long as the last; a late answer to an earlier try is taken. An ICMP
// error on the shared socket harms no other query. Queries go out from the event loop, 64 datagrams
// a turn at most, so that the answers of thousands started at once do not overflow the socket's
// receive buffer. Each query costs under 300 bytes while in flight (bench/dns), not a socket or a
// timer. done is called exactly once per query, always from the event loop, never inside query();
// cancel() drops a query and its done is never called, even when its answer is already in.
class DnsClient : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const DnsQueryResult &result)>;

    explicit DnsClient(DnsQuerySettings settings = {}, QObject *parent = nullptr);
    ~DnsClient() override;

    // Asks servers (at least one) for nameAce of type, beginning with servers[first % size]
    // (first may be any int). Returns a ticket for cancel(). A name DnsQueryWire refuses, or
    // no server, ends the query unsent (answered false).
    quint64 query(const QList<DnsServerAddress> &servers, int first, const QByteArray &nameAce,
                  DnsType type, Done done);
    void cancel(quint64 ticket);
    // Queries whose done has not been called yet and that were not cancelled.
    int inFlight() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
