#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

#include "check/serverlanes.h"
#include "cli/clioptions.h"
#include "watch/watchrunner.h"
#include "watch/watchstore.h"

class BootstrapUpkeep;
class QNetworkAccessManager;
class WatchNotifier;

// `watch run`: claims the names that are due (or all of them) in one transaction, checks them
// through the watch runner with the server lanes and pacing of a batch, and hands out one row
// per new event, in the order found. The runner renews the claims while the run lives, so no other
// process checks a name this run holds; a check whose claim was lost meanwhile (its name removed,
// or taken by another run after the lease ran out) is dropped and said so on standard error. Due
// names other runs hold are told there too, with the time their claims run out. Like a batch, it
// keeps IANA's bootstrap fresh for the next plans.
class WatchRun : public QObject {
    Q_OBJECT
public:
    // Takes one row (UTF-8, line end included); false when it could not be written.
    using RowSink = std::function<bool(const QByteArray &row)>;

    // store must be open and outlive the run; notifier, when given, is sent every event too.
    WatchRun(const CliOptions &options, WatchStore &store, WatchStore::Claiming what, RowSink sink,
             WatchNotifier *notifier = nullptr, QObject *parent = nullptr);
    ~WatchRun() override;

    // Begins; finished() follows from the event loop, never from inside this call.
    void start();
    // Ends at once: the running checks are aborted and the names not yet written are given
    // back as they were, so they stay due; finished() never comes.
    void stop();

    // What keeps IANA's bootstrap fresh; null under --bootstrap and --no-refresh.
    BootstrapUpkeep *bootstrapUpkeep() const { return m_upkeep; }

signals:
    // 0 when every check settled, was written and every row went out; 1 otherwise, and when
    // due names were held by other claims and none could be checked.
    void finished(int exitStatus);

private:
    void Begin();
    void Settle(const WatchRunner::Settled &settled);
    void EndWhenDone();
    void End();

    const CliOptions m_options;
    WatchStore &m_store;
    const WatchStore::Claiming m_what;
    RowSink m_sink;
    WatchNotifier *const m_notifier;
    ServerLanes m_lanes;
    QNetworkAccessManager *m_network = nullptr;
    BootstrapUpkeep *m_upkeep = nullptr;
    WatchRunner *m_runner = nullptr;
    bool m_failed = false;
    bool m_outputFailed = false;
    bool m_ended = false;
};
