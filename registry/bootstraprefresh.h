#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "registry/bootstrapcache.h"

class QNetworkAccessManager;
class QNetworkReply;

// Fetches IANA's RDAP bootstrap into the program's cache (see bootstrapcache.h): a conditional
// GET (If-None-Match and If-Modified-Since from the last good copy from that server), HTTPS
// only with certificates always verified, redirects only on the same server, within a time
// limit and a body limit. A body of the bootstrap's shape (ParseRdapBootstrap) that covers
// enough of the snapshot's TLDs (RegistryData::bootstrapRefusal) replaces the copy through
// QSaveFile, with the URL it came from and its digest; a 304 only renews its date. Anything
// else, a failure, a slow or oversized answer, a malformed or refused body, changes nothing,
// so the last good copy, then the built-in snapshot, stay in use.
//
// A job: start(), then exactly one finished(), always from the event loop and never from inside
// start(); abort() (and the destructor) end it without a report.
class BootstrapRefresh : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Updated,      // a new copy is in the cache
        NotModified,  // the server confirmed the copy (304); its date was renewed
        Failed,       // nothing changed; reason says why
        // A bootstrap came but was refused (it covers too little); the old copy stays, and
        // reason says why. A copy refused before is Failed, so that it is told once.
        Refused,
    };
    Q_ENUM(Outcome)

    // network is shared when given (it must outlive the job); otherwise the job makes its own at
    // start().
    explicit BootstrapRefresh(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~BootstrapRefresh() override;

    void setUrl(const QUrl &url) { m_url = url; }  // default IanaBootstrapUrl()
    void setCacheDirectory(const QString &path) { m_directory = path; }  // default the cache
    // Authorities to trust instead of the system's (a test server, a local mirror).
    void setExtraCaCertificates(const QList<QSslCertificate> &certificates) {
        m_extraCa = certificates;
    }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }  // the whole exchange; default 10 s
    void setMaxBytes(qsizetype bytes) { m_maxBytes = bytes; }

    void start();
    void abort();
    bool isRunning() const { return m_running; }

signals:
    void finished(BootstrapRefresh::Outcome outcome, const QString &reason);

private:
    void OnReadyRead();
    void OnRedirected(const QUrl &target);
    void OnFinished();
    void Fail(const QString &reason);
    void Report(Outcome outcome, const QString &reason);
    void ReleaseReply();

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QUrl m_url;  // empty: IanaBootstrapUrl()
    QUrl m_asked;
    QString m_directory;
    QList<QSslCertificate> m_extraCa;
    int m_timeoutMs = 10000;
    qsizetype m_maxBytes;
    QByteArray m_body;
    quint64 m_generation = 0;
    bool m_conditional = false;  // the request asked to confirm the cached copy
    bool m_running = false;
};
