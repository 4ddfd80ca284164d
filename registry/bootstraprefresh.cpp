/*
 * Fetches the bootstrap over HTTPS and replaces the cached copy only once the answer has been
 * parsed and accepted. start() sends one GET, made conditional when the cached copy is intact and
 * from the same server; the reply's signals then gather the body, vet redirects and turn the
 * answer into an outcome. Outcomes go through Report, which emits finished later from the event
 * loop, while abort() ends a run without a report. A null m_reply tells the handlers that the
 * request is already over.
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
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { Fail(QStringLiteral("no answer within %1 ms").arg(m_timeoutMs)); });
}

// Raises no signal: abort() detaches the reply before stopping it.
BootstrapRefresh::~BootstrapRefresh() {
    abort();
}

void BootstrapRefresh::start() {
    // A run still under way is dropped without a report, so start() may be called again at any
    // time.
    abort();
    m_running = true;
    m_body.clear();
    m_asked = m_url.isEmpty() ? IanaBootstrapUrl() : m_url;
    m_conditional = false;
    // Compared with itself, the URL passes only if it is valid, HTTPS, has a host and carries no
    // user info.
    if (!IsSameHttpsServer(m_asked, m_asked)) {
        Fail(QStringLiteral("not an HTTPS URL: ") + m_asked.toDisplayString());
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

    QNetworkRequest request(m_asked);
    request.setSslConfiguration(ssl);
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("feldarin/" FELDARIN_VERSION));
    // Each redirect is vetted (OnRedirected): a copy from another server has no authority.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    // Neither reads nor fills a cache of the network manager, so that a 304 is the server's own
    // word on the copy kept here.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Only a copy of this server's, as it was written, is asked to be confirmed: any other is
    // replaced whole.
    const BootstrapCacheState state = ReadBootstrapCacheState(m_directory);
    const CachedBootstrap cached = ReadCachedBootstrap(m_directory);
    // The origin is held against m_asked rather than taken from cached.fromIana, because m_url may
    // name another server than IanaBootstrapUrl. The digest check matters because a 304 would
    // otherwise confirm a file that has been changed on disk.
    if (state.fetched.isValid() && IsSameHttpsServer(state.origin, m_asked) &&
        !state.sha256.isEmpty() && state.sha256 == BootstrapDigest(cached.body)) {
        m_conditional = true;
        if (!state.etag.isEmpty())
            request.setRawHeader("If-None-Match", state.etag);
        if (!state.lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", state.lastModified);
    }

    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &BootstrapRefresh::OnReadyRead);
    connect(m_reply, &QNetworkReply::redirected, this, &BootstrapRefresh::OnRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &BootstrapRefresh::OnFinished);
    // The deadline covers the whole exchange, redirects included; it is not restarted when data
    // arrives.
    m_deadline.start(m_timeoutMs);
}

void BootstrapRefresh::abort() {
    // Makes a report still queued by Report stale, so that finished is not emitted for the run
    // that ends here.
    ++m_generation;
    m_running = false;
    m_deadline.stop();
    ReleaseReply();
}

void BootstrapRefresh::OnReadyRead() {
    if (!m_reply)
        return;
    // Reads at most one byte past the limit, which is enough to tell that the answer is too large.
    // With a limit of 4194304 and 4194300 bytes held, up to 5 more are read, and the fifth makes
    // it fail.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes)
        Fail(QStringLiteral("answer larger than %1 bytes").arg(m_maxBytes));
}

void BootstrapRefresh::OnRedirected(const QUrl &target) {
    if (!m_reply)
        return;
    // A redirect target may be relative, so it is resolved against the current URL before the
    // servers are compared.
    const QUrl url = m_reply->url().resolved(target);
    if (!IsSameHttpsServer(m_asked, url)) {
        Fail(QStringLiteral("redirect refused, off %1: %2")
                 .arg(m_asked.host(), QString::fromLatin1(url.toEncoded())));
        return;
    }
    m_body.clear();  // a redirect's own body is not the copy
    // Under the user-verified policy the request follows the redirect only after this signal.
    emit m_reply->redirectAllowed();
}

void BootstrapRefresh::OnFinished() {
    if (!m_reply)
        return;
    // Takes in what arrived since the last readyRead; this may exceed the limit and release the
    // reply.
    OnReadyRead();
    if (!m_reply)  // over the limit: already reported
        return;
    // What is needed from the reply is copied out here, before ReleaseReply lets go of it. The
    // status is 0 when no HTTP answer came.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QByteArray etag = m_reply->rawHeader("ETag");
    const QByteArray lastModified = m_reply->rawHeader("Last-Modified");
    const QString errorText = m_reply->errorString();
    const QUrl origin = m_reply->url();
    ReleaseReply();

    BootstrapCacheState state = ReadBootstrapCacheState(m_directory);
    QString reason;
    if (status == 304) {
        // The state is read anew after the exchange, so the copy may have vanished since start();
        // its date is then invalid and there is nothing to confirm.
        if (!m_conditional || !state.fetched.isValid()) {
            Fail(QStringLiteral("304 without a copy to confirm"));
            return;
        }
        // Only the date and any validators sent anew change; the null body below leaves the file
        // and its digest as they are.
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
        // An HTTP error such as 404 is told by its number, a failure without a status by the
        // network error's text.
        Fail(status ? QStringLiteral("HTTP %1").arg(status) : errorText);
        return;
    }
    if (status != 200) {
        Fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    const std::optional<RdapBootstrap> bootstrap = ParseRdapBootstrap(m_body, &reason);
    if (!bootstrap) {
        Fail(QStringLiteral("not a bootstrap: ") + reason);
        return;
    }
    // Every hop was on the server asked (OnRedirected), the last one too.
    if (!IsSameHttpsServer(m_asked, origin)) {
        Fail(QStringLiteral("answer from another server: ") +
             QString::fromLatin1(origin.toEncoded()));
        return;
    }
    const QString refusal = RegistryData::builtIn().bootstrapRefusal(*bootstrap);
    if (!refusal.isEmpty()) {
        // The old copy stays; the digest is kept so that the same copy is told of once.
        const QByteArray digest = BootstrapDigest(m_body);
        // The first refusal of a copy is reported as Refused, a repeat of the same bytes as
        // Failed. If the digest cannot be saved, the next run reports Refused again.
        const bool toldBefore = state.refusedSha256 == digest;
        state.refusedSha256 = digest;
        if (!toldBefore)
            WriteBootstrapCache(m_directory, QByteArray(), state);
        const QString why = QStringLiteral("the new copy of IANA's bootstrap was refused: ") +
                            refusal + QStringLiteral("; the copy in use stays");
        if (toldBefore)
            Fail(why);
        else
            Report(Outcome::Refused, why);
        return;
    }
    // Starts from an empty state, so an accepted copy also clears the refused digest.
    // WriteBootstrapCache works out sha256 from the body.
    BootstrapCacheState fresh;
    fresh.fetched = QDateTime::currentDateTimeUtc();
    fresh.etag = etag;
    fresh.lastModified = lastModified;
    fresh.origin = origin;
    if (!WriteBootstrapCache(m_directory, m_body, fresh, &reason)) {
        Fail(reason);
        return;
    }
    Report(Outcome::Updated, QString());
}

void BootstrapRefresh::Fail(const QString &reason) {
    // Releasing first keeps further signals of the reply from reaching the handlers after the
    // failure.
    ReleaseReply();
    Report(Outcome::Failed, reason);
}

void BootstrapRefresh::Report(Outcome outcome, const QString &reason) {
    m_deadline.stop();
    // Always from the event loop, even for a refusal inside start(); an abort() or a new start()
    // in between makes the report stale.
    const quint64 generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, outcome, reason] {
        // m_running also lets only the first of several reports queued in one run through.
        if (generation != m_generation || !m_running)
            return;
        m_running = false;
        emit finished(outcome, reason);
    });
}

void BootstrapRefresh::ReleaseReply() {
    if (!m_reply)
        return;
    // The order matters: abort() can emit finished at once, so m_reply is cleared and the signals
    // are disconnected beforehand, or OnFinished would run for a request given up. deleteLater()
    // is used because this may be called from within one of the reply's own signals.
    QNetworkReply *const reply = m_reply;
    m_reply.clear();
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
