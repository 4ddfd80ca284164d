/*
 * Runs a program as a child process and captures what it writes through QProcess, a pipe or a
 * pseudo-terminal, so that a test can act while the child is still running. Redirection goes
 * through closures: asStandardOutput() and as() return functions that CliProcess can run in the
 * child before the program starts. Captured text is added to what came before, so out(), err() and
 * sent() return everything so far. VirtualScreen then turns terminal bytes into the lines a reader
 * would see.
 */
#include "cliprocess.h"

#include <fcntl.h>
#include <unistd.h>
#include <QTest>
#include <csignal>
#include <cstdlib>

CliProcess::CliProcess(const QStringList &arguments, const QString &program,
                       const std::function<void()> &childSetup) {
    m_process.setProgram(program.isEmpty() ? QStringLiteral(FELDARIN_CLI_PATH) : program);
    m_process.setArguments(arguments);
    // This has to be set before start(), as it runs between fork and exec.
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
    // The count covers all output since the start: after waitForLines(2), one more line is
    // waitForLines(3).
    return QTest::qWaitFor([&] { return out().count('\n') >= lines; }, timeoutMs);
}

bool CliProcess::waitForExit(int timeoutMs) {
    const bool ended =
        QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Called for their effect on m_out and m_err: they take in what the child wrote last.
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
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped; empty lines further up
    // stay.
    QByteArrayList lines = out.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

OutputPipe::OutputPipe() {
    if (::pipe(m_fds) != 0)
        return;
    // The child must not inherit these two descriptors, or its spare write end would hide the end
    // of the output. The copy made by dup2 does not carry the flag.
    for (const int fd : m_fds)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_fds[0], F_SETFL, ::fcntl(m_fds[0], F_GETFL) | O_NONBLOCK);
}

OutputPipe::~OutputPipe() {
    for (const int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

long OutputPipe::capacity() const {
#ifdef F_GETPIPE_SZ
    return ::fcntl(m_fds[0], F_GETPIPE_SZ);
#else
    return 65536;
#endif
}

std::function<void()> OutputPipe::asStandardOutput() const {
    const int writeEnd = m_fds[1];
    return [writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); };
}

void OutputPipe::closeWriteEnd() {
    ::close(m_fds[1]);
    m_fds[1] = -1;
}

bool OutputPipe::readSome(QByteArray &out, qsizetype maxBytes) {
    QByteArray buffer(maxBytes, Qt::Uninitialized);
    const ssize_t n = ::read(m_fds[0], buffer.data(), static_cast<size_t>(maxBytes));
    if (n > 0)
        out.append(buffer.constData(), n);
    // An empty pipe gives -1, which counts as still open; 0 means the writer has closed.
    return n != 0;
}

bool OutputPipe::readToEnd(QByteArray &out, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
                // -1 ends this pass with false, so qWaitFor spins the loop and tries again.
                if (n <= 0)
                    return n == 0;
                out.append(buffer, n);
            }
        },
        timeoutMs);
}

PseudoTerminal::PseudoTerminal() {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
        return;
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    for (const int fd : {m_slave, m_master}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::function<void()> PseudoTerminal::as(QList<int> descriptors) const {
    const int slave = m_slave;
    return [slave, descriptors] {
        for (const int fd : descriptors)
            ::dup2(slave, fd);
    };
}

QByteArray PseudoTerminal::sent() {
    char buffer[65536];
    for (ssize_t n; (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
        m_sent.append(buffer, n);
    return m_sent;
}

void VirtualScreen::feed(const QByteArray &utf8) {
    const QString text = QString::fromUtf8(utf8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            m_column = 0;
        } else if (c == QLatin1Char('\n')) {
            // The column is kept, as LF alone moves straight down.
            if (++m_row == m_lines.size())
                m_lines.append(QString());
        } else if (c == QLatin1Char('\t')) {
            // Column 3 goes to 8, and column 8 to 16.
            m_column = (m_column / 8 + 1) * 8;
        } else if (c == QLatin1Char('\x1b')) {
            if (text.mid(i, 3) == QLatin1String("\x1b[K")) {
                m_lines[m_row].truncate(m_column);
                i += 2;
            } else {
                ++m_unknown;
            }
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            ++m_unknown;
        } else {
            put(c);
        }
    }
}

void VirtualScreen::put(QChar c) {
    QString &line = m_lines[m_row];
    // After a tab or LF the cursor can stand past the end of the line; the gap is filled with
    // spaces.
    if (line.size() < m_column)
        line += QString(m_column - line.size(), QLatin1Char(' '));
    if (m_column < line.size())
        line[m_column] = c;
    else
        line += c;
    ++m_column;
}
