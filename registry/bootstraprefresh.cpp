/*
 * Fetches the RDAP bootstrap over HTTPS and updates the cached copy, one request at a time.
 * start() sends a conditional GET, OnReadyRead() gathers the body up to a limit, and OnFinished()
 * checks the answer and writes the cache. Each outcome goes through Report(), which emits
 * finished() later from the event loop. m_generation ties a queued report to its run, so abort()
 * or a new start() silences it.
 */
#include "registry/bootstraprefresh.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include "registry/bootstrapcache.h"
#include "registry/registrydata.h"

BootstrapRefresh::BootstrapRefresh(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_network(network), m_maxBytes(kMaxBootstrapBytes) {
    m_deadline.setSingleShot(true);
    // One deadline covers the whole exchange, redirects and body included; data arriving does not
    // extend it.
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)); });
}

BootstrapRefresh::~BootstrapRefresh() {
    abort();
}

void BootstrapRefresh::start() {
    // Drops a request still running and any report still queued, so an earlier run cannot answer
    // for this one.
    abort();
    m_running = true;
    m_body.clear();
    if (m_url.scheme() != QLatin1String("https") || m_url.host().isEmpty()) {
        Fail(QStringLiteral("not an HTTPS URL: ") + m_url.toDisplayString());
        return;
    }
    if (m_directory.isEmpty())
        m_directory = BootstrapCacheDirectory();

    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_extraCa.isEmpty())
        ssl.addCaCertificates(m_extraCa);

    QNetworkRequest request(m_url);
    request.setSslConfiguration(ssl);
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("feldarin/" FELDARIN_VERSION));
    // Redirects stay on HTTPS.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    const BootstrapCacheState state = ReadBootstrapCacheState(m_directory);
    // Validators are sent only when there is a dated copy; otherwise the request is a plain GET
    // and expects the full body.
    if (state.fetched.isValid()) {
        if (!state.etag.isEmpty())
            request.setRawHeader("If-None-Match", state.etag);
        if (!state.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", state.lastModified);
    }

    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &BootstrapRefresh::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &BootstrapRefresh::OnFinished);
    m_deadline.start(m_timeoutMs);
}

// Stops without emitting finished(). Raising the generation is what cancels a report already
// queued.
void BootstrapRefresh::abort() {
    ++m_generation;
    m_running = false;
    m_deadline.stop();
    ReleaseReply();
}

void BootstrapRefresh::OnReadyRead() {
    if (!m_reply)
        return;
    // Asks for at most one byte beyond the limit. With a limit of 10 and 8 bytes held it reads up
    // to 3; reaching 11 proves the answer too large without buffering the rest.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes)
        Fail(QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes));
}

void BootstrapRefresh::OnFinished() {
    if (!m_reply)
        return;
    // Collects what is left in the reply. This may fail on the limit, which clears m_reply.
    OnReadyRead();
    if (!m_reply)  // over the limit: already reported
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QByteArray etag = m_reply->rawHeader("ETag");
    const QByteArray lastModified = m_reply->rawHeader("Last-Modified");
    const QString errorText = m_reply->errorString();
    // All that is needed from the reply has been copied by now.
    ReleaseReply();

    BootstrapCacheState state = ReadBootstrapCacheState(m_directory);
    QString reason;
    if (status == 304) {
        if (!state.fetched.isValid()) {
            Fail(QStringLiteral("304 without a copy to confirm"));
            return;
        }
        // A 304 renews the date and leaves the stored body alone; validators change only if the
        // server sent new ones.
        state.fetched = QDateTime::currentDateTimeUtc();
        if (!etag.isEmpty())
            state.etag = etag;
        if (!lastModified.isEmpty())
            state.lastModified = lastModified;
        if (!WriteBootstrapCache(m_directory, QByteArray(), state, &reason))
            Fail(reason);
        else
            Report(Outcome::NotModified, QString());
        return;
    }
    if (error != QNetworkReply::NoError && status != 200) {
        Fail(status ? QStringLiteral("HTTP %1").arg(status) : errorText);
        return;
    }
    if (status != 200) {
        Fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    // Parsed before anything is written, so an answer that is no bootstrap cannot replace a good
    // copy.
    if (!ParseRdapBootstrap(m_body, &reason)) {
        Fail(QStringLiteral("not a bootstrap: ") + reason);
        return;
    }
    // Starts from an empty state: validators of the old body must not stay beside the new one.
    BootstrapCacheState fresh;
    fresh.fetched = QDateTime::currentDateTimeUtc();
    fresh.etag = etag;
    fresh.lastModified = lastModified;
    if (!WriteBootstrapCache(m_directory, m_body, fresh, &reason)) {
        Fail(reason);
        return;
    }
    Report(Outcome::Updated, QString());
}

void BootstrapRefresh::Fail(const QString &reason) {
    ReleaseReply();
    Report(Outcome::Failed, reason);
}

void BootstrapRefresh::Report(Outcome outcome, const QString &reason) {
    m_deadline.stop();
    // Always from the event loop, even for a refusal inside start(); an abort() or a new start()
    // in between makes the report stale.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, outcome, reason] {
        if (generation != m_generation || !m_running)
            return;
        // Cleared before the signal, so that a slot may call start() again and a second report of
        // the same run is dropped.
        m_running = false;
        emit finished(outcome, reason);
    });
}

void BootstrapRefresh::ReleaseReply() {
    if (!m_reply)
        return;
    QNetworkReply *const reply = m_reply;
    // The pointer is cleared and the signals cut before abort(), which can emit finished() at once
    // and would otherwise re-enter OnFinished(). deleteLater() is needed because this may run
    // inside one of the reply's own signals.
    m_reply.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
