#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <functional>

// The real feldarin-cli as a child process whose standard input stays open until
// closeInput(), for tests that talk to it while it runs.
//
// The fake WHOIS servers of the test answer only while this thread's event loop runs, so every
// wait here spins the loop rather than blocking in QProcess.
class CliProcess {
public:
    static constexpr int kRunTimeoutMs = 30000;

    // childSetup runs in the child before the program starts (to redirect its streams, say).
    explicit CliProcess(const QStringList &arguments, const QString &program = QString(),
                        const std::function<void()> &childSetup = nullptr);
    ~CliProcess();

    bool started() const { return m_started; }
    void write(const QByteArray &bytes);
    void closeInput();
    void signal(int signalNumber);

    // Spins the loop until the output holds `lines` line ends, or the time is up.
    bool waitForLines(int lines, int timeoutMs = kRunTimeoutMs);
    // Spins the loop until the process has ended, or the time is up (it is then killed).
    bool waitForExit(int timeoutMs = kRunTimeoutMs);
    bool running() const;

    // The output so far.
    QByteArray out();
    QByteArray err();
    // After a normal exit, the exit status; -1 when the process ended by a signal.
    int exitCode() const;

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
    bool m_started = false;
};

// The rows of output as lines, line ends dropped.
QByteArrayList OutputLines(const QByteArray &out);
