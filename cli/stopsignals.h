#pragma once

#include <QObject>

class QSocketNotifier;
class QTimer;

// SIGINT and SIGTERM stop a run between two events: the handler only notes the signal, and
// the event loop hears of it through a pipe. A second signal is noted like the first.
class StopSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one object per process.
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The signal that came, or 0. Safe to ask at any time, also before the event loop heard.
    static int received();

signals:
    void stopRequested(int signalNumber);

private:
    void Deliver();

    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_poll = nullptr;
    bool m_delivered = false;
};
