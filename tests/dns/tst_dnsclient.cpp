#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <functional>
#include <memory>

#include "dns/dnsclient.h"
#include "dnsfixture.h"

// Last: included before the C++ headers, ldns.h makes clang 14 fail on libstdc++ (__is_signed).
#include <ldns/ldns.h>

namespace {

// A scripted DNS server on loopback: UDP and TCP on one ephemeral port. Each UDP query is
// recorded and answered with what the script returns for it (nothing: dropped), from the
// server's own socket or, to play a forger, from another port or address.
class FakeDnsServer : public QObject {
public:
    enum class Via { Server, OtherPort, OtherAddress };
    struct Out {
        QByteArray wire;
        Via via = Via::Server;
        int delayMs = 0;
    };
    struct TcpOut {
        QByteArray bytes;  // written as they are (Framed() adds the length)
        bool close = true;
    };
    std::function<QList<Out>(const QByteArray &query)> udpScript;
    std::function<TcpOut(const QByteArray &query)> tcpScript;
    QList<QByteArray> udpQueries;
    QList<qint64> udpTimesMs;
    QList<QByteArray> tcpQueries;
    int tcpConnections = 0;
    // Connections accepted whose query is not answered yet, and the most of them at once: at
    // most as many as the client held open.
    int tcpOpen = 0;
    int tcpMostOpen = 0;
    // Answers wait until this many queries have come, then go out a few at a time.
    int holdUntil = 0;
    int releaseBurst = 32;  // held answers sent in one turn

    bool start(const QHostAddress &address = QHostAddress(QHostAddress::LocalHost),
               bool withTcp = true) {
        clock.start();
        for (int attempt = 0; attempt < 20; ++attempt) {
            udp = std::make_unique<QUdpSocket>();
            if (!udp->bind(address, 0))
                return false;
            if (!withTcp)
                break;
            tcp = std::make_unique<QTcpServer>();
            if (tcp->listen(address, udp->localPort()))
                break;
            tcp.reset();
        }
        if (withTcp && !tcp)
            return false;
        other = std::make_unique<QUdpSocket>();
        if (!other->bind(address, 0))
            return false;
        connect(udp.get(), &QUdpSocket::readyRead, this, &FakeDnsServer::readUdp);
        if (tcp)
            connect(tcp.get(), &QTcpServer::newConnection, this, &FakeDnsServer::accept);
        return true;
    }
    DnsServerAddress address() const { return {udp->localAddress(), udp->localPort()}; }

private:
    std::unique_ptr<QUdpSocket> udp;
    std::unique_ptr<QUdpSocket> other;
    std::unique_ptr<QUdpSocket> otherAddress;
    std::unique_ptr<QTcpServer> tcp;
    QElapsedTimer clock;
    QList<std::pair<Out, std::pair<QHostAddress, quint16>>> held;

    void readUdp() {
        while (udp->hasPendingDatagrams()) {
            QByteArray query(static_cast<int>(udp->pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 port = 0;
            if (udp->readDatagram(query.data(), query.size(), &from, &port) < 0)
                break;
            udpQueries.append(query);
            udpTimesMs.append(clock.elapsed());
            const QList<Out> outs = udpScript ? udpScript(query) : QList<Out>{};
            for (const Out &out : outs)
                held.append({out, {from, port}});
        }
        if (udpQueries.size() >= holdUntil)
            release();
    }

    void release() {
        // A few at a time, so that the client's receive buffer keeps up.
        for (int i = 0; i < releaseBurst && !held.isEmpty(); ++i) {
            const auto [out, to] = held.takeFirst();
            if (out.delayMs > 0)
                QTimer::singleShot(out.delayMs, this,
                                   [this, out = out, to = to] { send(out, to); });
            else
                send(out, to);
        }
        if (!held.isEmpty())
            QTimer::singleShot(0, this, [this] { release(); });
    }

    void send(const Out &out, const std::pair<QHostAddress, quint16> &to) {
        QUdpSocket *socket = udp.get();
        if (out.via == Via::OtherPort) {
            socket = other.get();
        } else if (out.via == Via::OtherAddress) {
            if (!otherAddress) {
                otherAddress = std::make_unique<QUdpSocket>();
                if (!otherAddress->bind(QHostAddress(QStringLiteral("127.0.0.2")),
                                        udp->localPort()))
                    qFatal("127.0.0.2 not bound");
            }
            socket = otherAddress.get();
        }
        socket->writeDatagram(out.wire, to.first, to.second);
    }

    void accept() {
        while (QTcpSocket *socket = tcp->nextPendingConnection()) {
            ++tcpConnections;
            tcpMostOpen = std::max(tcpMostOpen, ++tcpOpen);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (socket->bytesAvailable() < 2)
                    return;
                char prefix[2];
                socket->peek(prefix, 2);
                const int length = qFromBigEndian<quint16>(prefix);
                if (socket->bytesAvailable() < 2 + length)
                    return;
                socket->skip(2);
                const QByteArray query = socket->read(length);
                tcpQueries.append(query);
                // Answered: the client may close it now. Open at once till here, at least.
                --tcpOpen;
                const TcpOut out = tcpScript ? tcpScript(query) : TcpOut{};
                socket->write(out.bytes);
                if (out.close)
                    socket->disconnectFromHost();
            });
        }
    }
};

QByteArray Framed(const QByteArray &wire) {
    QByteArray framed(2, '\0');
    qToBigEndian<quint16>(static_cast<quint16>(wire.size()), framed.data());
    return framed + wire;
}

// The name of a query, without its trailing dot.
QByteArray QueryName(const QByteArray &wire) {
    QueryRead query;
    if (!ReadQuery(wire, &query))
        return {};
    return query.name.chopped(1);
}

quint16 QueryId(const QByteArray &wire) {
    QueryRead query;
    ReadQuery(wire, &query);
    return query.id;
}

// A referral of the name asked to ns1.NAME and ns2.host.example.
QByteArray Referral(const QByteArray &query, bool tc = false) {
    AnswerShape shape;
    shape.tc = tc;
    const QByteArray name = QueryName(query);
    shape.authority = {name + ". 172800 IN NS ns1." + name + ".",
                       name + ". 172800 IN NS ns2.host.example."};
    shape.additional = {"ns1." + name + ". 172800 IN A 192.0.2.1"};
    return AnswerWire(ReplyTo(query, shape));
}

QByteArray NxDomain(const QByteArray &query) {
    AnswerShape shape;
    shape.rcode = LDNS_RCODE_NXDOMAIN;
    return AnswerWire(ReplyTo(query, shape));
}

struct Outcome {
    int calls = 0;
    DnsQueryResult result;
};

DnsClient::Done Record(const std::shared_ptr<Outcome> &outcome) {
    return [outcome](const DnsQueryResult &result) {
        ++outcome->calls;
        outcome->result = result;
    };
}

DnsQuerySettings Quick() {
    DnsQuerySettings settings;
    settings.udpTimeoutMs = 100;
    settings.udpRetries = 2;
    settings.tcpTimeoutMs = 1000;
    return settings;
}

}  // namespace

Q_DECLARE_METATYPE(FakeDnsServer::Via)

class TestDnsClient : public QObject {
    Q_OBJECT
private slots:
    void answered_data();
    void answered();
    void lostDatagramRetriedToNextServer();
    void lateAnswerToEarlierTry();
    void serverAnswersEndTheQuery_data();
    void serverAnswersEndTheQuery();
    void silentServersTimeOut();
    void forgedAnswersIgnored_data();
    void forgedAnswersIgnored();
    void truncatedAskedOverTcp();
    void manyTruncated();
    void truncatedTcpFails_data();
    void truncatedTcpFails();
    void cancelled();
    void portUnreachableSparesOthers();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void manyInFlight();
    void answersBeyondOneRead();
};

void TestDnsClient::answered_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("first");
    QTest::newRow("ipv4") << QStringLiteral("127.0.0.1") << 1;
    QTest::newRow("ipv6") << QStringLiteral("::1") << 1;
    QTest::newRow("first wraps round") << QStringLiteral("127.0.0.1") << 3;
    QTest::newRow("negative first") << QStringLiteral("127.0.0.1") << -1;
}

// An answer comes back through the event loop, once; no retry follows it.
void TestDnsClient::answered() {
    QFETCH(QString, address);
    QFETCH(int, first);
    FakeDnsServer server;
    if (!server.start(QHostAddress(address)))
        QSKIP("address not available here");
    server.udpScript = [](const QByteArray &q) { return QList<FakeDnsServer::Out>{{Referral(q)}}; };
    FakeDnsServer spare;  // servers[0] when first wraps: it must not be asked
    QVERIFY(spare.start(QHostAddress(address)));

    DnsQuerySettings settings = Quick();
    settings.udpRetries = 1;  // tries at 0 and 100 ms, the last waiting until 300 ms
    DnsClient client(settings);
    auto outcome = std::make_shared<Outcome>();
    const QList<DnsServerAddress> servers = {spare.address(), server.address()};
    client.query(servers, first, "shop.example", DnsType::Ns, Record(outcome));
    QCOMPARE(outcome->calls, 0);
    QCOMPARE(client.inFlight(), 1);
    QTRY_COMPARE(outcome->calls, 1);
    QCOMPARE(client.inFlight(), 0);
    const DnsQueryResult &result = outcome->result;
    QVERIFY(result.answered);
    QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(result.answer.kind, DelegationKind::Delegated);
    QCOMPARE(result.answer.nameservers,
             (QList<QByteArray>{"ns1.shop.example", "ns2.host.example"}));
    QCOMPARE(result.sent, 1);
    QCOMPARE(result.server, server.address());
    QCOMPARE(server.udpQueries.size(), 1);
    QCOMPARE(QueryName(server.udpQueries.first()), QByteArray("shop.example"));
    // Past every retry's deadline: still one query and one call.
    QTest::qWait(400);
    QCOMPARE(outcome->calls, 1);
    QCOMPARE(server.udpQueries.size(), 1);
    QCOMPARE(spare.udpQueries.size(), 0);
}

// Each retry goes to the set's next server and waits twice as long as the last.
void TestDnsClient::lostDatagramRetriedToNextServer() {
    FakeDnsServer lossy, good;
    QVERIFY(lossy.start());
    QVERIFY(good.start());
    // The good server drops its first query too, so that the third try (back at the lossy
    // server, which now answers) shows the doubled wait.
    lossy.udpScript = [&lossy](const QByteArray &q) {
        return lossy.udpQueries.size() == 1 ? QList<FakeDnsServer::Out>{}
                                            : QList<FakeDnsServer::Out>{{NxDomain(q)}};
    };
    good.udpScript = [](const QByteArray &) { return QList<FakeDnsServer::Out>{}; };

    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    QElapsedTimer clock;
    clock.start();
    client.query({lossy.address(), good.address()}, 0, "shop.example", DnsType::Ns,
                 Record(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->result.answered);
    QCOMPARE(outcome->result.answer.kind, DelegationKind::NoDelegation);
    QCOMPARE(outcome->result.sent, 3);
    QCOMPARE(outcome->result.server, lossy.address());
    QCOMPARE(lossy.udpQueries.size(), 2);
    QCOMPARE(good.udpQueries.size(), 1);
    // The same question each time.
    for (const QByteArray &q : lossy.udpQueries + good.udpQueries)
        QCOMPARE(QueryName(q), QByteArray("shop.example"));
    // 100 ms before the second try, 200 ms before the third (timers never fire early).
    const qint64 toSecond = good.udpTimesMs.first();
    const qint64 toThird = lossy.udpTimesMs.at(1);
    QVERIFY2(toSecond >= 95, qPrintable(QString::number(toSecond)));
    QVERIFY2(toThird - toSecond >= 195, qPrintable(QString::number(toThird - toSecond)));
}

// The first server answers after the retry went to the second, which says nothing: the late
// answer is taken from the server it came from.
void TestDnsClient::lateAnswerToEarlierTry() {
    FakeDnsServer slow, silent;
    QVERIFY(slow.start());
    QVERIFY(silent.start());
    slow.udpScript = [](const QByteArray &q) {
        return QList<FakeDnsServer::Out>{{Referral(q), {}, 150}};
    };
    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    client.query({slow.address(), silent.address()}, 0, "shop.example", DnsType::Ns,
                 Record(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->result.answered);
    QCOMPARE(outcome->result.answer.kind, DelegationKind::Delegated);
    QCOMPARE(outcome->result.server, slow.address());
    QCOMPARE(outcome->result.sent, 2);
    QCOMPARE(silent.udpQueries.size(), 1);
    QCOMPARE(slow.udpQueries.size(), 1);
}

void TestDnsClient::serverAnswersEndTheQuery_data() {
    QTest::addColumn<int>("rcode");
    QTest::addColumn<QByteArray>("answerLine");
    QTest::addColumn<DelegationKind>("kind");
    QTest::newRow("refused") << int(LDNS_RCODE_REFUSED) << QByteArray() << DelegationKind::Refused;
    QTest::newRow("servfail") << int(LDNS_RCODE_SERVFAIL) << QByteArray()
                              << DelegationKind::ServerFailure;
    QTest::newRow("nxdomain") << int(LDNS_RCODE_NXDOMAIN) << QByteArray()
                              << DelegationKind::NoDelegation;
    QTest::newRow("address") << 0 << QByteArray("shop.example. 60 IN A 192.0.2.80")
                             << DelegationKind::Address;
}

// Whatever a server answers ends the query at once, as it said it: the client neither retries
// an error nor asks the next server (what an error means is the caller's to decide).
void TestDnsClient::serverAnswersEndTheQuery() {
    QFETCH(int, rcode);
    QFETCH(QByteArray, answerLine);
    QFETCH(DelegationKind, kind);
    FakeDnsServer first, second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    first.udpScript = [&](const QByteArray &q) {
        AnswerShape shape = ReplyTo(q, {});
        shape.rcode = rcode;
        if (!answerLine.isEmpty())
            shape.answer = {answerLine};
        return QList<FakeDnsServer::Out>{{AnswerWire(shape)}};
    };
    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    client.query({first.address(), second.address()}, 0, "shop.example", DnsType::Ns,
                 Record(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->result.answered);
    QCOMPARE(outcome->result.answer.kind, kind);
    QCOMPARE(outcome->result.sent, 1);
    QTest::qWait(150);
    QCOMPARE(second.udpQueries.size(), 0);
}

void TestDnsClient::silentServersTimeOut() {
    FakeDnsServer a, b;
    QVERIFY(a.start());
    QVERIFY(b.start());
    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    QElapsedTimer clock;
    clock.start();
    client.query({a.address(), b.address()}, 1, "shop.example", DnsType::Ns, Record(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    // 100 + 200 + 400 ms.
    QVERIFY(clock.elapsed() >= 690);
    QVERIFY(!outcome->result.answered);
    QVERIFY(!outcome->result.error.isEmpty());
    QCOMPARE(outcome->result.answer.kind, DelegationKind::Malformed);
    QCOMPARE(outcome->result.sent, 3);
    QCOMPARE(b.udpQueries.size(), 2);
    QCOMPARE(a.udpQueries.size(), 1);
    QCOMPARE(client.inFlight(), 0);
}

void TestDnsClient::forgedAnswersIgnored_data() {
    QTest::addColumn<FakeDnsServer::Via>("via");
    QTest::addColumn<int>("idXor");
    QTest::addColumn<QByteArray>("question");
    QTest::newRow("other port") << FakeDnsServer::Via::OtherPort << 0 << QByteArray();
    QTest::newRow("other address") << FakeDnsServer::Via::OtherAddress << 0 << QByteArray();
    QTest::newRow("wrong id") << FakeDnsServer::Via::Server << 0x0101 << QByteArray();
    QTest::newRow("wrong question")
        << FakeDnsServer::Via::Server << 0 << QByteArray("shop2.example. IN NS");
    QTest::newRow("wrong type") << FakeDnsServer::Via::Server << 0
                                << QByteArray("shop.example. IN A");
}

// A forged delegation before the server's own answer is dropped; the query waits on and takes
// the real one (here NXDOMAIN).
void TestDnsClient::forgedAnswersIgnored() {
    QFETCH(FakeDnsServer::Via, via);
    QFETCH(int, idXor);
    QFETCH(QByteArray, question);
    FakeDnsServer server;
    QVERIFY(server.start());
    server.udpScript = [&](const QByteArray &q) {
        AnswerShape forged = ReplyTo(q, {});
        forged.id = static_cast<quint16>(forged.id ^ idXor);
        if (!question.isEmpty())
            forged.question = question;
        forged.authority = {"shop.example. 60 IN NS ns.forger.example."};
        return QList<FakeDnsServer::Out>{{AnswerWire(forged), via}, {NxDomain(q), {}, 150}};
    };
    DnsQuerySettings settings = Quick();
    settings.udpTimeoutMs = 2000;
    DnsClient client(settings);
    auto outcome = std::make_shared<Outcome>();
    client.query({server.address()}, 0, "shop.example", DnsType::Ns, Record(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(outcome->result.answered);
    QCOMPARE(outcome->result.answer.kind, DelegationKind::NoDelegation);
    QCOMPARE(outcome->result.sent, 1);
}

void TestDnsClient::truncatedAskedOverTcp() {
    FakeDnsServer server;
    QVERIFY(server.start());
    server.udpScript = [](const QByteArray &q) {
        return QList<FakeDnsServer::Out>{{Referral(q, true)}};
    };
    server.tcpScript = [](const QByteArray &q) {
        return FakeDnsServer::TcpOut{Framed(Referral(q)), true};
    };
    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    client.query({server.address()}, 0, "big.example", DnsType::Ns, Record(outcome));
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY2(outcome->result.answered, qPrintable(outcome->result.error));
    QCOMPARE(outcome->result.answer.kind, DelegationKind::Delegated);
    QCOMPARE(outcome->result.answer.nameservers,
             (QList<QByteArray>{"ns1.big.example", "ns2.host.example"}));
    QCOMPARE(outcome->result.sent, 2);
    QCOMPARE(server.tcpQueries.size(), 1);
    QCOMPARE(QueryName(server.tcpQueries.first()), QByteArray("big.example"));
    QCOMPARE(QueryId(server.tcpQueries.first()), QueryId(server.udpQueries.first()));
    QCOMPARE(server.udpQueries.size(), 1);
}

// A burst of truncated answers opens a bounded number of TCP connections at a time, and every
// one is completed.
void TestDnsClient::manyTruncated() {
    constexpr int kCount = 100;
    FakeDnsServer server;
    QVERIFY(server.start());
    server.udpScript = [](const QByteArray &q) {
        return QList<FakeDnsServer::Out>{{Referral(q, true)}};
    };
    server.tcpScript = [](const QByteArray &q) {
        return FakeDnsServer::TcpOut{Framed(Referral(q)), true};
    };
    DnsQuerySettings settings;
    settings.tcpTimeoutMs = 10000;
    DnsClient client(settings);
    QHash<QByteArray, DnsQueryResult> results;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray name = "t" + QByteArray::number(i) + ".example";
        client.query(
            {server.address()}, 0, name, DnsType::Ns,
            [&results, name](const DnsQueryResult &result) { results.insert(name, result); });
    }
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), kCount, 9000);
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        QVERIFY2(it->answered, qPrintable(it->error));
        QCOMPARE(it->answer.nameservers.value(0), "ns1." + it.key());
        QCOMPARE(it->sent, 2);
    }
    QCOMPARE(server.tcpQueries.size(), kCount);
    QVERIFY2(server.tcpMostOpen <= 32, qPrintable(QString::number(server.tcpMostOpen)));
    QCOMPARE(client.inFlight(), 0);
}

void TestDnsClient::truncatedTcpFails_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("no listener") << QStringLiteral("refused");
    QTest::newRow("closed without answer") << QStringLiteral("close");
    QTest::newRow("closed inside the answer") << QStringLiteral("short");
    QTest::newRow("silent") << QStringLiteral("silent");
    QTest::newRow("another id") << QStringLiteral("id");
    QTest::newRow("truncated again") << QStringLiteral("tc");
    QTest::newRow("over the size limit") << QStringLiteral("big");
}

// A truncated answer whose TCP exchange fails is no answer: never evidence of anything.
void TestDnsClient::truncatedTcpFails() {
    QFETCH(QString, how);
    FakeDnsServer server;
    QVERIFY(server.start(QHostAddress(QHostAddress::LocalHost), how != QLatin1String("refused")));
    server.udpScript = [](const QByteArray &q) {
        return QList<FakeDnsServer::Out>{{Referral(q, true)}};
    };
    server.tcpScript = [how](const QByteArray &q) -> FakeDnsServer::TcpOut {
        if (how == QLatin1String("close"))
            return {};
        if (how == QLatin1String("short"))
            return {Framed(Referral(q)).chopped(5), true};
        if (how == QLatin1String("silent"))
            return {{}, false};
        if (how == QLatin1String("id")) {
            QByteArray wire = Referral(q);
            wire[0] = static_cast<char>(wire[0] ^ 0x40);
            return {Framed(wire), true};
        }
        if (how == QLatin1String("tc"))
            return {Framed(Referral(q, true)), true};
        // Within 16 bits but over maxAnswerBytes.
        AnswerShape shape = ReplyTo(q, {});
        for (int i = 0; i < 40; ++i)
            shape.additional.append("pad" + QByteArray::number(i) + ".example. 60 IN TXT \"" +
                                    QByteArray(200, 'x') + "\"");
        shape.authority = {"big.example. 60 IN NS ns.host.example."};
        return {Framed(AnswerWire(shape)), true};
    };
    DnsQuerySettings settings = Quick();
    settings.tcpTimeoutMs = 400;
    settings.maxAnswerBytes = 4096;
    DnsClient client(settings);
    auto outcome = std::make_shared<Outcome>();
    client.query({server.address()}, 0, "big.example", DnsType::Ns, Record(outcome));
    QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, 5000);
    QVERIFY(!outcome->result.answered);
    QVERIFY(!outcome->result.error.isEmpty());
    QVERIFY(outcome->result.answer.kind != DelegationKind::Delegated);
    QVERIFY(outcome->result.answer.nameservers.isEmpty());
    QCOMPARE(outcome->result.server, server.address());
    QCOMPARE(client.inFlight(), 0);
    // No retry over UDP after the truncated answer.
    QCOMPARE(server.udpQueries.size(), 1);
    QTest::qWait(100);
    QCOMPARE(outcome->calls, 1);
}

// A cancelled query's done is never called, whether it was waiting to be sent, waiting for its
// answer, or already answered; the client goes on serving others.
void TestDnsClient::cancelled() {
    FakeDnsServer server;
    QVERIFY(server.start());
    // Both answers to first.example go out together once the three queries are in, so that the
    // client reads them in one go and has both results queued when the first done runs.
    server.holdUntil = 3;
    server.udpScript = [](const QByteArray &q) {
        if (QueryName(q) == "waiting.example")
            return QList<FakeDnsServer::Out>{};
        return QList<FakeDnsServer::Out>{{Referral(q)}};
    };
    DnsQuerySettings settings = Quick();
    settings.udpTimeoutMs = 2000;
    DnsClient client(settings);
    auto early = std::make_shared<Outcome>();
    auto waiting = std::make_shared<Outcome>();
    auto answered = std::make_shared<Outcome>();
    auto later = std::make_shared<Outcome>();
    const QList<DnsServerAddress> servers = {server.address()};
    client.cancel(client.query(servers, 0, "early.example", DnsType::Ns, Record(early)));
    QCOMPARE(client.inFlight(), 0);
    const quint64 waitingTicket =
        client.query(servers, 0, "waiting.example", DnsType::Ns, Record(waiting));
    quint64 answeredTicket = 0;
    int firstCalls = 0;
    client.query(servers, 0, "first.example", DnsType::Ns, [&](const DnsQueryResult &) {
        ++firstCalls;
        client.cancel(answeredTicket);
        client.query(servers, 0, "later.example", DnsType::Ns, Record(later));
    });
    answeredTicket = client.query(servers, 0, "first.example", DnsType::Ns, Record(answered));
    QCOMPARE(client.inFlight(), 3);
    QTRY_VERIFY(server.udpQueries.size() >= 3);
    client.cancel(waitingTicket);
    QTRY_COMPARE(later->calls, 1);
    QVERIFY(later->result.answered);
    QCOMPARE(later->result.answer.kind, DelegationKind::Delegated);
    QTest::qWait(300);
    QCOMPARE(firstCalls, 1);
    QCOMPARE(early->calls, 0);
    QCOMPARE(waiting->calls, 0);
    QCOMPARE(answered->calls, 0);
    QCOMPARE(client.inFlight(), 0);
    // The query cancelled before it went out was never sent.
    for (const QByteArray &q : server.udpQueries)
        QVERIFY(QueryName(q) != "early.example");
    // A ticket cancelled again, or one never given, harms nothing.
    client.cancel(waitingTicket);
    client.cancel(0);
}

// An ICMP port unreachable from one server does not disturb the socket the other queries share.
void TestDnsClient::portUnreachableSparesOthers() {
    quint16 closedPort = 0;
    {
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        closedPort = probe.localPort();
    }
    FakeDnsServer server;
    QVERIFY(server.start());
    server.udpScript = [](const QByteArray &q) {
        return QList<FakeDnsServer::Out>{{Referral(q), {}, 150}};
    };
    DnsQuerySettings settings = Quick();
    settings.udpRetries = 1;
    DnsClient client(settings);
    auto lost = std::make_shared<Outcome>();
    auto good = std::make_shared<Outcome>();
    const DnsServerAddress closed{QHostAddress(QHostAddress::LocalHost), closedPort};
    client.query({closed}, 0, "lost.example", DnsType::Ns, Record(lost));
    client.query({server.address()}, 0, "good.example", DnsType::Ns, Record(good));
    QTRY_COMPARE(good->calls, 1);
    QVERIFY(good->result.answered);
    QCOMPARE(good->result.answer.kind, DelegationKind::Delegated);
    QTRY_COMPARE(lost->calls, 1);
    QVERIFY(!lost->result.answered);
    QCOMPARE(lost->result.sent, 2);
    auto after = std::make_shared<Outcome>();
    client.query({server.address()}, 0, "after.example", DnsType::Ns, Record(after));
    QTRY_COMPARE(after->calls, 1);
    QVERIFY(after->result.answered);
}

void TestDnsClient::refusedBeforeSending_data() {
    QTest::addColumn<int>("withServer");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("no server") << 0 << QByteArray("shop.example");
    QTest::newRow("not a name") << 1 << QByteArray("shop\\.example");
    QTest::newRow("empty name") << 1 << QByteArray();
}

// Refused queries are reported as any other, from the event loop.
void TestDnsClient::refusedBeforeSending() {
    QFETCH(int, withServer);
    QFETCH(QByteArray, name);
    FakeDnsServer server;
    QVERIFY(server.start());
    DnsClient client(Quick());
    auto outcome = std::make_shared<Outcome>();
    QList<DnsServerAddress> servers;
    if (withServer)
        servers.append(server.address());
    client.query(servers, 0, name, DnsType::Ns, Record(outcome));
    QCOMPARE(outcome->calls, 0);
    QTRY_COMPARE(outcome->calls, 1);
    QVERIFY(!outcome->result.answered);
    QVERIFY(!outcome->result.error.isEmpty());
    QCOMPARE(outcome->result.sent, 0);
    QTest::qWait(50);
    QCOMPARE(server.udpQueries.size(), 0);
}

// Hundreds of queries in flight at once over the one socket, each matched to its own answer.
void TestDnsClient::manyInFlight() {
    constexpr int kCount = 600;
    FakeDnsServer server;
    QVERIFY(server.start());
    server.holdUntil = kCount;
    server.udpScript = [](const QByteArray &q) {
        // Every other name is delegated.
        const bool delegated = QueryName(q).startsWith("d");
        return QList<FakeDnsServer::Out>{{delegated ? Referral(q) : NxDomain(q)}};
    };
    DnsQuerySettings settings;
    settings.udpTimeoutMs = 10000;  // no retry: every query must be in flight at once
    DnsClient client(settings);
    QHash<QByteArray, DnsQueryResult> results;
    int calls = 0;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray name = (i % 2 ? "d" : "n") + QByteArray::number(i) + ".example";
        client.query({server.address()}, i, name, DnsType::Ns,
                     [&results, &calls, name](const DnsQueryResult &result) {
                         ++calls;
                         results.insert(name, result);
                     });
    }
    QCOMPARE(client.inFlight(), kCount);
    QTRY_COMPARE_WITH_TIMEOUT(calls, kCount, 9000);
    QCOMPARE(results.size(), kCount);
    QCOMPARE(client.inFlight(), 0);
    QCOMPARE(server.udpQueries.size(), kCount);
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const DnsQueryResult &result = it.value();
        QVERIFY(result.answered);
        QCOMPARE(result.sent, 1);
        if (it.key().startsWith("d")) {
            QCOMPARE(result.answer.kind, DelegationKind::Delegated);
            QCOMPARE(result.answer.nameservers.value(0), "ns1." + it.key());
        } else {
            QCOMPARE(result.answer.kind, DelegationKind::NoDelegation);
        }
    }
    // Distinct ids, and not a counter.
    QSet<quint16> ids;
    int steps = 0;
    for (qsizetype i = 0; i < server.udpQueries.size(); ++i) {
        ids.insert(QueryId(server.udpQueries.at(i)));
        if (i > 0 &&
            quint16(QueryId(server.udpQueries.at(i)) - QueryId(server.udpQueries.at(i - 1))) == 1)
            ++steps;
    }
    QCOMPARE(ids.size(), kCount);
    QVERIFY(steps < 10);
}

// More datagrams waiting at once than one read of the socket takes, forged answers and answers
// too long to keep among them: each query still takes its own server's answer.
void TestDnsClient::answersBeyondOneRead() {
    constexpr int kCount = 100;
    FakeDnsServer server;
    QVERIFY(server.start());
    server.holdUntil = kCount;
    server.releaseBurst = 1000;
    server.udpScript = [](const QByteArray &q) {
        QList<FakeDnsServer::Out> outs{{NxDomain(q), FakeDnsServer::Via::OtherPort}};
        if (QueryName(q).endsWith("0.example")) {
            QByteArray oversize = NxDomain(q);
            oversize.append(8000, '\0');
            outs.append({oversize});
        }
        QByteArray referral = Referral(q);
        if (QueryName(q).endsWith("5.example")) {
            // Longer than most, read in more than one piece.
            AnswerShape shape;
            const QByteArray name = QueryName(q);
            shape.authority = {name + ". 172800 IN NS ns1." + name + "."};
            for (int k = 0; k < 60; ++k)
                shape.additional.append("ns1." + name + ". 172800 IN A 192.0.2." +
                                        QByteArray::number(k + 1));
            referral = AnswerWire(ReplyTo(q, shape));
            if (referral.size() <= 800)
                qFatal("a long referral of %d bytes", int(referral.size()));
        }
        outs.append({referral});
        return outs;
    };
    DnsQuerySettings settings;
    settings.udpTimeoutMs = 10000;  // no retry: every answer comes in the one burst
    DnsClient client(settings);
    QHash<QByteArray, DnsQueryResult> results;
    for (int i = 0; i < kCount; ++i) {
        const QByteArray name = "b" + QByteArray::number(i) + ".example";
        client.query(
            {server.address()}, 0, name, DnsType::Ns,
            [&results, name](const DnsQueryResult &result) { results.insert(name, result); });
    }
    QTRY_COMPARE_WITH_TIMEOUT(results.size(), kCount, 9000);
    QCOMPARE(server.udpQueries.size(), kCount);
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        QVERIFY2(it->answered, it.key().constData());
        QCOMPARE(it->sent, 1);
        QCOMPARE(it->answer.kind, DelegationKind::Delegated);
        QCOMPARE(it->answer.nameservers.value(0), "ns1." + it.key());
    }
}

QTEST_GUILESS_MAIN(TestDnsClient)
#include "tst_dnsclient.moc"
