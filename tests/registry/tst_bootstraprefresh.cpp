/*
 * Runs BootstrapRefresh jobs against loopback TLS servers and checks two results together: what
 * finished() reports, and what the job leaves in the cache directory. A test sets the server's
 * reply, may seed an old copy, configures a job, runs it to its report and then reads the cache
 * back, as raw bytes and through RegistryData. The servers, certificates and directory are shared
 * by the tests, so init() puts them back to an empty state first. The servers must be started and
 * one of them named as IANA's before any job runs, because the origin of a copy decides whether
 * its services are used.
 */
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "registry/bootstrapcache.h"
#include "registry/bootstraprefresh.h"
#include "registry/registrydata.h"
#include "support/blackhole.h"
#include "support/bootstrapcopies.h"
#include "support/fakerdapserver.h"
#include "support/testcertificates.h"

namespace {

// IANA's copy as the snapshot has it, but for .org's service (and the extra TLDs given).
QByteArray CopyWithOrgAt(const char *orgBase, const QByteArray &publication,
                         const QMap<QString, QUrl> &extra = {}) {
    // Starting from the full snapshot keeps the list of TLDs complete. A copy with just the
    // changed entries would be refused for listing too few, as stubCopyRefusedOnce() shows.
    BootstrapCopy copy = SnapshotBootstrapCopy();
    copy.publication = publication;
    copy.bases.insert(QStringLiteral("org"), QUrl(QString::fromLatin1(orgBase)));
    // Inserted after .org's base, so an extra entry for a TLD already in the map replaces its
    // service. That is how poisonedCopy() redirects .de.
    copy.bases.insert(extra);
    return copy.json();
}

// Made on first use: the snapshot they come from is a resource, not there before main().
QByteArray OldCopy() {
    // A function-local static is built on the first call and kept, so later comparisons are made
    // with the same bytes that were served or seeded.
    static const QByteArray copy = CopyWithOrgAt("https://old.example/org/", "old");
    return copy;
}

// Differs from OldCopy() in .org's service, so looking up that one base tells which copy is in
// use. The .kg entry adds a plain-HTTP service among the HTTPS ones.
QByteArray NewCopy() {
    static const QByteArray copy =
        CopyWithOrgAt("https://new.example/org/", "new",
                      {{QStringLiteral("kg"), QUrl(QStringLiteral("http://rdap.cctld.kg/"))}});
    return copy;
}
// The double quotes belong to the value: HTTP entity tags are quoted, and the tests compare the
// header with them in place.
const QByteArray kOldEtag = "\"v1\"";
const QByteArray kOldDate = "Wed, 01 Jan 2020 00:00:00 GMT";
// Far enough in the past that a renewed date is plainly later, which notModified() relies on, and
// that an unchanged date is easy to tell in stubCopyRefusedOnce().
const QDateTime kOldFetched(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// A file that can't be opened reads as empty. Compared with a copy, which has content, a missing
// file therefore fails the check.
QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fields not given here keep the defaults of FakeRdapServer::Reply; the silent and delayed replies
// are built by hand instead.
FakeRdapServer::Reply Reply(int status, const QByteArray &body,
                            QList<QPair<QByteArray, QByteArray>> headers = {}) {
    FakeRdapServer::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

// Finds a header in a raw request, ignoring case in its name, and returns its value. Splitting at
// LF leaves a CR on each line, which trimmed() removes with the blank after the colon:
// "if-none-match: "v1"" plus CR gives "v1" in its quotes. An absent header and an empty one both
// come back empty.
QByteArray HeaderOf(const QByteArray &request, const QByteArray &name) {
    for (const QByteArray &line : request.split('\n')) {
        // The colon is part of the prefix compared, so a longer header name with the same
        // beginning does not match.
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

}  // namespace

// Qt Test calls the private slots in the order declared: initTestCase() once, init() before each
// test function and each data row. The helpers are plain methods, as a slot would be run as a
// test.
class TestBootstrapRefresh : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void freshCopy();
    void notModified();
    void failureKeepsOldCopy_data();
    void failureKeepsOldCopy();
    void stubCopyRefusedOnce();
    void poisonedCopy_data();
    void poisonedCopy();
    void redirects_data();
    void redirects();
    void plantedCopyReplacedWhole();
    void reportsOnlyFromTheLoop();
    void abortReportsNothing();

private:
    // Runs the job to its end; its outcome once finished() has come exactly once.
    BootstrapRefresh::Outcome Run(BootstrapRefresh &refresh, QString *reason = nullptr);
    void SeedOldCopy();
    void Configure(BootstrapRefresh &refresh, const QUrl &url) const;

    // Its authority is handed to the jobs, so certificates from loopback() verify and the one from
    // untrusted() does not.
    TestCertificates m_certs;
    FakeRdapServer m_server;  // stands for IANA's
    FakeRdapServer m_other;   // another server, with a certificate as good
    QTemporaryDir m_dir;
};

void TestBootstrapRefresh::initTestCase() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    // The certificates must exist before the servers start with them. If a check in here fails, Qt
    // Test runs none of the test functions.
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(m_server.startTls(m_certs.loopback()));
    QVERIFY(m_other.startTls(m_certs.loopback()));
    // Makes m_server count as IANA's. The match does not depend on the path: poisonedCopy()
    // fetches /dns.json from it and still expects fromIana to be true.
    SetIanaBootstrapUrlForTests(m_server.url("/rdap/dns.json"));
}

// Clears the recorded requests and the replies too, so a count such as requests().size() covers
// one test or row alone.
void TestBootstrapRefresh::init() {
    m_server.clear();
    m_other.clear();
    QVERIFY(m_dir.isValid());
    // The copy and its state are separate files and both must go, or a test that expects no copy
    // would start with half of one. remove() returning false for an absent file is the normal case
    // and is ignored.
    QFile::remove(BootstrapCacheFile(m_dir.path()));
    QFile::remove(BootstrapCacheMetaFile(m_dir.path()));
}

void TestBootstrapRefresh::SeedOldCopy() {
    BootstrapCacheState state;
    state.fetched = kOldFetched;
    state.etag = kOldEtag;
    state.lastModified = kOldDate;
    state.origin = m_server.url("/rdap/dns.json");
    // QVERIFY returns from this helper alone. The test is marked as failed, but its remaining
    // lines still run.
    QVERIFY(WriteBootstrapCache(m_dir.path(), OldCopy(), state));
}

void TestBootstrapRefresh::Configure(BootstrapRefresh &refresh, const QUrl &url) const {
    refresh.setUrl(url);
    refresh.setCacheDirectory(m_dir.path());
    // Without the test authority, the handshake with m_server would fail just as it does in the
    // "untrusted" row.
    refresh.setExtraCaCertificates({m_certs.authority()});
    // Shorter than the 30 seconds Run() waits, so a job that hangs reports its own timeout before
    // the spy gives up.
    refresh.setTimeoutMs(20000);
}

// Connects the spy before start(), so no report can be missed, then turns the event loop until
// finished() comes. With no report it returns Failed and leaves the reason untouched, so a test
// that expects Failed must also check that the reason is not empty.
BootstrapRefresh::Outcome TestBootstrapRefresh::Run(BootstrapRefresh &refresh, QString *reason) {
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    if (!spy.wait(30000) || spy.size() != 1) {
        qWarning("no report");
        return BootstrapRefresh::Outcome::Failed;
    }
    // One more pass through the loop lets a second finished() that is already queued arrive and be
    // counted.
    QCoreApplication::processEvents();
    if (spy.size() != 1)
        qWarning("reported twice");
    if (reason)
        *reason = spy.at(0).at(1).toString();
    // After a double report the outcome is -1, which equals none of the outcomes the tests compare
    // with, so the caller's QCOMPARE fails.
    return spy.size() == 1 ? spy.at(0).at(0).value<BootstrapRefresh::Outcome>()
                           : BootstrapRefresh::Outcome(-1);
}

// No copy yet: the body is kept with its validators, and a plain-HTTP service in it is dropped
// when the copy is used.
void TestBootstrapRefresh::freshCopy() {
    m_server.setReply("/rdap/dns.json",
                      Reply(200, NewCopy(), {{"ETag", "\"v2\""}, {"Last-Modified", kOldDate}}));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/rdap/dns.json"));
    QString reason;
    QCOMPARE(Run(refresh, &reason), BootstrapRefresh::Outcome::Updated);
    QVERIFY(reason.isEmpty());

    QCOMPARE(m_server.requests().size(), 1);
    // With no copy to confirm, the request must be unconditional: a 304 would leave the job with
    // no body to store.
    QVERIFY(HeaderOf(m_server.requests().first(), "If-None-Match").isEmpty());
    QVERIFY(HeaderOf(m_server.requests().first(), "If-Modified-Since").isEmpty());
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), NewCopy());
    const BootstrapCacheState state = ReadBootstrapCacheState(m_dir.path());
    QCOMPARE(state.etag, QByteArray("\"v2\""));
    QCOMPARE(state.lastModified, kOldDate);
    // The stored date is the time of the fetch, not the server's Last-Modified, which here lies in
    // 2020 and would be stale.
    QVERIFY(!BootstrapCacheIsStale(state.fetched, QDateTime::currentDateTimeUtc()));

    const RegistryData data = RegistryData::withCachedBootstrap(m_dir.path());
    QCOMPARE(data.find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://new.example/org/")));
    QVERIFY(data.find(QStringLiteral("kg"))->rdapBase.isEmpty());
    // Losing the RDAP service leaves .kg its WHOIS host, so names under it can still be checked.
    QCOMPARE(data.find(QStringLiteral("kg"))->whoisHost, QByteArray("whois.kg"));
}

// A conditional GET answered 304: the copy stays, its date is renewed.
void TestBootstrapRefresh::notModified() {
    SeedOldCopy();
    m_server.setReply("/dns.json", Reply(304, QByteArray()));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/dns.json"));
    QCOMPARE(Run(refresh), BootstrapRefresh::Outcome::NotModified);

    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(HeaderOf(m_server.requests().first(), "If-None-Match"), kOldEtag);
    QCOMPARE(HeaderOf(m_server.requests().first(), "If-Modified-Since"), kOldDate);
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
    const BootstrapCacheState state = ReadBootstrapCacheState(m_dir.path());
    // The 304 carries no ETag, so the stored one must survive for the next conditional request.
    QCOMPARE(state.etag, kOldEtag);
    QVERIFY(state.fetched > kOldFetched);
    QVERIFY(!BootstrapCacheIsStale(state.fetched, QDateTime::currentDateTimeUtc()));
}

void TestBootstrapRefresh::failureKeepsOldCopy_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");  // a part of the reason reported

    QTest::newRow("malformed: an HTML page")
        << QStringLiteral("html") << QStringLiteral("not a bootstrap");
    QTest::newRow("malformed: cut short")
        << QStringLiteral("cut") << QStringLiteral("not a bootstrap");
    QTest::newRow("only plain-HTTP services")
        << QStringLiteral("http-only") << QStringLiteral("no HTTPS service");
    QTest::newRow("server error") << QStringLiteral("500") << QStringLiteral("500");
    QTest::newRow("larger than the limit")
        << QStringLiteral("large") << QStringLiteral("larger than");
    QTest::newRow("slow: takes the request, never answers")
        << QStringLiteral("slow") << QStringLiteral("no answer within");
    QTest::newRow("unreachable: connection refused")
        << QStringLiteral("refused") << QStringLiteral("refused");
    QTest::newRow("a plain-HTTP URL is never asked")
        << QStringLiteral("http-url") << QStringLiteral("not an HTTPS URL");
    // The reason is left empty because the text of a TLS error depends on the backend. contains()
    // accepts an empty string, so this row relies on the check that some reason was given.
    QTest::newRow("an untrusted certificate") << QStringLiteral("untrusted") << QString();
}

void TestBootstrapRefresh::failureKeepsOldCopy() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    SeedOldCopy();
    // Taken as raw bytes, so that even a rewritten date in the state file would show as a
    // difference.
    const QByteArray stateBefore = ReadAll(BootstrapCacheMetaFile(m_dir.path()));

    // Declared before the job, so it is destroyed after it. It listens in the "untrusted" row
    // alone.
    FakeRdapServer untrusted;
    BootstrapRefresh refresh;
    QUrl url = m_server.url("/dns.json");
    // The common settings come first; a branch below then changes just what its case needs, so
    // nothing else can explain the failure.
    Configure(refresh, url);
    if (kind == QLatin1String("html")) {
        m_server.setReply("/dns.json", Reply(200, "<html>no</html>"));
    } else if (kind == QLatin1String("cut")) {
        // Dropping the last five bytes removes the closing bracket, so the body no longer parses
        // as JSON.
        m_server.setReply("/dns.json", Reply(200, NewCopy().chopped(5)));
    } else if (kind == QLatin1String("http-only")) {
        m_server.setReply("/dns.json",
                          Reply(200, "{\"services\":[[[\"kg\"],[\"http://rdap.cctld.kg/\"]]]}"));
    } else if (kind == QLatin1String("500")) {
        m_server.setReply("/dns.json", Reply(500, "oops"));
    } else if (kind == QLatin1String("large")) {
        m_server.setReply("/dns.json", Reply(200, NewCopy()));
        // One byte less than the body is the tightest limit that must refuse it. The body itself
        // is a good copy, so its size is the sole ground for failing.
        refresh.setMaxBytes(NewCopy().size() - 1);
    } else if (kind == QLatin1String("slow")) {
        FakeRdapServer::Reply silent;
        silent.silent = true;
        m_server.setReply("/dns.json", silent);
        // Replaces the 20 seconds from Configure(), so the row ends quickly and with the job's own
        // timeout as the reason.
        refresh.setTimeoutMs(300);
    } else if (kind == QLatin1String("refused")) {
        url.setPort(ClosedPort());
        refresh.setUrl(url);
    } else if (kind == QLatin1String("http-url")) {
        url.setScheme(QStringLiteral("http"));
        refresh.setUrl(url);
    } else if (kind == QLatin1String("untrusted")) {
        QVERIFY(untrusted.startTls(m_certs.untrusted()));
        // The body is a good copy, so a job that ignored the certificate would report Updated and
        // fail the comparison below.
        untrusted.setDefaultReply(Reply(200, NewCopy()));
        refresh.setUrl(untrusted.url("/dns.json"));
    }

    QString got;
    QCOMPARE(Run(refresh, &got), BootstrapRefresh::Outcome::Failed);
    QVERIFY2(got.contains(reason, Qt::CaseInsensitive), qPrintable(got));
    QVERIFY(!got.isEmpty());
    if (kind == QLatin1String("http-url"))
        QVERIFY(m_server.requests().isEmpty());
    if (kind == QLatin1String("untrusted"))
        QVERIFY(untrusted.requests().isEmpty());  // nothing said over an unverified channel
    // The old copy and its state are as they were, and still in use.
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
    QCOMPARE(ReadAll(BootstrapCacheMetaFile(m_dir.path())), stateBefore);
    QCOMPARE(RegistryData::withCachedBootstrap(m_dir.path()).find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://old.example/org/")));
}

// A copy that lists .org alone would take every other TLD's service away: refused, the old
// copy kept and used, and told of once.
void TestBootstrapRefresh::stubCopyRefusedOnce() {
    SeedOldCopy();
    // Well-formed and served over HTTPS, so it gets past what stops the "html" and "http-only"
    // rows. The number of TLDs it lists is what counts against it.
    m_server.setReply("/dns.json",
                      Reply(200, "{\"services\":[[[\"org\"],[\"https://stub.example/\"]]]}"));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/dns.json"));
    QString reason;
    QCOMPARE(Run(refresh, &reason), BootstrapRefresh::Outcome::Refused);
    QVERIFY2(
        reason.contains(
            QStringLiteral("it lists 1 of the %1 TLDs").arg(SnapshotBootstrapCopy().bases.size())),
        qPrintable(reason));
    QVERIFY2(reason.endsWith(QStringLiteral("the copy in use stays")), qPrintable(reason));
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
    // A refusal does not renew the date, so the old copy still counts as old and a later refresh
    // is not put off.
    QCOMPARE(ReadBootstrapCacheState(m_dir.path()).fetched, kOldFetched);
    QCOMPARE(RegistryData::withCachedBootstrap(m_dir.path()).find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://old.example/org/")));

    // The same copy again is no news.
    QString again;
    // The same job object runs again. The reason stays the same but the outcome drops from Refused
    // to Failed, which is how a caller can tell the user once.
    QCOMPARE(Run(refresh, &again), BootstrapRefresh::Outcome::Failed);
    QCOMPARE(again, reason);
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
    // The second run did ask the server: an earlier refusal does not stop a later fetch.
    QCOMPARE(m_server.requests().size(), 2);
}

void TestBootstrapRefresh::poisonedCopy_data() {
    QTest::addColumn<bool>("fromIana");
    QTest::addColumn<QString>("org");  // .org's base once the copy is in use

    QTest::newRow("from IANA's server: its word on .org")
        << true << QStringLiteral("https://x.test/");
    // The expected base is read from the built-in table, so the row holds when the snapshot's
    // entry for .org changes.
    QTest::newRow("from another server: nothing changes")
        << false << RegistryData::builtIn().find(QStringLiteral("org"))->rdapBase.toString();
}

// A copy that sends .org and .de to another service and lists 20,000 made-up TLDs: kept with
// where it came from. Used, it changes no base unless IANA's server gave it, never .de's own
// service (whose 404 WHOIS confirms), and makes no made-up TLD checkable.
void TestBootstrapRefresh::poisonedCopy() {
    QFETCH(bool, fromIana);
    QFETCH(QString, org);
    QMap<QString, QUrl> poison{{QStringLiteral("de"), QUrl(QStringLiteral("https://x.test/"))}};
    for (int i = 0; i < 20000; ++i)
        poison.insert(QStringLiteral("zz%1").arg(i), QUrl(QStringLiteral("https://x.test/")));
    // The made-up entries are added to the full snapshot, so the copy passes the test for listing
    // too few TLDs and is stored.
    const QByteArray poisoned = CopyWithOrgAt("https://x.test/", "poisoned", poison);
    FakeRdapServer &server = fromIana ? m_server : m_other;
    server.setReply("/dns.json", Reply(200, poisoned));
    BootstrapRefresh refresh;
    Configure(refresh, server.url("/dns.json"));
    QCOMPARE(Run(refresh), BootstrapRefresh::Outcome::Updated);
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), poisoned);
    QCOMPARE(ReadBootstrapCacheState(m_dir.path()).origin, server.url("/dns.json"));
    QCOMPARE(ReadCachedBootstrap(m_dir.path()).fromIana, fromIana);

    const RegistryData data = RegistryData::withCachedBootstrap(m_dir.path());
    QCOMPARE(data.find(QStringLiteral("org"))->rdapBase.toString(), org);
    const TldFacts *const de = data.find(QStringLiteral("de"));
    // If the source changed from Supplemental, a not-found from the service would count without
    // WHOIS to confirm it.
    QCOMPARE(de->rdapSource, RdapSource::Supplemental);
    QCOMPARE(de->rdapBase, RegistryData::builtIn().find(QStringLiteral("de"))->rdapBase);
    QVERIFY(!data.find(QStringLiteral("zz0")));
    // The cached copy can change services but not add TLDs: the 20,000 extra names leave the table
    // at its built-in size.
    QCOMPARE(data.size(), RegistryData::builtIn().size());
}

void TestBootstrapRefresh::redirects_data() {
    QTest::addColumn<bool>("offServer");
    QTest::newRow("on the same server: followed") << false;
    QTest::newRow("to another server: refused") << true;
}

void TestBootstrapRefresh::redirects() {
    QFETCH(bool, offServer);
    SeedOldCopy();
    const QUrl target = (offServer ? m_other : m_server).url("/rdap/dns.json");
    m_server.setReply("/moved", Reply(302, QByteArray(), {{"Location", target.toEncoded()}}));
    m_server.setReply("/rdap/dns.json", Reply(200, NewCopy()));
    // The other server would deliver a good copy too, so a redirect followed by mistake would show
    // up as Updated.
    m_other.setReply("/rdap/dns.json", Reply(200, NewCopy()));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/moved"));
    QString reason;
    if (offServer) {
        QCOMPARE(Run(refresh, &reason), BootstrapRefresh::Outcome::Failed);
        QVERIFY2(reason.startsWith(QStringLiteral("redirect refused, off ")), qPrintable(reason));
        // The refusal must come before any contact: the other server has seen no request.
        QVERIFY(m_other.requests().isEmpty());
        QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
    } else {
        QCOMPARE(Run(refresh, &reason), BootstrapRefresh::Outcome::Updated);
        QCOMPARE(m_server.requestPaths(), (QList<QByteArray>{"/moved", "/rdap/dns.json"}));
        QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), NewCopy());
        // The origin stored is the address that delivered the body, not the one first asked,
        // /moved.
        QCOMPARE(ReadBootstrapCacheState(m_dir.path()).origin, target);
        QVERIFY(ReadCachedBootstrap(m_dir.path()).fromIana);
    }
}

// A file put over the cached copy changes nothing when read, and is not offered to the server
// to confirm: the next fetch replaces it whole.
void TestBootstrapRefresh::plantedCopyReplacedWhole() {
    SeedOldCopy();
    const QByteArray planted = CopyWithOrgAt("https://planted.example/", "planted");
    QFile file(BootstrapCacheFile(m_dir.path()));
    // Opening for writing truncates the file, so nothing of the old copy remains. The state file
    // is left alone and now describes bytes that are no longer there.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(planted) == planted.size());
    file.close();
    QCOMPARE(RegistryData::withCachedBootstrap(m_dir.path()).find(QStringLiteral("org"))->rdapBase,
             RegistryData::builtIn().find(QStringLiteral("org"))->rdapBase);

    m_server.setReply("/dns.json", Reply(200, NewCopy()));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/dns.json"));
    QCOMPARE(Run(refresh), BootstrapRefresh::Outcome::Updated);
    // Sending the old validators could bring a 304, which would confirm the planted bytes as if
    // they were the server's.
    QVERIFY(HeaderOf(m_server.requests().first(), "If-None-Match").isEmpty());
    QCOMPARE(RegistryData::withCachedBootstrap(m_dir.path()).find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://new.example/org/")));
}

// Even a URL refused at once is reported from the event loop, never from inside start().
void TestBootstrapRefresh::reportsOnlyFromTheLoop() {
    BootstrapRefresh refresh;
    Configure(refresh, QUrl(QStringLiteral("http://127.0.0.1:1/dns.json")));
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    // No event has been processed since start(), so a report here could only have been sent from
    // inside it.
    QCOMPARE(spy.size(), 0);
    QVERIFY(refresh.isRunning());
    // QTRY_COMPARE turns the event loop while it waits, which lets the pending report through.
    QTRY_COMPARE(spy.size(), 1);
    QVERIFY(!refresh.isRunning());
}

void TestBootstrapRefresh::abortReportsNothing() {
    SeedOldCopy();
    m_server.setReply("/dns.json", Reply(200, NewCopy()));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/dns.json"));
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    // Called before the event loop turns, so the exchange has no chance to finish first.
    refresh.abort();
    QVERIFY(!refresh.isRunning());
    // Long enough for the loopback exchange to have ended had it gone on.
    QTest::qWait(300);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), OldCopy());
}

// Creates a QCoreApplication, enough for the event loop and network, so the test needs no display.
QTEST_GUILESS_MAIN(TestBootstrapRefresh)
#include "tst_bootstraprefresh.moc"
