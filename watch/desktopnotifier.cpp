#include "watch/desktopnotifier.h"

#if FELDARIN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#endif

namespace {

#if FELDARIN_HAVE_DBUS
const QLatin1String kService("org.freedesktop.Notifications");
const QLatin1String kPath("/org/freedesktop/Notifications");

class DBusNotifier final : public DesktopNotifier {
public:
    explicit DBusNotifier(QString appName) : m_appName(std::move(appName)) {}

    bool notify(const QString &summary, const QString &body) override {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
        // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
        // The body is marked up by some servers: its text goes escaped.
        call << m_appName << 0u << QStringLiteral("feldarin") << summary << body.toHtmlEscaped()
             << QStringList() << QVariantMap() << -1;
        // Sent without waiting for the reply: a slow desktop never holds up the window.
        return QDBusConnection::sessionBus().send(call);
    }

private:
    const QString m_appName;
};
#endif

}  // namespace

std::unique_ptr<DesktopNotifier> MakeDBusNotifier(const QString &appName) {
#if FELDARIN_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return nullptr;
    // A service the bus can start on demand counts as there.
    const QStringList activatable = bus.interface()->activatableServiceNames().value();
    if (!bus.interface()->isServiceRegistered(kService).value() && !activatable.contains(kService))
        return nullptr;
    return std::make_unique<DBusNotifier>(appName);
#else
    Q_UNUSED(appName)
    return nullptr;
#endif
}
