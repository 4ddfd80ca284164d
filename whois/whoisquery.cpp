#include "whois/whoisquery.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <memory>

#include "text/codepage.h"
#include "whois/whoisprotocol.h"
#include "whois/whoisresult.h"

// State of one transaction. It lives on QueryWhois's stack, so it outlives every handler that
// can run for it, even when the WhoisQuery itself goes away in the middle.
struct WhoisQuery::Transaction {
    QEventLoop loop;
    QTcpSocket *socket = nullptr;
    QTimer connectTimer;  // name resolution and connecting
    QTimer answerTimer;   // from the request to the server's close
    QByteArray captured;
    qsizetype maxBytes = 0;
    bool connected = false;
    bool decided = false;
    int result = RESULT_ERROR;

    // The first outcome wins; whatever the socket reports afterwards is ignored. exit() is lost
    // when the loop has not started yet, which is why QueryWhois tests `decided` before exec().
    void Finish(int outcome) {
        if (decided)
            return;
        decided = true;
        result = outcome;
        connectTimer.stop();
        answerTimer.stop();
        loop.exit();
    }

    // Keeps the bytes up to the cap, dropping zero bytes: a zero byte carries nothing in a
    // text answer, and the bytes around it stay.
    void Keep(const char *data, qint64 size) {
        const char *p = data;
        const char *const end = data + size;
        while (p < end && captured.size() < maxBytes) {
            const auto *zero = static_cast<const char *>(std::memchr(p, 0, end - p));
            const char *const runEnd = zero ? zero : end;
            const qsizetype room = maxBytes - captured.size();
            captured.append(p, std::min<qsizetype>(runEnd - p, room));
            p = zero ? zero + 1 : end;
        }
    }

    // Takes everything the socket holds; what is past the cap is read and thrown away, so a
    // flood costs no memory and still ends at the close or at the deadline.
    void Drain() {
        char buffer[16384];
        for (;;) {
            const qint64 n = socket->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            Keep(buffer, n);
        }
    }

    // The server closing the connection is the normal end of a WHOIS answer.
    void Closed() {
        if (decided)
            return;
        Drain();
        Finish(captured.isEmpty() ? RESULT_ERROR : ClassifyResponse(captured));
    }
};

WhoisQuery::WhoisQuery(WhoisConfig config, QObject *parent)
    : QObject(parent), m_config(std::move(config)) {}

WhoisQuery::~WhoisQuery() {
    if (m_active)
        m_active->Finish(RESULT_ERROR);
}

int WhoisQuery::QueryWhois(QByteArray domain) {
    if (m_active)
        return RESULT_ERROR;

    m_nReadCount = 0;
    m_strResponse.clear();

    // Both before any socket exists: a name that no server serves, or that must not be sent,
    // never opens a connection.
    WhoisEndpoint endpoint;
    QByteArray request;
    if (!SelectWhoisServer(domain, m_config.servers, endpoint) ||
        !BuildWhoisRequest(domain, request))
        return RESULT_ERROR;

    Transaction tx;
    tx.maxBytes = m_config.maxResponseBytes;
    const int answerTimeoutMs = m_config.answerTimeoutMs;
    // No parent: the transaction owns its socket, even past the end of this object.
    const auto socket = std::make_unique<QTcpSocket>();
    tx.socket = socket.get();
    const QPointer<WhoisQuery> alive(this);
    m_hSocket = socket.get();
    m_active = &tx;

    for (QTimer *timer : {&tx.connectTimer, &tx.answerTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&tx.connectTimer, &QTimer::timeout, &tx.loop, [&tx] { tx.Finish(RESULT_ERROR); });
    connect(&tx.answerTimer, &QTimer::timeout, &tx.loop, [&tx] { tx.Finish(RESULT_TIMEOUT); });

    QTcpSocket *const s = socket.get();
    connect(s, &QTcpSocket::connected, &tx.loop, [&tx, &request, answerTimeoutMs] {
        if (tx.decided)
            return;
        tx.connected = true;
        tx.connectTimer.stop();
        tx.socket->write(request);
        tx.socket->flush();  // out now rather than on the next pass of the loop
        tx.answerTimer.start(answerTimeoutMs);
    });
    connect(s, &QTcpSocket::readyRead, &tx.loop, [this, &tx] {
        if (tx.decided)
            return;
        ++m_nReadCount;
        tx.Drain();
    });
    connect(s, &QTcpSocket::disconnected, &tx.loop, [&tx] { tx.Closed(); });
    connect(s, &QTcpSocket::errorOccurred, &tx.loop, [&tx](QAbstractSocket::SocketError error) {
        // A reset arrives as RemoteHostClosedError too: after data it ends the answer like a
        // close. Everything else (look-up, refusal, network) is a failed transaction.
        if (error == QAbstractSocket::RemoteHostClosedError && tx.connected)
            tx.Closed();
        else
            tx.Finish(RESULT_ERROR);
    });

    tx.connectTimer.start(m_config.connectTimeoutMs);
    // WHOIS goes straight to the registry; this also spares a proxy query per connection.
    s->setProxy(QNetworkProxy::NoProxy);
    // A connection that fails at once is reported inside this call, before exec().
    s->connectToHost(QString::fromLatin1(endpoint.host), endpoint.port);
    if (!tx.decided)
        tx.loop.exec();

    // exec() has returned, so no signal of the socket is being delivered: it can go now.
    s->disconnect();
    if (alive) {
        m_active = nullptr;
        CloseSocket(s);
        m_hSocket = nullptr;
        if (tx.result == RESULT_MATCH || tx.result == RESULT_NO_MATCH)
            m_strResponse = RecodeUtf8Response(tx.captured);
    } else {
        s->abort();
    }
    return tx.result;
}

void WhoisQuery::CloseSocket(QTcpSocket *socket) {
    if (!socket)
        return;
    // Closing the socket of the running transaction from one of its handlers ends it.
    if (m_active && m_active->socket == socket)
        m_active->Finish(RESULT_ERROR);
    if (socket->state() == QAbstractSocket::UnconnectedState && !socket->isOpen())
        return;
    socket->abort();
}
