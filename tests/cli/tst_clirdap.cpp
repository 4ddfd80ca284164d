// The companion's protocols: WHOIS, RDAP, and RDAP as the fallback of an unreachable WHOIS
// server, with the real executable against fake servers on loopback.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "cliprocess.h"
#include "rdapfixture.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"

namespace {

// Where the name's WHOIS server is.
enum class Whois {
    Answers,  // the fake server, answering "No match"
    Refused,  // a closed port
    Silent,   // the fake server, taking the request and saying nothing
};

using Reply = FakeRdapServer::Reply;

// The rows below use it for a 200 with a record, and for a 404 and a 500 with an empty body.
// Whatever else a reply holds stays at its default.
Reply Status(int status, const QByteArray &body = {}) {
    Reply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

}  // namespace

// Needed for the data table, which stores each cell as a QVariant. It stands outside the unnamed
// namespace because the macro specialises a Qt template and has to be used at global scope.
Q_DECLARE_METATYPE(Whois)

class TstCliRdap : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() before, and cleanup() after, each test function and each data row. So the
    // request paths and connection counts compared at the end of a row come from that row alone.
    void init();
    void cleanup();

    void protocols_data();
    void protocols();
    void replacedWhoisServerKeepsTheBuiltInRdapOut();

private:
    // Needs the servers init() has started, since their ports and addresses go into the options.
    // Though const, it may change the script of the WHOIS server.
    QStringList Arguments(Whois whois) const;
    // Runs the program for one name and returns its row. The object is empty when the program did
    // not start, did not end, or wrote anything but exactly one line.
    static QJsonObject RunOne(const QStringList &arguments, const QString &name, int *exitCode);

    std::unique_ptr<FakeWhoisServer> m_whois;
    std::unique_ptr<FakeRdapServer> m_rdap;
};

void TstCliRdap::init() {
    m_whois = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_whois->start());
    FakeWhoisServer::Script free;
    // The text names EXAMPLE.COM whatever name is asked; the rows look only for "No match for" in
    // it.
    free.answer = "No match for \"EXAMPLE.COM\".\r\n";
    m_whois->setScript(free);
    m_rdap = std::make_unique<FakeRdapServer>();
    QVERIFY(m_rdap->startPlain());
}

void TstCliRdap::cleanup() {
    m_whois.reset();
    m_rdap.reset();
}

QStringList TstCliRdap::Arguments(Whois whois) const {
    // Replaces the "No match" script from init(). It has to happen before the program runs, and
    // the next row is not affected because init() makes a new server.
    if (whois == Whois::Silent) {
        FakeWhoisServer::Script silent;
        silent.behaviour = FakeWhoisServer::Behaviour::Silent;
        m_whois->setScript(silent);
    }
    // With Refused the fake server still runs, but the program is pointed at another port. Its
    // connection count therefore stays 0, which is what whoisAsked = false expects.
    const quint16 port = whois == Whois::Refused ? ClosedPort() : m_whois->port();
    const QString server = QStringLiteral("127.0.0.1:%1").arg(port);
    // .com and .net get different RDAP base paths on the same server, so the path asked shows
    // which service was chosen: example.net must arrive as /net/v1/domain/example.net. No RDAP
    // service is given for .jp. The short timeout keeps the row with the silent server brief.
    return {
        QStringLiteral("--format"),  QStringLiteral("json"),
        QStringLiteral("--server"),  QStringLiteral("com-net=") + server,
        QStringLiteral("--server"),  QStringLiteral("jp=") + server,
        QStringLiteral("--rdap"),    QStringLiteral("com=") + m_rdap->url("/com/v1/").toString(),
        QStringLiteral("--rdap"),    QStringLiteral("net=") + m_rdap->url("/net/v1/").toString(),
        QStringLiteral("--timeout"), QStringLiteral("300")};
}

QJsonObject TstCliRdap::RunOne(const QStringList &arguments, const QString &name, int *exitCode) {
    CliProcess cli(arguments + QStringList{name});
    cli.closeInput();
    *exitCode = -2;
    // The exit code stays at -2 here, a value no row expects, so a program that never ran to its
    // end can't pass for one that returned 0 or 1.
    if (!cli.started() || !cli.waitForExit())
        return {};
    *exitCode = cli.exitCode();
    const QByteArrayList lines = OutputLines(cli.out());
    return lines.size() == 1 ? QJsonDocument::fromJson(lines.first()).object() : QJsonObject();
}

void TstCliRdap::protocols_data() {
    QTest::addColumn<QString>("protocol");  // empty: the default
    QTest::addColumn<Whois>("whois");
    QTest::addColumn<Reply>("rdapReply");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QByteArray>("response");  // what the answer holds
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QList<QByteArray>>("asked");  // the RDAP paths asked
    QTest::addColumn<bool>("whoisAsked");

    const Reply record = Status(200, RdapRecord());
    const QByteArray path = "/com/v1/domain/example.com";
    QTest::newRow("auto is the default: WHOIS answers, RDAP stays unasked")
        << QString() << Whois::Answers << record << QStringLiteral("example.com")
        << QStringLiteral("NO MATCH") << QStringLiteral("whois") << 1 << QByteArray("No match for")
        << QString() << QList<QByteArray>{} << true;
    // Seven attempts are the six refused WHOIS connections, as in the row with --protocol whois,
    // plus one RDAP request. The count goes on across the fallback instead of starting again.
    QTest::newRow("auto: WHOIS refused, RDAP answers with the record")
        << QStringLiteral("auto") << Whois::Refused << record << QStringLiteral("example.com")
        << QStringLiteral("MATCH") << QStringLiteral("rdap") << 7
        << QByteArray("Domain Name: EXAMPLE.COM") << QString() << QList<QByteArray>{path} << false;
    // A 404 from RDAP is an answer, not a failure: it gives NO MATCH and exit code 0.
    QTest::newRow("auto: WHOIS refused, RDAP has no such name")
        << QStringLiteral("auto") << Whois::Refused << Status(404) << QStringLiteral("example.net")
        << QStringLiteral("NO MATCH") << QStringLiteral("rdap") << 7 << QByteArray("HTTP 404")
        << QString() << QList<QByteArray>{"/net/v1/domain/example.net"} << false;
    // The 500 is not asked again: 6 WHOIS attempts and 1 RDAP request make 7, and the path is
    // listed once.
    QTest::newRow("auto: WHOIS refused, RDAP fails too")
        << QStringLiteral("auto") << Whois::Refused << Status(500) << QStringLiteral("example.com")
        << QStringLiteral("ERROR") << QStringLiteral("rdap") << 7 << QByteArray()
        << QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500") << QList<QByteArray>{path}
        << false;
    // A server that accepts the connection counts as reached, so silence ends in TIMEOUT after six
    // attempts and the RDAP server must see no request, although it has a record ready.
    QTest::newRow("auto: WHOIS took the request and kept silent: no RDAP")
        << QStringLiteral("auto") << Whois::Silent << record << QStringLiteral("example.com")
        << QStringLiteral("TIMEOUT") << QStringLiteral("whois") << 6 << QByteArray()
        << QStringLiteral("no complete answer within 0.3 s") << QList<QByteArray>{} << true;
    QTest::newRow("auto: a .jp name never falls back")
        << QStringLiteral("auto") << Whois::Refused << record << QStringLiteral("example.jp")
        << QStringLiteral("ERROR") << QStringLiteral("whois") << 6 << QByteArray()
        << QStringLiteral("connection refused") << QList<QByteArray>{} << false;
    QTest::newRow("whois: port 43 refused, ERROR and no RDAP request")
        << QStringLiteral("whois") << Whois::Refused << record << QStringLiteral("example.com")
        << QStringLiteral("ERROR") << QStringLiteral("whois") << 6 << QByteArray()
        << QStringLiteral("connection refused") << QList<QByteArray>{} << false;
    // The WHOIS server would answer here, so an unwanted connection to it would show in the
    // connection count.
    QTest::newRow("rdap: only RDAP is asked")
        << QStringLiteral("rdap") << Whois::Answers << record << QStringLiteral("example.com")
        << QStringLiteral("MATCH") << QStringLiteral("rdap") << 1
        << QByteArray("Domain Name: EXAMPLE.COM") << QString() << QList<QByteArray>{path} << false;
    // Zero attempts: the name fails before any request is sent, so neither server hears of it.
    QTest::newRow("rdap: a .jp name, whose registry has no RDAP")
        << QStringLiteral("rdap") << Whois::Answers << record << QStringLiteral("example.jp")
        << QStringLiteral("ERROR") << QStringLiteral("rdap") << 0 << QByteArray()
        << QStringLiteral("the .jp registry has no RDAP service") << QList<QByteArray>{} << false;
}

void TstCliRdap::protocols() {
    QFETCH(QString, protocol);
    QFETCH(Whois, whois);
    QFETCH(Reply, rdapReply);
    QFETCH(QString, name);
    QFETCH(QString, verdict);
    QFETCH(QString, source);
    QFETCH(int, attempts);
    QFETCH(QByteArray, response);
    QFETCH(QString, reason);
    QFETCH(QList<QByteArray>, asked);
    QFETCH(bool, whoisAsked);

    // Set before the program starts, and used for whatever path it asks; the path itself is
    // checked afterwards.
    m_rdap->setDefaultReply(rdapReply);
    QStringList arguments = Arguments(whois);
    // An empty protocol leaves the option out altogether, which is how the first row tests the
    // program's default.
    if (!protocol.isEmpty())
        arguments << QStringLiteral("--protocol") << protocol;
    int exitCode = 0;
    const QJsonObject row = RunOne(arguments, name, &exitCode);
    QVERIFY2(!row.isEmpty(), "no single JSON row");
    QCOMPARE(row.value(QLatin1String("verdict")).toString(), verdict);
    QCOMPARE(row.value(QLatin1String("source")).toString(), source);
    QCOMPARE(row.value(QLatin1String("attempts")).toInt(), attempts);
    // Only a part of the answer is compared. An empty expectation is contained in any text, so the
    // ERROR and TIMEOUT rows ask nothing of the response.
    QVERIFY2(row.value(QLatin1String("response")).toString().contains(QString::fromUtf8(response)),
             qPrintable(row.value(QLatin1String("response")).toString()));
    QCOMPARE(exitCode,
             verdict == QLatin1String("MATCH") || verdict == QLatin1String("NO MATCH") ? 0 : 1);
    // The whole list is compared, so a repeated request or one to the wrong service fails the row.
    // For WHOIS only whether it was contacted counts, not how often.
    QCOMPARE(m_rdap->requestPaths(), asked);
    QCOMPARE(m_whois->connectionCount() > 0, whoisAsked);
}

void TstCliRdap::replacedWhoisServerKeepsTheBuiltInRdapOut() {
    // Pointed at another WHOIS server and at no RDAP service, a run must not fall back to the
    // registry's own RDAP service: the row stays the WHOIS error.
    const QStringList arguments{QStringLiteral("--format"), QStringLiteral("json"),
                                QStringLiteral("--server"),
                                QStringLiteral("com-net=127.0.0.1:%1").arg(ClosedPort())};
    // The arguments are written out here because Arguments() would name RDAP services, and this
    // case depends on there being none.
    int exitCode = 0;
    const QJsonObject row = RunOne(arguments, QStringLiteral("example.com"), &exitCode);
    QCOMPARE(row.value(QLatin1String("verdict")).toString(), QStringLiteral("ERROR"));
    QCOMPARE(row.value(QLatin1String("source")).toString(), QStringLiteral("whois"));
    // Six are the WHOIS attempts alone; a fallback to RDAP would have made it seven, as in the
    // table above.
    QCOMPARE(row.value(QLatin1String("attempts")).toInt(), 6);
    QCOMPARE(row.value(QLatin1String("reason")).toString(), QStringLiteral("connection refused"));
    QCOMPARE(row.value(QLatin1String("reasonCode")).toString(),
             QStringLiteral("connection_refused"));
    QCOMPARE(exitCode, 1);
}

QTEST_GUILESS_MAIN(TstCliRdap)
#include "tst_clirdap.moc"
