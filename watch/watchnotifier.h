#pragma once

#include <QObject>
#include <QString>

#include "watch/watchevents.h"

// What a notification of an event says.
struct WatchNotification {
    QString summary;  // the name and what happened to it
    QString body;     // the values before and after, and the verdict
};

// The notification of one event of a watched name.
WatchNotification WatchNotificationFor(const QString &typedName, const WatchEvent &event);

// Where `watch run --notify` sends the events it finds: the desktop's notification service,
// or a test's stand-in. Sending never waits; pendingCount() falls to 0, with settled(), once
// every notification sent has been delivered or has failed.
class WatchNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WatchNotifier() override;

    virtual void send(const WatchNotification &notification) = 0;
    virtual int pendingCount() const = 0;
    // Why the first notification that failed did, empty when none has.
    virtual QString errorString() const = 0;

signals:
    void settled();
};

// The desktop's notifier for this build: the session bus's org.freedesktop.Notifications, or
// nullptr where the program is built without D-Bus.
WatchNotifier *MakeDesktopNotifier(QObject *parent);
