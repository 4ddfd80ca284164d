// Time from CHECK to the last row for a bare name with all five suffixes, against loopback
// servers that answer at once, beside the sum of five plain-socket exchanges with the same
// servers in the same run.
//
//   bench_ui_check [--rounds N]
//
// Both registries are stood in for by one small server each, on 127.0.0.1, in a thread of its
// own: it reads the request line, writes its whole answer and closes. The plain exchange is
// what any client must do at least: connect, send the line, read until the server closes. A
// third figure times the same five WHOIS transactions without the window, each waited for in a
// nested event loop, to show how much of the difference is the window's own work (adding and
// painting the rows).

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <vector>
#include "ui/resultlistmodel.h"

#include "check/domaincheck.h"
#include "support/loopbackwhois.h"
#include "support/stats.h"
#include "support/waitedtransaction.h"
#include "ui/domaincheckdlg.h"

namespace {

constexpr int kSettleMs = 40;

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

    LoopbackWhoisServer comNet(AnswerFor);
    LoopbackWhoisServer jp(AnswerFor);
    if (!comNet.Start() || !jp.Start())
        qFatal("cannot listen on loopback");
    const WhoisConfig config;
    const WhoisEndpoint comNetServer{"127.0.0.1", comNet.port()};
    const WhoisEndpoint jpServer{"127.0.0.1", jp.port()};
    PlanOverrides servers;
    servers.servers.append(
        {QString::fromLatin1(kComNetOverrideKey), comNetServer.host, comNetServer.port});
    servers.servers.append({QStringLiteral("jp"), jpServer.host, jpServer.port});

    CDomainCheckDlg dlg(servers, config);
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

    DomainChecker checker(servers,
                          config);  // the checks with their rows' records, without the window
    std::vector<double> check;
    std::vector<double> plain;
    std::vector<double> transactions;
    std::vector<double> checks;
    for (int round = -3; round < rounds; ++round) {  // three rounds to warm up
        edit->setText(QStringLiteral("feldarin"));
        rowsThisPress = 0;
        // The last press's paints are not this one's: rows are shown at the end of a frame.
        // Every variant starts after the same pause, so none runs on a warmer processor.
        QTest::qWait(kSettleMs);
        clock.start();
        dlg.m_btnCheck->click();
        if (rowsThisPress != 5)
            qFatal("%d rows instead of 5", rowsThisPress);
        const double checkMs = static_cast<double>(lastRowNs) / 1e6;

        QByteArray answer;
        QTest::qWait(kSettleMs);
        clock.start();
        for (const char *name : kNames) {
            const quint16 port = QByteArray(name).endsWith(".jp") ? jp.port() : comNet.port();
            PlainWhoisExchange(port, QByteArray(name) + '\n', answer);
        }
        const double plainMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        QTest::qWait(kSettleMs);
        clock.start();
        for (const char *name : kNames) {
            // The transactions alone, without the window, judged by the rules of the TLD.
            const QByteArray ascii(name);
            const QByteArray tld = ascii.mid(ascii.lastIndexOf('.') + 1);
            RunWhoisTransaction(config, tld == "jp" ? jpServer : comNetServer, ascii,
                                QString::fromLatin1(tld));
        }
        const double transactionsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;

        QTest::qWait(kSettleMs);
        clock.start();
        for (const char *name : kNames)
            checker.CheckTypedDomain(QString::fromLatin1(name));
        const double checksMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (round >= 0) {
            check.push_back(checkMs);
            plain.push_back(plainMs);
            transactions.push_back(transactionsMs);
            checks.push_back(checksMs);
        }
    }

    const int rows = dlg.m_modelResult->rowCount();
    QTextStream out(stdout);
    out << "rounds: " << rounds << ", five names each, medians (min)\n";
    out << QStringLiteral("CHECK to last row       %1 ms (%2)\n")
               .arg(Median(check), 7, 'f', 2)
               .arg(*std::min_element(check.begin(), check.end()), 0, 'f', 2);
    out << QStringLiteral("five plain exchanges    %1 ms (%2)\n")
               .arg(Median(plain), 7, 'f', 2)
               .arg(*std::min_element(plain.begin(), plain.end()), 0, 'f', 2);
    out << QStringLiteral(
               "five transactions       %1 ms (%2), the transactions without the window\n")
               .arg(Median(transactions), 7, 'f', 2)
               .arg(*std::min_element(transactions.begin(), transactions.end()), 0, 'f', 2);
    out << QStringLiteral(
               "five DomainChecker checks %1 ms (%2), the checks and records without the window\n")
               .arg(Median(checks), 5, 'f', 2)
               .arg(*std::min_element(checks.begin(), checks.end()), 0, 'f', 2);
    out << QStringLiteral("ratio CHECK / plain     %1\n")
               .arg(Median(check) / Median(plain), 7, 'f', 2);
    out << "rows in the list: " << rows << "\n";
    return 0;
}
