// Time from CHECK to the last row for a bare name with all five suffixes, against loopback
// servers that answer at once, beside the sum of five plain-socket exchanges with the same
// servers in the same run.
//
//   bench_ui_check [--rounds N]
//
// Both registries are stood in for by one small server each, on 127.0.0.1, in a thread of its
// own: it reads the request line, writes its whole answer and closes. The plain exchange is
// what any client must do at least: connect, send the line, read until the server closes. A
// third figure times the same five transactions through WhoisQuery without the window, to show
// how much of the difference is the window's own work (adding and painting the rows).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "check/domaincheck.h"
#include "ui/domaincheckdlg.h"
#include "whois/whoisquery.h"

namespace {

const char *const kNames[] = {"feldarin.com", "feldarin.net", "feldarin.jp", "feldarin.co.jp",
                              "feldarin.ne.jp"};

QByteArray AnswerFor(const QByteArray &request) {
    if (request.startsWith("feldarin.com")) {
        QByteArray taken = "   Domain Name: FELDARIN.COM\r\n";
        while (taken.size() < 2000)
            taken += "   Registrar WHOIS Server: whois.example.net\r\n";
        return taken;
    }
    return "No match for \"" + request.trimmed().toUpper() + "\".\r\n";
}

// Answers each connection at once, one connection at a time.
class LoopbackServer {
public:
    LoopbackServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 ||
            ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            qFatal("cannot listen on loopback");
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            QByteArray request;
            char buffer[1024];
            while (!request.contains('\n')) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            const QByteArray answer = AnswerFor(request);
            ::send(fd, answer.constData(), static_cast<size_t>(answer.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// One plain exchange: connect, send the line, read until the server closes.
qsizetype PlainExchange(quint16 port, const QByteArray &name) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        qFatal("cannot connect");
    const QByteArray line = name + '\n';
    ::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL);
    qsizetype total = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        total += n;
    }
    ::close(fd);
    return total;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 50;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--rounds"));
    if (at >= 0 && at + 1 < args.size())
        rounds = std::max(1, args.at(at + 1).toInt());

    LoopbackServer comNet;
    LoopbackServer jp;
    WhoisConfig config;
    config.servers.comNet = WhoisEndpoint{"127.0.0.1", comNet.port()};
    config.servers.jp = WhoisEndpoint{"127.0.0.1", jp.port()};

    CDomainCheckDlg dlg(config);
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg))
        qFatal("window not shown");
    auto *edit = dlg.findChild<QLineEdit *>(QStringLiteral("IDC_DOMAIN"));

    QElapsedTimer clock;
    qint64 lastRowNs = 0;
    int rowsThisPress = 0;
    QObject::connect(&dlg.checker(), &DomainChecker::resultReady, &dlg, [&] {
        lastRowNs = clock.nsecsElapsed();
        ++rowsThisPress;
    });

    WhoisQuery bare(config);  // the transactions alone, without the window
    std::vector<double> check;
    std::vector<double> plain;
    std::vector<double> transactions;
    for (int round = -3; round < rounds; ++round) {  // three rounds to warm up
        edit->setText(QStringLiteral("feldarin"));
        rowsThisPress = 0;
        QApplication::processEvents();  // the last press's paints are not this one's
        clock.start();
        dlg.m_btnCheck->click();
        if (rowsThisPress != 5)
            qFatal("%d rows instead of 5", rowsThisPress);
        const double checkMs = static_cast<double>(lastRowNs) / 1e6;

        clock.start();
        for (const char *name : kNames) {
            const quint16 port = QByteArray(name).endsWith(".jp") ? jp.port() : comNet.port();
            PlainExchange(port, name);
        }
        const double plainMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        QApplication::processEvents();
        clock.start();
        for (const char *name : kNames)
            bare.QueryWhois(QByteArray(name));
        const double transactionsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (round >= 0) {
            check.push_back(checkMs);
            plain.push_back(plainMs);
            transactions.push_back(transactionsMs);
        }
    }

    const int rows = dlg.m_listResult->topLevelItemCount();
    QTextStream out(stdout);
    out << "rounds: " << rounds << ", five names each, medians (min)\n";
    out << QStringLiteral("CHECK to last row       %1 ms (%2)\n")
               .arg(Median(check), 7, 'f', 2)
               .arg(*std::min_element(check.begin(), check.end()), 0, 'f', 2);
    out << QStringLiteral("five plain exchanges    %1 ms (%2)\n")
               .arg(Median(plain), 7, 'f', 2)
               .arg(*std::min_element(plain.begin(), plain.end()), 0, 'f', 2);
    out << QStringLiteral(
               "five WhoisQuery calls   %1 ms (%2), the transactions without the window\n")
               .arg(Median(transactions), 7, 'f', 2)
               .arg(*std::min_element(transactions.begin(), transactions.end()), 0, 'f', 2);
    out << QStringLiteral("ratio CHECK / plain     %1\n")
               .arg(Median(check) / Median(plain), 7, 'f', 2);
    out << "rows in the list: " << rows << "\n";
    return 0;
}
