// The events of `watch run --notify` on the desktop's notification service: a stand-in for
// org.freedesktop.Notifications on a private session bus that the test starts (dbus-daemon),
// reached by the notifier in-process and by the real executable.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "cli/cliprocess.h"
#include "support/fakewhoisserver.h"
#include "watch/desktopnotifier.h"
#include "watchsteps.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");

// The notification service as a desktop runs it, keeping what it is sent.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent {
        QString app;
        QString summary;
        QString body;
    };
    // In order of arrival, which lets the tests check the first and second notification by index.
    QList<Sent> sent;

public slots:
    // QtDBus derives the exported D-Bus signature from these parameter types, so the unnamed ones
    // must stay: they take the replaced id, icon, actions, hints and timeout of the standard
    // Notify call.
    uint Notify(const QString &app, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int) {
        sent.append(Sent{app, summary, body});
        // Ids start at 1, because the notification specification never hands out 0.
        return uint(sent.size());
    }
};

}  // namespace

class TestWatchNotify : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void notifierDelivers();
    void notifierWithoutService();
    void runNotifies();
    void runWithoutServiceSaysSo();

private:
    bool Serve();
    int RunCli(const QStringList &arguments, QByteArray *out, QByteArray *err);

    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<FakeNotifications> m_service;
    std::unique_ptr<FakeWhoisServer> m_server;
    // Gives each notifier test a connection name of its own. QtDBus returns the existing
    // connection when a name is already in use.
    int m_connections = 0;
};

void TestWatchNotify::initTestCase() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip in initTestCase() skips the tests of the whole class, as none can run without a
    // private bus.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed (Debian: dbus-daemon)");
    // With --nofork the daemon stays the direct child of m_daemon, so cleanupTestCase() can stop
    // it. --print-address makes it write the bus address to standard output.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address")});
    QVERIFY(m_daemon.waitForStarted());
    // Waits for a whole line, so readLine() cannot return half an address.
    QTRY_VERIFY(m_daemon.canReadLine());
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Only this bus: the machine's own session, if any, never sees the test.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(m_dir.isValid());
}

void TestWatchNotify::cleanupTestCase() {
    if (m_daemon.state() != QProcess::NotRunning) {
        // Asks first, then kills after five seconds. The last wait collects the killed process and
        // returns at once if it had already ended.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished();
    }
}

void TestWatchNotify::init() {
    static int files = 0;
    // The counter is static, so every test gets a new file although they share one folder.
    m_db = m_dir.filePath(QStringLiteral("notify-%1.sqlite").arg(++files));
    m_server = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_server->start());
    FakeWhoisServer::Script free;
    free.answer = "No match for \"SHOP.COM\".\r\n";
    m_server->setScript(free);
}

void TestWatchNotify::cleanup() {
    m_server.reset();
    // Set only in tests that called Serve(). The object leaves the bus before it is destroyed, so
    // no call can reach a deleted object.
    if (m_service) {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        bus.unregisterService(kService);
        m_service.reset();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    // Closes the latest client connection. After a test that opened none, the name is already
    // closed or was never used, and QtDBus ignores it.
    QDBusConnection::disconnectFromBus(QStringLiteral("client%1").arg(m_connections));
}

// Registers the object before the service name, so whoever sees the name on the bus finds the
// object behind it. cleanup() gets the same connection back by its name "service".
bool TestWatchNotify::Serve() {
    m_service = std::make_unique<FakeNotifications>();
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
    return bus.isConnected() &&
           bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), m_service.get(),
                              QDBusConnection::ExportAllSlots) &&
           bus.registerService(kService);
}

// Returns the exit code, or -2 when the process did not start and -3 when it did not end in time.
// In those two cases out and err keep what an earlier call left in them.
int TestWatchNotify::RunCli(const QStringList &arguments, QByteArray *out, QByteArray *err) {
    qputenv("FELDARIN_WATCH_NOW", WatchT0().toString(Qt::ISODate).toUtf8());
    CliProcess process(arguments);
    if (!process.started())
        return -2;
    // End of input, so the executable cannot sit waiting for more names to read.
    process.closeInput();
    if (!process.waitForExit())
        return -3;
    *out = process.out();
    *err = process.err();
    return process.exitCode();
}

void TestWatchNotify::notifierDelivers() {
    QVERIFY(Serve());
    DesktopNotifier notifier(
        QDBusConnection::connectToBus(m_address, QStringLiteral("client%1").arg(++m_connections)));
    // The spy is connected before the first send, so an early signal is not lost.
    QSignalSpy settled(&notifier, &WatchNotifier::settled);
    notifier.send({QStringLiteral("shop.com: is free"), QStringLiteral("MATCH \u2192 NO MATCH")});
    // A registrar's name is outside text: markup in it reaches the server as text.
    notifier.send(
        {QStringLiteral("blog.net: registrar"), QStringLiteral("<b>A & B</b> \u2192 <img src=x>")});
    // Both count as pending because the test has not gone back to the event loop yet. One settled
    // signal is then expected for the pair, not one for each.
    QCOMPARE(notifier.pendingCount(), 2);
    QVERIFY(settled.wait());
    QCOMPARE(settled.size(), 1);
    QCOMPARE(notifier.pendingCount(), 0);
    QCOMPARE(notifier.errorString(), QString());
    QCOMPARE(m_service->sent.size(), 2);
    QCOMPARE(m_service->sent[0].app, QStringLiteral("FELDARIN"));
    QCOMPARE(m_service->sent[0].summary, QStringLiteral("shop.com: is free"));
    QCOMPARE(m_service->sent[0].body, QStringLiteral("MATCH \u2192 NO MATCH"));
    QCOMPARE(m_service->sent[1].summary, QStringLiteral("blog.net: registrar"));
    // Only the body is escaped: the specification allows markup there, while the summary is plain
    // text.
    QCOMPARE(m_service->sent[1].body,
             QStringLiteral("&lt;b&gt;A &amp; B&lt;/b&gt; \u2192 &lt;img src=x&gt;"));
}

void TestWatchNotify::notifierWithoutService() {
    DesktopNotifier notifier(
        QDBusConnection::connectToBus(m_address, QStringLiteral("client%1").arg(++m_connections)));
    QSignalSpy settled(&notifier, &WatchNotifier::settled);
    // Serve() was not called, so nobody owns the service name. The failure must still count down
    // the pending messages and emit settled, or a caller waiting for it would hang.
    notifier.send({QStringLiteral("shop.com: is free"), QString()});
    QVERIFY(settled.wait());
    QCOMPARE(notifier.pendingCount(), 0);
    QVERIFY(!notifier.errorString().isEmpty());
}

void TestWatchNotify::runNotifies() {
    QVERIFY(Serve());
    // Sends queries for the com-net server to the fake one on this machine, at the port it was
    // given.
    const QStringList base{QStringLiteral("--watch-db"), m_db, QStringLiteral("--server"),
                           QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port())};
    QByteArray out;
    QByteArray err;
    QCOMPARE(RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("add"),
                                QStringLiteral("shop.com")} +
                        base,
                    &out, &err),
             0);
    const QStringList run =
        QStringList{QStringLiteral("watch"), QStringLiteral("run"), QStringLiteral("--notify")} +
        base;
    QCOMPARE(RunCli(run, &out, &err), 0);
    QCOMPARE(err, QByteArray());
    QCOMPARE(OutputLines(out).size(), 1);
    QCOMPARE(m_service->sent.size(), 1);
    QCOMPARE(m_service->sent[0].summary, QStringLiteral("shop.com: first check"));
    QCOMPARE(m_service->sent[0].body, QStringLiteral("NO MATCH\nverdict: NO MATCH"));

    // Nothing new, nothing sent.
    QCOMPARE(RunCli(run + QStringList{QStringLiteral("--all")}, &out, &err), 0);
    // With --all the name is checked although it is not due for another day, so the silence comes
    // from the unchanged answer.
    QCOMPARE(out, QByteArray());
    QCOMPARE(m_service->sent.size(), 1);
}

void TestWatchNotify::runWithoutServiceSaysSo() {
    // A bus without a notification service: the events are still written and kept.
    const QStringList base{QStringLiteral("--watch-db"), m_db, QStringLiteral("--server"),
                           QStringLiteral("com-net=127.0.0.1:%1").arg(m_server->port())};
    QByteArray out;
    QByteArray err;
    QCOMPARE(RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("add"),
                                QStringLiteral("shop.com")} +
                        base,
                    &out, &err),
             0);
    QCOMPARE(RunCli(QStringList{QStringLiteral("watch"), QStringLiteral("run"),
                                QStringLiteral("--notify")} +
                        base,
                    &out, &err),
             0);
    // The exit code above is 0 and the event is still printed: a notification that fails does not
    // fail the run, it only adds the message on standard error.
    QCOMPARE(OutputLines(out).size(), 1);
    QVERIFY2(err.startsWith("feldarin-cli: desktop notifications not sent: "), err.constData());
}

QTEST_GUILESS_MAIN(TestWatchNotify)
#include "tst_watchnotify.moc"
