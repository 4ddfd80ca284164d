/*
 * Shows messages through a system tray icon, and chooses the window's sender, which is null where
 * neither D-Bus nor the tray can serve.
 */
#include "ui/traynotifier.h"

#include <QSystemTrayIcon>

TrayNotifier::TrayNotifier(const QIcon &icon) : m_tray(std::make_unique<QSystemTrayIcon>(icon)) {
    m_tray->setToolTip(QStringLiteral("FELDARIN"));
}

TrayNotifier::~TrayNotifier() = default;

bool TrayNotifier::notify(const QString &summary, const QString &body) {
    // A message needs the icon shown; it stays for the next one.
    m_tray->show();
    m_tray->showMessage(summary, body, QSystemTrayIcon::Information);
    // showMessage reports nothing back, so true means only that the message was handed over.
    return true;
}

std::unique_ptr<DesktopNotifier> MakeWindowNotifier(const QIcon &icon) {
    if (std::unique_ptr<DesktopNotifier> dbus = MakeDBusNotifier(QStringLiteral("FELDARIN")))
        return dbus;
    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        return std::make_unique<TrayNotifier>(icon);
    return nullptr;
}
