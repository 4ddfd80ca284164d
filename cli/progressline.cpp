#include "cli/progressline.h"

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Long names are cut so that the line does not wrap, which \r could not undo.
constexpr int kMaxNameColumns = 60;

int Columns(QChar c) {
    return c.unicode() < 0x80 ? 1 : 2;
}

bool StderrIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

void WriteToStderr(const QByteArray &bytes) {
#ifdef Q_OS_WIN
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
#else
    // Straight to the descriptor: no stdio lock is held while a terminal makes it wait.
    const char *data = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        left -= static_cast<size_t>(n);
    }
#endif
}

// Back to the start of the line, which is then erased. A console without escape sequences
// gets it blanked with spaces instead.
QByteArray EraseLine(const QByteArray &shown) {
#ifdef Q_OS_WIN
    int width = 0;
    for (const QChar c : QString::fromUtf8(shown))
        width += Columns(c);
    return '\r' + QByteArray(width, ' ') + '\r';
#else
    Q_UNUSED(shown);
    return QByteArrayLiteral("\r\x1b[K");
#endif
}

}  // namespace

ProgressLine::ProgressLine() : m_enabled(StderrIsTerminal()) {}

QByteArray ProgressLine::text(const QString &name, int current, int total, bool more) {
    // A name may hold control characters (ESC among them); none of them reaches the terminal.
    QString shown;
    int width = 0;
    for (const QChar c : name) {
        if (width + Columns(c) > kMaxNameColumns) {
            shown += QStringLiteral("...");
            break;
        }
        const bool control = c.unicode() < 0x20 || c.category() == QChar::Other_Control;
        shown += control ? QLatin1Char('?') : c;
        width += control ? 1 : Columns(c);
    }
    return QStringLiteral("%1 %2 of %3%4")
        .arg(shown)
        .arg(current)
        .arg(total)
        .arg(more ? QStringLiteral("+") : QString())
        .toUtf8();
}

void ProgressLine::draw(const QByteArray &utf8Text) {
    if (!m_enabled || utf8Text == m_shown)
        return;
    QByteArray bytes;
    if (!m_shown.isEmpty())
        bytes = EraseLine(m_shown);
    bytes += utf8Text;
    WriteToStderr(bytes);
    m_shown = utf8Text;
}
