// The companion's run in-process, against a scripted WHOIS server on loopback and an output
// pipe the test reads only when it chooses to: how much row text waits for a slow reader.

#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "cli/checkrun.h"
#include "cli/clioptions.h"
#include "cli/standardoutput.h"
#include "cliprocess.h"
#include "support/fakewhoisserver.h"

class TstCheckRun : public QObject {
    Q_OBJECT

private slots:
    void waitingRowTextIsBounded_data();
    void waitingRowTextIsBounded();
};

void TstCheckRun::waitingRowTextIsBounded_data() {
    QTest::addColumn<bool>("firstRowRetried");  // its first attempt ends only once over the bound

    QTest::newRow("every server answers at once") << false;
    QTest::newRow("the row all others wait for is retried while over the bound") << true;
}

// With large answers and nobody reading, the rows done stop coming once the bound is passed:
// only those already being checked, and the one the others wait for, are still let in. Once
// the reader drains the pipe every row comes out, in order.
void TstCheckRun::waitingRowTextIsBounded() {
    QFETCH(bool, firstRowRetried);

    constexpr int kNames = 120;
    constexpr int kJobs = 16;
    constexpr qsizetype kAnswerBytes = 1024 * 1024 - 4096;
    FakeWhoisServer server;
    QVERIFY(server.start());
    QByteArray answer = "No match for the name.\n";
    while (answer.size() < kAnswerBytes)
        answer += "NOTICE: registry notice text, padded to make a large answer.\n";
    FakeWhoisServer::Script script;
    script.answer = answer;
    server.setScript(script);
    if (firstRowRetried) {
        FakeWhoisServer::Script silent;
        silent.behaviour = FakeWhoisServer::Behaviour::Silent;
        server.setScriptFor("name1.com", silent);
    }

    QStringList arguments{QStringLiteral("feldarin-cli"), QStringLiteral("--server"),
                          QStringLiteral("com-net=127.0.0.1:%1").arg(server.port()),
                          QStringLiteral("--format=json"), QStringLiteral("--jobs=%1").arg(kJobs),
                          QStringLiteral("--attempts=2"),
                          // Short enough for the silent server's two attempts, long enough that
                          // a 1 MiB answer on a loaded machine (the sanitizer builds) is no
                          // TIMEOUT.
                          QStringLiteral("--timeout=%1").arg(firstRowRetried ? 3000 : 10000)};
    QStringList names;
    for (int i = 1; i <= kNames; ++i)
        names.append(QStringLiteral("name%1.com").arg(i));
    CliOptions options;
    QString error;
    QCOMPARE(ParseCliArguments(arguments + names, options, error), ParseOutcome::Run);

    OutputPipe pipe;
    QVERIFY(pipe.valid());
    StandardOutput output(pipe.writeEnd(), false);
    CheckRun run(options, output);
    const auto release = qScopeGuard([&] {
        // A failed check leaves rows in the pipe: the writer is let go before the pipe closes.
        output.finish(std::chrono::milliseconds(0));
        QByteArray rest;
        for (int i = 0; i < 500 && !output.idle(); ++i) {
            pipe.readSome(rest, 1 << 20);
            QTest::qWait(10);
        }
    });
    int exitStatus = -1;
    connect(&run, &CheckRun::finished, this, [&exitStatus](int status) { exitStatus = status; });
    std::size_t peak = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, this, [&] { peak = std::max(peak, run.waitingBytes()); });
    sampler.start(5);
    run.start();

    // Nobody reads: far fewer names are asked than the rows held would allow.
    const qsizetype rowBytes = answer.size() + 200;
    const int bound = int(CheckRun::kMaxWaitingBytes / std::size_t(rowBytes));
    QVERIFY(QTest::qWaitFor([&] { return server.connectionCount() > bound; }, 20000));
    // Long enough for the first row's retry and for any start that should not happen.
    QTest::qWait(firstRowRetried ? 7000 : 1500);
    const int asked = server.connectionCount();
    const int pipeRows = int(pipe.capacity() / rowBytes) + 1;
    QVERIFY2(asked <= bound + kJobs + pipeRows + 2 + (firstRowRetried ? 1 : 0),
             qPrintable(QStringLiteral("%1 names asked, bound %2").arg(asked).arg(bound)));
    const std::size_t allowance = std::size_t(kJobs + 1) * std::size_t(rowBytes);
    QVERIFY2(peak <= CheckRun::kMaxWaitingBytes + allowance,
             qPrintable(QStringLiteral("%1 bytes waited").arg(peak)));
    QCOMPARE(exitStatus, -1);

    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (qsizetype before = -1; before != out.size();) {
                before = out.size();
                pipe.readSome(out, 1 << 20);
            }
            return exitStatus != -1;
        },
        // 120 MiB of rows through a pipe take close to a minute under the sanitizers.
        240000));
    pipe.readSome(out, 1 << 20);
    QCOMPARE(exitStatus, firstRowRetried ? 1 : 0);
    const QByteArrayList lines = OutputLines(out);
    QCOMPARE(lines.size(), qsizetype(kNames));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject row = QJsonDocument::fromJson(lines.at(i)).object();
        QCOMPARE(row.value(QLatin1String("no")).toInt(), int(i + 1));
        QCOMPARE(row.value(QLatin1String("domain")).toString(), names.at(i));
    }
    const QJsonObject first = QJsonDocument::fromJson(lines.first()).object();
    QCOMPARE(first.value(QLatin1String("verdict")).toString(),
             firstRowRetried ? QStringLiteral("TIMEOUT") : QStringLiteral("NO MATCH"));
    QCOMPARE(first.value(QLatin1String("attempts")).toInt(), firstRowRetried ? 2 : 1);
    QVERIFY(server.waitForAllClosed());
}

QTEST_GUILESS_MAIN(TstCheckRun)
#include "tst_checkrun.moc"
