#include "cliprocess.h"

#include <QTest>
#include <csignal>

CliProcess::CliProcess(const QStringList &arguments, const QString &program,
                       const std::function<void()> &childSetup) {
    m_process.setProgram(program.isEmpty() ? QStringLiteral(FELDARIN_CLI_PATH) : program);
    m_process.setArguments(arguments);
    if (childSetup)
        m_process.setChildProcessModifier(childSetup);
    m_process.start();
    m_started = m_process.waitForStarted();
}

CliProcess::~CliProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);  // a killed child needs no server any more
    }
}

void CliProcess::write(const QByteArray &bytes) {
    m_process.write(bytes);
}

void CliProcess::closeInput() {
    m_process.closeWriteChannel();
}

void CliProcess::signal(int signalNumber) {
    ::kill(static_cast<pid_t>(m_process.processId()), signalNumber);
}

bool CliProcess::waitForLines(int lines, int timeoutMs) {
    return QTest::qWaitFor([&] { return out().count('\n') >= lines; }, timeoutMs);
}

bool CliProcess::waitForExit(int timeoutMs) {
    const bool ended =
        QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    out();
    err();
    return ended;
}

bool CliProcess::running() const {
    return m_process.state() != QProcess::NotRunning;
}

QByteArray CliProcess::out() {
    m_out += m_process.readAllStandardOutput();
    return m_out;
}

QByteArray CliProcess::err() {
    m_err += m_process.readAllStandardError();
    return m_err;
}

int CliProcess::exitCode() const {
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QByteArrayList OutputLines(const QByteArray &out) {
    QByteArrayList lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
