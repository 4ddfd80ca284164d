#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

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
    quint64 look(const QByteArray &nameAce, const QByteArray &suffixAce, quint64 order, Done done);
    void cancel(quint64 ticket);
    // Drops every waiting look-up; nothing is asked any more, and no done is called.
    void stop();
    // Queries in flight, wildcard probes included.
    int inFlight() const;

signals:
    // The lane is off for a suffix, for the run: its wildcard probe got a delegation or an
    // address, or its servers could not be found. Said once per suffix.
    void suffixOff(const QString &suffix, const QString &why);

private:
    struct ServerSet;
    struct Suffix;
    struct Zone;
    struct Look;

    Suffix &SuffixFor(const QByteArray &nameAce, const QByteArray &suffixAce);
    void FindServers(Suffix &suffix);
    void FindZone(const QByteArray &zoneAce);
    void ResolveHosts(const QList<QByteArray> &hosts, quint16 port,
                      std::function<void(QList<DnsServerAddress>, QString)> done);
    void WalkDown(Suffix *suffix, QList<DnsServerAddress> servers, bool named, int labels);
    void ServersFound(Suffix *suffix, const QList<DnsServerAddress> &servers);
    void Probe(Suffix *suffix);
    void ProbeAnswered(Suffix *suffix, const DnsQueryResult &result, DnsType type);
    void TurnOff(Suffix *suffix, const QString &why);
    void Enqueue(ServerSet &set, quint64 ticket);
    void Pump(ServerSet &set);
    void Send(ServerSet &set, quint64 ticket);
    void Sent(ServerSet &set, const DnsQueryResult &result);
    quint64 Ask(const QList<DnsServerAddress> &servers, int first, const QByteArray &nameAce,
                DnsType type, std::function<void(const DnsQueryResult &)> done);
    void Deliver(quint64 ticket, const DelegationLookup &found);
    void DeliverLater(quint64 ticket);

    const DelegationLaneSettings m_settings;
    DnsClient *const m_client;
    bool m_stopped = false;
    quint64 m_nextTicket = 1;
    std::unordered_map<quint64, std::unique_ptr<Look>> m_looks;
    const QList<QByteArray> m_namedKeys;  // the --dns-server entries, longest first
    std::map<std::pair<QByteArray, int>, std::unique_ptr<Suffix>> m_suffixes;
    Suffix *m_lastSuffix = nullptr;
    std::map<QByteArray, std::unique_ptr<Zone>> m_zones;
    std::map<QByteArray, std::unique_ptr<ServerSet>> m_sets;
    QList<int> m_hostLookups;      // QHostInfo look-ups running, to abort on stop()
    QSet<quint64> m_otherQueries;  // the client's tickets of probes and zone-cut queries
    QElapsedTimer m_clock;         // the pace's clock
};

// Whether a server set may be asked at rate queries a second: any positive rate, and 0 (no
// pacing) only when every server is a loopback address, since unpaced queries would trip a
// real server's response-rate limit and could look like an attack.
bool DnsRateAllowed(int rate, const QList<DnsServerAddress> &servers);

// The rate a server set is paced at: the one asked for where DnsRateAllowed, else the
// default.
int DnsEffectiveRate(int rate, const QList<DnsServerAddress> &servers);

// What a name's query found: a delegation only where the answer is one for the name itself;
// every other kind, and no answer, says nothing of the name.
DelegationLookup DelegationLookupOf(const DnsQueryResult &result);

// What a suffix's wildcard probe (an NS and an A query for a random label under it) shows.
enum class WildcardProbe {
    Trusted,     // both answered, with neither a delegation nor an address
    Wildcard,    // either got a delegation or an address: names that do not exist answer
    Unanswered,  // either got no usable answer, so nothing shows the servers answer truly
};
WildcardProbe WildcardProbeOf(const DnsQueryResult &ns, const DnsQueryResult &a);
// Why the lane is off for suffixAce after such a probe (probe is not Trusted).
QString WildcardProbeWhy(WildcardProbe probe, const QByteArray &suffixAce, const DnsQueryResult &ns,
                         const DnsQueryResult &a);

// A random label of 20 lower-case letters, for the wildcard probe.
QByteArray RandomProbeLabel();

// What the servers of a zone said of a name below it, asked for its NS records while looking
// for the servers of a suffix.
enum class ZoneCut {
    Referral,  // a delegation: the name is served by the servers it names
    NoCut,     // no delegation (NXDOMAIN, NODATA): the same servers serve the name
    Unknown,   // no answer, or one that shows neither: the suffix's servers are not known
};
ZoneCut ZoneCutOf(const DnsQueryResult &result);

// The pace of one server set, slowed while its answers stop.
struct DnsPace {
    int rate = 0;       // queries a second now; 0: no pacing
    int lostInRow = 0;  // queries lost in a row, none of them answered
};
// Every kDnsLostBeforeSlowing queries lost in a row halve the rate, down to kDnsFloorRate;
// an answer brings back normalRate. An unpaced set (normalRate 0) stays unpaced.
constexpr int kDnsLostBeforeSlowing = 3;
constexpr int kDnsFloorRate = 1;
DnsPace NextDnsPace(const DnsPace &pace, int normalRate, bool answered);

// Spacing of a set's queries at rate a second (the generic cell rate algorithm): tatNs is the
// earliest time, on a monotonic clock in nanoseconds, at which the next query keeps the pace
// exactly. DnsPaceWaitNs says how long a query must still wait at nowNs (0: it may go now);
// DnsPaceAfterSendNs is tatNs once it went. Rates above 100 a second may send up to a
// hundredth of a second's worth at once, as the event loop's timers wake no more finely.
qint64 DnsPaceWaitNs(qint64 nowNs, qint64 tatNs, int rate);
qint64 DnsPaceAfterSendNs(qint64 nowNs, qint64 tatNs, int rate);

// The name servers' addresses from the glue lines of DelegationAnswer::zoneLines, by name
// server (ASCII, lower case, no trailing dot).
QHash<QByteArray, QList<QHostAddress>> GlueAddressesOf(const QByteArray &zoneLines);

// Addresses of a zone's servers in the order they are tried: IPv4 ones only where there are
// any (a machine without an IPv6 route would lose every other query), duplicates dropped.
QList<DnsServerAddress> UsableServers(const QList<DnsServerAddress> &servers);

// The --dns-server entry for nameAce: the longest suffix in servers that ends it (a whole
// label), empty when none does.
QString NamedServersKey(const QHash<QString, QList<DnsServerAddress>> &servers,
                        const QByteArray &nameAce);
