#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "dns/tsigkey.h"

class QIODevice;
class QTcpSocket;

// The bounds of one zone transfer.
struct AxfrLimits {
    int connectTimeoutMs = 15000;                // to the connection's opening
    int idleTimeoutMs = 30000;                   // the longest wait for the next bytes
    int totalTimeoutMs = 2 * 3600 * 1000;        // the whole transfer, connect to last record
    qint64 maxBytes = 2LL * 1024 * 1024 * 1024;  // the bytes received, length prefixes included
};

// What became of a transfer.
struct AxfrResult {
    bool ok = false;
    QString error;             // why it failed; never quotes the key's secret
    quint32 serial = 0;        // the zone's SOA serial
    qint64 records = 0;        // records written, the opening SOA included, the closing one not
    qint64 bytesWritten = 0;   // master-file text written
    qint64 bytesReceived = 0;  // wire bytes read
    int messages = 0;          // DNS messages read
    int signedMessages = 0;    // of them, with a TSIG verified
};

// Whether this build's libldns computes TSIGs of algorithm ("hmac-sha384"): libldns 1.8.3
// misspells hmac-sha384 in its table and fails to sign or verify with it.
bool TsigAlgorithmWorks(const QByteArray &algorithm);

// A full zone transfer (AXFR, RFC 5936) over TCP from a server that allows it, read as it
// arrives: each message's records are written to out as master-file lines, so that memory
// stays flat whatever the zone's size. With a key, the query is signed with TSIG and every
// answer's signature checked (RFC 8945): the first and the last message must be signed, and
// at most 99 in a row may go unsigned; their records are held until the next signature
// covers them. The transfer ends at the zone's second SOA.
//
// finished() comes exactly once, always from the event loop, never inside start(); abort()
// ends the transfer without it. On failure out may hold part of the zone: the caller keeps
// nothing of it (QSaveFile's cancelWriting).
class AxfrJob : public QObject {
    Q_OBJECT
public:
    // zone: ASCII, without the trailing dot. out stays the caller's and must outlive the job.
    AxfrJob(const QByteArray &zoneAce, const QString &host, quint16 port,
            std::optional<TsigKey> key, QIODevice *out, AxfrLimits limits = {},
            QObject *parent = nullptr);
    ~AxfrJob() override;

    void start();
    void abort();
    const AxfrResult &result() const { return m_result; }

signals:
    void finished();

private:
    struct Ldns;
    void onConnected();
    void onReadyRead();
    void onClosed();
    void onTimeout(const QString &what);
    // Reads one whole message; false when the transfer failed or ended.
    bool readMessage(const QByteArray &wire);
    bool writeRecords(const QByteArray &text, qint64 records);
    void fail(const QString &error);
    void succeed();
    void stopAll();
    // The server as messages name it: host:port, [IPv6]:port.
    QString where() const;

    QByteArray m_zoneAce;
    QString m_host;
    quint16 m_port;
    std::optional<TsigKey> m_key;
    QIODevice *m_out;
    AxfrLimits m_limits;
    AxfrResult m_result;
    QTcpSocket *m_socket = nullptr;
    QTimer m_connectTimer;
    QTimer m_idleTimer;
    QTimer m_totalTimer;
    QByteArray m_buffer;
    std::unique_ptr<Ldns> m_ldns;
    quint16 m_id = 0;
    bool m_started = false;
    bool m_connected = false;
    bool m_done = false;
    bool m_sawFirstSoa = false;
    // Messages since the last signed one, and their records' lines held until it comes.
    int m_unsignedRun = 0;
    QByteArray m_unsignedWire;
    QByteArray m_heldText;
    qint64 m_heldRecords = 0;
};
