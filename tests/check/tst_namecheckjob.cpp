/*
 * Runs whole name checks against local WHOIS and RDAP servers that answer as scripted, and holds
 * the reported result against the requests those servers received. A test builds a plan of
 * protocol steps, gives it to a job together with short timeouts and a set of lanes, starts the
 * job and waits for its finished signal. The lanes are state shared between jobs: those given the
 * same lanes wait for each other's connections to a server. They are therefore declared before the
 * jobs, so that they are destroyed after them.
 */
#include <QSignalSpy>
#include <QTest>

#include "check/namecheckjob.h"
#include "check/serverlanes.h"
#include "support/blackhole.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"

namespace {

// What the RDAP service of a plan does; None: the plan has no RDAP step.
enum class Rdap { None, Record, NotFound, ServerError, Unreachable };
// What the WHOIS server of a plan does; None: the plan has no WHOIS step.
enum class Whois { None, Record, Free, Refused, Outage };

const QByteArray kName = "example.com";
// The servers' texts spell the domain in capitals although kName is sent in lower case; the record
// must still count as one for that name.
const QByteArray kWhoisRecord = "   Domain Name: EXAMPLE.COM\r\n   Registrar: Example\r\n";
const QByteArray kWhoisFree = "No match for \"EXAMPLE.COM\".\r\n";
// Neither a record nor a statement that the name is free, so the check has to end in an error.
const QByteArray kOutage = "Sorry, the Whois database is currently down.\r\n";

// The name is pasted in without escaping, so it must hold no quote or backslash.
QByteArray RdapBody(const QByteArray &ldhName) {
    return "{\"objectClassName\":\"domain\",\"ldhName\":\"" + ldhName + "\"}";
}

// A plan as a registry would make it; the answers are judged by the .com rules.
CheckPlan Plan(const QByteArray &sent, const QList<PlanStep> &steps) {
    // The suffix stays "com" whatever name is sent: sentNameGoesOut() also passes names that end
    // in .de.
    CheckPlan plan;
    plan.typed = plan.shown = QString::fromLatin1(sent);
    plan.sent = sent;
    plan.publicSuffix = plan.tld = QStringLiteral("com");
    plan.registry = QStringLiteral("test registry");
    plan.steps = steps;
    return plan;
}

PlanStep WhoisStep(const WhoisEndpoint &endpoint) {
    PlanStep step;
    step.protocol = PlanProtocol::Whois;
    step.host = endpoint.host;
    step.port = endpoint.port;
    return step;
}

// With needsConfirmation set, a 404 from this service does not settle the name as free by itself;
// a WHOIS answer has to confirm it.
PlanStep RdapStep(const QUrl &base, bool needsConfirmation) {
    PlanStep step;
    step.protocol = PlanProtocol::Rdap;
    step.rdapBase = base;
    step.notFoundNeedsConfirmation = needsConfirmation;
    return step;
}

// Only the attempts and the timeouts are set here. Everything else keeps its default, including
// the retrying of rate-limited answers, which rateLimitedAnswers() turns off for some rows.
NameCheckSettings FastSettings(int maxAttempts = kMaxCheckAttempts) {
    NameCheckSettings settings;
    settings.maxAttempts = maxAttempts;
    settings.whois.connectTimeoutMs = 2000;
    settings.whois.answerTimeoutMs = 2000;
    settings.rdap.connectTimeoutMs = 2000;
    settings.rdap.answerTimeoutMs = 2000;
    return settings;
}

// Runs a job to its end, checking that nothing is reported from inside start().
CheckResult Run(NameCheckJob &job, bool *reportedInsideStart = nullptr) {
    // The spy has to be connected before start(); a signal sent from inside start() would
    // otherwise go unseen.
    QSignalSpy spy(&job, &NameCheckJob::finished);
    job.start();
    // No event loop has run since start() was called, so whatever the spy holds now was sent from
    // inside it.
    if (reportedInsideStart)
        *reportedInsideStart = !spy.isEmpty();
    // wait() only notices signals that arrive while it waits. One sent from inside start() is
    // already in the spy, so a wait that fails counts as no result only if the spy is empty too.
    // In that case the caller gets a default CheckResult after 15 seconds.
    if (!spy.wait(15000) && spy.isEmpty())
        return {};
    return spy.at(0).at(0).value<CheckResult>();
}

}  // namespace

// Lets the enums be the column types of test tables. The macro has to stand at global scope, and
// so outside the unnamed namespace above.
Q_DECLARE_METATYPE(Rdap)
Q_DECLARE_METATYPE(Whois)
Q_DECLARE_METATYPE(AnswerSource)
Q_DECLARE_METATYPE(PlanProtocol)

class TestNameCheckJob : public QObject {
    Q_OBJECT
private slots:
    void plans_data();
    void plans();
    void rejectedPlanMakesNoAttempt();
    void attemptsUpToTheMaximum_data();
    void attemptsUpToTheMaximum();
    void sentNameGoesOut_data();
    void sentNameGoesOut();
    void abortReportsNothing();
    void lanesHoldConnectionsBack();
    void abortWhileWaitingGivesTheRoomBack();
    void recordOfTheDecidingAnswer();
    void rateLimitedAnswers_data();
    void rateLimitedAnswers();
};

// The column attempts counts both steps together, while rdapRequests and whoisRequests count what
// reached the two servers. A refused connection is therefore an attempt without a request.
void TestNameCheckJob::plans_data() {
    QTest::addColumn<bool>("rdapFirst");
    QTest::addColumn<Rdap>("rdap");
    QTest::addColumn<bool>("needsConfirmation");
    QTest::addColumn<Whois>("whois");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<AnswerSource>("source");
    QTest::addColumn<int>("rdapRequests");
    QTest::addColumn<int>("whoisRequests");
    QTest::addColumn<QString>("reason");  // empty: none; ending in '*': the beginning

    const auto R = AnswerSource::Rdap;
    const auto W = AnswerSource::Whois;
    // Plain ints, because a value streamed into a row must have exactly the type of its column.
    const int match = RESULT_MATCH;
    const int free = RESULT_NO_MATCH;
    const int error = RESULT_ERROR;

    // The server that must not be asked is scripted to say the opposite, here and in the next row,
    // so a job that asked it anyway could also show a wrong verdict.
    QTest::newRow("RDAP first: a record is MATCH, WHOIS not asked")
        << true << Rdap::Record << false << Whois::Free << match << 1 << R << 1 << 0 << QString();
    QTest::newRow("RDAP first: a listed service's 404 is NO MATCH")
        << true << Rdap::NotFound << false << Whois::Record << free << 1 << R << 1 << 0
        << QString();
    // A status of 500 is still an answer from the service: it is neither tried again nor handed on
    // to WHOIS.
    QTest::newRow("RDAP first: an answer that is no record keeps its verdict")
        << true << Rdap::ServerError << false << Whois::Record << error << 1 << R << 1 << 0
        << QStringLiteral("HTTP 500");
    // Two attempts: one at the closed RDAP port, which the fake server never sees, and one over
    // WHOIS.
    QTest::newRow("RDAP unreachable: WHOIS falls back and decides")
        << true << Rdap::Unreachable << false << Whois::Record << match << 2 << W << 0 << 1
        << QString();
    // Seven attempts: one over RDAP, then six refused ones over WHOIS. The source is the protocol
    // that was asked last.
    QTest::newRow("RDAP unreachable, WHOIS refused: the reason names both")
        << true << Rdap::Unreachable << false << Whois::Refused << error << 7 << W << 0 << 0
        << QStringLiteral("RDAP: *");
    // The empty text does not mean that no reason is expected: for an error, plans() then asks
    // only that there is one.
    QTest::newRow("RDAP unreachable and no WHOIS: ERROR with the look-up's reason")
        << true << Rdap::Unreachable << false << Whois::None << error << 1 << R << 0 << 0
        << QString();
    QTest::newRow("supplemental 404 confirmed free over WHOIS")
        << true << Rdap::NotFound << true << Whois::Free << free << 2 << W << 1 << 1 << QString();
    QTest::newRow("supplemental 404 overruled: WHOIS has the record")
        << true << Rdap::NotFound << true << Whois::Record << match << 2 << W << 1 << 1
        << QString();
    // The 404 alone may not be reported as free, and WHOIS can't confirm it, so after 1 + 6
    // attempts the name stays undecided.
    QTest::newRow("supplemental 404, WHOIS refused: unconfirmed")
        << true << Rdap::NotFound << true << Whois::Refused << error << 7 << W << 1 << 0
        << QStringLiteral("RDAP: ") + UnconfirmedNotFoundText() +
               QStringLiteral("; WHOIS: connection refused");
    // With no second step to turn to, the job ends after the single RDAP answer.
    QTest::newRow("supplemental 404 without a WHOIS server: unconfirmed")
        << true << Rdap::NotFound << true << Whois::None << error << 1 << R << 1 << 0
        << UnconfirmedNotFoundReason().text();
    // Only a 404 is in doubt on such a service; a record decides at once, even though WHOIS would
    // call the name free.
    QTest::newRow("supplemental record needs no confirmation")
        << true << Rdap::Record << true << Whois::Free << match << 1 << R << 1 << 0 << QString();
    // All six WHOIS attempts are used up before the job moves on to RDAP, whose one request makes
    // seven.
    QTest::newRow("WHOIS first refused: RDAP falls back and decides")
        << false << Rdap::NotFound << false << Whois::Refused << free << 7 << R << 1 << 0
        << QString();
    QTest::newRow("WHOIS first refused, RDAP fails: the reason names both")
        << false << Rdap::ServerError << false << Whois::Refused << error << 7 << R << 1 << 0
        << QStringLiteral("WHOIS: connection refused; RDAP: HTTP 500");
    // Unlike a refused connection, a bad answer keeps the job from falling back. It is asked for
    // again, however, so all six attempts reach the server.
    QTest::newRow("WHOIS answered badly: its verdict stands, no RDAP")
        << false << Rdap::Record << false << Whois::Outage << error << 6 << W << 0 << 6
        << QStringLiteral("not a record: *");
    QTest::newRow("WHOIS only") << false << Rdap::None << false << Whois::Free << free << 1 << W
                                << 0 << 1 << QString();
}

// Builds the two servers and the plan from one row, runs the job, and checks the result as well as
// what each server was asked.
void TestNameCheckJob::plans() {
    QFETCH(bool, rdapFirst);
    QFETCH(Rdap, rdap);
    QFETCH(bool, needsConfirmation);
    QFETCH(Whois, whois);
    QFETCH(int, verdict);
    QFETCH(int, attempts);
    QFETCH(AnswerSource, source);
    QFETCH(int, rdapRequests);
    QFETCH(int, whoisRequests);
    QFETCH(QString, reason);

    FakeRdapServer rdapServer;
    QVERIFY(rdapServer.startPlain());
    FakeRdapServer::Reply reply;
    // None and Unreachable end up with 200 as well, but their rows expect no request to reach this
    // server.
    reply.status = rdap == Rdap::NotFound ? 404 : rdap == Rdap::ServerError ? 500 : 200;
    reply.body = reply.status == 200   ? RdapBody(kName)
                 : reply.status == 404 ? QByteArray(R"({"errorCode":404})")
                                       : QByteArray("{}");
    rdapServer.setDefaultReply(reply);
    // A port on which nothing listens makes the connection fail, while the fake server stays up
    // and can show that it was left alone.
    const QUrl rdapBase = rdap == Rdap::Unreachable
                              ? QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()))
                              : rdapServer.baseUrl();

    FakeWhoisServer whoisServer;
    QVERIFY(whoisServer.start());
    FakeWhoisServer::Script script;
    // None and Refused fall through to the outage text, which is never sent because those plans
    // don't lead to this server.
    script.answer = whois == Whois::Record ? kWhoisRecord
                    : whois == Whois::Free ? kWhoisFree
                                           : kOutage;
    whoisServer.setScript(script);
    const WhoisEndpoint whoisEndpoint =
        whois == Whois::Refused ? WhoisEndpoint{"127.0.0.1", ClosedPort()} : whoisServer.endpoint();

    // The order of the list is the order in which the protocols are asked. WHOIS goes in first, so
    // RDAP is put before it or behind it as the row demands.
    QList<PlanStep> steps;
    if (whois != Whois::None)
        steps.append(WhoisStep(whoisEndpoint));
    if (rdap != Rdap::None) {
        const PlanStep step = RdapStep(rdapBase, needsConfirmation);
        if (rdapFirst)
            steps.prepend(step);
        else
            steps.append(step);
    }

    // Unlimited lanes keep waiting for room out of this test.
    ServerLanes lanes(ServerLanes::kUnlimited, 0);
    NameCheckJob job(Plan(kName, steps), FastSettings(), lanes);
    // Starts as true so that the check below fails should Run() not set it.
    bool insideStart = true;
    const CheckResult result = Run(job, &insideStart);
    QVERIFY(!insideStart);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    QCOMPARE(result.source, source);
    QCOMPARE(result.strSent, kName);
    // The expected list repeats one path as often as the row says, so this checks the number of
    // requests and the name in each; for 0 it is empty.
    QCOMPARE(rdapServer.requestPaths(),
             QList<QByteArray>(rdapRequests, QByteArray("/domain/") + kName));
    QCOMPARE(whoisServer.requests(), QList<QByteArray>(whoisRequests, kName + '\n'));
    // There are three cases: a text ending in '*' is compared by its beginning, and any other text
    // exactly. An empty one means no reason after a settled verdict, but some reason after an
    // error.
    if (reason.endsWith(QLatin1Char('*')))
        QVERIFY2(result.strReason.startsWith(reason.chopped(1)), qPrintable(result.strReason));
    else if (!reason.isEmpty() || IsSettled(verdict))
        QCOMPARE(result.strReason, reason);
    else
        QVERIFY(!result.strReason.isEmpty());
    // The answer shown is the deciding protocol's, and only after a verdict.
    QCOMPARE(result.strResponse.isEmpty(), !IsSettled(verdict));
    // The WHOIS text has to be handed on byte for byte, with its CR LF line ends and leading
    // blanks.
    if (IsSettled(verdict) && source == AnswerSource::Whois)
        QCOMPARE(result.strReceived, verdict == RESULT_MATCH ? kWhoisRecord : kWhoisFree);
}

// The plan has a working WHOIS step as well as a reason for rejecting the name. The reason must
// win, and the server must see no connection.
void TestNameCheckJob::rejectedPlanMakesNoAttempt() {
    FakeWhoisServer server;
    QVERIFY(server.start());
    CheckPlan plan = Plan(kName, {WhoisStep(server.endpoint())});
    plan.reason = ErrorReason(ReasonCode::NoSuchTld, {QStringLiteral("xx")});
    // Makes the shown form differ from the typed one, so that the check of strTypedDomain below
    // can tell which of the two was used.
    plan.shown = QStringLiteral("例.xx");

    ServerLanes lanes(1, 0);
    NameCheckJob job(plan, FastSettings(), lanes);
    bool insideStart = true;
    const CheckResult result = Run(job, &insideStart);
    // Even with nothing to wait for, the result has to come through the event loop, so that a
    // caller is never called back before start() returns.
    QVERIFY(!insideStart);
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    QCOMPARE(result.nAttempts, 0);
    QCOMPARE(result.strReason, QStringLiteral("no such top-level domain: .xx"));
    QVERIFY(result.reason == plan.reason);
    QCOMPARE(result.strTypedDomain, plan.shown);
    QVERIFY(result.strSent.isEmpty());
    // The result carries a time although nothing was sent.
    QVERIFY(result.stTime.isValid());
    QCOMPARE(server.connectionCount(), 0);
}

void TestNameCheckJob::attemptsUpToTheMaximum_data() {
    QTest::addColumn<int>("maximum");
    QTest::newRow("one, as the companion's --attempts 1") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("six, the window's") << 6;
}

// A server that refuses is not a property of the name: every attempt is made, without a pause.
void TestNameCheckJob::attemptsUpToTheMaximum() {
    QFETCH(int, maximum);
    ServerLanes lanes(ServerLanes::kUnlimited, 0);
    NameCheckJob job(Plan(kName, {WhoisStep({"127.0.0.1", ClosedPort()})}), FastSettings(maximum),
                     lanes);
    const CheckResult result = Run(job);
    QCOMPARE(result.nResult, int(RESULT_ERROR));
    // The plan has one step and each attempt is refused, so the count has to equal the maximum
    // exactly.
    QCOMPARE(result.nAttempts, maximum);
    QCOMPARE(result.strReason, QStringLiteral("connection refused"));
}

// The names are given to the job as bytes ready to be sent; a row says whether they may go out as
// they are.
void TestNameCheckJob::sentNameGoesOut_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("goesOut");
    QTest::newRow("IDNA form") << QByteArray("xn--mller-kva.de") << true;
    QTest::newRow("letter case kept") << QByteArray("EXAMPLE.COM") << true;
    // A WHOIS query ends at the line break, so this name would reach the server as two queries.
    QTest::newRow("a second request line never goes") << QByteArray("a.com\r\nb.com") << false;
    QTest::newRow("a blank never goes") << QByteArray("a b.com") << false;
    // The bytes are "müller.de" in UTF-8. The job doesn't convert them: such a name has to arrive
    // in its IDNA form, as in the first row.
    QTest::newRow("eight-bit bytes never go") << QByteArray("m\xc3\xbcller.de") << false;
}

void TestNameCheckJob::sentNameGoesOut() {
    QFETCH(QByteArray, sent);
    QFETCH(bool, goesOut);
    FakeWhoisServer whois;
    QVERIFY(whois.start());
    whois.setScript({FakeWhoisServer::Behaviour::AnswerAndClose, kWhoisFree, 0, 0, false});
    FakeRdapServer rdap;
    QVERIFY(rdap.startPlain());

    // Each name is tried over both protocols, since the rule must hold for a WHOIS query and for
    // an RDAP path alike.
    for (const bool rdapStep : {false, true}) {
        ServerLanes lanes(ServerLanes::kUnlimited, 0);
        const PlanStep step =
            rdapStep ? RdapStep(rdap.baseUrl(), false) : WhoisStep(whois.endpoint());
        NameCheckJob job(Plan(sent, {step}), FastSettings(), lanes);
        const CheckResult result = Run(job);
        // The result is examined for rejected names only. For the others, what counts is the
        // requests compared after the loop.
        if (!goesOut) {
            QCOMPARE(result.nResult, int(RESULT_ERROR));
            QCOMPARE(result.strReason, QStringLiteral("name rejected: not a valid host name"));
            QCOMPARE(result.nAttempts, 0);
        }
    }
    // Exactly one request per server, with the bytes unchanged: "EXAMPLE.COM" must not arrive in
    // lower case.
    QCOMPARE(whois.requests(), goesOut ? QList<QByteArray>{sent + '\n'} : QList<QByteArray>());
    QCOMPARE(rdap.requestPaths(),
             goesOut ? QList<QByteArray>{"/domain/" + sent} : QList<QByteArray>());
}

void TestNameCheckJob::abortReportsNothing() {
    FakeWhoisServer server;
    QVERIFY(server.start());
    // A server that never answers keeps the check running until it is aborted.
    server.setScript({FakeWhoisServer::Behaviour::Silent, {}, 0, 0, false});
    ServerLanes lanes(1, 0);
    NameCheckJob job(Plan(kName, {WhoisStep(server.endpoint())}), FastSettings(), lanes);
    QSignalSpy spy(&job, &NameCheckJob::finished);
    job.start();
    // Waits until the query has arrived, so that the abort hits a check with an open connection
    // and not one that is still starting.
    QTRY_COMPARE(server.requests().size(), 1);
    job.abort();
    QVERIFY(!job.isRunning());
    // The abort must also close the connection, as seen from the server's side.
    QVERIFY(server.waitForAllClosed());
    // Keeps the event loop running for a while, so that a signal sent late would still be caught
    // by the spy.
    QTest::qWait(100);
    QVERIFY(spy.isEmpty());

    // The room it held is free again: the next check goes out at once.
    server.setScript({FakeWhoisServer::Behaviour::AnswerAndClose, kWhoisFree, 0, 0, false});
    // The lanes have room for one connection. Had the aborted job kept it, this one would wait
    // until Run() gave up.
    NameCheckJob next(Plan(kName, {WhoisStep(server.endpoint())}), FastSettings(), lanes);
    QCOMPARE(Run(next).nResult, int(RESULT_NO_MATCH));
}

// Jobs that share lanes of one connection at a time never open two to one server, and the
// rows go in order.
void TestNameCheckJob::lanesHoldConnectionsBack() {
    FakeWhoisServer server;
    QVERIFY(server.start());
    // The delay keeps each connection open for a moment, so that connections not held back would
    // overlap and be counted.
    server.setScript({FakeWhoisServer::Behaviour::DelayThenAnswer, kWhoisFree, 20, 0, false});
    ServerLanes lanes(1, 0);
    // Not in alphabetical order, so that the order of the rows can't be mistaken for a sorted one.
    QList<QByteArray> names{"c.com", "a.com", "b.com"};
    std::vector<std::unique_ptr<NameCheckJob>> jobs;
    int done = 0;
    for (int i = 0; i < names.size(); ++i) {
        // The last argument is the row's number, here 1 to 3, and gives the job its place among
        // those that wait.
        jobs.push_back(
            std::make_unique<NameCheckJob>(Plan(names.at(i), {WhoisStep(server.endpoint())}),
                                           FastSettings(), lanes, quint64(i + 1)));
        connect(jobs.back().get(), &NameCheckJob::finished, this, [&done] { ++done; });
    }
    // Started in one go, before the event loop runs: the first job takes the only room while the
    // others are already waiting behind it.
    for (const auto &job : jobs)
        job->start();
    QTRY_COMPARE_WITH_TIMEOUT(done, 3, 10000);
    QCOMPARE(server.maxOpenConnectionCount(), 1);
    QCOMPARE(server.requests(), (QList<QByteArray>{"c.com\n", "a.com\n", "b.com\n"}));
}

void TestNameCheckJob::abortWhileWaitingGivesTheRoomBack() {
    FakeWhoisServer server;
    QVERIFY(server.start());
    // The delay keeps the first job in the only room while the second is destroyed and the third
    // waits.
    server.setScript({FakeWhoisServer::Behaviour::DelayThenAnswer, kWhoisFree, 50, 0, false});
    ServerLanes lanes(1, 0);
    const CheckPlan plan = Plan(kName, {WhoisStep(server.endpoint())});
    NameCheckJob first(plan, FastSettings(), lanes, 1);
    // Held by a pointer so that the test can destroy it in the middle of its wait.
    auto waiting = std::make_unique<NameCheckJob>(plan, FastSettings(), lanes, 2);
    NameCheckJob third(plan, FastSettings(), lanes, 3);
    QSignalSpy waitingSpy(waiting.get(), &NameCheckJob::finished);
    QSignalSpy thirdSpy(&third, &NameCheckJob::finished);
    first.start();
    waiting->start();
    third.start();
    // Checked without running the event loop, so the jobs must have joined the queue inside
    // start() itself.
    QCOMPARE(lanes.waitingCount(), 2);
    // Gone while it waits: its turn passes to the next without a connection.
    waiting.reset();
    QVERIFY(thirdSpy.wait(5000));
    QCOMPARE(thirdSpy.at(0).at(0).value<CheckResult>().nResult, int(RESULT_NO_MATCH));
    // The connections of the first and the third job; the destroyed one must not have opened any.
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(lanes.waitingCount(), 0);
}

// A name an RDAP record decided carries the record's fields, read from its WHOIS-style text.
void TestNameCheckJob::recordOfTheDecidingAnswer() {
    FakeRdapServer rdapServer;
    QVERIFY(rdapServer.startPlain());
    FakeRdapServer::Reply reply;
    reply.body =
        "{\"objectClassName\":\"domain\",\"ldhName\":\"example.com\","
        "\"status\":[\"client transfer prohibited\"],"
        "\"events\":[{\"eventAction\":\"expiration\",\"eventDate\":\"2031-08-13T04:00:00Z\"}],"
        "\"entities\":[{\"roles\":[\"registrar\"],\"publicIds\":[{\"type\":\"IANA Registrar "
        "ID\",\"identifier\":\"292\"}],\"vcardArray\":[\"vcard\",[[\"fn\",{},\"text\","
        "\"Example Registrar\"]]]}],"
        "\"nameservers\":[{\"ldhName\":\"NS1.EXAMPLE.NET\"}],"
        "\"secureDNS\":{\"delegationSigned\":true}}";
    rdapServer.setDefaultReply(reply);
    ServerLanes lanes(ServerLanes::kUnlimited, 0);
    NameCheckJob rdapJob(Plan(kName, {RdapStep(rdapServer.baseUrl(), false)}), FastSettings(),
                         lanes);
    const CheckResult taken = Run(rdapJob);
    QCOMPARE(taken.nResult, int(RESULT_MATCH));
    QCOMPARE(taken.record.expires, QStringLiteral("2031-08-13T04:00:00Z"));
    QCOMPARE(taken.record.registrar, QStringLiteral("Example Registrar"));
    QCOMPARE(taken.record.registrarIanaId, QStringLiteral("292"));
    // RDAP writes the status as separate words, while the record holds it in the joined form known
    // from WHOIS. The name server likewise changes from capitals to lower case.
    QCOMPARE(taken.record.status, QStringList{QStringLiteral("clientTransferProhibited")});
    QCOMPARE(taken.record.nameservers, QStringList{QStringLiteral("ns1.example.net")});
    // An optional, so that an answer that says nothing about DNSSEC can be told from one that says
    // it is not signed.
    QCOMPARE(taken.record.dnssec, std::optional<bool>(true));
}

// A server that limits its client for its first answers: the companion's settings retry after
// the lane's pause, within the attempts; the window's give up at the first such answer.
void TestNameCheckJob::rateLimitedAnswers_data() {
    QTest::addColumn<PlanProtocol>("protocol");
    QTest::addColumn<int>("notices");  // limit notices before the server answers normally
    QTest::addColumn<bool>("window");  // the window's settings and lanes
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("attempts");
    // One entry for each gap between two requests, and so one fewer than the attempts.
    QTest::addColumn<QList<int>>("pausesMs");  // the least gaps between the requests

    const auto whois = PlanProtocol::Whois;
    const auto rdap = PlanProtocol::Rdap;
    const int error = RESULT_ERROR;
    // The lane starts with a pause of 50 ms and doubles it at the second notice, so the third
    // request comes at least 100 ms after the second.
    QTest::newRow("WHOIS: two notices, then the record after two growing pauses")
        << whois << 2 << false << 6 << int(RESULT_MATCH) << 3 << QList<int>{50, 100};
    // The record would have come with the third attempt, but only two are allowed. The second
    // notice still raises the lane's pause, which stands at 100 ms when the test ends.
    QTest::newRow("WHOIS: the notices use up the attempts")
        << whois << 2 << false << 2 << error << 2 << QList<int>{50};
    // Six notices would last for all six attempts, so a job that did retry would show it in the
    // count.
    QTest::newRow("WHOIS, window: one attempt, no pause")
        << whois << 6 << true << 6 << error << 1 << QList<int>{};
    QTest::newRow("RDAP: a 429, then the record")
        << rdap << 1 << false << 6 << int(RESULT_MATCH) << 2 << QList<int>{50};
    QTest::newRow("RDAP, window: a 429 is final")
        << rdap << 1 << true << 6 << error << 1 << QList<int>{};
}

void TestNameCheckJob::rateLimitedAnswers() {
    QFETCH(PlanProtocol, protocol);
    QFETCH(int, notices);
    QFETCH(bool, window);
    QFETCH(int, maxAttempts);
    QFETCH(int, verdict);
    QFETCH(int, attempts);
    QFETCH(QList<int>, pausesMs);

    FakeWhoisServer whoisServer;
    QVERIFY(whoisServer.start());
    FakeWhoisServer::Script record;
    record.answer = kWhoisRecord;
    whoisServer.setScript(record);
    // Both servers are prepared in the same way, limit notices first and a record afterwards,
    // though the row's protocol decides which one is asked.
    FakeWhoisServer::Script notice;
    notice.answer = "Too many requests, slow down.\r\n";
    whoisServer.setScriptForFirst(notices, notice);

    FakeRdapServer rdapServer;
    QVERIFY(rdapServer.startPlain());
    FakeRdapServer::Reply found;
    found.body = RdapBody(kName);
    rdapServer.setDefaultReply(found);
    FakeRdapServer::Reply tooMany;
    tooMany.status = 429;
    rdapServer.setReplyForFirst(notices, tooMany);

    NameCheckSettings settings = FastSettings(maxAttempts);
    ServerLanes lanes(1, 0);
    // The window differs in two places: the job doesn't ask again after a notice, and the lanes
    // don't slow down because of one.
    if (window) {
        settings.retryRateLimited = false;
        lanes.setPauseRules(LanePauseRules::Never());
    } else {
        lanes.setPauseRules({50, 200, 1000});
    }
    const PlanStep step = protocol == PlanProtocol::Whois ? WhoisStep(whoisServer.endpoint())
                                                          : RdapStep(rdapServer.baseUrl(), false);
    NameCheckJob job(Plan(kName, {step}), settings, lanes);
    const CheckResult result = Run(job);
    QCOMPARE(result.nResult, verdict);
    QCOMPARE(result.nAttempts, attempts);
    if (verdict == RESULT_ERROR)
        QVERIFY2(result.strReason.startsWith(QLatin1String("rate limited: ")),
                 qPrintable(result.strReason));
    // The two servers take their times at different points, one when it accepts a connection and
    // the other when a request arrives.
    const QList<qint64> times =
        protocol == PlanProtocol::Whois ? whoisServer.acceptTimesMs() : rdapServer.requestTimesMs();
    QCOMPARE(times.size(), attempts);
    // The number of times has just been checked, so i + 1 stays within the list. The gaps have a
    // lower bound only: a slow machine can stretch them but not make them shorter.
    for (qsizetype i = 0; i < pausesMs.size(); ++i) {
        const qint64 gap = times.at(i + 1) - times.at(i);
        QVERIFY2(gap >= pausesMs.at(i),
                 qPrintable(QStringLiteral("request %1 came %2 ms after").arg(i + 2).arg(gap)));
    }
    // The lane is back at its normal pace after the record, and still slowed after a notice.
    QCOMPARE(
        lanes.pauseMs(protocol == PlanProtocol::Whois
                          ? WhoisLaneKey(whoisServer.endpoint().host, whoisServer.endpoint().port)
                          : RdapLaneKey(rdapServer.baseUrl())),
        verdict == RESULT_MATCH || window ? 0 : 100);
}

QTEST_GUILESS_MAIN(TestNameCheckJob)
#include "tst_namecheckjob.moc"
