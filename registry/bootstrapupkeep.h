#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "registry/bootstraprefresh.h"

struct CheckPlan;
class QNetworkAccessManager;

// A check of this plan would ask a service that IANA's bootstrap lists, so the program's copy
// of the bootstrap matters to it.
bool PlanUsesIanaBootstrap(const CheckPlan &plan);

// After a refresh that was started, the least time before another: a registry of bootstraps
// that fails is not asked again with every name.
inline constexpr qint64 kBootstrapRetrySeconds = 60 * 60;

// Whether to look at the cached copy's age at all: nothing is read before nextLook.
bool BootstrapLookIsDue(const QDateTime &nextLook, const QDateTime &now);

// Keeps the cached bootstrap fresh for the checks that use it: the first check whose plan uses
// IANA's bootstrap (PlanUsesIanaBootstrap) while the copy is stale (BootstrapCacheIsStale)
// starts one BootstrapRefresh in the background. No check waits for it, and nothing already
// planned changes: the new copy is for plans made after it is in the cache. After a fresh copy
// is seen, nothing is read again until it goes stale; after a refresh started, another waits
// kBootstrapRetrySeconds.
class BootstrapUpkeep : public QObject {
    Q_OBJECT
public:
    explicit BootstrapUpkeep(QObject *parent = nullptr);
    ~BootstrapUpkeep() override;

    // Where the refresh fetches from and writes to, and whom it trusts besides the system's
    // authorities (a test's fake server); the defaults are IANA's URL and the program's cache.
    void setUrl(const QUrl &url) { m_url = url; }
    void setCacheDirectory(const QString &path) { m_directory = path; }
    QString cacheDirectory() const { return m_directory; }
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates) {
        m_extraCa = certificates;
    }
    // The connections of the run, shared when given (it must outlive this object).
    void setNetwork(QNetworkAccessManager *network) { m_network = network; }

    // Called with each plan about to be checked. Starts the refresh when it is due; never
    // waits. True when it started one now.
    bool noteCheck(const CheckPlan &plan);

    bool isRunning() const { return m_refresh && m_refresh->isRunning(); }
    int startedCount() const { return m_started; }
    // Ends a running refresh without a report: the cache stays as it was.
    void abort();

signals:
    // A refresh that was started has ended (never after abort()).
    void finished(BootstrapRefresh::Outcome outcome, const QString &reason);

private:
    BootstrapRefresh *m_refresh = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QUrl m_url;  // empty: IanaBootstrapUrl()
    QString m_directory;
    QList<QSslCertificate> m_extraCa;
    QDateTime m_nextLook;  // invalid: look at the first plan that uses the bootstrap
    int m_started = 0;
};
