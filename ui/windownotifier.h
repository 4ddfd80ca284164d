#pragma once

#include <QIcon>
#include <memory>

#include "watch/watchnotifier.h"

class QSystemTrayIcon;

// The watch list's notifications as messages of a tray icon, where the platform has a tray
// that shows them and no notification service.
class TrayNotifier final : public WatchNotifier {
    Q_OBJECT
public:
    explicit TrayNotifier(const QIcon &icon, QObject *parent = nullptr);
    ~TrayNotifier() override;

    void send(const WatchNotification &notification) override;
    int pendingCount() const override { return 0; }
    QString errorString() const override { return QString(); }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

// Whether the session bus has the desktop's notification service, or can start it.
bool DesktopNotificationsFound();
// The window's sender, owned by parent: the desktop's notification service (the companion's
// sender) where it is found, else tray messages, else none (the watch-list dialog then marks
// the changed names).
WatchNotifier *MakeWindowNotifier(const QIcon &icon, QObject *parent);
