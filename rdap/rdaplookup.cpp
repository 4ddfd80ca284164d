#include "rdap/rdaplookup.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <algorithm>

#include "rdap/rdapprotocol.h"

namespace {

// 12000 -> "12 s", 600 -> "0.6 s".
// Errors of the exchange itself (connection, TLS, redirects, proxy), as opposed to an HTTP
// status that the server did send.
bool IsTransportError(QNetworkReply::NetworkError error) {
    const int code = error;
    return error != QNetworkReply::NoError && !(code >= 201 && code <= 299) &&
           !(code >= 401 && code <= 499);
}

}  // namespace

RdapLookup::RdapLookup(RdapConfig config, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_network(network) {
    qRegisterMetaType<LookupOutcome>();
    m_deadline.setSingleShot(true);
    // As for WHOIS: an answer not complete in time is TIMEOUT, not ERROR.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        Fail(ErrorReason(ReasonCode::RdapTimeout,
                         {QString::number(m_config.connectTimeoutMs + m_config.answerTimeoutMs)}),
             RESULT_TIMEOUT);
    });
}

RdapLookup::~RdapLookup() {
    abort();
}

void RdapLookup::start(const QUrl &base, const QByteArray &asciiName) {
    // Letters, digits, hyphens and dots only: nothing of the name can reach the URL as a path,
    // a query or a fragment.
    const bool hostBytes = std::all_of(asciiName.cbegin(), asciiName.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '.';
    });
    if (asciiName.isEmpty() || !hostBytes) {
        Begin(QUrl(), QByteArray(), ErrorReason(ReasonCode::NameInvalid));
        return;
    }
    Begin(base, asciiName, base.isEmpty() ? ErrorReason(ReasonCode::NoRdapService) : ErrorReason());
}

// An empty base or name sends nothing: the reason is reported instead.
void RdapLookup::Begin(const QUrl &base, const QByteArray &ascii, ErrorReason reason) {
    abort();
    m_running = true;
    const quint64 generation = ++m_generation;
    m_requestUrl.clear();
    m_currentUrl.clear();
    m_ascii.clear();
    m_body.clear();
    m_sslErrors.clear();

    if (!base.isEmpty() && !ascii.isEmpty()) {
        const QUrl url = RdapDomainUrl(base, ascii);
        if (IsPermittedRdapUrl(url)) {
            m_ascii = ascii;
            m_requestUrl = url;
        } else {
            reason =
                ErrorReason(ReasonCode::RdapUrlRefused, {QString::fromLatin1(url.toEncoded())});
        }
    }
    if (m_requestUrl.isEmpty()) {
        // Reported from the event loop, like every other outcome; an abort() or a new start()
        // in the meantime makes it stale.
        QTimer::singleShot(0, this, [this, generation, reason] {
            if (generation != m_generation || !m_running)
                return;
            LookupOutcome outcome;
            outcome.nResult = RESULT_ERROR;
            outcome.reason = reason;
            Decide(outcome);
        });
        return;
    }

    m_redirects = 0;
    SendRequest(m_requestUrl);
    m_deadline.start(m_config.connectTimeoutMs + m_config.answerTimeoutMs);
}

void RdapLookup::SendRequest(const QUrl &url) {
    // Made on first use: a check that never needs RDAP loads no TLS and makes no manager.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    if (!m_ssl) {
        m_ssl = QSslConfiguration::defaultConfiguration();
        m_ssl->setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_config.extraCaCertificates.isEmpty()) {
            // Qt then stops loading the system's authorities on demand: only these are trusted.
            m_ssl->addCaCertificates(m_config.extraCaCertificates);
        }
    }
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/rdap+json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("feldarin/" FELDARIN_VERSION));
    // Redirects are followed here, one request each, so that every hop is vetted first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Each look-up stands alone: nothing kept from one answer to the next.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    request.setSslConfiguration(*m_ssl);

    m_currentUrl = url;
    m_reply = m_network->get(request);
    QNetworkReply *const reply = m_reply;
    connect(reply, &QNetworkReply::readyRead, this, &RdapLookup::OnReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &RdapLookup::OnMetaDataChanged);
    connect(reply, &QNetworkReply::sslErrors, this,
            [this](const QList<QSslError> &errors) { m_sslErrors += errors; });
    connect(reply, &QNetworkReply::finished, this, &RdapLookup::OnFinished);
}

void RdapLookup::abort() {
    ++m_generation;
    m_running = false;
    m_deadline.stop();
    ReleaseReply();
}

void RdapLookup::OnReadyRead() {
    if (!m_running || !m_reply)
        return;
    // One byte past the cap is enough to know the answer is too large.
    const qsizetype room = m_config.maxBodyBytes + 1 - m_body.size();
    m_body += m_reply->read(room);
    if (m_body.size() > m_config.maxBodyBytes)
        Fail(ErrorReason(ReasonCode::AnswerTooLarge, {QString::number(m_config.maxBodyBytes)}));
}

void RdapLookup::OnMetaDataChanged() {
    if (!m_running || !m_reply)
        return;
    // A declared length over the cap is refused before its body is read.
    bool known = false;
    const qlonglong length =
        m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_config.maxBodyBytes)
        Fail(ErrorReason(ReasonCode::AnswerTooLarge, {QString::number(m_config.maxBodyBytes)}));
}

void RdapLookup::FollowRedirect() {
    const QUrl target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty()) {
        Fail(ErrorReason(ReasonCode::RedirectWithoutTarget));
        return;
    }
    const QUrl url = m_currentUrl.resolved(target);
    if (++m_redirects > m_config.maxRedirects) {
        Fail(ErrorReason(ReasonCode::TooManyRedirects, {QString::number(m_config.maxRedirects)}));
        return;
    }
    if (!IsPermittedRdapRedirect(m_currentUrl, url)) {
        Fail(ErrorReason(ReasonCode::RedirectRefused, {QString::fromLatin1(url.toEncoded())}));
        return;
    }
    ReleaseReply();
    m_body.clear();  // the redirect's own body is not the answer
    SendRequest(url);
}

void RdapLookup::OnFinished() {
    if (!m_running || !m_reply)
        return;
    QNetworkReply *const reply = m_reply;
    const QNetworkReply::NetworkError error = reply->error();
    if (IsTransportError(error)) {
        if (m_sslErrors.isEmpty()) {
            Fail(ErrorReason(ReasonCode::NetworkError, {reply->errorString()}));
            return;
        }
        QStringList texts;
        for (const QSslError &e : std::as_const(m_sslErrors))
            texts += e.errorString();
        texts.removeDuplicates();
        Fail(ErrorReason(ReasonCode::TlsFailure, {texts.join(QLatin1String("; "))}));
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        Fail(ErrorReason(ReasonCode::NoHttpAnswer));
        return;
    }
    const int code = status.toInt();
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        FollowRedirect();
        return;
    }
    OnReadyRead();  // whatever is left of the body
    if (!m_running)
        return;
    Decide(JudgeRdapAnswer(code, reply->rawHeader("Retry-After"), reply->rawHeader("Content-Type"),
                           m_body, m_ascii, reply->url()));
}

void RdapLookup::Fail(ErrorReason reason, LookupVerdict nResult) {
    LookupOutcome outcome;
    outcome.nResult = nResult;
    outcome.reason = std::move(reason);
    outcome.received = m_body.left(m_config.maxBodyBytes);
    outcome.bConnected =
        m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    Decide(outcome);
}

void RdapLookup::Decide(const LookupOutcome &outcome) {
    m_running = false;
    m_deadline.stop();
    ReleaseReply();
    emit finished(outcome);
}

void RdapLookup::ReleaseReply() {
    if (!m_reply)
        return;
    QNetworkReply *const reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}
