#pragma once

#include <QByteArray>
#include <QList>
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

// A pipe for the companion's standard output that the test reads only when it chooses to.
class OutputPipe {
public:
    OutputPipe();
    ~OutputPipe();
    OutputPipe(const OutputPipe &) = delete;
    OutputPipe &operator=(const OutputPipe &) = delete;

    bool valid() const { return m_fds[0] >= 0 && m_fds[1] >= 0; }
    // Bytes the pipe holds before a writer has to wait.
    long capacity() const;
    // For the child: the pipe becomes its standard output.
    std::function<void()> asStandardOutput() const;
    // For a writer in the test's own process.
    int writeEnd() const { return m_fds[1]; }
    // Once the child has its copy: the test's own would hide the end of the output.
    void closeWriteEnd();
    // Takes up to maxBytes of what the pipe holds now; false once the writer has closed it.
    bool readSome(QByteArray &out, qsizetype maxBytes);
    // Reads until the writer closes its end, spinning the loop meanwhile.
    bool readToEnd(QByteArray &out, int timeoutMs);

private:
    int m_fds[2] = {-1, -1};
};

// A pseudo-terminal for the companion's standard error, and standard output when asked: the
// test holds the master side and reads what a terminal would be sent.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool valid() const { return m_master >= 0 && m_slave >= 0; }
    // For the child: the terminal becomes these descriptors (STDOUT_FILENO, STDERR_FILENO).
    std::function<void()> as(QList<int> descriptors) const;
    // Everything sent to the terminal so far.
    QByteArray sent();

private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_sent;
};

// The lines a terminal shows after the bytes sent to it: printable text overwrites the cells
// at the cursor, CR goes back to the start of the line, LF moves one line down, HT to the next
// tab stop, and ESC [ K erases from the cursor to the end of the line. Any other control
// character or escape sequence is counted as unknown, since nothing else is ever meant to
// reach the terminal. Lines do not wrap.
class VirtualScreen {
public:
    void feed(const QByteArray &utf8);
    QStringList lines() const { return m_lines; }
    int unknownSequences() const { return m_unknown; }

private:
    void put(QChar c);

    QStringList m_lines{QString()};
    qsizetype m_row = 0;
    qsizetype m_column = 0;
    int m_unknown = 0;
};
