#include "whois/whoistransaction.h"

#include <QNetworkProxy>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>

#include "whois/whoisprotocol.h"
#include "whois/whoisverdict.h"

namespace {

// "10 s" for whole seconds, "300 ms" otherwise.
// Whether a stream that begins with kept and then data begins with a UTF-16 byte order mark.
bool Utf16Stream(const QByteArray &kept, const char *data, qint64 size) {
    unsigned char first[2];
    int n = 0;
    for (qsizetype i = 0; i < kept.size() && n < 2; ++i)
        first[n++] = static_cast<unsigned char>(kept[i]);
    for (qint64 i = 0; i < size && n < 2; ++i)
        first[n++] = static_cast<unsigned char>(data[i]);
    return n == 2 &&
           ((first[0] == 0xff && first[1] == 0xfe) || (first[0] == 0xfe && first[1] == 0xff));
}

// Appends received bytes up to the cap, dropping zero bytes: a zero byte carries nothing in a
// text answer, and the bytes around it stay. A UTF-16 answer keeps them, as half its bytes
// are zero and are read with the rest.
void KeepBytes(QByteArray &kept, const char *data, qint64 size, qsizetype cap) {
    if (Utf16Stream(kept, data, size)) {
        kept.append(data, std::min<qsizetype>(size, cap - kept.size()));
        return;
    }
    const char *p = data;
    const char *const end = data + size;
    while (p < end && kept.size() < cap) {
        const auto *zero = static_cast<const char *>(std::memchr(p, 0, end - p));
        const char *const runEnd = zero ? zero : end;
        const qsizetype room = cap - kept.size();
        kept.append(p, std::min<qsizetype>(runEnd - p, room));
        p = zero ? zero + 1 : end;
    }
}

}  // namespace

WhoisTransaction::WhoisTransaction(WhoisConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)) {
    qRegisterMetaType<LookupOutcome>();
}

void WhoisTransaction::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_deadline.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_deadline.stop();
    if (!m_answering) {
        Decide(RESULT_ERROR, ErrorReason(ReasonCode::ConnectTimeout,
                                         {QString::number(m_config.connectTimeoutMs)}));
        return;
    }
    Drain();
    Decide(RESULT_TIMEOUT,
           ErrorReason(ReasonCode::AnswerTimeout, {QString::number(m_config.answerTimeoutMs)}));
}

WhoisTransaction::~WhoisTransaction() {
    abort();
}

void WhoisTransaction::start(const WhoisEndpoint &endpoint, const QByteArray &asciiName,
                             const QString &tld) {
    if (m_running)
        abort();
    ++m_generation;
    m_running = true;
    m_decided = false;
    m_readCount = 0;
    m_outcome = LookupOutcome();

    // Only printable ASCII without blanks goes out: anything else could end the request line
    // early and smuggle in another.
    const bool printable = std::all_of(asciiName.cbegin(), asciiName.cend(),
                                       [](char c) { return c > 0x20 && c < 0x7F; });
    if (asciiName.isEmpty() || !printable) {
        Decide(RESULT_ERROR, ErrorReason(ReasonCode::NameInvalid));
        return;
    }
    if (asciiName.size() > kMaxWhoisNameBytes) {
        Decide(RESULT_ERROR,
               ErrorReason(ReasonCode::NameTooLong, {QString::number(kMaxWhoisNameBytes)}));
        return;
    }
    if (endpoint.host.isEmpty()) {
        Decide(RESULT_ERROR, ErrorReason(ReasonCode::NoWhoisServer));
        return;
    }
    m_host = endpoint.host;
    m_port = endpoint.port;
    m_tld = tld;
    m_ascii = asciiName;
    m_request = asciiName + '\n';
    Begin();
}

void WhoisTransaction::Begin() {
    // Owned by the transaction; released with deleteLater, since the outcome is often decided
    // inside one of the socket's own signals.
    auto *socket = new QTcpSocket(this);
    m_socket = socket;
    connect(socket, &QTcpSocket::connected, this, &WhoisTransaction::OnConnected);
    connect(socket, &QTcpSocket::readyRead, this, &WhoisTransaction::OnReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &WhoisTransaction::OnClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, &WhoisTransaction::OnError);

    m_answering = false;
    m_deadline.start(m_config.connectTimeoutMs, Qt::PreciseTimer, this);
    // WHOIS goes straight to the registry; this also spares a proxy query per connection.
    socket->setProxy(QNetworkProxy::NoProxy);
    // A connection that fails at once is reported inside this call; Decide defers the report.
    socket->connectToHost(QString::fromLatin1(m_host), m_port);
}

void WhoisTransaction::abort() {
    // A report already queued for this start finds the generation changed and stays silent.
    ++m_generation;
    m_running = false;
    m_decided = true;
    m_deadline.stop();
    ReleaseSocket();
}

void WhoisTransaction::OnConnected() {
    if (m_decided)
        return;
    m_outcome.bConnected = true;
    m_socket->write(m_request);
    m_socket->flush();  // out now rather than on the next pass of the loop
    m_answering = true;
    m_deadline.start(m_config.answerTimeoutMs, Qt::PreciseTimer, this);
}

void WhoisTransaction::OnReadyRead() {
    if (m_decided)
        return;
    ++m_readCount;
    Drain();
}

// The server closing the connection is the normal end of a WHOIS answer.
void WhoisTransaction::OnClosed() {
    if (m_decided)
        return;
    Drain();
    if (m_outcome.received.isEmpty()) {
        Decide(RESULT_ERROR, ErrorReason(ReasonCode::ClosedWithoutAnswer));
        return;
    }
    // The whole verdict, so that a rate-limit notice reaches the lanes that slow down.
    JudgeWhoisOutcome(m_outcome, m_tld, m_ascii);
    Decide(m_outcome.nResult, m_outcome.reason);
}

void WhoisTransaction::OnError(QAbstractSocket::SocketError error) {
    if (m_decided)
        return;
    // A reset arrives as RemoteHostClosedError too: after data it ends the answer like a
    // close. Everything else (look-up, refusal, network) is a failed transaction.
    if (error == QAbstractSocket::RemoteHostClosedError && m_outcome.bConnected) {
        OnClosed();
        return;
    }
    switch (error) {
        case QAbstractSocket::HostNotFoundError:
            Decide(RESULT_ERROR,
                   ErrorReason(ReasonCode::HostNotFound, {QString::fromLatin1(m_host)}));
            break;
        case QAbstractSocket::ConnectionRefusedError:
            Decide(RESULT_ERROR, ErrorReason(ReasonCode::ConnectionRefused));
            break;
        case QAbstractSocket::SocketTimeoutError:
            Decide(RESULT_ERROR, ErrorReason(ReasonCode::ConnectTimeout,
                                             {QString::number(m_config.connectTimeoutMs)}));
            break;
        default:
            Decide(RESULT_ERROR, ErrorReason(m_outcome.bConnected ? ReasonCode::ConnectionFailed
                                                                  : ReasonCode::CannotConnect,
                                             {m_socket ? m_socket->errorString() : QString()}));
            break;
    }
}

// Takes everything the socket holds; what is past the cap is read and thrown away, so a flood
// costs no memory and still ends at the close or at the deadline.
void WhoisTransaction::Drain() {
    if (!m_socket)
        return;
    char buffer[16384];
    for (;;) {
        const qint64 n = m_socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        KeepBytes(m_outcome.received, buffer, n, m_config.maxResponseBytes);
    }
}

// The first outcome wins; whatever the socket reports afterwards is ignored. The report goes
// out from the event loop, so that finished() never comes from inside start() or from inside
// a signal of the socket, and its receiver may start, abort or delete this object.
void WhoisTransaction::Decide(LookupVerdict result, ErrorReason reason) {
    if (m_decided)
        return;
    m_decided = true;
    m_deadline.stop();
    ReleaseSocket();
    m_outcome.nResult = result;
    m_outcome.reason = std::move(reason);
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_generation || !m_running)
                return;
            m_running = false;
            const LookupOutcome outcome = std::move(m_outcome);
            m_outcome = LookupOutcome();
            emit finished(outcome);
        },
        Qt::QueuedConnection);
}

void WhoisTransaction::ReleaseSocket() {
    if (!m_socket)
        return;
    QTcpSocket *const socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
