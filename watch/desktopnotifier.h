#pragma once

#include <QDBusConnection>
#include <QString>

#include "watch/watchnotifier.h"

// Notifications through the desktop's notification service, org.freedesktop.Notifications on
// the session bus given. Each is one asynchronous Notify call; a service that does not answer
// within kReplyTimeoutMs counts as failed, so a run never waits longer for it.
class DesktopNotifier : public WatchNotifier {
    Q_OBJECT
public:
    static constexpr int kReplyTimeoutMs = 5000;

    explicit DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    void send(const WatchNotification &notification) override;
    int pendingCount() const override { return m_pending; }
    QString errorString() const override { return m_error; }

private:
    void Failed(const QString &message);

    QDBusConnection m_bus;
    int m_pending = 0;
    QString m_error;
};
