/*
 * Drives BootstrapRefresh against a TLS server on the loopback interface and checks three things:
 * the outcome it reports, the request the server saw and the cache files left on disk.
 * Certificates, server and temporary directory are shared by the whole class, so the server's
 * replies and the two cache files are reset before each test and each data row. A test seeds an
 * old copy if it needs one, sets the server's reply, configures a job, overrides single settings,
 * and then starts it. The job works from the event loop, so the loop has to spin before a report
 * can be seen.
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
#include "support/fakerdapserver.h"
#include "support/testcertificates.h"

namespace {

// The old and the new copy give org different URLs, so looking up org tells which of the two is in
// use.
const QByteArray kOldCopy =
    "{\"publication\":\"old\",\"services\":[[[\"org\"],[\"https://old.example/org/\"]]]}";
const QByteArray kNewCopy =
    "{\"publication\":\"new\",\"services\":[[[\"org\"],[\"https://new.example/org/\"]],"
    "[[\"kg\"],[\"http://rdap.cctld.kg/\"]]]}";
// The quotes belong to the tag: notModified compares it byte for byte with the If-None-Match
// header sent.
const QByteArray kOldEtag = "\"v1\"";
const QByteArray kOldDate = "Wed, 01 Jan 2020 00:00:00 GMT";
// Years in the past, so a seeded copy is old and a renewed date is plainly later.
const QDateTime kOldFetched(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);

// A file that cannot be opened reads as empty, so comparing it with one of the copies above fails
// instead of crashing.
QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

FakeRdapServer::Reply Reply(int status, const QByteArray &body,
                            QList<QPair<QByteArray, QByteArray>> headers = {}) {
    FakeRdapServer::Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

// Finds a header by name in any letter case. Splitting at the line feed leaves a carriage return,
// which trimmed() removes: "if-none-match: "v1"" and its line end give "v1" with its quotes. A
// missing header and one without a value both give an empty array.
QByteArray HeaderOf(const QByteArray &request, const QByteArray &name) {
    for (const QByteArray &line : request.split('\n')) {
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

}  // namespace

class TestBootstrapRefresh : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void freshCopy();
    void notModified();
    void failureKeepsOldCopy_data();
    void failureKeepsOldCopy();
    void reportsOnlyFromTheLoop();
    void abortReportsNothing();

private:
    // Runs the job to its end; its outcome once finished() has come exactly once.
    BootstrapRefresh::Outcome Run(BootstrapRefresh &refresh, QString *reason = nullptr);
    void SeedOldCopy();
    void Configure(BootstrapRefresh &refresh, const QUrl &url) const;

    TestCertificates m_certs;
    FakeRdapServer m_server;
    QTemporaryDir m_dir;
};

void TestBootstrapRefresh::initTestCase() {
    // A failure in initTestCase() makes QTest skip all the tests, so a missing TLS backend shows
    // up as one clear message and not as a row of odd network errors.
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(m_server.startTls(m_certs.loopback()));
}

void TestBootstrapRefresh::init() {
    m_server.clear();
    QVERIFY(m_dir.isValid());
    // The result is ignored on purpose: the files do not exist before the first test, nor after
    // one that wrote no copy.
    QFile::remove(BootstrapCacheFile(m_dir.path()));
    QFile::remove(BootstrapCacheMetaFile(m_dir.path()));
}

void TestBootstrapRefresh::SeedOldCopy() {
    BootstrapCacheState state;
    state.fetched = kOldFetched;
    state.etag = kOldEtag;
    state.lastModified = kOldDate;
    QVERIFY(WriteBootstrapCache(m_dir.path(), kOldCopy, state));
}

void TestBootstrapRefresh::Configure(BootstrapRefresh &refresh, const QUrl &url) const {
    refresh.setUrl(url);
    refresh.setCacheDirectory(m_dir.path());
    // The server's certificate comes from the generated authority, which the system does not know,
    // so the job has to be told of it.
    refresh.setExtraCaCertificates({m_certs.authority()});
    // Shorter than the 30 seconds Run() waits, so a stuck job reports its own timeout before the
    // test gives up on it.
    refresh.setTimeoutMs(20000);
}

// The spy is attached before start() so that no report can be missed. With no report the result is
// Failed but the reason stays untouched; failureKeepsOldCopy, which expects Failed, tells the two
// apart by requiring a reason that is not empty.
BootstrapRefresh::Outcome TestBootstrapRefresh::Run(BootstrapRefresh &refresh, QString *reason) {
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    if (!spy.wait(30000) || spy.size() != 1) {
        qWarning("no report");
        return BootstrapRefresh::Outcome::Failed;
    }
    // wait() returns at the first report; one more turn of the loop lets a second one that is
    // already queued arrive and be counted.
    QCoreApplication::processEvents();
    if (spy.size() != 1)
        qWarning("reported twice");
    if (reason)
        *reason = spy.at(0).at(1).toString();
    // After a double report the value -1 is returned, which equals none of the outcomes the tests
    // expect, so their comparison fails.
    return spy.size() == 1 ? spy.at(0).at(0).value<BootstrapRefresh::Outcome>()
                           : BootstrapRefresh::Outcome(-1);
}

// No copy yet: the body is kept with its validators, and a plain-HTTP service in it is dropped
// when the copy is used.
void TestBootstrapRefresh::freshCopy() {
    m_server.setReply("/rdap/dns.json",
                      Reply(200, kNewCopy, {{"ETag", "\"v2\""}, {"Last-Modified", kOldDate}}));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/rdap/dns.json"));
    QString reason;
    QCOMPARE(Run(refresh, &reason), BootstrapRefresh::Outcome::Updated);
    QVERIFY(reason.isEmpty());

    QCOMPARE(m_server.requests().size(), 1);
    QVERIFY(HeaderOf(m_server.requests().first(), "If-None-Match").isEmpty());
    QVERIFY(HeaderOf(m_server.requests().first(), "If-Modified-Since").isEmpty());
    // The body is stored byte for byte, the plain-HTTP kg entry included; the filtering below
    // happens on reading.
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), kNewCopy);
    const BootstrapCacheState state = ReadBootstrapCacheState(m_dir.path());
    QCOMPARE(state.etag, QByteArray("\"v2\""));
    QCOMPARE(state.lastModified, kOldDate);
    QVERIFY(!BootstrapCacheIsStale(state.fetched, QDateTime::currentDateTimeUtc()));

    const RegistryData data = RegistryData::withCachedBootstrap(m_dir.path());
    QCOMPARE(data.find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://new.example/org/")));
    QVERIFY(data.find(QStringLiteral("kg"))->rdapBase.isEmpty());
    // With its RDAP base dropped, kg is still found and keeps its WHOIS host.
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
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), kOldCopy);
    const BootstrapCacheState state = ReadBootstrapCacheState(m_dir.path());
    // The 304 carried no ETag, so the seeded one must survive the renewal of the date.
    QCOMPARE(state.etag, kOldEtag);
    QVERIFY(state.fetched > kOldFetched);
    QVERIFY(!BootstrapCacheIsStale(state.fetched, QDateTime::currentDateTimeUtc()));
}

// The last row expects no particular text, as the wording of a TLS error depends on the backend;
// the test still demands some reason.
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
    QTest::newRow("an untrusted certificate") << QStringLiteral("untrusted") << QString();
}

void TestBootstrapRefresh::failureKeepsOldCopy() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    SeedOldCopy();
    // Taken as raw bytes after seeding, so that any rewrite that changes the state file shows up,
    // even in a single field.
    const QByteArray stateBefore = ReadAll(BootstrapCacheMetaFile(m_dir.path()));

    // Started only for its own row. Declared before the job, it is destroyed after it.
    FakeRdapServer untrusted;
    BootstrapRefresh refresh;
    QUrl url = m_server.url("/dns.json");
    // Has to come before the branches below: they override single settings, and calling it later
    // would undo them.
    Configure(refresh, url);
    if (kind == QLatin1String("html")) {
        m_server.setReply("/dns.json", Reply(200, "<html>no</html>"));
    } else if (kind == QLatin1String("cut")) {
        // Cuts off the closing quote, three brackets and the brace, so the text ends inside a
        // string.
        m_server.setReply("/dns.json", Reply(200, kNewCopy.chopped(5)));
    } else if (kind == QLatin1String("http-only")) {
        m_server.setReply("/dns.json",
                          Reply(200, "{\"services\":[[[\"kg\"],[\"http://rdap.cctld.kg/\"]]]}"));
    } else if (kind == QLatin1String("500")) {
        m_server.setReply("/dns.json", Reply(500, "oops"));
    } else if (kind == QLatin1String("large")) {
        m_server.setReply("/dns.json", Reply(200, kNewCopy));
        // One byte under the size of a body that freshCopy accepts, so only the limit can make it
        // fail.
        refresh.setMaxBytes(kNewCopy.size() - 1);
    } else if (kind == QLatin1String("slow")) {
        FakeRdapServer::Reply silent;
        silent.silent = true;
        m_server.setReply("/dns.json", silent);
        refresh.setTimeoutMs(300);
    } else if (kind == QLatin1String("refused")) {
        url.setPort(ClosedPort());
        refresh.setUrl(url);
    } else if (kind == QLatin1String("http-url")) {
        url.setScheme(QStringLiteral("http"));
        refresh.setUrl(url);
    } else if (kind == QLatin1String("untrusted")) {
        QVERIFY(untrusted.startTls(m_certs.untrusted()));
        // A perfectly good copy, so nothing but the certificate can be the cause of the failure.
        untrusted.setDefaultReply(Reply(200, kNewCopy));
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
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), kOldCopy);
    // Unlike a 304, a failed attempt must not renew the date, or the old copy would pass for a
    // fresh one.
    QCOMPARE(ReadAll(BootstrapCacheMetaFile(m_dir.path())), stateBefore);
    QCOMPARE(RegistryData::withCachedBootstrap(m_dir.path()).find(QStringLiteral("org"))->rdapBase,
             QUrl(QStringLiteral("https://old.example/org/")));
}

// Even a URL refused at once is reported from the event loop, never from inside start().
void TestBootstrapRefresh::reportsOnlyFromTheLoop() {
    BootstrapRefresh refresh;
    // The scheme alone gets this URL refused, so nothing needs to listen on the port.
    Configure(refresh, QUrl(QStringLiteral("http://127.0.0.1:1/dns.json")));
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    QCOMPARE(spy.size(), 0);
    // Between start() and the report the job counts as running, even though its fate is already
    // settled.
    QVERIFY(refresh.isRunning());
    QTRY_COMPARE(spy.size(), 1);
    QVERIFY(!refresh.isRunning());
}

// The reply would be a valid new copy, so an exchange that went on after abort() would show itself
// by a signal or by an overwritten file. abort() takes effect at once, without a turn of the event
// loop.
void TestBootstrapRefresh::abortReportsNothing() {
    SeedOldCopy();
    m_server.setReply("/dns.json", Reply(200, kNewCopy));
    BootstrapRefresh refresh;
    Configure(refresh, m_server.url("/dns.json"));
    QSignalSpy spy(&refresh, &BootstrapRefresh::finished);
    refresh.start();
    refresh.abort();
    QVERIFY(!refresh.isRunning());
    // Long enough for the loopback exchange to have ended had it gone on.
    QTest::qWait(300);
    QCOMPARE(spy.size(), 0);
    QCOMPARE(ReadAll(BootstrapCacheFile(m_dir.path())), kOldCopy);
}

QTEST_GUILESS_MAIN(TestBootstrapRefresh)
#include "tst_bootstraprefresh.moc"
