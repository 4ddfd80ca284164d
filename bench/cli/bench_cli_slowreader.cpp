// The command-line companion in front of a reader that stalls, against a loopback WHOIS server
// that answers at once, each connection served side by side in a thread of its own:
//
//   1. the peak RSS of 3,000 names whose answers are 1.1 MB each, with --jobs 16 and a reader
//      that sleeps SLEEP seconds before it reads everything (target under 128 MB);
//   2. the time from SIGTERM, and from SIGINT, to the end of the process, with a pipe nobody
//      reads, 3,000 names of 64 KiB answers and --jobs 4 (target within 1 s).
//
//   bench_cli_slowreader [ROUNDS [SLEEP [COMPANION]]]   (default 5 rounds, 20 s, the built one)

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "support/stats.h"
#include "support/threadedserver.h"

extern char **environ;

namespace {

// Answers every request line at once with `size` bytes that begin with a "No match" line.
class LargeAnswerServer : public QTcpServer {
public:
    explicit LargeAnswerServer(qsizetype size) : m_size(size) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                Serve(socket);
        });
    }

private:
    void Serve(QTcpSocket *socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            const qsizetype end = received->indexOf('\n');
            if (end < 0)
                return;
            QByteArray answer = "No match for \"" + received->left(end).trimmed() + "\".\r\n";
            while (answer.size() < m_size)
                answer += "NOTICE: registry notice text, padded to make a large answer.\r\n";
            socket->write(answer);
            socket->disconnectFromHost();
        });
    }

    const qsizetype m_size;
};

using ServerThread = ThreadedServer<LargeAnswerServer>;

// The companion with its names from a file and its standard output into a pipe the caller
// reads (or not); returns the child's pid and the pipe's reading end.
pid_t Spawn(const QByteArray &companion, const QStringList &arguments, const QString &inputPath,
            int *readEnd) {
    std::vector<QByteArray> storage{companion};
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const QByteArray in = inputPath.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    *readEnd = fds[0];
    return pid;
}

QString NameList(const QTemporaryDir &dir, int names) {
    const QString path = dir.filePath(QStringLiteral("names.txt"));
    QByteArray list;
    for (int i = 1; i <= names; ++i)
        list += "slow" + QByteArray::number(i) + ".com\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(list) != list.size())
        return QString();
    return path;
}

long long Drain(int fd) {
    long long total = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        total += n;
    return total;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int sleepSeconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const QByteArray companion = argc > 3 ? QByteArray(argv[3]) : QByteArray(FELDARIN_CLI_PATH);
    QTemporaryDir dir;
    const QString names = NameList(dir, 3000);
    if (names.isEmpty())
        return 1;

    {
        ServerThread server(1100 * 1000);
        const QStringList arguments{QStringLiteral("--server"),
                                    QStringLiteral("com-net=127.0.0.1:%1").arg(server.port()),
                                    QStringLiteral("--jobs=16"), QStringLiteral("-")};
        int readEnd = -1;
        const pid_t pid = Spawn(companion, arguments, names, &readEnd);
        if (pid < 0)
            return 1;
        std::printf("3,000 answers of 1.1 MB, --jobs 16, the reader asleep for %d s\n",
                    sleepSeconds);
        std::fflush(stdout);
        ::sleep(static_cast<unsigned>(sleepSeconds));
        const long long bytes = Drain(readEnd);
        ::close(readEnd);
        int status = 0;
        struct rusage usage = {};
        ::wait4(pid, &status, 0, &usage);
        std::printf("  peak RSS %.1f MB (target < 128)  %.0f MB of rows  exit %d\n",
                    double(usage.ru_maxrss) / 1024.0, double(bytes) / 1e6,
                    WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::fflush(stdout);
    }

    ServerThread server(64 * 1024);
    const QStringList arguments{QStringLiteral("--server"),
                                QStringLiteral("com-net=127.0.0.1:%1").arg(server.port()),
                                QStringLiteral("--jobs=4"), QStringLiteral("-")};
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        std::vector<double> times;
        int stuck = 0;
        int status = 0;
        for (int round = 0; round < rounds; ++round) {
            int readEnd = -1;
            const pid_t pid = Spawn(companion, arguments, names, &readEnd);
            if (pid < 0)
                return 1;
            ::usleep(1500 * 1000);  // the pipe is full and rows wait behind it
            QElapsedTimer timer;
            timer.start();
            ::kill(pid, signalNumber);
            // Nobody reads; after 10 s the child is killed and counted as stuck.
            while (::waitpid(pid, &status, WNOHANG) == 0) {
                if (timer.elapsed() > 10000) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    ++stuck;
                    break;
                }
                ::usleep(1000);
            }
            if (timer.elapsed() <= 10000)
                times.push_back(double(timer.nsecsElapsed()) / 1e6);
            ::close(readEnd);
        }
        std::printf("%s with a stalled reader, --jobs 4: ",
                    signalNumber == SIGTERM ? "SIGTERM" : "SIGINT");
        if (!times.empty())
            std::printf("median %.0f ms, most %.0f ms to exit (target <= 1000), exit %d; ",
                        Median(times), *std::max_element(times.begin(), times.end()),
                        WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        std::printf("%d of %d still running after 10 s\n", stuck, rounds);
        std::fflush(stdout);
    }
    return 0;
}
