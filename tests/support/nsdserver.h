#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A real authoritative name server (NSD) that a test starts from a configuration of its own in
// a temporary folder, on a free loopback port (UDP and TCP), with the zones the test gives;
// stopped at the end. Run as root, it drops to the user "nobody" once bound, as a server
// would; the folder is made theirs. NSD binds no port 0, so the port is one the test found
// free a moment before; a start that loses it to another program tries another.
class NsdServer {
public:
    struct TsigKey {
        QByteArray name;  // "transfer-key."
        QByteArray algorithm = "hmac-sha256";
        QByteArray secretBase64;
    };
    // Who may transfer a zone by AXFR: nobody, anyone on loopback, or only with the key.
    enum class Transfer { None, Open, Tsig };

    NsdServer();
    ~NsdServer();
    NsdServer(const NsdServer &) = delete;
    NsdServer &operator=(const NsdServer &) = delete;

    // The nsd program, empty when it is not installed (Debian: nsd).
    static QString nsdPath();
    // Whether a test without NSD fails rather than skips: in CI, where scripts/deps.sh
    // installs it.
    static bool required();

    // A zone of the server: its origin ("lanetest", no trailing dot) and its master file.
    void addZone(const QByteArray &origin, const QByteArray &masterText,
                 Transfer transfer = Transfer::None);
    // The key that Transfer::Tsig zones ask for.
    void setTsigKey(const TsigKey &key);

    // Starts the server and returns once it has loaded every zone and answers; false with
    // the reason (NSD's own log among it) otherwise.
    bool start(QString *error = nullptr);
    quint16 port() const { return m_port; }
    bool isRunning() const;
    // Stops the server; also on destruction.
    void stop();

private:
    struct Zone {
        QByteArray origin;
        QByteArray text;
        Transfer transfer;
    };
    bool StartOnce(QString *error);
    QByteArray Configuration() const;

    QList<Zone> m_zones;
    TsigKey m_key;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
};

// In a test function: skips when NSD is not installed (fails in CI), and fails when the
// server does not start.
#define NSD_OR_SKIP()                                                          \
    do {                                                                       \
        if (NsdServer::nsdPath().isEmpty()) {                                  \
            if (NsdServer::required())                                         \
                QFAIL("nsd is not installed (scripts/deps.sh installs it)");   \
            QSKIP("nsd is not installed (Debian: nsd)");                       \
        }                                                                      \
    } while (false)

// Starts server inside a test function, failing the test with NSD's reason otherwise.
#define NSD_START(server)                                  \
    do {                                                   \
        QString nsdError_;                                 \
        QVERIFY2((server).start(&nsdError_), qPrintable(nsdError_)); \
    } while (false)
