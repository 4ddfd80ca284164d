/*
 * Turns one event of a watched name into the summary and body of a notification, and makes the
 * notifier that can send it. WatchNotificationFor builds the text from its two arguments alone and
 * keeps no state; FELDARIN_HAVE_DBUS chooses which MakeDesktopNotifier is built.
 */
#include "watch/watchnotifier.h"

#include "check/rowtext.h"

WatchNotifier::~WatchNotifier() = default;

WatchNotification WatchNotificationFor(const QString &typedName, const WatchEvent &event) {
    QString what;
    switch (event.kind) {
        case WatchEventKind::First:
            what = QStringLiteral("first check");
            break;
        case WatchEventKind::Freed:
            what = QStringLiteral("is free");
            break;
        case WatchEventKind::Taken:
            what = QStringLiteral("was registered");
            break;
        case WatchEventKind::Status:
            what = QStringLiteral("status changed");
            break;
        case WatchEventKind::Expiry:
            // An expiry carries its days in oldValue: "30" gives "expires in 30 days".
            what = QStringLiteral("expires in %1 days").arg(event.oldValue);
            break;
        case WatchEventKind::Renewed:
            what = QStringLiteral("renewed");
            break;
        case WatchEventKind::Registrar:
            what = QStringLiteral("registrar changed");
            break;
        case WatchEventKind::Unreachable:
            what = QStringLiteral("cannot be checked");
            break;
    }
    WatchNotification n;
    n.summary = typedName + QStringLiteral(": ") + what;
    // A lookalike says whose, and how it looks alike.
    if (!event.group.isEmpty())
        n.summary += QStringLiteral(" (%1 lookalike of %2)").arg(event.groupKind, event.group);
    // The days of an expiry already stand in the summary, so its body starts with newValue alone.
    // For other kinds, "A" and "B" give "A → B", and an empty old value leaves just "B".
    const bool hasOld = !event.oldValue.isEmpty() && event.kind != WatchEventKind::Expiry;
    n.body = hasOld ? event.oldValue + QStringLiteral(" \u2192 ") + event.newValue : event.newValue;
    if (event.drop) {
        const QString from = event.drop->from.toString(Qt::ISODate);
        const QString to = event.drop->to.toString(Qt::ISODate);
        // A drop whose two ends read the same shows one date, not a range.
        n.body += QStringLiteral(" (drop ") +
                  (from == to ? from : from + QStringLiteral("..") + to) + QLatin1Char(')');
    }
    if (!event.registrar.isEmpty())
        n.body += QStringLiteral("\nregistrar: ") + event.registrar;
    if (!event.created.isEmpty())
        n.body += QStringLiteral("\ncreated: ") + event.created;
    n.body += QStringLiteral("\nverdict: ") + QString::fromLatin1(VerdictText(event.nResult));
    return n;
}

#ifdef FELDARIN_HAVE_DBUS
#include "watch/desktopnotifier.h"

WatchNotifier *MakeDesktopNotifier(QObject *parent) {
    return new DesktopNotifier(QDBusConnection::sessionBus(), parent);
}
#else
// The null may go straight to WatchRunner::setNotifier, since OnFinished sends nothing without a
// notifier.
WatchNotifier *MakeDesktopNotifier(QObject *) {
    return nullptr;
}
#endif
