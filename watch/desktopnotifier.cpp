#include "watch/desktopnotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent)
    : WatchNotifier(parent), m_bus(bus) {}

void DesktopNotifier::Failed(const QString &message) {
    if (m_error.isEmpty())
        m_error = message;
}

void DesktopNotifier::send(const WatchNotification &notification) {
    ++m_pending;
    if (!m_bus.isConnected()) {
        Failed(QStringLiteral("no session bus (%1)").arg(m_bus.lastError().message()));
        // Settled from the event loop, as a reply would be.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (--m_pending == 0)
                    emit settled();
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the
    // server's default).
    call << QStringLiteral("FELDARIN") << uint(0) << QStringLiteral("io.github.feldarin.Feldarin")
         << notification.summary
         // The body is read as markup by most servers: a registrar's name or a reason holding
         // '<' or '&' must stay text.
         << notification.body.toHtmlEscaped() << QStringList() << QVariantMap() << int(-1);
    auto *const watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *done) {
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError())
                    Failed(reply.error().message());
                done->deleteLater();
                if (--m_pending == 0)
                    emit settled();
            });
}
