/*
 * Serves canned HTTP replies on a loopback port and keeps a record of the requests. Accept gives
 * each new socket an entry in m_pending, where OnReadyRead gathers bytes until a head is complete;
 * the head is recorded and Answer then picks and sends the reply. Having an entry in m_pending
 * means that the connection may still make requests: it goes when Answer returns false or the
 * socket disconnects, and later bytes are then ignored. Starting the server, over TLS or plain,
 * has to come before port() or the URLs are of use.
 */
#include "support/fakerdapserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

FakeRdapServer::FakeRdapServer(QObject *parent) : QObject(parent) {
    m_default.status = 404;
    m_clock.start();
}

FakeRdapServer::~FakeRdapServer() {
    if (m_server)
        m_server->close();
}

bool FakeRdapServer::startTls(const TestCertificates::Identity &identity) {
    auto *server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(identity.certificate);
    config.setPrivateKey(identity.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients show no certificate
    server->setSslConfiguration(config);
    m_server = server;
    m_tls = true;
    // This signal comes once a connection is in the pending queue, which for TLS is after the
    // handshake, so Accept gets sockets that are ready for reading.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeRdapServer::Accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

bool FakeRdapServer::startPlain() {
    m_server = new QTcpServer(this);
    m_tls = false;
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &FakeRdapServer::Accept);
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeRdapServer::port() const {
    return m_server ? m_server->serverPort() : 0;
}

QUrl FakeRdapServer::baseUrl() const {
    return url("/");
}

QUrl FakeRdapServer::url(const QByteArray &path) const {
    const QString host =
        m_tls ? QStringLiteral("https://localhost:%1") : QStringLiteral("http://127.0.0.1:%1");
    // The path is joined on after arg() has run, so a percent escape in it cannot be taken for a
    // place marker.
    return QUrl(host.arg(port()) + QString::fromLatin1(path));
}

void FakeRdapServer::setDefaultReply(const Reply &reply) {
    m_default = reply;
}

void FakeRdapServer::setReply(const QByteArray &path, const Reply &reply) {
    m_replies.insert(path, reply);
}

// The count covers requests already recorded, not just those after this call: with count 2 and one
// request on record, only the next one gets this reply.
void FakeRdapServer::setReplyForFirst(int count, const Reply &reply) {
    m_firstCount = count;
    m_first = reply;
}

void FakeRdapServer::clear() {
    m_default = Reply();
    m_default.status = 404;
    m_replies.clear();
    m_requests.clear();
    m_requestTimes.clear();
    // A count of 0 switches m_first off, whatever it holds. The clock is not restarted, so times
    // recorded later go on from the same origin.
    m_firstCount = 0;
}

QList<QByteArray> FakeRdapServer::requestPaths() const {
    QList<QByteArray> paths;
    for (const QByteArray &head : m_requests) {
        const QList<QByteArray> words = head.left(head.indexOf("\r\n")).split(' ');
        // "GET /a HTTP/1.1" splits into three words and word 1 is "/a"; value() gives an empty
        // path where there is no second word.
        paths += words.value(1);
    }
    return paths;
}

void FakeRdapServer::Accept() {
    while (m_server->hasPendingConnections()) {
        QTcpSocket *const socket = m_server->nextPendingConnection();
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        m_pending.insert(socket, QByteArray());
        // Bytes that came before readyRead was connected would raise no new signal, so they are
        // read here.
        OnReadyRead(socket);
    }
}

void FakeRdapServer::OnReadyRead(QTcpSocket *socket) {
    if (!m_pending.contains(socket))
        return;  // closing, or holding a request it will not answer
    QByteArray &buffer = m_pending[socket];
    buffer += socket->readAll();
    // HTTP/1.1 keeps the connection for further requests; each is a head without a body.
    for (;;) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = buffer.left(end);
        // The 4 bytes are the blank line's "\r\n\r\n"; what stays in the buffer is the start of
        // the next request.
        buffer.remove(0, end + 4);
        m_requests += request;
        m_requestTimes += m_clock.elapsed();
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        if (!Answer(socket, words.value(1))) {
            // This ends the life of the reference buffer, so the loop must not go round again.
            m_pending.remove(socket);
            return;
        }
    }
}

bool FakeRdapServer::Answer(QTcpSocket *socket, const QByteArray &path) {
    // The current request is already in m_requests, hence <=: with m_firstCount 2, sizes 1 and 2
    // get m_first and size 3 goes by path.
    const Reply reply =
        m_requests.size() <= m_firstCount ? m_first : m_replies.value(path, m_default);
    if (reply.silent)
        return false;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' +
                     ReasonPhrase(reply.status) +
                     "\r\n"
                     "Content-Type: application/rdap+json\r\n";
    if (reply.declareLength)
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    if (!reply.declareLength || reply.delayMs > 0)
        out += "Connection: close\r\n";
    for (const auto &header : reply.headers)
        out += header.first + ": " + header.second + "\r\n";
    out += "\r\n";
    out += reply.body;
    if (reply.delayMs > 0) {
        // The client may leave during the delay and the socket be deleted; the QPointer is then
        // null and nothing is sent.
        const QPointer<QTcpSocket> held(socket);
        QTimer::singleShot(reply.delayMs, this, [held, out] {
            if (!held)
                return;
            held->write(out);
            held->disconnectFromHost();
        });
        return false;
    }
    socket->write(out);
    if (reply.declareLength)
        return true;
    socket->disconnectFromHost();  // the close ends the body, after the bytes have gone out
    return false;
}
