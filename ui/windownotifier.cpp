/*
 * Chooses how the window's notices reach the desktop, and sends them as tray messages where there
 * is no notification service. The result is null if neither way exists, so the caller must check
 * it.
 */
#include "ui/windownotifier.h"

#include <QSystemTrayIcon>

#ifdef FELDARIN_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#endif

TrayNotifier::TrayNotifier(const QIcon &icon, QObject *parent)
    : WatchNotifier(parent), m_tray(std::make_unique<QSystemTrayIcon>(icon)) {
    m_tray->setToolTip(QStringLiteral("FELDARIN"));
}

TrayNotifier::~TrayNotifier() = default;

void TrayNotifier::send(const WatchNotification &notification) {
    // A message needs the icon shown; it stays for the next one.
    m_tray->show();
    m_tray->showMessage(notification.summary, notification.body, QSystemTrayIcon::Information);
}

bool DesktopNotificationsFound() {
#ifdef FELDARIN_HAVE_DBUS
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // A service that is not running counts too if the bus can start it on demand. A failed call
    // yields false or an empty list, which reads as not found.
    return bus.interface()->isServiceRegistered(service).value() ||
           bus.interface()->activatableServiceNames().value().contains(service);
#else
    return false;
#endif
}

WatchNotifier *MakeWindowNotifier(const QIcon &icon, QObject *parent) {
    if (DesktopNotificationsFound()) {
        // Finding the service does not guarantee a sender: if none is made, the tray is tried
        // next.
        if (WatchNotifier *desktop = MakeDesktopNotifier(parent))
            return desktop;
    }
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        return new TrayNotifier(icon, parent);
    return nullptr;
}
