// The window keeping IANA's bootstrap fresh: a check of a name under a service the bootstrap
// lists, with a stale (here: no) cached copy, starts one fetch and its row comes at once while
// the fetch is still held by the fake bootstrap server.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

#include "check/domaincheck.h"
#include "registry/bootstrapcache.h"
#include "support/fakerdapserver.h"
#include "support/fakewhoisserver.h"
#include "support/testcertificates.h"
#include "support/testoverrides.h"
#include "ui/domaincheckdlg.h"
#include "ui/resultlistmodel.h"

class TestWindowBootstrap : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void checkStartsTheRefreshAndDoesNotWait();

private:
    TestCertificates m_certs;
};

void TestWindowBootstrap::initTestCase() {
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    QVERIFY2(m_certs.generate(), qPrintable(m_certs.error()));
    // The look-ups of this process trust the test authority.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificate(m_certs.authority());
    QSslConfiguration::setDefaultConfiguration(ssl);
}

void TestWindowBootstrap::checkStartsTheRefreshAndDoesNotWait() {
    FakeWhoisServer comNet;
    FakeWhoisServer jp;
    FakeRdapServer bootstrap;
    FakeRdapServer service;
    QVERIFY(comNet.start() && jp.start());
    QVERIFY(bootstrap.startTls(m_certs.loopback()) && service.startTls(m_certs.loopback()));
    FakeRdapServer::Reply held;
    held.silent = true;  // the fetch lasts until its own time limit
    bootstrap.setDefaultReply(held);
    FakeRdapServer::Reply notFound;
    notFound.status = 404;
    service.setDefaultReply(notFound);
    QTemporaryDir cache;
    QVERIFY(cache.isValid());

    CDomainCheckDlg dlg(WhoisOverrides(comNet.endpoint(), jp.endpoint()));
    BootstrapUpkeep &upkeep = dlg.checker().bootstrapUpkeep();
    upkeep.setUrl(bootstrap.url("/rdap/dns.json"));
    upkeep.setCacheDirectory(cache.path());
    upkeep.setExtraCaCertificates({m_certs.authority()});
    // .org's service as IANA's bootstrap lists it, here the fake one; RDAP alone, so that no
    // WHOIS server outside is ever asked.
    RegistryData registries = RegistryData::builtIn();
    RdapBootstrap listed;
    listed.bases.insert(QStringLiteral("org"), service.url("/org/"));
    registries.applyBootstrap(listed);
    dlg.checker().setPlanner([registries](const QString &typed) {
        return PlanCheck(typed, registries, PlanOverrides(), CheckProtocol::Rdap);
    });
    dlg.show();

    auto *const edit = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));
    edit->setText(QStringLiteral("example.org"));
    QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);
    // The row is there while the fetch goes on.
    QCOMPARE(dlg.m_modelResult->rowCount(), 1);
    QCOMPARE(dlg.m_modelResult->cellText(0, 3), QStringLiteral("NO MATCH"));
    QVERIFY(upkeep.isRunning());
    QTRY_COMPARE(bootstrap.requestPaths(), QList<QByteArray>{"/rdap/dns.json"});

    // The next check neither waits nor fetches again.
    edit->setText(QStringLiteral("other.org"));
    QTest::mouseClick(dlg.m_btnCheck, Qt::LeftButton);
    QCOMPARE(dlg.m_modelResult->rowCount(), 2);
    QCOMPARE(dlg.m_modelResult->cellText(1, 3), QStringLiteral("NO MATCH"));
    QVERIFY(upkeep.isRunning());
    QCOMPARE(upkeep.startedCount(), 1);
    QCOMPARE(service.requestPaths(),
             (QList<QByteArray>{"/org/domain/example.org", "/org/domain/other.org"}));
    QCOMPARE(bootstrap.requests().size(), 1);
    QVERIFY(!QFile::exists(BootstrapCacheFile(cache.path())));
    QCOMPARE(comNet.connectionCount() + jp.connectionCount(), 0);
}

QTEST_MAIN(TestWindowBootstrap)
#include "tst_windowbootstrap.moc"
