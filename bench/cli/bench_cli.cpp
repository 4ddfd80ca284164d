// Names per second of one feldarin-cli process against a loopback WHOIS server that answers at
// once, beside Debian's whois client started once per name against the same server (and, to
// tell process start-up from the check itself, feldarin-cli started once per name too).
//
//   bench_cli [NAMES]   (default 1000)

#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Answers every request line at once with a "No match" line and closes, in its own thread so
// that the clients' timings do not depend on this process's main loop.
class InstantWhoisServer : public QTcpServer {
public:
    explicit InstantWhoisServer(QObject *parent = nullptr) : QTcpServer(parent) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                auto received = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                    QByteArray &line = *received;
                    line += socket->readAll();
                    const qsizetype end = line.indexOf('\n');
                    if (end < 0)
                        return;
                    socket->write("No match for \"" + line.left(end).trimmed().toUpper() +
                                  "\".\r\n>>> Last update of whois database <<<\r\n");
                    socket->disconnectFromHost();
                });
            }
        });
    }
};

double ChildCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
    qint64 wallMs = 0;
    double cpuSeconds = 0;
    int settled = 0;  // names whose answer came back as free
};

void Print(const char *what, int names, const Figures &f) {
    const double seconds = double(f.wallMs) / 1000.0;
    std::printf(
        "%-44s %5d names  %8.3f s  %9.1f names/s  %7.3f ms/name  CPU %.3f s  (%d NO MATCH)\n", what,
        names, seconds, seconds > 0 ? names / seconds : 0.0,
        names > 0 ? double(f.wallMs) / names : 0.0, f.cpuSeconds, f.settled);
}

Figures RunCompanion(const QStringList &names, quint16 port) {
    QByteArray input;
    for (const QString &name : names)
        input += name.toLatin1() + '\n';

    Figures f;
    QProcess process;
    const double cpuBefore = ChildCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(FELDARIN_CLI_PATH),
                  {QStringLiteral("--server"), QStringLiteral("com-net=127.0.0.1:%1").arg(port)});
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    f.wallMs = timer.elapsed();
    f.cpuSeconds = ChildCpuSeconds() - cpuBefore;
    const QByteArray out = process.readAllStandardOutput();
    f.settled = int(out.count("\tNO MATCH\t"));
    if (process.exitCode() != 0)
        std::fprintf(stderr, "feldarin-cli exited with %d: %s\n", process.exitCode(),
                     process.readAllStandardError().constData());
    return f;
}

// One process per name, with the arguments of the program and the needle of its answer.
Figures RunPerName(const QString &program, const QStringList &names,
                   const std::function<QStringList(const QString &)> &arguments,
                   const QByteArray &freeMark) {
    Figures f;
    const double cpuBefore = ChildCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    for (const QString &name : names) {
        QProcess process;
        process.start(program, arguments(name));
        process.waitForFinished(-1);
        if (process.readAllStandardOutput().contains(freeMark))
            ++f.settled;
    }
    f.wallMs = timer.elapsed();
    f.cpuSeconds = ChildCpuSeconds() - cpuBefore;
    return f;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_cli [NAMES]\n");
        return 2;
    }

    QThread serverThread;
    serverThread.start();
    auto *server = new InstantWhoisServer;
    server->moveToThread(&serverThread);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, &port] {
            server->listen(QHostAddress::LocalHost);
            port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }

    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("bench%1.com").arg(i, 5, 10, QLatin1Char('0')));

    std::printf("loopback server on 127.0.0.1:%u, answering at once\n", unsigned(port));
    Print("feldarin-cli, one process for all names", count, RunCompanion(names, port));

    const QString portText = QString::number(port);
    Print("feldarin-cli, one process per name", count,
          RunPerName(
              QStringLiteral(FELDARIN_CLI_PATH), names,
              [&](const QString &name) {
                  return QStringList{QStringLiteral("--server"),
                                     QStringLiteral("com-net=127.0.0.1:") + portText, name};
              },
              "\tNO MATCH\t"));

    const QString whois = QStandardPaths::findExecutable(QStringLiteral("whois"));
    if (whois.isEmpty()) {
        std::printf("whois client not found (Debian package whois); skipped\n");
    } else {
        Print("whois -h 127.0.0.1 -p PORT NAME, per name", count,
              RunPerName(
                  whois, names,
                  [&](const QString &name) {
                      return QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                         QStringLiteral("-p"), portText, name};
                  },
                  "No match for"));
    }

    QMetaObject::invokeMethod(server, &QObject::deleteLater);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
