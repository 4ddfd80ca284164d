/*
 * Opens a loopback listener that never accepts and fills its queue with connections of its own, so
 * that a later client's connect hangs. All descriptors stay open until the destructor, because
 * closing a filler could free a place in the queue. A separate helper picks a port and gives it up
 * again.
 */
#include "support/blackhole.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

namespace {

sockaddr *Addr(sockaddr_in &address) {
    return reinterpret_cast<sockaddr *>(&address);
}

}  // namespace

bool Blackhole::start() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, Addr(address), sizeof address) != 0 ||
        ::getsockname(m_listener, Addr(address), &length) != 0 || ::listen(m_listener, 0) != 0)
        return false;
    // The bind asked for port 0; getsockname has put the port the system chose into address, which
    // the fillers then connect to.
    m_port = ntohs(address.sin_port);
    // Backlog 0 holds one connection; a few more make sure the queue stays full.
    for (int i = 0; i < 3; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, Addr(address), sizeof address);
        m_fillers.push_back(filler);
    }
    // Non-blocking connects return before their handshakes are done, so the kernel gets time to
    // queue them.
    QTest::qWait(50);
    return true;
}

Blackhole::~Blackhole() {
    for (const int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}

quint16 ClosedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
