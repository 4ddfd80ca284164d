/*
 * Asks the DNS servers of a suffix whether names under it are delegated. look() files a name under
 * its suffix, and the first one starts the search for the servers: those named in the settings, or
 * the TLD's as the system's resolver gives them, then down from zone cut to zone cut. Two probes
 * for a random name must pass before names are queued; a suffix that fails gets empty results.
 * Suffixes with the same servers share one queue and one pace. Everything runs in Qt callbacks
 * without locks, so the lane belongs to one thread.
 */
#include "check/delegationlane.h"

#include <QDnsLookup>
#include <QHostInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace {

// Look-ups a server set has in flight at most, so that memory stays flat however fast the
// servers answer (with pacing off, the answers' pace is the only limit).
constexpr int kMaxInFlightPerSet = 1024;

// Queue keys: a suffix's wildcard probes go before every name.
constexpr int kProbePriority = 0;
constexpr int kNamePriority = 1;

int LabelCount(const QByteArray &nameAce) {
    // An empty name has no label, though counting dots and adding one would give 1.
    return nameAce.isEmpty() ? 0 : static_cast<int>(nameAce.count('.')) + 1;
}

// The last labels labels of nameAce.
QByteArray LastLabels(const QByteArray &nameAce, int labels) {
    // Walks back one dot per label: for "a.b.co.uk" and 2, at goes 9, 6, 3, and the text after
    // index 3 is "co.uk". A name with fewer labels comes back whole. The test at > 0 matters, as
    // lastIndexOf takes a start of -1 for the last character and would search again from the end.
    int at = static_cast<int>(nameAce.size());
    for (int i = 0; i < labels && at > 0; ++i) {
        at = static_cast<int>(nameAce.lastIndexOf('.', at - 1));
        if (at < 0)
            return nameAce;
    }
    return at <= 0 ? nameAce : nameAce.mid(at + 1);
}

// Suffixes whose lists give the same text share a ServerSet, and so one pace. The port is part of
// the key: one address on two ports makes two sets.
QByteArray SetKey(const QList<DnsServerAddress> &servers) {
    QByteArray key;
    for (const DnsServerAddress &server : servers)
        key += server.address.toString().toLatin1() + '#' + QByteArray::number(server.port) + ' ';
    return key;
}

QString Detail(const DnsQueryResult &result) {
    if (!result.answered)
        return result.error.isEmpty() ? QStringLiteral("no answer") : result.error;
    return result.answer.detail;
}

// Also lowers the case. GlueAddressesOf keys its table with this form, so a host is found there
// only when it is written in lower case without the final dot.
QByteArray WithoutTrailingDot(QByteArray name) {
    if (name.endsWith('.'))
        name.chop(1);
    return name.toLower();
}

}  // namespace

bool DnsRateAllowed(int rate, const QList<DnsServerAddress> &servers) {
    if (rate > 0)
        return true;
    // A rate of 0 turns pacing off, which is allowed for loopback servers alone. The empty list is
    // refused here because all_of is true for an empty range.
    if (rate < 0 || servers.isEmpty())
        return false;
    return std::all_of(servers.begin(), servers.end(),
                       [](const DnsServerAddress &server) { return server.address.isLoopback(); });
}

int DnsEffectiveRate(int rate, const QList<DnsServerAddress> &servers) {
    // A rate that is not allowed falls back to the default of the settings, so 0 with one server
    // beyond loopback in the list is still paced.
    return DnsRateAllowed(rate, servers) ? rate : DelegationLaneSettings().ratePerSecond;
}

DelegationLookup DelegationLookupOf(const DnsQueryResult &result) {
    DelegationLookup found;
    found.queries = result.sent;
    // A delegation without name servers does not count as one. The result then carries just the
    // number of queries sent, the same as after a refusal or no answer at all.
    if (result.answered && result.answer.kind == DelegationKind::Delegated &&
        !result.answer.nameservers.isEmpty()) {
        found.delegated = true;
        found.nameservers = result.answer.nameservers;
        found.zoneLines = result.answer.zoneLines;
    }
    return found;
}

WildcardProbe WildcardProbeOf(const DnsQueryResult &ns, const DnsQueryResult &a) {
    const auto wildcard = [](const DnsQueryResult &r) {
        return r.answered && (r.answer.kind == DelegationKind::Delegated ||
                              r.answer.kind == DelegationKind::Address);
    };
    // One wildcard answer is enough, whatever the other says: no delegation for NS but an address
    // for A gives Wildcard. No delegation for NS and a timeout for A gives Unanswered.
    if (wildcard(ns) || wildcard(a))
        return WildcardProbe::Wildcard;
    // Only a plain "no such delegation" shows that the servers answer for names that do not
    // exist as they should; a refusal or a failure shows nothing, and a lane trusted on it
    // could later read a wildcard's answers as delegations.
    const auto truthful = [](const DnsQueryResult &r) {
        return r.answered && r.answer.kind == DelegationKind::NoDelegation;
    };
    return truthful(ns) && truthful(a) ? WildcardProbe::Trusted : WildcardProbe::Unanswered;
}

QString WildcardProbeWhy(WildcardProbe probe, const QByteArray &suffixAce, const DnsQueryResult &ns,
                         const DnsQueryResult &a) {
    const QString suffix = QString::fromLatin1(suffixAce);
    switch (probe) {
        case WildcardProbe::Trusted:
            return QString();
        case WildcardProbe::Wildcard:
            return QStringLiteral(
                       "the servers of .%1 answer for names that do not exist (a wildcard): "
                       "the DNS lane is off for it")
                .arg(suffix);
        case WildcardProbe::Unanswered:
            break;
    }
    // The arguments go in through one arg() call, which replaces all places in a single pass;
    // chained calls would also replace a "%1" that happens to stand in an error text.
    return QStringLiteral(
               "the servers of .%1 gave no clear answer for a name that does not exist (NS: %2; "
               "A: %3), so nothing shows their answers can be trusted: the DNS lane is off for it")
        .arg(suffix, Detail(ns), Detail(a));
}

// With 26 letters in 20 places there are about 2 * 10^28 labels, so hitting a registered name by
// chance can be ruled out. Letters alone keep the label valid in a host name.
QByteArray RandomProbeLabel() {
    QByteArray label(20, 'a');
    QRandomGenerator *const random = QRandomGenerator::system();
    for (char &c : label)
        c = static_cast<char>('a' + random->bounded(26));
    return label;
}

ZoneCut ZoneCutOf(const DnsQueryResult &result) {
    if (!result.answered)
        return ZoneCut::Unknown;
    switch (result.answer.kind) {
        case DelegationKind::Delegated:
            // A referral that names no server leaves nowhere to go on to, so it counts as unknown
            // and WalkDown turns the suffix off.
            return result.answer.nameservers.isEmpty() ? ZoneCut::Unknown : ZoneCut::Referral;
        case DelegationKind::NoDelegation:
            return ZoneCut::NoCut;
        case DelegationKind::Address:
        case DelegationKind::Truncated:
        case DelegationKind::ServerFailure:
        case DelegationKind::Refused:
        case DelegationKind::Malformed:
            break;
    }
    return ZoneCut::Unknown;
}

DnsPace NextDnsPace(const DnsPace &pace, int normalRate, bool answered) {
    // One answer restores the full rate and clears the count of losses, however far the pace had
    // dropped. A normal rate of 0 means no pacing, and losses do not start it.
    if (answered || normalRate <= 0)
        return {normalRate, 0};
    DnsPace next = pace;
    ++next.lostInRow;
    // Slows at each multiple of the threshold, not at each loss, so a single lost packet changes
    // nothing. Losses that go on halve the rate again and again until the floor holds it.
    if (next.lostInRow % kDnsLostBeforeSlowing == 0)
        next.rate = std::max(kDnsFloorRate, std::min(next.rate, normalRate) / 2);
    return next;
}

namespace {

qint64 PaceIntervalNs(int rate) {
    return 1000000000LL / rate;
}

// How far ahead of the pace a burst may go: one interval below 100 a second, a hundredth of
// a second's worth above.
qint64 PaceToleranceNs(int rate) {
    // At 500 a second the interval is 2 ms and the tolerance 4 intervals, 8 ms: five queries may
    // leave at once, then one each 2 ms. Below 200 a second the tolerance is 0 and queries go out
    // one by one.
    return PaceIntervalNs(rate) * std::max(0, rate / 100 - 1);
}

}  // namespace

// tatNs is the time the next query is due at an even pace. A query may go as soon as that time is
// no further ahead than the tolerance; the result is what is left to wait, never negative.
qint64 DnsPaceWaitNs(qint64 nowNs, qint64 tatNs, int rate) {
    if (rate <= 0)
        return 0;
    return std::max<qint64>(0, tatNs - PaceToleranceNs(rate) - nowNs);
}

qint64 DnsPaceAfterSendNs(qint64 nowNs, qint64 tatNs, int rate) {
    // Pacing is off; this also keeps PaceIntervalNs from dividing by zero.
    if (rate <= 0)
        return nowNs;
    // Counting from the later of the two times means an idle spell saves up no credit. At 100 a
    // second, with now at 50 ms and tatNs at 20 ms, the next query is due at 60 ms, not at 30 ms.
    return std::max(nowNs, tatNs) + PaceIntervalNs(rate);
}

// Reads the addresses that came along with a referral, keyed by host name. Lines of other types,
// or too short to hold an address, are passed over, and an address repeated for a host is kept
// once.
QHash<QByteArray, QList<QHostAddress>> GlueAddressesOf(const QByteArray &zoneLines) {
    QHash<QByteArray, QList<QHostAddress>> glue;
    for (const QByteArray &line : zoneLines.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 3)
            continue;
        // owner [ttl] [class] type rdata
        qsizetype i = 1;
        // TTL and class may be missing or come in either order. In "host 3600 IN A address" i
        // steps over 3600 and IN and stops at 3, the type, with the data at 4. The bound leaves
        // one field after the type.
        while (i < fields.size() - 1) {
            const QByteArray field = fields.at(i).toUpper();
            bool number = false;
            field.toUInt(&number);
            if (!number && field != "IN")
                break;
            ++i;
        }
        // The fields ran out before a type followed by data, as in "host 3600 IN".
        if (i >= fields.size() - 1)
            continue;
        const QByteArray type = fields.at(i).toUpper();
        if (type != "A" && type != "AAAA")
            continue;
        const QHostAddress address(QString::fromLatin1(fields.at(i + 1)));
        const bool family = type == "A" ? address.protocol() == QAbstractSocket::IPv4Protocol
                                        : address.protocol() == QAbstractSocket::IPv6Protocol;
        // Drops text that is no address, and an address whose family does not match its record
        // type.
        if (address.isNull() || !family)
            continue;
        QList<QHostAddress> &addresses = glue[WithoutTrailingDot(fields.at(0))];
        if (!addresses.contains(address))
            addresses.append(address);
    }
    return glue;
}

// Removes null and repeated entries, keeping the order. IPv6 servers are used just when there is
// no IPv4 one: of one IPv4 and two IPv6 addresses, the IPv4 one alone remains.
QList<DnsServerAddress> UsableServers(const QList<DnsServerAddress> &servers) {
    QList<DnsServerAddress> v4, all;
    for (const DnsServerAddress &server : servers) {
        if (server.address.isNull() || all.contains(server))
            continue;
        all.append(server);
        if (server.address.protocol() == QAbstractSocket::IPv4Protocol)
            v4.append(server);
    }
    return v4.isEmpty() ? all : v4;
}

namespace {

// Whether key (a suffix, whole labels) ends nameAce, or is it.
bool EndsWithLabels(const QByteArray &nameAce, const QByteArray &key) {
    // An empty key would match any name, as every text ends with the empty one.
    if (key.isEmpty() || !nameAce.endsWith(key))
        return false;
    // The dot before the key keeps the match to whole labels: "shop.example" ends with the key
    // "example", but "myexample" does not.
    return nameAce.size() == key.size() || nameAce.at(nameAce.size() - key.size() - 1) == '.';
}

// The --dns-server entries, longest first.
QList<QByteArray> NamedKeysLongestFirst(const QHash<QString, QList<DnsServerAddress>> &servers) {
    QList<QByteArray> keys;
    for (auto it = servers.begin(); it != servers.end(); ++it) {
        if (!it.key().isEmpty())
            keys.append(it.key().toLatin1());
    }
    // Longest first lets the first match be the most specific entry: "co.uk" is tried before "uk".
    // Keys of equal length are sorted by text, so that the indexes do not depend on the hash's own
    // order.
    std::sort(keys.begin(), keys.end(), [](const QByteArray &a, const QByteArray &b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    return keys;
}

int NamedKeyIndex(const QList<QByteArray> &keysLongestFirst, const QByteArray &nameAce) {
    for (int i = 0; i < keysLongestFirst.size(); ++i) {
        if (EndsWithLabels(nameAce, keysLongestFirst.at(i)))
            return i;
    }
    return -1;
}

}  // namespace

// Makes the same choice as SuffixFor, since both use the sorted keys and NamedKeyIndex. An empty
// result means that no entry covers the name.
QString NamedServersKey(const QHash<QString, QList<DnsServerAddress>> &servers,
                        const QByteArray &nameAce) {
    const QList<QByteArray> keys = NamedKeysLongestFirst(servers);
    const int index = NamedKeyIndex(keys, nameAce);
    return index < 0 ? QString() : QString::fromLatin1(keys.at(index));
}

// One server set: the servers of one or more suffixes, paced together.
struct DelegationLane::ServerSet {
    struct Job {
        quint64 ticket = 0;           // a name's look-up, or 0 for a probe
        std::function<void()> probe;  // a probe's start
    };
    using Queue = std::multimap<std::pair<int, quint64>, Job>;

    QList<DnsServerAddress> servers;
    int normalRate = 0;
    // The current rate, between the floor and normalRate as answers are lost or come in; Pump
    // reads it afresh for each query.
    DnsPace pace;
    // When the next query is due, in nanoseconds of m_clock; 0 lets the first one go at once.
    qint64 tatNs = 0;
    // Raised by Pump before a job starts and lowered by that job's callback, or by cancel() when
    // the callback will not come.
    int inFlight = 0;
    int next = 0;  // the server the next query begins with
    // A multimap, because keys repeat: both probes of a suffix have (0, 0). Its iterators stay
    // valid while other entries come and go, which Look::place relies on.
    Queue waiting;
    QTimer wake;
};

// One suffix of the run (with the --dns-server entry that serves its names, if any).
struct DelegationLane::Suffix {
    // A suffix goes from New to Finding, then Probing, then On; Finding and Probing can also end
    // in Off. On and Off are final, so servers are looked for and probed once.
    enum class State { New, Finding, Probing, On, Off };

    QByteArray suffixAce;
    int namedIndex = -1;  // in m_namedKeys
    QString namedKey;
    State state = State::New;
    ServerSet *set = nullptr;
    std::vector<quint64> waiting;  // look-ups waiting for the servers and the probe
    int probesLeft = 0;
    DnsQueryResult probeNs, probeA;
};

// A TLD whose servers are found through the system's resolver.
struct DelegationLane::Zone {
    // True once the search has ended, also when it failed: servers is then empty and why holds the
    // text for each suffix that asks later.
    bool found = false;
    QList<DnsServerAddress> servers;
    QString why;  // why none were found
    std::vector<Suffix *> waiting;
    QDnsLookup *lookup = nullptr;
};

// One caller's look-up, owned by m_looks until it is delivered, cancelled or dropped by stop().
// Other places keep its ticket and look it up again, so a ticket that is gone is simply skipped.
// The exception is the query callback in Send, which holds a pointer.
struct DelegationLane::Look {
    quint64 ticket = 0;
    QByteArray nameAce;
    quint64 order = 0;
    Done done;
    Suffix *suffix = nullptr;
    ServerSet *set = nullptr;  // while queued or in flight
    bool queued = false;
    ServerSet::Queue::iterator place;  // while queued
    quint64 clientTicket = 0;          // while in flight
};

// The client and the keys are built from m_settings, because the argument has been moved from by
// then; the class must therefore declare m_settings before them.
DelegationLane::DelegationLane(DelegationLaneSettings settings, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_client(new DnsClient(m_settings.query, this)),
      m_namedKeys(NamedKeysLongestFirst(m_settings.servers)) {
    m_clock.start();
}

DelegationLane::~DelegationLane() {
    stop();
}

// Returns a ticket for cancel(). Names of a suffix still being examined wait in its list and are
// queued together once the probes pass. After stop() a ticket is still returned, but done is
// dropped and never called.
quint64 DelegationLane::look(const QByteArray &nameAce, const QByteArray &suffixAce, quint64 order,
                             Done done) {
    const quint64 ticket = m_nextTicket++;
    if (m_stopped)
        return ticket;
    auto look = std::make_unique<Look>();
    look->ticket = ticket;
    look->nameAce = nameAce;
    look->order = order;
    look->done = std::move(done);
    Suffix &suffix = SuffixFor(nameAce, suffixAce);
    look->suffix = &suffix;
    // Stored before the switch, because Enqueue and Send find the look-up by its ticket.
    m_looks.emplace(ticket, std::move(look));
    switch (suffix.state) {
        case Suffix::State::New:
            suffix.state = Suffix::State::Finding;
            suffix.waiting.push_back(ticket);
            // Never inside look(): finding may end at once, in a verdict or a signal.
            QMetaObject::invokeMethod(
                this,
                [this, s = &suffix] {
                    if (!m_stopped)
                        FindServers(*s);
                },
                Qt::QueuedConnection);
            break;
        case Suffix::State::Finding:
        case Suffix::State::Probing:
            suffix.waiting.push_back(ticket);
            break;
        case Suffix::State::On:
            Enqueue(*suffix.set, ticket);
            Pump(*suffix.set);
            break;
        case Suffix::State::Off:
            // The answer is known already, but it is posted so that done does not run before the
            // caller has its ticket.
            DeliverLater(ticket);
            break;
    }
    return ticket;
}

// The caller's done is not called. A ticket already delivered or unknown is ignored, so cancelling
// late or twice does nothing.
void DelegationLane::cancel(quint64 ticket) {
    const auto found = m_looks.find(ticket);
    if (found == m_looks.end())
        return;
    // Taken out of the map but kept alive to the end of the function, as its set and its place in
    // the queue are still needed.
    std::unique_ptr<Look> look = std::move(found->second);
    m_looks.erase(found);
    if (look->queued) {
        look->set->waiting.erase(look->place);
    } else if (look->clientTicket != 0) {
        m_client->cancel(look->clientTicket);
        // The query's callback, which would lower the count, does not run after a cancel. The
        // freed place may let a waiting job go, hence the Pump.
        --look->set->inFlight;
        Pump(*look->set);
    }
    // A look-up waiting in its suffix's list is skipped there, as its ticket is gone.
}

void DelegationLane::stop() {
    // Set before anything is aborted, so that callbacks which still arrive, such as that of an
    // aborted look-up, return without doing work. No done is called for what was pending.
    m_stopped = true;
    for (auto &entry : m_looks) {
        if (entry.second->clientTicket != 0)
            m_client->cancel(entry.second->clientTicket);
    }
    m_looks.clear();
    for (const quint64 ticket : std::as_const(m_otherQueries))
        m_client->cancel(ticket);
    m_otherQueries.clear();
    for (const int id : std::as_const(m_hostLookups))
        QHostInfo::abortHostLookup(id);
    m_hostLookups.clear();
    for (auto &entry : m_zones) {
        if (entry.second->lookup)
            entry.second->lookup->abort();
    }
    // Sets, suffixes and zones are emptied but not destroyed: callbacks further up the stack may
    // hold pointers to them, and a Pump after this finds m_stopped set.
    for (auto &entry : m_sets) {
        entry.second->wake.stop();
        entry.second->waiting.clear();
        entry.second->inFlight = 0;
    }
    for (auto &entry : m_suffixes)
        entry.second->waiting.clear();
}

int DelegationLane::inFlight() const {
    return m_client->inFlight();
}

DelegationLane::Suffix &DelegationLane::SuffixFor(const QByteArray &nameAce,
                                                  const QByteArray &suffixAce) {
    // The entry is part of the key, since names of one suffix can have different servers. With an
    // entry for "shop.example", the name "shop.example" belongs to that entry while
    // "other.example" has index -1, and each gets its own state and probes.
    const int named = NamedKeyIndex(m_namedKeys, nameAce);
    // Names of one suffix mostly come together.
    if (m_lastSuffix && m_lastSuffix->namedIndex == named && m_lastSuffix->suffixAce == suffixAce)
        return *m_lastSuffix;
    std::unique_ptr<Suffix> &slot = m_suffixes[std::make_pair(suffixAce, named)];
    if (!slot) {
        slot = std::make_unique<Suffix>();
        slot->suffixAce = suffixAce;
        slot->namedIndex = named;
        if (named >= 0)
            slot->namedKey = QString::fromLatin1(m_namedKeys.at(named));
    }
    m_lastSuffix = slot.get();
    return *slot;
}

void DelegationLane::FindServers(Suffix &suffix) {
    if (!suffix.namedKey.isEmpty()) {
        QList<DnsServerAddress> named;
        for (const DnsServerAddress &server : m_settings.servers.value(suffix.namedKey)) {
            if (!server.address.isNull() && !named.contains(server))
                named.append(server);
        }
        // Tells whether the named servers serve the names themselves. An entry for "co.uk" covers
        // the suffix "co.uk" directly; an entry for "uk" has one label against two, so the walk
        // starts at "uk".
        const int namedLabels = LabelCount(suffix.namedKey.toLatin1());
        if (named.isEmpty())
            TurnOff(&suffix, QStringLiteral("no usable server is named for .%1: the DNS lane is "
                                            "off for it")
                                 .arg(suffix.namedKey));
        else if (namedLabels >= LabelCount(suffix.suffixAce))
            ServersFound(&suffix, named);  // the named servers serve the names themselves
        else
            WalkDown(&suffix, named, true, namedLabels);
        return;
    }
    // Suffixes under one TLD share its search: "co.uk" and "org.uk" both wait for the servers of
    // "uk", and the resolver is asked once.
    const QByteArray tld = LastLabels(suffix.suffixAce, 1);
    std::unique_ptr<Zone> &zone = m_zones[tld];
    if (zone && zone->found) {
        if (zone->servers.isEmpty())
            TurnOff(&suffix, zone->why);
        else
            WalkDown(&suffix, zone->servers, false, 1);
        return;
    }
    const bool asking = zone != nullptr;
    if (!zone)
        zone = std::make_unique<Zone>();
    // Joins the list before the search starts, as the list is what the end of the search goes
    // through.
    zone->waiting.push_back(&suffix);
    if (!asking)
        FindZone(tld);
}

void DelegationLane::FindZone(const QByteArray &tld) {
    Zone *const zone = m_zones[tld].get();
    // Ends the search, with servers or without. The result is stored before the waiting suffixes
    // are served, so that one arriving later takes it directly in FindServers.
    const auto finish = [this, zone, tld](const QList<DnsServerAddress> &servers,
                                          const QString &why) {
        zone->found = true;
        zone->servers = UsableServers(servers);
        if (zone->servers.isEmpty())
            zone->why = QStringLiteral(
                            "the servers of .%1 could not be found (%2): the DNS lane "
                            "is off for it")
                            .arg(QString::fromLatin1(tld),
                                 why.isEmpty() ? QStringLiteral("no address") : why);
        const std::vector<Suffix *> waiting = std::move(zone->waiting);
        zone->waiting.clear();
        for (Suffix *suffix : waiting) {
            // TurnOff emits a signal and calls the callers back, and either may have stopped the
            // lane.
            if (m_stopped)
                return;
            if (zone->servers.isEmpty())
                TurnOff(suffix, zone->why);
            else
                WalkDown(suffix, zone->servers, false, 1);
        }
    };
    // The system's resolver knows where the TLD is served; it is asked this once per run.
    zone->lookup = new QDnsLookup(QDnsLookup::NS, QString::fromLatin1(tld), this);
    connect(zone->lookup, &QDnsLookup::finished, this, [this, zone, finish] {
        QDnsLookup *const lookup = zone->lookup;
        // Cleared first, so that stop() does not abort a finished look-up. The object is sending
        // this very signal, so it is deleted later, and its error and records can still be read
        // below.
        zone->lookup = nullptr;
        lookup->deleteLater();
        if (m_stopped)
            return;
        if (lookup->error() != QDnsLookup::NoError) {
            finish({}, lookup->errorString());
            return;
        }
        QList<QByteArray> hosts;
        const QList<QDnsDomainNameRecord> records = lookup->nameServerRecords();
        for (const QDnsDomainNameRecord &record : records)
            hosts.append(WithoutTrailingDot(record.value().toLatin1()));
        ResolveHosts(hosts, 53, finish);
    });
    zone->lookup->lookup();
}

// Looks up all hosts at once and calls done a single time, after the last has ended. A host that
// fails just leaves its error text: if one of three fails, the addresses of the other two are
// still passed on, with that text beside them.
void DelegationLane::ResolveHosts(const QList<QByteArray> &hosts, quint16 port,
                                  std::function<void(QList<DnsServerAddress>, QString)> done) {
    if (hosts.isEmpty()) {
        done({}, QStringLiteral("no name servers"));
        return;
    }
    struct Pending {
        int left = 0;
        QList<DnsServerAddress> servers;
        QString error;
        std::function<void(QList<DnsServerAddress>, QString)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = static_cast<int>(hosts.size());
    pending->done = std::move(done);
    for (const QByteArray &host : hosts) {
        // Shared with the callback, which needs the id to take itself off the list but is created
        // before lookupHost returns it.
        auto id = std::make_shared<int>(-1);
        *id = QHostInfo::lookupHost(QString::fromLatin1(host), this,
                                    [this, pending, port, id](const QHostInfo &info) {
                                        m_hostLookups.removeOne(*id);
                                        if (m_stopped)
                                            return;
                                        if (info.error() != QHostInfo::NoError)
                                            pending->error = info.errorString();
                                        const QList<QHostAddress> addresses = info.addresses();
                                        for (const QHostAddress &address : addresses)
                                            pending->servers.append({address, port});
                                        if (--pending->left == 0)
                                            pending->done(pending->servers, pending->error);
                                    });
        if (!m_stopped && pending->left > 0)
            m_hostLookups.append(*id);
    }
}

// servers are known to serve the last labels labels of the suffix; each round asks them about one
// label more. For "a.b.c" from 1, it asks about "b.c", then about "a.b.c", and stops at 3 labels.
// Arguments are captured by value, as each round ends in a later callback.
void DelegationLane::WalkDown(Suffix *suffix, QList<DnsServerAddress> servers, bool named,
                              int labels) {
    if (labels >= LabelCount(suffix->suffixAce)) {
        ServersFound(suffix, servers);
        return;
    }
    const QByteArray below = LastLabels(suffix->suffixAce, labels + 1);
    // Sent directly and not through a queue, as a ServerSet is made only when the final servers
    // are known.
    Ask(servers, 0, below, DnsType::Ns,
        [this, suffix, servers, named, labels, below](const DnsQueryResult &result) {
            switch (ZoneCutOf(result)) {
                case ZoneCut::NoCut:
                    // The same servers answer for the names below: no zone cut here.
                    WalkDown(suffix, servers, named, labels + 1);
                    return;
                case ZoneCut::Unknown:
                    TurnOff(suffix,
                            QStringLiteral("the servers of .%1 did not say where .%2 is served "
                                           "(%3): the DNS lane is off for it")
                                .arg(QString::fromLatin1(LastLabels(below, labels)),
                                     QString::fromLatin1(below), Detail(result)));
                    return;
                case ZoneCut::Referral:
                    break;
            }
            // Servers named with a port are a local setup (a test zone, a mirror), whose
            // zones are all served on that port; found servers listen on the usual one.
            const quint16 port = named ? servers.first().port : quint16(53);
            // Addresses sent with the referral are preferred, even if just some of the hosts have
            // one. The resolver is asked when there are none at all.
            const QHash<QByteArray, QList<QHostAddress>> glue =
                GlueAddressesOf(result.answer.zoneLines);
            QList<DnsServerAddress> referred;
            for (const QByteArray &host : result.answer.nameservers) {
                for (const QHostAddress &address : glue.value(host))
                    referred.append({address, port});
            }
            const auto go = [this, suffix, named, labels, below](
                                const QList<DnsServerAddress> &found, const QString &why) {
                // Both ways of finding addresses end here, so the choice of servers and the text
                // for a failure are the same for each.
                const QList<DnsServerAddress> usable = UsableServers(found);
                if (usable.isEmpty()) {
                    TurnOff(suffix, QStringLiteral("the servers of .%1 could not be found (%2): "
                                                   "the DNS lane is off for it")
                                        .arg(QString::fromLatin1(below),
                                             why.isEmpty() ? QStringLiteral("no address") : why));
                    return;
                }
                WalkDown(suffix, usable, named, labels + 1);
            };
            if (!referred.isEmpty())
                go(referred, QString());
            else
                ResolveHosts(result.answer.nameservers, port, go);
        });
}

void DelegationLane::ServersFound(Suffix *suffix, const QList<DnsServerAddress> &servers) {
    // A set must not be empty, as the turn of set.next is taken modulo the number of its servers.
    if (servers.isEmpty()) {
        TurnOff(suffix, QStringLiteral("no address was found for the servers of .%1: the DNS "
                                       "lane is off for it")
                            .arg(QString::fromLatin1(suffix->suffixAce)));
        return;
    }
    // Suffixes on the same servers meet here: a second one joins the set with its queue and its
    // current pace, so together they do not exceed one rate.
    std::unique_ptr<ServerSet> &slot = m_sets[SetKey(servers)];
    if (!slot) {
        slot = std::make_unique<ServerSet>();
        slot->servers = servers;
        // Decided for each list of servers, so pacing can be off for a loopback set while another
        // set of the same run is paced.
        slot->normalRate = DnsEffectiveRate(m_settings.ratePerSecond, servers);
        slot->pace.rate = slot->normalRate;
        // Pump starts the timer for one wait at a time. The precise type matters, as the waits can
        // be a few milliseconds.
        slot->wake.setSingleShot(true);
        slot->wake.setTimerType(Qt::PreciseTimer);
        ServerSet *const set = slot.get();
        connect(&set->wake, &QTimer::timeout, this, [this, set] { Pump(*set); });
    }
    suffix->set = slot.get();
    Probe(suffix);
}

void DelegationLane::Probe(Suffix *suffix) {
    suffix->state = Suffix::State::Probing;
    // Set before either probe can be sent, as ProbeAnswered counts down from it.
    suffix->probesLeft = 2;
    const QByteArray probeName = RandomProbeLabel() + '.' + suffix->suffixAce;
    ServerSet &set = *suffix->set;
    // Asks NS and A for the same random name, since a wildcard may show in just one of them. The
    // probes go through the queue, so they are paced and counted like names but overtake those
    // waiting.
    for (const DnsType type : {DnsType::Ns, DnsType::A}) {
        ServerSet::Job job;
        job.probe = [this, suffix, &set, probeName, type] {
            Ask(set.servers, set.next, probeName, type,
                [this, suffix, &set, type](const DnsQueryResult &result) {
                    --set.inFlight;
                    set.pace = NextDnsPace(set.pace, set.normalRate, result.answered);
                    // Runs before Pump, so that names it queues when the suffix passes are sent by
                    // that call.
                    ProbeAnswered(suffix, result, type);
                    Pump(set);
                });
            set.next = (set.next + 1) % static_cast<int>(set.servers.size());
        };
        set.waiting.emplace(std::make_pair(kProbePriority, quint64(0)), std::move(job));
    }
    Pump(set);
}

void DelegationLane::ProbeAnswered(Suffix *suffix, const DnsQueryResult &result, DnsType type) {
    (type == DnsType::A ? suffix->probeA : suffix->probeNs) = result;
    // Nothing is decided until both answers are in, in whichever order they come.
    if (--suffix->probesLeft > 0)
        return;
    const WildcardProbe probe = WildcardProbeOf(suffix->probeNs, suffix->probeA);
    if (probe != WildcardProbe::Trusted) {
        TurnOff(suffix,
                WildcardProbeWhy(probe, suffix->suffixAce, suffix->probeNs, suffix->probeA));
        return;
    }
    suffix->state = Suffix::State::On;
    const std::vector<quint64> waiting = std::move(suffix->waiting);
    suffix->waiting.clear();
    for (const quint64 ticket : waiting) {
        // Look-ups cancelled while they waited have left m_looks, and their tickets are passed
        // over. Sending is left to the Pump that follows in the probe's callback.
        if (m_looks.count(ticket))
            Enqueue(*suffix->set, ticket);
    }
}

void DelegationLane::TurnOff(Suffix *suffix, const QString &why) {
    // Set first, because the signal or a done may call look() again: such a name then gets a
    // posted answer and does not join a list that nobody reads any more.
    suffix->state = Suffix::State::Off;
    // The reason goes out before the empty results, so a listener knows why when they arrive.
    emit suffixOff(QString::fromLatin1(suffix->suffixAce), why);
    const std::vector<quint64> waiting = std::move(suffix->waiting);
    suffix->waiting.clear();
    for (const quint64 ticket : waiting) {
        if (m_stopped)
            return;
        Deliver(ticket, DelegationLookup());
    }
}

void DelegationLane::Enqueue(ServerSet &set, quint64 ticket) {
    Look &look = *m_looks.at(ticket);
    look.set = &set;
    look.queued = true;
    ServerSet::Job job;
    job.ticket = ticket;
    // Names leave in rising order, and those with equal order in the sequence they were queued.
    // The place is kept so that cancel() can remove the entry without a search.
    look.place = set.waiting.emplace(std::make_pair(kNamePriority, look.order), std::move(job));
}

// Sends as many jobs as the pace and the limit allow. When the pace stops it, the timer calls it
// again; when the limit does, no timer is needed, as the next answer or cancel calls it.
void DelegationLane::Pump(ServerSet &set) {
    while (!m_stopped && !set.waiting.empty() && set.inFlight < kMaxInFlightPerSet) {
        const int rate = set.pace.rate;
        if (rate > 0) {
            const qint64 now = m_clock.nsecsElapsed();
            const qint64 waitNs = DnsPaceWaitNs(now, set.tatNs, rate);
            if (waitNs > 0) {
                // Rounded up to whole milliseconds, 2,300,000 ns to 3 ms. Rounding down would wake
                // too early, and a wait under 1 ms would become 0 and spin.
                set.wake.start(static_cast<int>((waitNs + 999999) / 1000000));
                return;
            }
            set.tatNs = DnsPaceAfterSendNs(now, set.tatNs, rate);
        }
        const auto first = set.waiting.begin();
        // Taken out of the queue before it runs, so that nothing the job sets off can find it
        // there again.
        ServerSet::Job job = std::move(first->second);
        set.waiting.erase(first);
        ++set.inFlight;
        if (job.ticket != 0)
            Send(set, job.ticket);
        else
            job.probe();
    }
}

void DelegationLane::Send(ServerSet &set, quint64 ticket) {
    Look *const look = m_looks.at(ticket).get();
    // The queue entry is gone, so place is no longer valid and cancel() must not use it.
    look->queued = false;
    const int first = set.next;
    // Each query begins with the next server, which spreads the load: with three servers the
    // starts go 0, 1, 2, 0.
    set.next = (set.next + 1) % static_cast<int>(set.servers.size());
    // A cancelled look-up's query is cancelled too, so look is alive whenever this runs; two
    // pointers keep the callback inside std::function's own storage.
    look->clientTicket = m_client->query(
        set.servers, first, look->nameAce, DnsType::Ns, [this, look](const DnsQueryResult &result) {
            // The set is taken before Deliver, which destroys look; after that call look must not
            // be touched.
            ServerSet &s = *look->set;
            --s.inFlight;
            s.pace = NextDnsPace(s.pace, s.normalRate, result.answered);
            look->clientTicket = 0;
            Deliver(look->ticket, DelegationLookupOf(result));
            Pump(s);
        });
}

// For queries that belong to no look-up, namely probes and questions about zone cuts. Their
// tickets are kept in m_otherQueries so that stop() can cancel them.
quint64 DelegationLane::Ask(const QList<DnsServerAddress> &servers, int first,
                            const QByteArray &nameAce, DnsType type,
                            std::function<void(const DnsQueryResult &)> done) {
    // The callback has to know the ticket that query() returns after the callback was made, so the
    // two share it.
    auto id = std::make_shared<quint64>(0);
    *id = m_client->query(servers, first, nameAce, type,
                          [this, id, done = std::move(done)](const DnsQueryResult &result) {
                              m_otherQueries.remove(*id);
                              if (!m_stopped)
                                  done(result);
                          });
    m_otherQueries.insert(*id);
    return *id;
}

void DelegationLane::Deliver(quint64 ticket, const DelegationLookup &found) {
    const auto it = m_looks.find(ticket);
    if (it == m_looks.end())
        return;
    // The look-up is removed before done runs, so done may call look(), cancel() or stop(), and a
    // second delivery of the ticket finds nothing.
    const Done done = std::move(it->second->done);
    m_looks.erase(it);
    if (done)
        done(found);
}

void DelegationLane::DeliverLater(quint64 ticket) {
    // Holds the ticket and not the look-up: if it is cancelled before the event loop gets here,
    // Deliver finds nothing and returns.
    QMetaObject::invokeMethod(
        this, [this, ticket] { Deliver(ticket, DelegationLookup()); }, Qt::QueuedConnection);
}
