// The window's choice of notification sender, against a fake notification service on a
// private session bus of its own (dbus-daemon with a configuration written here: no service can
// be started on demand), never the desktop's. Offscreen there is no tray.

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ui/windownotifier.h"

namespace {

// What the fake keeps of one Notify call: the four arguments that sends() compares, out of the
// eight that arrive.
struct Received {
    QString appName;
    QString summary;
    QString body;
    int expireTimeout = 0;
};

// The service's object as the desktop exports it: one method is enough here.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Received> received;

public slots:
    // Qt D-Bus matches an incoming call to a slot by its name and argument types, so the types and
    // their order here are part of the protocol. Changing one would make the call fail instead of
    // reaching this slot.
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout) {
        Q_UNUSED(replacesId)
        Q_UNUSED(appIcon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        received.append(Received{appName, summary, body, expireTimeout});
        // The size is taken after the append, so the first call answers 1 and the reply is not 0,
        // which is no valid notification id. Clearing the list starts the ids at 1 again.
        return uint(received.size());
    }
};

}  // namespace

class TestWindowNotifier : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test runs the slots in the order declared here. This one has to stay ahead of sends(),
    // which claims the service name and keeps it for the later rows.
    void noServiceNoSender();
    void sends_data();
    void sends();

private:
    // Holds both bus.conf and the bus socket. Declared before m_bus, it is destroyed after it, so
    // the directory outlives the process.
    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    FakeNotifications m_service;
    // sends() runs once per data row, but the object and the name are registered just once; this
    // carries that fact from row to row.
    bool m_registered = false;
};

void TestWindowNotifier::initTestCase() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // A skip in initTestCase() skips the test functions too, so none of them runs without the
    // private bus.
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_dir.isValid());
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:dir=" +
        m_dir.path().toUtf8() +
        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
        "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
        "</policy></busconfig>\n");
    file.close();
    // With --nofork the daemon stays the direct child of m_bus, so terminate() reaches it. The
    // address goes to descriptor 1, its standard output, where readLine() picks it up.
    m_bus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                         QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    QTRY_VERIFY(m_bus.canReadLine());
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Before the first use of the session bus, which reads it once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestWindowNotifier::cleanupTestCase() {
    // After a skip the daemon was never started, and there is nothing to stop.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(3000);
    }
}

void TestWindowNotifier::noServiceNoSender() {
    // Shows first that the name has no owner on this bus, so that the null sender below is tested
    // against a known state.
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(!DesktopNotificationsFound());
    QObject owner;
    QCOMPARE(MakeWindowNotifier(QIcon(), &owner), nullptr);
}

void TestWindowNotifier::sends_data() {
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("bodySent");
    QTest::newRow("plain") << QStringLiteral("shop.com が空きになりました")
                           << QStringLiteral("MATCH → NO MATCH")
                           << QStringLiteral("MATCH → NO MATCH");
    QTest::newRow("two lines") << QStringLiteral("shop.com のｽﾃｰﾀｽが変わりました")
                               << QStringLiteral("ok → redemptionperiod\n削除の見込み: 2026-06-01")
                               << QStringLiteral("ok → redemptionperiod\n削除の見込み: 2026-06-01");
}

void TestWindowNotifier::sends() {
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, bodySent);
    if (!m_registered) {
        // A named connection of its own makes the fake a separate peer on the bus, apart from the
        // shared session connection, although both live in this process.
        QDBusConnection service =
            QDBusConnection::connectToBus(m_address, QStringLiteral("fake-notifications"));
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_service,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
        m_registered = true;
    }
    // Drops what an earlier row received, so that the wait for a size of 1 counts this row's call
    // alone.
    m_service.received.clear();
    QVERIFY(DesktopNotificationsFound());
    // The notifier is a child of owner and is deleted with it when the row ends, also when a
    // failed check returns early.
    QObject owner;
    WatchNotifier *notifier = MakeWindowNotifier(QIcon(), &owner);
    QVERIFY(notifier);
    QCOMPARE(notifier->parent(), &owner);
    notifier->send(WatchNotification{summary, body});
    // The wait runs the event loop, which the fake needs in order to receive the call in this same
    // thread.
    QTRY_COMPARE(m_service.received.size(), 1);
    const Received &got = m_service.received.constFirst();
    QCOMPARE(got.appName, QStringLiteral("FELDARIN"));
    QCOMPARE(got.summary, summary);
    QCOMPARE(got.body, bodySent);
    // An expiry of -1 leaves the display time to the notification service.
    QCOMPARE(got.expireTimeout, -1);
    // The count has to fall back to 0 before errorString() is read, so that the error is compared
    // once nothing is pending.
    QTRY_COMPARE(notifier->pendingCount(), 0);
    QCOMPARE(notifier->errorString(), QString());
}

QTEST_MAIN(TestWindowNotifier)
#include "tst_windownotifier.moc"
