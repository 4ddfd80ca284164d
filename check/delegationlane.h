#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

#include "dns/dnsclient.h"

// The settings of a run's delegation lane (--dns).
struct DelegationLaneSettings {
    // Queries a second to each suffix's server set; 0: no pacing, allowed only when every
    // server is a loopback address (--dns-rate 0).
    int ratePerSecond = 20;
    // Servers named for some suffixes (--dns-server SUFFIX=HOST[:PORT]), ASCII suffix, lower
    // case, no leading dot; the longest suffix that ends a name wins. Other suffixes find
    // their servers through the system's resolver.
    QHash<QString, QList<DnsServerAddress>> servers;
    DnsQuerySettings query;
};

// What the lane found of one name.
struct DelegationLookup {
    // A delegation of the name itself in its zone's servers: evidence that it is registered.
    // false says nothing of the name (absent, held, a server that failed, the lane off).
    bool delegated = false;
    QList<QByteArray> nameservers;  // as DelegationAnswer gives them
    QByteArray zoneLines;           // the delegation as master-file lines, for the row's answer
    int queries = 0;                // queries sent for this name, retries included
};

// The delegation lane of a run: for each public suffix, once, it finds the servers of the
// zone that holds its names (the TLD's NS set and their addresses through the system's
// resolver; below the TLD, the servers the TLD's refer to, or the TLD's own when they answer
// for the suffix), probes them for a wildcard with a random 20-letter label (NS and A), and
// then asks them, non-recursively and within the set's pace, for the NS records of each name.
// Only a delegation of the name itself counts; everything else sends the name on to its
// registry, as a run without --dns would.
// done is called exactly once per look(), always from the event loop, never inside look();
// cancel() drops a look-up and its done is never called.
class DelegationLane : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const DelegationLookup &found)>;

    explicit DelegationLane(DelegationLaneSettings settings, QObject *parent = nullptr);
    ~DelegationLane() override;

    // Looks for a delegation of nameAce (ASCII, lower case) whose ICANN public suffix is
    // suffixAce. order is the name's row number: a lane's waiting names go in row order.
    quint64 look(const QByteArray &nameAce, const QByteArray &suffixAce, quint64 order,
                 Done done);
    void cancel(quint64 ticket);
    // Drops every waiting look-up; nothing is asked any more, and no done is called.
    void stop();

signals:
    // The lane is off for a suffix, for the run: its wildcard probe got a delegation or an
    // address, or its servers could not be found. Said once per suffix.
    void suffixOff(const QString &suffix, const QString &why);
};
