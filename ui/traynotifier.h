#pragma once

#include <QIcon>
#include <memory>

#include "watch/desktopnotifier.h"

class QSystemTrayIcon;

// Notifications as messages of a tray icon, where the platform has a tray that shows them
// and no notification service.
class TrayNotifier final : public DesktopNotifier {
public:
    explicit TrayNotifier(const QIcon &icon);
    ~TrayNotifier() override;
    bool notify(const QString &summary, const QString &body) override;

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

// The window's sender: the desktop's notification service, else tray messages, else none
// (the watch-list dialog then marks the changed names).
std::unique_ptr<DesktopNotifier> MakeWindowNotifier(const QIcon &icon);
