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
    // The answer read (its kind is Malformed when none came: see error).
    DelegationAnswer answer;
    // Whether any server answered at all; false: every try was lost, refused by the network,
    // or timed out, and error says which.
    bool answered = false;
    QString error;
    int sent = 0;             // datagrams and TCP queries sent, retries included
    DnsServerAddress server;  // the server whose answer this is, or the last one tried
};

// Sends queries to zone servers, many at once over one UDP socket of each address family,
// matched to their answers by id, name, type and server; a truncated answer is asked again
// over TCP. Retries go to the set's next server, with a doubled wait. Each query costs a few
// hundred bytes while in flight, not a socket.
// done is called exactly once per query, always from the event loop, never inside query();
// cancel() drops a query and its done is never called.
class DnsClient : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const DnsQueryResult &result)>;

    explicit DnsClient(DnsQuerySettings settings = {}, QObject *parent = nullptr);
    ~DnsClient() override;

    // Asks servers (at least one) for nameAce of type, beginning with servers[first % size].
    // Returns a ticket for cancel().
    quint64 query(const QList<DnsServerAddress> &servers, int first, const QByteArray &nameAce,
                  DnsType type, Done done);
    void cancel(quint64 ticket);
    // Queries whose done has not been called yet and that were not cancelled.
    int inFlight() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
