#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <vector>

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
    QByteArray m_buffer;
#ifdef Q_OS_LINUX
    int m_fd = -1;
    bool m_ipv4 = true;
    QSocketNotifier *m_notifier = nullptr;
#else
    QUdpSocket *m_udp = nullptr;
#endif
};
