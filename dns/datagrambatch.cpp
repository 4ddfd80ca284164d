/*
 * Sends and reads UDP datagrams over one socket of a single address family, through one of two
 * bodies for the same methods, chosen at compile time: sendmmsg and recvmmsg on a raw descriptor,
 * or one QUdpSocket call per datagram. bind() comes first and ties the socket's read notification
 * to readyRead(), on which the owner calls receive(). send() reports each datagram's fate in the
 * caller's own vector. receive() returns pointers into buffers that this object owns and refills
 * on the next call, so a batch must be used up before then.
 */
#include "dns/datagrambatch.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <QUdpSocket>
#include <QVariant>

#ifdef FELDARIN_BATCHED_DATAGRAMS
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

DatagramBatchSocket::DatagramBatchSocket(QObject *parent)
    : QObject(parent), m_room(new char[size_t{kBatch} * kRoom]) {
    // Neither receive() lists more than kBatch entries, so the vector never has to grow.
    m_incoming.reserve(kBatch);
#ifdef FELDARIN_BATCHED_DATAGRAMS
    // 64 heads of 512 bytes lie in 32 KiB, so eight short answers share a 4 KiB page; the
    // 3584-byte tails are touched only by longer datagrams.
    m_heads.reset(new char[size_t{kBatch} * kHead]);
    m_tails.reset(new char[size_t{kBatch} * (kRoom - kHead)]);
#endif
}

#ifdef FELDARIN_BATCHED_DATAGRAMS

namespace {

// Both members begin with the family field, so it can be read through v4 before the real family is
// known.
union SocketAddress {
    sockaddr_in v4;
    sockaddr_in6 v6;
};

// The address a datagram goes to, in the socket's family; false when it has none there.
bool ToSocketAddress(const QHostAddress &address, quint16 port, bool ipv4, SocketAddress *out,
                     socklen_t *length) {
    std::memset(out, 0, sizeof(*out));
    if (ipv4) {
        bool ok = false;
        // An IPv4-mapped IPv6 address converts too. The result is in host byte order, hence the
        // htonl below.
        const quint32 v4 = address.toIPv4Address(&ok);
        if (!ok)
            return false;
        out->v4.sin_family = AF_INET;
        out->v4.sin_port = htons(port);
        out->v4.sin_addr.s_addr = htonl(v4);
        *length = sizeof(out->v4);
        return true;
    }
    // An IPv4 address is refused, not mapped: bind() makes the IPv6 socket IPv6-only.
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    out->v6.sin6_family = AF_INET6;
    out->v6.sin6_port = htons(port);
    std::memcpy(out->v6.sin6_addr.s6_addr, v6.c, 16);
    // A link-local address needs its interface's index. The scope is text: "3" is taken as index
    // 3, "eth0" is looked up, and an unknown name gives 0, which means no scope.
    if (!address.scopeId().isEmpty()) {
        bool numeric = false;
        const uint index = address.scopeId().toUInt(&numeric);
        out->v6.sin6_scope_id =
            numeric ? index
                    : static_cast<uint32_t>(
                          QNetworkInterface::interfaceIndexFromName(address.scopeId()));
    }
    *length = sizeof(out->v6);
    return true;
}

QHostAddress FromSocketAddress(const SocketAddress &address, quint16 *port) {
    if (address.v4.sin_family == AF_INET) {
        *port = ntohs(address.v4.sin_port);
        return QHostAddress(ntohl(address.v4.sin_addr.s_addr));
    }
    if (address.v6.sin6_family == AF_INET6) {
        *port = ntohs(address.v6.sin6_port);
        QHostAddress from(address.v6.sin6_addr.s6_addr);
        if (address.v6.sin6_scope_id)
            from.setScopeId(QNetworkInterface::interfaceNameFromIndex(
                static_cast<int>(address.v6.sin6_scope_id)));
        return from;
    }
    *port = 0;
    // Neither family: a null address and port 0.
    return {};
}

}  // namespace

DatagramBatchSocket::~DatagramBatchSocket() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// m_fd is set only after the socket is bound, so a failed call leaves it as it was. The socket is
// nonblocking because send() passes no flags, and a full buffer must give an error there instead
// of stalling the event loop.
bool DatagramBatchSocket::bind(bool ipv4, int receiveBufferBytes, QString *error) {
    m_ipv4 = ipv4;
    const int fd =
        ::socket(ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The port stays 0 in both branches, which asks the system to pick a free one.
    SocketAddress any;
    std::memset(&any, 0, sizeof(any));
    socklen_t length = 0;
    if (ipv4) {
        any.v4.sin_family = AF_INET;
        any.v4.sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof(any.v4);
    } else {
        // IPv4 peers go through the other socket.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on));
        any.v6.sin6_family = AF_INET6;
        any.v6.sin6_addr = in6addr_any;
        length = sizeof(any.v6);
    }
    // The error text is taken before close(), which may change errno.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&any), length) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The system caps it (net.core.rmem_max); a failure leaves the default.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof(receiveBufferBytes));
    m_fd = fd;
    // The notifier keeps firing while datagrams wait, so those left behind by a full batch are
    // announced again.
    m_notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DatagramBatchSocket::readyRead);
    return true;
}

bool DatagramBatchSocket::isBound() const {
    return m_fd >= 0;
}

void DatagramBatchSocket::send(std::vector<OutgoingDatagram> &datagrams) {
    const size_t count = datagrams.size();
    // Sized once and never resized: each header points into addresses and vectors, and a
    // reallocation would leave those pointers dangling.
    std::vector<SocketAddress> addresses(count);
    std::vector<iovec> vectors(count);
    std::vector<mmsghdr> headers(count);
    // Only the datagrams with an address of this family go out, in their order.
    std::vector<size_t> index;
    index.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        OutgoingDatagram &out = datagrams[i];
        out.sent = false;
        socklen_t length = 0;
        if (!ToSocketAddress(out.to, out.port, m_ipv4, &addresses[index.size()], &length)) {
            out.error = QStringLiteral("not an address of this socket's family");
            continue;
        }
        // Slots are packed while index remembers the origin: if datagram 1 of 0, 1, 2 is refused,
        // index is {0, 2} and header 1 belongs to datagram 2.
        const size_t k = index.size();
        vectors[k].iov_base = out.wire.data();
        vectors[k].iov_len = static_cast<size_t>(out.wire.size());
        std::memset(&headers[k], 0, sizeof(headers[k]));
        headers[k].msg_hdr.msg_name = &addresses[k];
        headers[k].msg_hdr.msg_namelen = length;
        headers[k].msg_hdr.msg_iov = &vectors[k];
        headers[k].msg_hdr.msg_iovlen = 1;
        index.push_back(i);
    }
    // sendmmsg stops at the first failure and reports an error only when nothing went out, so
    // errno belongs to headers[next]. With five headers and the third failing, the calls return 2,
    // -1 and 2, and next goes 2, 3, 5.
    size_t next = 0;
    while (next < index.size()) {
        const int n =
            ::sendmmsg(m_fd, &headers[next], static_cast<unsigned>(index.size() - next), 0);
        if (n > 0) {
            for (size_t k = next; k < next + static_cast<size_t>(n); ++k)
                datagrams[index[k]].sent = true;
            next += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // This one failed (a full send buffer, an unreachable network); the rest still go.
        datagrams[index[next]].error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        ++next;
    }
}

const std::vector<IncomingDatagram> &DatagramBatchSocket::receive() {
    m_incoming.clear();
    if (m_fd < 0)
        return m_incoming;
    SocketAddress addresses[kBatch];
    iovec vectors[kBatch][2];
    mmsghdr headers[kBatch];
    for (int i = 0; i < kBatch; ++i) {
        // The system fills the head first and spills into the tail only past kHead bytes.
        vectors[i][0].iov_base = m_heads.get() + size_t(i) * kHead;
        vectors[i][0].iov_len = kHead;
        vectors[i][1].iov_base = m_tails.get() + size_t(i) * (kRoom - kHead);
        vectors[i][1].iov_len = kRoom - kHead;
        std::memset(&headers[i], 0, sizeof(headers[i]));
        headers[i].msg_hdr.msg_name = &addresses[i];
        headers[i].msg_hdr.msg_namelen = sizeof(addresses[i]);
        headers[i].msg_hdr.msg_iov = vectors[i];
        headers[i].msg_hdr.msg_iovlen = 2;
    }
    // Errors queued by the network for one peer (port unreachable and the like) are read and
    // passed over; a bound keeps a flood of them from holding the loop.
    for (int tries = 0; tries < 2 * kBatch; ++tries) {
        const int n = ::recvmmsg(m_fd, headers, kBatch, MSG_DONTWAIT, nullptr);
        if (n > 0) {
            for (int i = 0; i < n; ++i) {
                IncomingDatagram in;
                // The length counts stored bytes, at most kRoom: a 5000-byte datagram gives 4096,
                // with MSG_TRUNC set and whole false.
                in.size = headers[i].msg_len;
                // A 300-byte answer is used where it lies; one of 1200 is joined from 512 head and
                // 688 tail bytes, in slot i so that no two overlap.
                if (in.size <= kHead) {
                    in.data = m_heads.get() + size_t(i) * kHead;
                } else {
                    char *joined = m_room.get() + size_t(i) * kRoom;
                    std::memcpy(joined, m_heads.get() + size_t(i) * kHead, kHead);
                    std::memcpy(joined + kHead, m_tails.get() + size_t(i) * (kRoom - kHead),
                                size_t(in.size) - kHead);
                    in.data = joined;
                }
                in.whole = !(headers[i].msg_hdr.msg_flags & MSG_TRUNC);
                in.from = FromSocketAddress(addresses[i], &in.port);
                m_incoming.push_back(std::move(in));
            }
            break;
        }
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH ||
            errno == ENETUNREACH || errno == EHOSTDOWN || errno == ENETDOWN || errno == EPROTO)
            continue;
        // Any other error ends the call with an empty list, the same as when nothing waits.
        break;
    }
    return m_incoming;
}

#else

// The QUdpSocket is a child of this object, so the QObject destructor deletes it.
DatagramBatchSocket::~DatagramBatchSocket() = default;

bool DatagramBatchSocket::bind(bool ipv4, int receiveBufferBytes, QString *error) {
    m_udp = new QUdpSocket(this);
    if (!m_udp->bind(
            ipv4 ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::AnyIPv6), 0)) {
        *error = m_udp->errorString();
        // The error text is copied out before its socket goes; the null pointer then keeps
        // isBound() false.
        delete m_udp;
        m_udp = nullptr;
        return false;
    }
    // Set after bind(), since the option needs an open descriptor.
    m_udp->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption,
                           QVariant(receiveBufferBytes));
    connect(m_udp, &QUdpSocket::readyRead, this, &DatagramBatchSocket::readyRead);
    // An ICMP error from one peer is reported on the shared socket; it harms no other.
    connect(m_udp, &QUdpSocket::errorOccurred, this, [](QAbstractSocket::SocketError) {});
    return true;
}

bool DatagramBatchSocket::isBound() const {
    return m_udp && m_udp->state() == QAbstractSocket::BoundState;
}

void DatagramBatchSocket::send(std::vector<OutgoingDatagram> &datagrams) {
    for (OutgoingDatagram &out : datagrams) {
        const qint64 written = isBound() ? m_udp->writeDatagram(out.wire, out.to, out.port) : -1;
        // A failure gives -1, which matches no size; an empty wire counts as sent when 0 bytes are
        // written.
        out.sent = written == out.wire.size();
        if (!out.sent)
            out.error = m_udp ? m_udp->errorString() : QStringLiteral("socket not bound");
    }
}

const std::vector<IncomingDatagram> &DatagramBatchSocket::receive() {
    m_incoming.clear();
    if (!isBound())
        return m_incoming;
    // m_room has kBatch slots, so the rest is left for the next call; callers repeat until the
    // list is empty.
    while (m_incoming.size() < size_t{kBatch} && m_udp->hasPendingDatagrams()) {
        // Asked before the read, which takes the datagram off the queue: 5000 pending against 4096
        // read means it was cut.
        const qint64 pending = m_udp->pendingDatagramSize();
        char *room = m_room.get() + m_incoming.size() * kRoom;
        IncomingDatagram in;
        const qint64 size = m_udp->readDatagram(room, kRoom, &in.from, &in.port);
        if (size < 0)
            break;
        in.data = room;
        in.size = size;
        in.whole = pending <= size;
        m_incoming.push_back(std::move(in));
    }
    return m_incoming;
}

#endif
