// When the cached bootstrap is refreshed: only for checks that use a service IANA's bootstrap
// lists, only when the copy is stale, at most once at a time, never waiting.
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "registry/bootstrapcache.h"
#include "registry/bootstrapupkeep.h"
#include "registry/checkplan.h"
#include "registry/registrydata.h"
#include "support/bootstrapcopies.h"
#include "support/fakerdapserver.h"
#include "support/testcertificates.h"

// Must stand at global scope. It lets the enum travel in a QVariant, as addColumn() and QFETCH
// need.
Q_DECLARE_METATYPE(CheckProtocol)

namespace {

// IANA's copy as the snapshot has it, but for .org's service; made on first use, as the
// snapshot is a resource.
QByteArray Copy() {
    // The lambda runs on the first call alone; later calls return the same bytes, so the copy
    // served and the copy compared are identical.
    static const QByteArray copy = [] {
        BootstrapCopy full = SnapshotBootstrapCopy();
        full.bases.insert(QStringLiteral("org"), QUrl(QStringLiteral("https://new.example/org/")));
        return full.json();
    }();
    return copy;
}

// Plans against the built-in table, not the cache under test, so a refresh does not alter the
// plans given to noteCheck().
CheckPlan PlanOf(const QString &name, CheckProtocol protocol = CheckProtocol::Auto,
                 const PlanOverrides &overrides = {}) {
    return PlanCheck(name, RegistryData::builtIn(), overrides, protocol);
}

}  // namespace

// The data rows test the two decisions on their own: does a plan use IANA's service, and is a look
// due. The last three tests put them together in BootstrapUpkeep with a real fetch over loopback.
class TestBootstrapUpkeep : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void planUsesIanaBootstrap_data();
    void planUsesIanaBootstrap();
    void lookIsDue_data();
    void lookIsDue();
    void staleCopyStartsOneRefresh();
    void freshCopyStartsNothing();
    void planWithoutIanaServiceStartsNothing();

private:
    void Configure(BootstrapUpkeep &upkeep) const;

    TestCertificates m_certs;
    FakeRdapServer m_server;
    QTemporaryDir m_dir;
};

void TestBootstrapUpkeep::initTestCase() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    QVERIFY(m_server.startTls(m_certs.loopback()));
}

void TestBootstrapUpkeep::init() {
    m_server.clear();
    QVERIFY(m_dir.isValid());
    // Without a copy the cache counts as stale, which is where the tests that seed nothing start
    // from.
    QFile::remove(BootstrapCacheFile(m_dir.path()));
    QFile::remove(BootstrapCacheMetaFile(m_dir.path()));
}

void TestBootstrapUpkeep::Configure(BootstrapUpkeep &upkeep) const {
    upkeep.setUrl(m_server.url("/rdap/dns.json"));
    upkeep.setCacheDirectory(m_dir.path());
    // The server's certificate comes from the test authority, which the fetch would otherwise not
    // accept.
    upkeep.setExtraCaCertificates({m_certs.authority()});
}

void TestBootstrapUpkeep::planUsesIanaBootstrap_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<CheckProtocol>("protocol");
    // Naming the service by hand means that a newer bootstrap could not change the plan.
    QTest::addColumn<bool>("overridden");  // --rdap names the TLD's service
    QTest::addColumn<bool>("uses");

    const CheckProtocol a = CheckProtocol::Auto;
    QTest::newRow(".org: IANA's service") << QStringLiteral("example.org") << a << false << true;
    QTest::newRow(".dev: IANA's service alone")
        << QStringLiteral("example.dev") << a << false << true;
    QTest::newRow(".org over RDAP only")
        << QStringLiteral("example.org") << CheckProtocol::Rdap << false << true;
    QTest::newRow(".com: the service fixed at build time")
        << QStringLiteral("example.com") << a << false << false;
    QTest::newRow(".de: a service IANA does not list")
        << QStringLiteral("example.de") << a << false << false;
    QTest::newRow(".jp: WHOIS alone") << QStringLiteral("example.jp") << a << false << false;
    QTest::newRow(".org over WHOIS only")
        << QStringLiteral("example.org") << CheckProtocol::Whois << false << false;
    QTest::newRow(".org with its service named")
        << QStringLiteral("example.org") << a << true << false;
    // A rejected name has no steps, hence no service whose address could be out of date.
    QTest::newRow("a rejected name") << QStringLiteral("www.example.org") << a << false << false;
}

void TestBootstrapUpkeep::planUsesIanaBootstrap() {
    QFETCH(QString, name);
    QFETCH(CheckProtocol, protocol);
    QFETCH(bool, overridden);
    QFETCH(bool, uses);
    PlanOverrides overrides;
    if (overridden)
        overrides.rdap.append({QStringLiteral("org"), QUrl(QStringLiteral("https://mirror/"))});
    const CheckPlan plan = PlanOf(name, protocol, overrides);
    QCOMPARE(PlanUsesIanaBootstrap(plan), uses);
}

void TestBootstrapUpkeep::lookIsDue_data() {
    QTest::addColumn<QDateTime>("nextLook");
    QTest::addColumn<bool>("due");
    // lookIsDue() builds the same moment again. The two must stay equal, as the rows are offsets
    // from it.
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    // A null QDateTime stands for no look planned yet, and counts as due.
    QTest::newRow("never looked") << QDateTime() << true;
    QTest::newRow("a minute to go") << now.addSecs(60) << false;
    // One second inside the longest wait still counts as a plausible appointment, so it is kept.
    QTest::newRow("nearly a day to go") << now.addSecs(kBootstrapMaxAgeSeconds - 1) << false;
    // The limit is inclusive: a look planned for exactly now is due.
    QTest::newRow("the moment") << now << true;
    QTest::newRow("past it") << now.addSecs(-1) << true;
    // A wait is at most kBootstrapMaxAgeSeconds, so a time 3600 seconds beyond that can't have
    // been set by the present clock. Keeping it would hold off refreshes until the clock caught
    // up.
    QTest::newRow("further ahead than any wait: the clock went back")
        << now.addSecs(kBootstrapMaxAgeSeconds + 3600) << true;
}

void TestBootstrapUpkeep::lookIsDue() {
    QFETCH(QDateTime, nextLook);
    QFETCH(bool, due);
    const QDateTime now(QDate(2026, 7, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(BootstrapLookIsDue(nextLook, now), due);
}

// No copy: the first check of a name under IANA's service starts the fetch and returns at
// once; the names after it start no other, during it nor after it.
void TestBootstrapUpkeep::staleCopyStartsOneRefresh() {
    FakeRdapServer::Reply reply;
    reply.body = Copy();
    // Keeps the first fetch under way for 300 ms, so the second noteCheck() meets a running
    // refresh.
    reply.delayMs = 300;
    m_server.setReply("/rdap/dns.json", reply);
    BootstrapUpkeep upkeep;
    Configure(upkeep);
    QSignalSpy finished(&upkeep, &BootstrapUpkeep::finished);

    // noteCheck() returns true when it has started a refresh, and false when it has not.
    QVERIFY(upkeep.noteCheck(PlanOf(QStringLiteral("example.org"))));
    QVERIFY(upkeep.isRunning());
    // .dev also uses IANA's service and the copy is still missing, so the running fetch is what
    // holds this one back.
    QVERIFY(!upkeep.noteCheck(PlanOf(QStringLiteral("example.dev"))));
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<BootstrapRefresh::Outcome>(),
             BootstrapRefresh::Outcome::Updated);
    // Now nothing is running; the copy just stored is fresh, and no second request goes out.
    QVERIFY(!upkeep.noteCheck(PlanOf(QStringLiteral("other.org"))));
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(upkeep.startedCount(), 1);
    QFile copy(BootstrapCacheFile(m_dir.path()));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), Copy());
}

// A copy confirmed an hour ago is not fetched again.
void TestBootstrapUpkeep::freshCopyStartsNothing() {
    BootstrapCacheState state;
    // One hour is well inside the allowed age. The origin and validators stay unset, and the copy
    // still counts as fresh.
    state.fetched = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QVERIFY(WriteBootstrapCache(m_dir.path(), Copy(), state));
    BootstrapUpkeep upkeep;
    Configure(upkeep);
    QVERIFY(!upkeep.noteCheck(PlanOf(QStringLiteral("example.org"))));
    QVERIFY(!upkeep.isRunning());
    // Gives a fetch started by mistake time to reach the server before its requests are looked at.
    QTest::qWait(50);
    QVERIFY(m_server.requests().isEmpty());
}

// No copy, but the check asks nothing IANA's bootstrap lists.
void TestBootstrapUpkeep::planWithoutIanaServiceStartsNothing() {
    BootstrapUpkeep upkeep;
    Configure(upkeep);
    // .com has its service fixed at build time and .de has a supplemental one, so a new bootstrap
    // would change neither plan. The missing copy alone is not enough to start a fetch.
    QVERIFY(!upkeep.noteCheck(PlanOf(QStringLiteral("example.com"))));
    QVERIFY(!upkeep.noteCheck(PlanOf(QStringLiteral("example.de"))));
    QVERIFY(!upkeep.isRunning());
    QCOMPARE(upkeep.startedCount(), 0);
    QTest::qWait(50);
    QVERIFY(m_server.requests().isEmpty());
}

// The kind of application object follows the Qt modules the test is built with; the event loop it
// brings is what the fetch runs on.
QTEST_MAIN(TestBootstrapUpkeep)
#include "tst_bootstrapupkeep.moc"
