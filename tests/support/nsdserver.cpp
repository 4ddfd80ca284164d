/*
 * Runs a real nsd on loopback for the tests, serving the zones and the optional TSIG key collected
 * beforehand. start() makes up to a fixed number of attempts; each gets a new temporary folder and
 * port, writes the configuration and zone files there, launches the process and polls its log
 * until the zones are loaded. stop() undoes an attempt and runs before the first one, after a
 * failed one and on destruction. Zones and the key must be set before start(), since they reach
 * the server only through the files written there.
 */
#include "support/nsdserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kStartTries = 5;
constexpr int kStartWaitMs = 15000;

// A port free for both UDP and TCP on loopback just now.
quint16 FreePort() {
    // The system picks a free TCP port, and the same number is then tried for UDP, because the
    // server needs both. Both sockets close on return, so the port is only likely to be free
    // afterwards. Zero means that no try found a pair.
    for (int i = 0; i < 20; ++i) {
        QTcpServer tcp;
        if (!tcp.listen(QHostAddress::LocalHost, 0))
            continue;
        const quint16 port = tcp.serverPort();
        QUdpSocket udp;
        if (udp.bind(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}

// A short write counts as failure, as does a file that can't be opened.
bool WriteFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray Quoted(const QString &text) {
    return '"' + QFile::encodeName(text) + '"';
}

}  // namespace

NsdServer::NsdServer() = default;

NsdServer::~NsdServer() {
    stop();
}

QString NsdServer::nsdPath() {
    // The sbin folders are searched as well because an ordinary user's PATH often leaves them out.
    QString path = QStandardPaths::findExecutable(QStringLiteral("nsd"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            QStringLiteral("nsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

bool NsdServer::required() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

void NsdServer::addZone(const QByteArray &origin, const QByteArray &masterText, Transfer transfer) {
    m_zones.append({origin, masterText, transfer});
}

void NsdServer::setTsigKey(const TsigKey &key) {
    m_key = key;
}

bool NsdServer::isRunning() const {
    return m_process && m_process->state() != QProcess::NotRunning;
}

// Needs m_dir and m_port, so StartOnce() sets both before calling this.
QByteArray NsdServer::Configuration() const {
    const QString dir = m_dir->path();
    QByteArray conf;
    conf += "server:\n";
    conf += "  ip-address: 127.0.0.1\n";
    conf += "  port: " + QByteArray::number(m_port) + "\n";
    // An empty chroot turns the feature off, so the absolute paths below keep their meaning.
    conf += "  chroot: \"\"\n";
#ifdef Q_OS_UNIX
    conf += ::geteuid() == 0 ? "  username: nobody\n" : "  username: \"\"\n";
#endif
    conf += "  zonesdir: " + Quoted(dir) + "\n";
    conf += "  pidfile: " + Quoted(dir + QStringLiteral("/nsd.pid")) + "\n";
    conf += "  database: \"\"\n";
    conf += "  zonelistfile: " + Quoted(dir + QStringLiteral("/zone.list")) + "\n";
    conf += "  xfrdfile: " + Quoted(dir + QStringLiteral("/xfrd.state")) + "\n";
    conf += "  xfrdir: " + Quoted(dir) + "\n";
    conf += "  logfile: " + Quoted(dir + QStringLiteral("/nsd.log")) + "\n";
    conf += "  server-count: 1\n";
    conf += "  do-ip6: no\n";
    conf += "  reuseport: no\n";
    conf += "  verbosity: 1\n";
    conf += "  hide-version: yes\n";
    // The tests send bursts from one address; a rate limit would drop their answers.
    conf += "  rrl-ratelimit: 0\n";
    conf += "remote-control:\n  control-enable: no\n";
    if (!m_key.name.isEmpty()) {
        conf += "key:\n";
        conf += "  name: \"" + m_key.name + "\"\n";
        conf += "  algorithm: " + m_key.algorithm + "\n";
        conf += "  secret: \"" + m_key.secretBase64 + "\"\n";
    }
    // A zone "example.org" is read from "example.org.zone" in zonesdir, the name under which
    // StartOnce() writes it. A zone that is neither Open nor Tsig gets no provide-xfr line, so nsd
    // refuses its transfer.
    for (const Zone &zone : m_zones) {
        conf += "zone:\n";
        conf += "  name: \"" + zone.origin + "\"\n";
        conf += "  zonefile: \"" + zone.origin + ".zone\"\n";
        if (zone.transfer == Transfer::Open)
            conf += "  provide-xfr: 127.0.0.1 NOKEY\n";
        else if (zone.transfer == Transfer::Tsig)
            conf += "  provide-xfr: 127.0.0.1 " + m_key.name + "\n";
    }
    return conf;
}

bool NsdServer::start(QString *error) {
    stop();
    QString why;
    for (int i = 0; i < kStartTries; ++i) {
        if (StartOnce(&why))
            return true;
        // Clears away the failed process and its folder. The reason survives because StartOnce()
        // copied the log text into it, and that text is what the check for a taken port reads.
        stop();
        // Another program took the port between the look and the bind: try another.
        if (!why.contains(QLatin1String("in use")))
            break;
    }
    if (error)
        *error = why;
    return false;
}

bool NsdServer::StartOnce(QString *error) {
    const QString program = nsdPath();
    if (program.isEmpty()) {
        *error = QStringLiteral("nsd is not installed");
        return false;
    }
    m_dir = std::make_unique<QTemporaryDir>();
    m_port = FreePort();
    if (!m_dir->isValid() || m_port == 0) {
        *error = QStringLiteral("no temporary folder or no free port");
        return false;
    }
    const QString dir = m_dir->path();
    // Collects the name of each file written, so that the change of owner below covers them all.
    QStringList files{QStringLiteral("nsd.conf")};
    bool written = WriteFile(dir + QStringLiteral("/nsd.conf"), Configuration());
    for (const Zone &zone : m_zones) {
        const QString name = QString::fromLatin1(zone.origin) + QStringLiteral(".zone");
        written = written && WriteFile(dir + QLatin1Char('/') + name, zone.text);
        files.append(name);
    }
    if (!written) {
        *error = QStringLiteral("cannot write the server's files in ") + dir;
        return false;
    }
#ifdef Q_OS_UNIX
    // As root the server drops to nobody once bound, and then writes its state here.
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        if (!nobody) {
            *error = QStringLiteral("no user nobody to run the server as");
            return false;
        }
        // The folder itself must change hands too, since nobody has to create the log and state
        // files in it.
        bool owned =
            ::chown(QFile::encodeName(dir).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
        for (const QString &file : files)
            owned = owned && ::chown(QFile::encodeName(dir + QLatin1Char('/') + file).constData(),
                                     nobody->pw_uid, nobody->pw_gid) == 0;
        if (!owned) {
            *error = QStringLiteral("cannot give the server's folder to nobody");
            return false;
        }
    }
#endif
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
    // A test that dies leaves no server behind.
    m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // With -d nsd stays in the foreground, so this QProcess is the server itself and stop() can
    // signal it and wait for it.
    m_process->start(
        program, {QStringLiteral("-d"), QStringLiteral("-c"), dir + QStringLiteral("/nsd.conf")});
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("nsd did not start: ") + m_process->errorString();
        return false;
    }
    // Ready once it says it started and has read every zone.
    QElapsedTimer clock;
    clock.start();
    QByteArray log;
    // Each pass reads the whole log again.
    while (clock.elapsed() < kStartWaitMs) {
        // Doubles as the pause between polls: 25 ms a pass makes about 600 passes at most in 15000
        // ms. A true result means the process ended before it was ready, so its log and output
        // become the reason.
        if (m_process->waitForFinished(25)) {
            QFile file(dir + QStringLiteral("/nsd.log"));
            file.open(QIODevice::ReadOnly);
            *error = QStringLiteral("nsd stopped at once: ") +
                     QString::fromUtf8(file.readAll() + m_process->readAll());
            return false;
        }
        QFile file(dir + QStringLiteral("/nsd.log"));
        // The log doesn't exist until nsd creates it, so failing to open it only means another
        // pass.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        log = file.readAll();
        if (!log.contains("nsd started"))
            continue;
        bool allRead = true;
        for (const Zone &zone : m_zones)
            allRead = allRead && log.contains("zone " + zone.origin + " read with success");
        if (allRead)
            return true;
        // Checked after allRead, so a logged error doesn't fail a server that has read its zones.
        // With a zone still unread, it ends the wait early.
        if (log.contains("error")) {
            *error = QStringLiteral("nsd could not read a zone: ") + QString::fromUtf8(log);
            return false;
        }
    }
    *error = QStringLiteral("nsd did not get ready: ") + QString::fromUtf8(log);
    return false;
}

// The process goes first because it writes into the folder, which is deleted with m_dir. It gets
// five seconds to end on request before it is killed. With nothing running this does no harm, so
// it can be called repeatedly.
void NsdServer::stop() {
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
    }
    m_dir.reset();
}
