#pragma once

#include <QString>
#include <memory>

// Where a watch list's events are told to the user outside the program's own windows: the
// seam between the event and the desktop, so that the window, the companion and the tests
// each choose the sender (or none).
class DesktopNotifier {
public:
    virtual ~DesktopNotifier() = default;
    // Sends one notification; returns at once, without waiting for the desktop. False when it
    // could not be handed over.
    virtual bool notify(const QString &summary, const QString &body) = 0;
};

// The desktop's notification service, org.freedesktop.Notifications on the session bus;
// null where no session bus or no such service is there (or Qt D-Bus was not built in).
// appName is the sender's name the desktop shows.
std::unique_ptr<DesktopNotifier> MakeDBusNotifier(const QString &appName);
