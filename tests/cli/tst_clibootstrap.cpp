// The companion keeping IANA's bootstrap fresh: the real executable with a stale cached copy,
// a fake bootstrap server and a fake RDAP service, both over TLS with a test authority.
#include <QDir>
#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "cliprocess.h"
#include "registry/bootstrapcache.h"
#include "support/bootstrapcopies.h"
#include "support/fakerdapserver.h"
#include "support/testcertificates.h"

namespace {

QByteArray ReadAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// IANA's bootstrap as the snapshot has it, but for .org, sent to one path of the fake service.
QByteArray BootstrapTo(const QUrl &base, const QByteArray &publication) {
    BootstrapCopy copy = SnapshotBootstrapCopy();
    copy.publication = publication;
    copy.bases.insert(QStringLiteral("org"), base);
    return copy.json();
}

// The verdict cell of a TSV row.
QByteArray Verdict(const QByteArray &row) {
    return row.split('\t').value(3);
}

}  // namespace

class TstCliBootstrap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void staleCopyRefreshedBesideTheRun();
    void slowFetchAbandonedAfterTheGrace();
    void nothingFetched_data();
    void nothingFetched();
    void stubCopyRefusedOnce();
    void poisonedCopyPlanned();

private:
    QString CacheDirectory() const;
    void SeedStaleCopy();
    QUrl Base(const char *path) const { return m_rdap.url(path); }

    TestCertificates m_certs;
    QTemporaryDir m_home;
    FakeRdapServer m_bootstrap;
    FakeRdapServer m_rdap;
    QByteArray m_oldCopy;
};

void TstCliBootstrap::initTestCase() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(m_home.isValid());
    QVERIFY(m_bootstrap.startTls(m_certs.loopback()));
    QVERIFY(m_rdap.startTls(m_certs.loopback()));
    const QString caFile = m_home.filePath(QStringLiteral("ca.pem"));
    QFile ca(caFile);
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.write(m_certs.authority().toPem());
    ca.close();
    // The children inherit these: their cache, the fake bootstrap server and its authority.
    qputenv("XDG_CACHE_HOME", m_home.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("FELDARIN_TEST_BOOTSTRAP_URL", m_bootstrap.url("/rdap/dns.json").toEncoded());
    qputenv("FELDARIN_TEST_CA_FILE", caFile.toLocal8Bit());
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    m_rdap.setDefaultReply(notFound);
    m_oldCopy = BootstrapTo(Base("/old/"), "old");
}

void TstCliBootstrap::init() {
    m_bootstrap.clear();
    m_rdap.clear();
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    m_rdap.setDefaultReply(notFound);
    SeedStaleCopy();
}

QString TstCliBootstrap::CacheDirectory() const {
    return m_home.filePath(QStringLiteral("cache/feldarin-cli"));
}

// A copy two days old: due for a refresh.
void TstCliBootstrap::SeedStaleCopy() {
    BootstrapCacheState state;
    state.fetched = QDateTime::currentDateTimeUtc().addDays(-2);
    state.etag = "\"old\"";
    state.origin = m_bootstrap.url("/rdap/dns.json");  // the children's IANA
    QVERIFY(WriteBootstrapCache(CacheDirectory(), m_oldCopy, state));
}

// The first run asks with the stale copy and writes its rows while the fetch is held; it
// fetches once for all its names, lets the fetch finish, and the next run asks where the new
// copy says, fetching nothing.
void TstCliBootstrap::staleCopyRefreshedBesideTheRun() {
    const QByteArray newCopy = BootstrapTo(Base("/new/"), "new");
    FakeRdapServer::Reply held;
    held.body = newCopy;
    held.delayMs = 3000;
    m_bootstrap.setReply("/rdap/dns.json", held);

    CliProcess first({QStringLiteral("--protocol"), QStringLiteral("rdap"),
                      QStringLiteral("example.org"), QStringLiteral("other.org"),
                      QStringLiteral("third.org")});
    QVERIFY(first.started());
    QVERIFY(first.waitForLines(3));
    // The rows are out while the answer is still held: the copy is the old one yet.
    QVERIFY(first.running());
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), m_oldCopy);
    const QByteArrayList rows = OutputLines(first.out());
    QCOMPARE(rows.size(), 3);
    for (const QByteArray &row : rows)
        QCOMPARE(Verdict(row), QByteArray("NO MATCH"));
    QVERIFY(first.waitForExit());
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(m_bootstrap.requests().size(), 1);
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), newCopy);
    QList<QByteArray> paths = m_rdap.requestPaths();
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/old/domain/example.org", "/old/domain/other.org",
                                       "/old/domain/third.org"}));

    m_rdap.clear();
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    m_rdap.setDefaultReply(notFound);
    CliProcess second(
        {QStringLiteral("--protocol"), QStringLiteral("rdap"), QStringLiteral("example.org")});
    QVERIFY(second.waitForExit());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(m_rdap.requestPaths(), QList<QByteArray>{"/new/domain/example.org"});
    QCOMPARE(m_bootstrap.requests().size(), 1);
}

// A fetch that outlasts the grace after the last row is abandoned: the run ends with its own
// status and the old copy, with its date, stays.
void TstCliBootstrap::slowFetchAbandonedAfterTheGrace() {
    const QByteArray oldState = ReadAll(BootstrapCacheMetaFile(CacheDirectory()));
    FakeRdapServer::Reply silent;
    silent.silent = true;
    m_bootstrap.setReply("/rdap/dns.json", silent);

    CliProcess run(
        {QStringLiteral("--protocol"), QStringLiteral("rdap"), QStringLiteral("example.org")});
    QVERIFY(run.waitForLines(1));
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(Verdict(OutputLines(run.out()).value(0)), QByteArray("NO MATCH"));
    QCOMPARE(m_bootstrap.requests().size(), 1);
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), m_oldCopy);
    QCOMPARE(ReadAll(BootstrapCacheMetaFile(CacheDirectory())), oldState);
}

void TstCliBootstrap::nothingFetched_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("path");  // of the look-up; empty for none
    QTest::newRow("--no-refresh") << QStringList{QStringLiteral("--no-refresh")}
                                  << QByteArray("/old/domain/example.org");
    QTest::newRow("--plan") << QStringList{QStringLiteral("--plan")} << QByteArray();
    QTest::newRow("--bootstrap FILE")
        << QStringList{QStringLiteral("--bootstrap")} << QByteArray("/file/domain/example.org");
}

// Each asks with the copy it was given, or plans only, and never asks the bootstrap server,
// stale as the cached copy is.
void TstCliBootstrap::nothingFetched() {
    QFETCH(QStringList, options);
    QFETCH(QByteArray, path);
    FakeRdapServer::Reply fresh;
    fresh.body = BootstrapTo(Base("/new/"), "new");
    m_bootstrap.setReply("/rdap/dns.json", fresh);
    if (options.contains(QStringLiteral("--bootstrap"))) {
        const QString file = m_home.filePath(QStringLiteral("given.json"));
        QFile given(file);
        QVERIFY(given.open(QIODevice::WriteOnly));
        given.write(BootstrapTo(Base("/file/"), "given"));
        given.close();
        options.append(file);
    }

    CliProcess run(QStringList{QStringLiteral("--protocol"), QStringLiteral("rdap")} + options +
                   QStringList{QStringLiteral("example.org")});
    QVERIFY(run.waitForExit());
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(OutputLines(run.out()).size(), 1);
    QCOMPARE(m_rdap.requestPaths(), path.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{path});
    QVERIFY(m_bootstrap.requests().isEmpty());
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), m_oldCopy);
}

// A copy that lists .org alone: the run says why it was refused, once, on standard error, and
// goes on with the old copy; the next run, given the same copy, says nothing.
void TstCliBootstrap::stubCopyRefusedOnce() {
    FakeRdapServer::Reply stub;
    stub.body = "{\"services\":[[[\"org\"],[\"" + Base("/stub/").toEncoded() + "\"]]]}";
    m_bootstrap.setReply("/rdap/dns.json", stub);
    const QStringList arguments{QStringLiteral("--protocol"), QStringLiteral("rdap"),
                                QStringLiteral("example.org"), QStringLiteral("other.org")};

    CliProcess first(arguments);
    QVERIFY(first.waitForExit());
    QCOMPARE(first.exitCode(), 0);
    const QByteArray said =
        "feldarin-cli: the new copy of IANA's bootstrap was refused: it lists 1 "
        "of the " +
        QByteArray::number(SnapshotBootstrapCopy().bases.size()) +
        " TLDs whose RDAP service IANA lists (under 90%); the copy in use "
        "stays\n";
    QCOMPARE(first.err(), said);
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), m_oldCopy);

    CliProcess second(arguments);
    QVERIFY(second.waitForExit());
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.err(), QByteArray());
    QCOMPARE(m_bootstrap.requests().size(), 2);
    QList<QByteArray> paths = m_rdap.requestPaths();
    std::sort(paths.begin(), paths.end());
    QCOMPARE(paths, (QList<QByteArray>{"/old/domain/example.org", "/old/domain/example.org",
                                       "/old/domain/other.org", "/old/domain/other.org"}));
}

// A copy from IANA that sends .org and .de elsewhere and lists 20,000 made-up TLDs: the next
// run plans .org at IANA's word, .de at its registry's own service with WHOIS to confirm its
// 404, and knows no made-up TLD.
void TstCliBootstrap::poisonedCopyPlanned() {
    BootstrapCopy poisoned = SnapshotBootstrapCopy();
    poisoned.bases.insert(QStringLiteral("org"), Base("/x/"));
    poisoned.bases.insert(QStringLiteral("de"), Base("/x/"));
    for (int i = 0; i < 20000; ++i)
        poisoned.bases.insert(QStringLiteral("zz%1").arg(i), Base("/x/"));
    FakeRdapServer::Reply reply;
    reply.body = poisoned.json();
    m_bootstrap.setReply("/rdap/dns.json", reply);
    CliProcess fetch(
        {QStringLiteral("--protocol"), QStringLiteral("rdap"), QStringLiteral("example.org")});
    QVERIFY(fetch.waitForExit());
    QCOMPARE(ReadAll(BootstrapCacheFile(CacheDirectory())), poisoned.json());

    CliProcess plan({QStringLiteral("--plan"), QStringLiteral("example.org"),
                     QStringLiteral("example.de"), QStringLiteral("example.zz0")});
    QVERIFY(plan.waitForExit());
    QCOMPARE(plan.exitCode(), 1);  // example.zz0 is not sent
    const QByteArrayList rows = OutputLines(plan.out());
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(0).contains("rdap " + Base("/x/").toEncoded()), rows.at(0).constData());
    QVERIFY2(rows.at(1).contains("rdap https://rdap.denic.de/ (404 confirmed by WHOIS) then whois"),
             rows.at(1).constData());
    QVERIFY2(rows.at(2).contains("no such top-level domain"), rows.at(2).constData());
}

QTEST_MAIN(TstCliBootstrap)
#include "tst_clibootstrap.moc"
