#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "outcome/lookupoutcome.h"
#include "rdap/rdapconfig.h"

class QNetworkAccessManager;
class QNetworkReply;

// One RDAP look-up of a name: GET {base}domain/{name} with
// Accept: application/rdap+json, certificates always verified, at most maxRedirects redirects
// (none of them from HTTPS to plain HTTP), the body capped at maxBodyBytes, and the whole
// exchange within connectTimeoutMs + answerTimeoutMs. Nothing blocks and no event loop of its
// own runs: the object reports through finished(), so it can run beside other work on one
// thread, or be waited for in a caller's loop.
class RdapLookup : public QObject {
    Q_OBJECT
public:
    // network is shared when given (it must outlive the look-up); otherwise the look-up makes
    // its own at its first request.
    explicit RdapLookup(RdapConfig config, QNetworkAccessManager *network = nullptr,
                        QObject *parent = nullptr);
    // A running look-up is aborted: finished() never comes.
    ~RdapLookup() override;

    // Looks up asciiName (the name as sent: ASCII, IDNA form) at the service whose base is
    // given: GET {base}domain/{asciiName}. finished() follows exactly once, always from the
    // event loop, never from inside this call, even for a name refused at once. Called on a
    // running look-up, it aborts that one first (which then reports nothing) and starts anew.
    // A name of anything but letters, digits, hyphens and dots, an empty base and a base that
    // is neither HTTPS nor plain HTTP to a loopback address send nothing: ERROR with the reason.
    void start(const QUrl &base, const QByteArray &asciiName);

    // Ends the running look-up at once without emitting finished().
    void abort();

    bool isRunning() const { return m_running; }
    const RdapConfig &config() const { return m_config; }
    // The URL asked first by the latest start(); empty when the name was refused before.
    QUrl requestUrl() const { return m_requestUrl; }

signals:
    // nResult is RESULT_MATCH, RESULT_NO_MATCH, RESULT_ERROR (with strReason) or RESULT_TIMEOUT
    // when the answer was not complete within the time limit; received is the answer text in
    // WHOIS style (UTF-8), or after an error the body as it came; after RESULT_MATCH rdapJson
    // is the record's JSON body; bConnected tells whether an HTTP answer came at all.
    void finished(const LookupOutcome &outcome);

private:
    void OnReadyRead();
    void OnMetaDataChanged();
    void SendRequest(const QUrl &url);
    void FollowRedirect();
    void OnFinished();
    void Decide(const LookupOutcome &outcome);
    void Fail(ErrorReason reason, LookupVerdict nResult = RESULT_ERROR);
    void ReleaseReply();
    void Begin(const QUrl &base, const QByteArray &ascii, ErrorReason reason);

    RdapConfig m_config;
    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    // Made at the first request: even an empty QSslConfiguration loads the TLS library.
    std::optional<QSslConfiguration> m_ssl;
    QTimer m_deadline;
    QUrl m_requestUrl;
    QUrl m_currentUrl;  // where the latest request went, redirects followed
    QByteArray m_ascii;
    QByteArray m_body;
    QList<QSslError> m_sslErrors;
    int m_redirects = 0;
    quint64 m_generation = 0;  // tells a pending report of an aborted start from the current one
    bool m_running = false;
};
