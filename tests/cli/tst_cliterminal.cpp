// The companion on a terminal and in front of a reader that stalls, run as the real executable
// against two scripted WHOIS servers on loopback: the rows as a terminal shows them beside the
// progress line, and SIGINT and SIGTERM while nobody reads.

#include <unistd.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

#include "cliprocess.h"
#include "support/fakewhoisserver.h"

namespace {

// A row read back: its number and name, or -1 and the text when it is no whole row.
struct Row {
    int number = -1;
    QString domain;
};

Row ParseRow(const QByteArray &utf8Line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8Line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {-1, QString::fromUtf8(utf8Line)};
    const QJsonObject object = document.object();
    return {object.value(QLatin1String("no")).toInt(-1),
            object.value(QLatin1String("domain")).toString()};
}

QByteArray Lines(const QStringList &names) {
    QByteArray input;
    for (const QString &name : names)
        input += name.toUtf8() + '\n';
    return input;
}

// An answer of about `size` bytes that says the name is free.
QByteArray FreeAnswer(const QString &name, qsizetype size) {
    QByteArray answer = "No match for \"" + name.toUtf8() + "\".\n";
    while (answer.size() < size)
        answer += "NOTICE: registry notice text, padded to fill a pipe.\n";
    return answer;
}

// The kernel hands a pseudo-terminal's last bytes to its reader a moment after they were
// written: reads until the cursor's line is blank, or long enough that it never will be. The
// checks after it say what was missing.
void WaitForTheLineCleared(PseudoTerminal &terminal) {
    (void)QTest::qWaitFor(
        [&] {
            VirtualScreen last;
            last.feed(terminal.sent());
            return last.lines().last().trimmed().isEmpty();
        },
        3000);
}

}  // namespace

class TstCliTerminal : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsWholeBesideTheProgressLine_data();
    void rowsWholeBesideTheProgressLine();
    void stopWithAStalledReader_data();
    void stopWithAStalledReader();

private:
    QStringList Servers() const;
    FakeWhoisServer &ServerOf(const QString &name);

    std::unique_ptr<FakeWhoisServer> m_comNet;
    std::unique_ptr<FakeWhoisServer> m_jp;
};

void TstCliTerminal::init() {
    m_comNet = std::make_unique<FakeWhoisServer>();
    m_jp = std::make_unique<FakeWhoisServer>();
    QVERIFY(m_comNet->start());
    QVERIFY(m_jp->start());
}

void TstCliTerminal::cleanup() {
    m_comNet.reset();
    m_jp.reset();
}

QStringList TstCliTerminal::Servers() const {
    return {QStringLiteral("--server"),
            QStringLiteral("com-net=127.0.0.1:%1").arg(m_comNet->port()),
            QStringLiteral("--server"), QStringLiteral("jp=127.0.0.1:%1").arg(m_jp->port()),
            QStringLiteral("--format=json"),
            // A loaded machine (the sanitizer builds run side by side) must not turn a slow
            // answer into a TIMEOUT: these tests are about the screen, not the deadline.
            QStringLiteral("--timeout=15000")};
}

FakeWhoisServer &TstCliTerminal::ServerOf(const QString &name) {
    return name.endsWith(QLatin1String(".jp")) ? *m_jp : *m_comNet;
}

void TstCliTerminal::rowsWholeBesideTheProgressLine_data() {
    QTest::addColumn<bool>("rowsOnTheTerminal");  // else standard output is a pipe
    QTest::addColumn<QString>("jobs");

    QTest::newRow("one terminal for both, --jobs 1") << true << QStringLiteral("--jobs=1");
    QTest::newRow("one terminal for both, --jobs 4") << true << QStringLiteral("--jobs=4");
    QTest::newRow("rows to a pipe, progress to the terminal")
        << false << QStringLiteral("--jobs=4");
}

// However the progress line and the rows interleave, each line on the screen is one whole row,
// numbered in order, and the progress line is gone at the end.
void TstCliTerminal::rowsWholeBesideTheProgressLine() {
    QFETCH(bool, rowsOnTheTerminal);
    QFETCH(QString, jobs);

    // Bare names, each asked of both servers; every third one is slow, so that the progress
    // line has rows to wait for.
    constexpr int kBareNames = 12;
    QStringList bare;
    QStringList expected;
    for (int i = 1; i <= kBareNames; ++i) {
        const QString name = QStringLiteral("free%1").arg(i);
        bare.append(name);
        for (const char *suffix : {".com", ".jp"}) {
            const QString full = name + QLatin1String(suffix);
            expected.append(full);
            FakeWhoisServer::Script script;
            script.answer = FreeAnswer(full, 0);
            if (i % 3 == 0) {
                script.behaviour = FakeWhoisServer::Behaviour::DelayThenAnswer;
                script.delayMs = 60;
            }
            ServerOf(full).setScriptFor(full.toUtf8(), script);
        }
    }

    PseudoTerminal terminal;
    QVERIFY(terminal.valid());
    OutputPipe pipe;
    QVERIFY(pipe.valid());
    const std::function<void()> toTerminal = terminal.as(
        rowsOnTheTerminal ? QList<int>{STDOUT_FILENO, STDERR_FILENO} : QList<int>{STDERR_FILENO});
    const std::function<void()> toPipe = pipe.asStandardOutput();
    CliProcess cli(
        Servers() + QStringList{jobs, QStringLiteral("--com"), QStringLiteral("--jp")} + bare,
        QString(), [toTerminal, toPipe, rowsOnTheTerminal] {
            if (!rowsOnTheTerminal)
                toPipe();
            toTerminal();
        });
    QVERIFY(cli.started());
    pipe.closeWriteEnd();
    cli.closeInput();
    QByteArray piped;
    // Both are read while it runs, so that neither holds it up.
    QVERIFY(QTest::qWaitFor(
        [&] {
            terminal.sent();
            pipe.readSome(piped, 65536);
            return !cli.running();
        },
        CliProcess::kRunTimeoutMs));
    QVERIFY(cli.waitForExit());
    if (!rowsOnTheTerminal)
        QVERIFY(pipe.readToEnd(piped, CliProcess::kRunTimeoutMs));
    QVERIFY2(cli.exitCode() == 0, (piped + terminal.sent()).constData());

    WaitForTheLineCleared(terminal);
    const QByteArray sent = terminal.sent();
    // The line was there to be cleared: a run without it would prove nothing.
    QVERIFY2(sent.contains(" of " + QByteArray::number(expected.size())), sent.constData());
    VirtualScreen screen;
    screen.feed(sent);
    QCOMPARE(screen.unknownSequences(), 0);
    QStringList lines = screen.lines();
    // The cursor's line, where the progress line was, is left blank.
    QCOMPARE(lines.last().trimmed(), QString());
    lines.removeLast();
    if (rowsOnTheTerminal) {
        QCOMPARE(lines.size(), expected.size());
    } else {
        QCOMPARE(lines, QStringList());  // nothing but the progress line came there
        lines.clear();
        for (const QByteArray &row : OutputLines(piped))
            lines.append(QString::fromUtf8(row));
    }
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Row row = ParseRow(lines.at(i).toUtf8());
        QVERIFY2(row.number == i + 1, qPrintable(lines.at(i)));
        QCOMPARE(row.domain, expected.at(i));
    }
}

void TstCliTerminal::stopWithAStalledReader_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("readBytesPerTick");  // 0: nobody reads

    QTest::newRow("SIGTERM, nobody reads") << int(SIGTERM) << 143 << 0;
    QTest::newRow("SIGINT, nobody reads") << int(SIGINT) << 130 << 0;
    QTest::newRow("SIGTERM, a reader that takes a little now and then")
        << int(SIGTERM) << 143 << 4096;
}

// A long list, answers that fill the pipe, and a reader that takes little or nothing: the
// signal still ends the run, with its status. What came out is whole rows in order, the last
// one possibly cut; the terminal's progress line is cleared.
void TstCliTerminal::stopWithAStalledReader() {
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    QFETCH(int, readBytesPerTick);

    constexpr int kNames = 400;
    constexpr qsizetype kAnswerBytes = 32 * 1024;
    QStringList names;
    for (int i = 1; i <= kNames; ++i) {
        const QString name = QString::fromLatin1(i % 2 ? "long%1.com" : "long%1.jp").arg(i);
        names.append(name);
        FakeWhoisServer::Script script;
        script.answer = FreeAnswer(name, kAnswerBytes);
        ServerOf(name).setScriptFor(name.toUtf8(), script);
    }

    PseudoTerminal terminal;
    QVERIFY(terminal.valid());
    OutputPipe pipe;
    QVERIFY(pipe.valid());
    const std::function<void()> toTerminal = terminal.as({STDERR_FILENO});
    const std::function<void()> toPipe = pipe.asStandardOutput();
    CliProcess cli(Servers() + QStringList{QStringLiteral("--jobs=4"), QStringLiteral("-")},
                   QString(), [toTerminal, toPipe] {
                       toPipe();
                       toTerminal();
                   });
    QVERIFY(cli.started());
    pipe.closeWriteEnd();
    cli.write(Lines(names));
    cli.closeInput();

    QByteArray out;
    QTimer reader;
    connect(&reader, &QTimer::timeout, this, [&] {
        terminal.sent();
        if (readBytesPerTick > 0)
            pipe.readSome(out, readBytesPerTick);
    });
    reader.start(50);

    // Far more is done than the pipe holds: the rows wait for the reader.
    const auto asked = [&] { return m_comNet->connectionCount() + m_jp->connectionCount(); };
    const int enough = int(3 * pipe.capacity() / kAnswerBytes) + 8;
    QVERIFY(QTest::qWaitFor([&] { return asked() >= enough; }, CliProcess::kRunTimeoutMs));
    QVERIFY(cli.running());
    // Drawn between two rows, which the reader lets through slowly, and handed on by the kernel
    // a moment later.
    QVERIFY(QTest::qWaitFor([&] { return terminal.sent().contains(" of "); }, 10000));

    cli.signal(signalNumber);
    // Without the fix it never ends while the reader stalls; the time it takes is measured in
    // bench/cli.
    QVERIFY(cli.waitForExit(10000));
    QCOMPARE(cli.exitCode(), exitCode);
    QCOMPARE(cli.err(), QByteArray());
    reader.stop();
    const int askedAtTheEnd = asked();
    QVERIFY(m_comNet->waitForAllClosed());
    QVERIFY(m_jp->waitForAllClosed());
    QCOMPARE(asked(), askedAtTheEnd);
    QVERIFY(askedAtTheEnd < kNames);

    WaitForTheLineCleared(terminal);
    VirtualScreen screen;
    screen.feed(terminal.sent());
    QCOMPARE(screen.unknownSequences(), 0);
    QCOMPARE(screen.lines().size(), 1);
    QCOMPARE(screen.lines().first().trimmed(), QString());

    QVERIFY(pipe.readToEnd(out, CliProcess::kRunTimeoutMs));
    QByteArrayList lines = out.split('\n');
    // A row the reader had begun to take may be cut; nothing else is.
    const QByteArray last = lines.takeLast();
    QVERIFY(!lines.isEmpty());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Row row = ParseRow(lines.at(i));
        QCOMPARE(row.number, int(i + 1));
        QCOMPARE(row.domain, names.at(i));
    }
    if (!last.isEmpty()) {
        QVERIFY(last.startsWith("{\"no\":" + QByteArray::number(lines.size() + 1) + ','));
        QCOMPARE(ParseRow(last).number, -1);
    }
}

QTEST_GUILESS_MAIN(TstCliTerminal)
#include "tst_cliterminal.moc"
