/*
 * Plays a WHOIS server whose connections each take one request line and act out a script. The
 * server wraps every accepted socket in a FakeConnection, which gathers bytes up to the line feed,
 * adds them to the shared request list, picks a script and carries it out with socket writes and a
 * timer. The shared state belongs to the server and the connections hold a bare pointer to it, so
 * the server must destroy the remaining connections before freeing it. A disconnect, an error and
 * a deliberate abort all end in OnGone, which settles the open count and schedules the deletion.
 */
#include "support/fakewhoisserver.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "support/socketends.h"

namespace {

constexpr int kResetPauseMs = 50;  // lets the first half reach the client before the reset

// Whole lines are added until the size is reached and the excess is cut: the line has 42 bytes, so
// a size of 100 takes three lines (126 bytes) and keeps the first 100.
QByteArray FloodFiller(qsizetype size) {
    static const QByteArray kLine =
        QByteArrayLiteral("flood flood flood flood flood flood flood\n");
    QByteArray filler;
    filler.reserve(size);
    while (filler.size() < size)
        filler += kLine;
    filler.truncate(size);
    return filler;
}

}  // namespace

class FakeConnection;

// What the server and its connections share.
struct FakeServerState {
    FakeWhoisServer::Script defaultScript;
    QHash<QByteArray, FakeWhoisServer::Script> scripts;
    FakeWhoisServer::Script firstScript;
    int firstCount = 0;
    QList<QByteArray> requests;
    // Connections delete themselves, which turns their entry null; entries are not taken out, so
    // users of the list must check each one.
    QList<QPointer<FakeConnection>> connections;
    int accepted = 0;
    // Goes down only when OnGone runs, so it can lag behind the client's close; maxOpen is worked
    // out from the sockets instead.
    int open = 0;
    int maxOpen = 0;
    QElapsedTimer clock;
    QList<qint64> acceptTimes;
};

// One accepted connection and the script it acts out. The server's side is half-closed
// rather than closed after an answer, so that the client's own close is still seen.
class FakeConnection : public QObject {
public:
    FakeConnection(FakeServerState *owner, QTcpSocket *socket);

    void Abort();
    // Neither closed by the server nor, as far as the socket shows, by the client.
    bool IsOpen() const;

private:
    void OnReadyRead();
    void OnGone();
    void Act(const FakeWhoisServer::Script &script);
    void SendAndEnd(const QByteArray &bytes);
    void EndWhenFlushed();
    void SendNextPiece();
    void Reset();

    FakeServerState *m_owner;
    QTcpSocket *m_socket;
    QByteArray m_received;
    qsizetype m_requestIndex = -1;  // in the owner's list, once a request line is complete
    // One ending can be reported by several signals and by Abort; this flag lets the open count
    // drop only once.
    bool m_gone = false;
    // Set while an answer still has bytes in Qt's buffer, so that bytesWritten knows the
    // half-close is due.
    bool m_ending = false;
    QByteArray m_pieces;
    qsizetype m_nextPiece = 0;
    int m_pieceGapMs = 0;
    QTimer m_timer;
};

struct FakeWhoisServer::Private : FakeServerState {
    QTcpServer server;
};

FakeConnection::FakeConnection(FakeServerState *owner, QTcpSocket *socket)
    : m_owner(owner), m_socket(socket) {
    m_socket->setParent(this);
    // Every write its own segment, or the 1-byte pieces would be merged by Nagle's algorithm.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_timer.setSingleShot(true);
    connect(m_socket, &QTcpSocket::readyRead, this, &FakeConnection::OnReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &FakeConnection::OnGone);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &FakeConnection::OnGone);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_ending)
            EndWhenFlushed();
    });
    ++m_owner->open;
    // The request may have arrived before readyRead was connected; it would then raise no signal
    // of its own.
    OnReadyRead();
}

void FakeConnection::Abort() {
    m_timer.stop();
    m_socket->abort();
    // If abort() has already led to OnGone through the socket's signals, this second call does
    // nothing.
    OnGone();
}

bool FakeConnection::IsOpen() const {
    return !m_gone && !PeerHasClosed(m_socket->socketDescriptor());
}

void FakeConnection::OnReadyRead() {
    const QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    if (m_requestIndex >= 0) {
        // Anything after the request line is kept with it, so that a test can see it.
        m_owner->requests[m_requestIndex] += bytes;
        return;
    }
    m_received += bytes;
    const qsizetype lf = m_received.indexOf('\n');
    if (lf < 0)
        return;
    // The size before the append is the new entry's index, so the first request gets 0 and a
    // firstCount of 2 covers indexes 0 and 1. Setting it also makes later bytes go to the record,
    // so Act runs at most once per connection.
    m_requestIndex = m_owner->requests.size();
    m_owner->requests.append(m_received);
    // Only the line feed is cut off: a client that sends "a.com\r\n" is looked up as "a.com\r".
    const QByteArray name = m_received.left(lf);
    Act(m_requestIndex < m_owner->firstCount
            ? m_owner->firstScript
            : m_owner->scripts.value(name, m_owner->defaultScript));
}

void FakeConnection::OnGone() {
    if (m_gone)
        return;
    m_gone = true;
    m_timer.stop();
    // A client that closes before its line feed still leaves a trace.
    if (m_requestIndex < 0 && !m_received.isEmpty())
        m_owner->requests.append(m_received);
    --m_owner->open;
    // Deletion is deferred because this often runs inside a signal of the socket, which is a child
    // of this object.
    deleteLater();
}

void FakeConnection::Act(const FakeWhoisServer::Script &script) {
    using Behaviour = FakeWhoisServer::Behaviour;
    switch (script.behaviour) {
        case Behaviour::AnswerAndClose:
            SendAndEnd(script.answer);
            break;
        case Behaviour::OneBytePieces:
            m_pieces = script.answer;
            m_pieceGapMs = script.delayMs;
            m_timer.callOnTimeout(this, &FakeConnection::SendNextPiece);
            SendNextPiece();
            break;
        case Behaviour::DelayThenAnswer:
            // The answer is copied into the lambda, since script refers to shared state that a
            // test may replace before the timer fires.
            m_timer.callOnTimeout(this, [this, answer = script.answer] { SendAndEnd(answer); });
            m_timer.start(script.delayMs);
            break;
        case Behaviour::Silent:
            break;
        case Behaviour::CloseWithoutData:
            // With nothing to write, the half-close follows at once.
            SendAndEnd({});
            break;
        case Behaviour::ResetMidAnswer:
            // The half is rounded down: a 5-byte answer sends 2 bytes before the reset.
            m_socket->write(script.answer.left(script.answer.size() / 2));
            m_socket->flush();
            m_timer.callOnTimeout(this, &FakeConnection::Reset);
            m_timer.start(kResetPauseMs);
            break;
        case Behaviour::Flood:
            m_socket->write(FloodFiller(script.floodBytes));
            if (!script.holdOpen)
                EndWhenFlushed();
            break;
        case Behaviour::ZeroBytes: {
            QByteArray bytes;
            // Each byte becomes two, so "ab" goes out as 4 bytes: a, zero, b, zero.
            bytes.reserve(script.answer.size() * 2);
            for (const char c : script.answer) {
                bytes += c;
                bytes += '\0';
            }
            SendAndEnd(bytes);
            break;
        }
    }
}

void FakeConnection::SendAndEnd(const QByteArray &bytes) {
    if (!bytes.isEmpty())
        m_socket->write(bytes);
    EndWhenFlushed();
}

// The half-close works on the descriptor, beneath Qt's write buffer, so doing it with bytes still
// buffered would cut the answer short. It is therefore put off until the buffer is empty, and
// dropped if the connection has gone.
void FakeConnection::EndWhenFlushed() {
    m_ending = true;
    m_socket->flush();
    if (m_socket->bytesToWrite() > 0 || m_gone)
        return;  // bytesWritten calls again
    m_ending = false;
    ShutdownSending(m_socket->socketDescriptor());
}

void FakeConnection::SendNextPiece() {
    // The end is noticed one timer round after the last byte: "abc" takes three calls to send and
    // a fourth to half-close. An empty answer half-closes on the first call.
    if (m_nextPiece >= m_pieces.size()) {
        EndWhenFlushed();
        return;
    }
    m_socket->write(m_pieces.constData() + m_nextPiece, 1);
    m_socket->flush();
    ++m_nextPiece;
    m_timer.start(m_pieceGapMs);
}

void FakeConnection::Reset() {
    // The option must be set while the descriptor is still open, as it takes effect in the close
    // that Abort brings about.
    ResetOnClose(m_socket->socketDescriptor());
    Abort();
}

FakeWhoisServer::FakeWhoisServer(QObject *parent) : QObject(parent), d(new Private) {
    connect(&d->server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = d->server.nextPendingConnection()) {
            ++d->accepted;
            d->acceptTimes.append(d->clock.elapsed());
            // The client may have closed an earlier connection just before opening this one,
            // with the close not yet handled here: the sockets themselves tell.
            int open = 1;
            // The count starts at 1 for the new connection. With two earlier ones, one of them
            // closed by its client, it comes to 2.
            for (const QPointer<FakeConnection> &connection : std::as_const(d->connections))
                open += connection && connection->IsOpen() ? 1 : 0;
            d->maxOpen = std::max(d->maxOpen, open);
            d->connections.append(new FakeConnection(d, socket));
        }
    });
}

FakeWhoisServer::~FakeWhoisServer() {
    d->server.close();
    for (const QPointer<FakeConnection> &connection : std::as_const(d->connections)) {
        if (connection) {
            connection->Abort();
            // Connections have no parent, and Abort only schedules their deletion; they must go
            // now, before the state they point to is freed.
            delete connection.data();
        }
    }
    delete d;
}

bool FakeWhoisServer::start() {
    // Started before listening, so that every accept time is measured from a running clock.
    d->clock.start();
    return d->server.listen(QHostAddress::LocalHost, 0);
}

quint16 FakeWhoisServer::port() const {
    return d->server.serverPort();
}

WhoisEndpoint FakeWhoisServer::endpoint() const {
    return {QByteArrayLiteral("127.0.0.1"), port()};
}

void FakeWhoisServer::setScript(const Script &script) {
    d->defaultScript = script;
}

void FakeWhoisServer::setScriptForFirst(int count, const Script &script) {
    d->firstCount = count;
    d->firstScript = script;
}

void FakeWhoisServer::setScriptFor(const QByteArray &name, const Script &script) {
    d->scripts.insert(name, script);
}

QList<QByteArray> FakeWhoisServer::requests() const {
    return d->requests;
}

int FakeWhoisServer::connectionCount() const {
    return d->accepted;
}

int FakeWhoisServer::openConnectionCount() const {
    return d->open;
}

int FakeWhoisServer::maxOpenConnectionCount() const {
    return d->maxOpen;
}

QList<qint64> FakeWhoisServer::acceptTimesMs() const {
    return d->acceptTimes;
}

bool FakeWhoisServer::waitForAllClosed(int timeoutMs) {
    return QTest::qWaitFor([this] { return d->open == 0; }, timeoutMs);
}
