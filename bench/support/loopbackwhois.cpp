/*
 * Runs a one-connection-at-a-time WHOIS server on loopback, and a bare blocking client to compare
 * others with. Start() takes a port from the kernel and hands the listener to a thread that
 * accepts, reads up to a newline, answers and closes. Stop() shares only the atomic flag and the
 * socket with that thread, and ends it by connecting to its port.
 */
#include "loopbackwhois.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in Loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

sockaddr *Addr(sockaddr_in &address) {
    return reinterpret_cast<sockaddr *>(&address);
}

}  // namespace

LoopbackWhoisServer::LoopbackWhoisServer(Answer answer) : m_answer(std::move(answer)) {}

LoopbackWhoisServer::~LoopbackWhoisServer() {
    Stop();
}

bool LoopbackWhoisServer::Start() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, Addr(address), sizeof address) != 0 ||
        ::getsockname(m_listener, Addr(address), &length) != 0 || ::listen(m_listener, 64) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread.reset(QThread::create([this] { Serve(); }));
    m_thread->start();
    return true;
}

// Does nothing without a running thread, so the destructor may follow an explicit Stop().
void LoopbackWhoisServer::Stop() {
    if (!m_thread)
        return;
    // Set before the wake-up connection, so that Serve() sees it once accept() returns and does
    // not wait for a request on that connection.
    m_stop = true;
    // Wakes the blocked accept().
    const int wake = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(m_port);
    ::connect(wake, Addr(address), sizeof address);
    // The listener is closed only after the thread has ended, as Serve() still uses it until then.
    m_thread->wait();
    ::close(wake);
    ::close(m_listener);
    m_thread.reset();
}

void LoopbackWhoisServer::Serve() {
    while (!m_stop) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0)
            continue;
        if (m_stop) {
            ::close(client);
            break;
        }
        QByteArray request;
        char buffer[2048];
        // The line may come in pieces. If the client closes early, the answer function gets what
        // has arrived.
        while (!request.contains('\n')) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        if (m_answer) {
            const QByteArray answer = m_answer(request);
            ::send(client, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
        } else {
            while (::recv(client, buffer, sizeof buffer, 0) > 0) {
            }
        }
        ::close(client);
    }
}

bool PlainWhoisExchange(quint16 port, const QByteArray &requestLine, QByteArray &answer) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (fd < 0 || ::connect(fd, Addr(address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    ::send(fd, requestLine.constData(), static_cast<size_t>(requestLine.size()), MSG_NOSIGNAL);
    answer.clear();
    char buffer[4096];
    ssize_t n;
    // The server's close marks the end of the answer.
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        answer.append(buffer, n);
    ::close(fd);
    return !answer.isEmpty();
}
