#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

// Batched system calls where the system has them; FELDARIN_PORTABLE_DATAGRAMS forces the
// portable path (to test it on Linux).
#if defined(Q_OS_LINUX) && !defined(FELDARIN_PORTABLE_DATAGRAMS)
#define FELDARIN_BATCHED_DATAGRAMS 1
#endif

class QSocketNotifier;
class QUdpSocket;

// One datagram to send, and what became of it.
struct OutgoingDatagram {
    QByteArray wire;
    QHostAddress to;
    quint16 port = 0;
    bool sent = false;
    QString error;  // why it was not sent
};

// One datagram read; data stays valid until the next receive().
struct IncomingDatagram {
    const char *data = nullptr;
    qint64 size = 0;    // the bytes kept in data
    bool whole = true;  // false: the datagram was longer than the room for one, and cut
    QHostAddress from;
    quint16 port = 0;
};

// An unconnected UDP socket of one address family, bound to an ephemeral port, that sends and
// reads datagrams in batches: on Linux one sendmmsg for a turn's datagrams and one recvmmsg
// for up to kBatch of those waiting, since a system call per datagram is most of the cost of
// a fast client; elsewhere one QUdpSocket call per datagram. readyRead() is emitted when
// datagrams wait; receive() reads them until none is left.
class DatagramBatchSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatch = 64;
    static constexpr int kRoom = 4096;  // bytes kept of one datagram

    explicit DatagramBatchSocket(QObject *parent = nullptr);
    ~DatagramBatchSocket() override;

    bool bind(bool ipv4, int receiveBufferBytes, QString *error);
    bool isBound() const;
    // Sends each datagram (to an address of the bound family), setting its sent and error.
    void send(std::vector<OutgoingDatagram> &datagrams);
    // Reads up to kBatch waiting datagrams; an empty list when none waits. An error the
    // network reported for one peer (ICMP) is skipped: it says nothing of the others.
    const std::vector<IncomingDatagram> &receive();

signals:
    void readyRead();

private:
    std::vector<IncomingDatagram> m_incoming;
    // Room for kBatch whole datagrams. Left uninitialised: a page the system never writes
    // costs no memory.
    std::unique_ptr<char[]> m_room;
#ifdef FELDARIN_BATCHED_DATAGRAMS
    // Each datagram is read into a small head of its own, packed with the others', and a
    // tail for the rest, so that a batch of short answers touches a few pages only; the rare
    // longer one is joined in m_room.
    static constexpr int kHead = 512;
    std::unique_ptr<char[]> m_heads;
    std::unique_ptr<char[]> m_tails;
    int m_fd = -1;
    bool m_ipv4 = true;
    QSocketNotifier *m_notifier = nullptr;
#else
    QUdpSocket *m_udp = nullptr;
#endif
};
