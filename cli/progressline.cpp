#include "cli/progressline.h"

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
    return isatty(fileno(stderr)) != 0;
#endif
}

}  // namespace

ProgressLine::ProgressLine() : m_enabled(StderrIsTerminal()) {}

ProgressLine::~ProgressLine() {
    clear();
}

void ProgressLine::show(const QString &name, int current, int total, bool more) {
    if (!m_enabled)
        return;
    clear();
    // A name may hold control characters (ESC among them); none of them reaches the terminal.
    QString shown;
    int width = 0;
    for (const QChar c : name) {
        if (width + Columns(c) > kMaxNameColumns) {
            shown += QStringLiteral("...");
            width += 3;
            break;
        }
        const bool control = c.unicode() < 0x20 || c.category() == QChar::Other_Control;
        shown += control ? QLatin1Char('?') : c;
        width += control ? 1 : Columns(c);
    }
    const QString line = QStringLiteral("%1 %2 of %3%4")
                             .arg(shown)
                             .arg(current)
                             .arg(total)
                             .arg(more ? QStringLiteral("+") : QString());
    width += static_cast<int>(line.size() - shown.size());
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    m_width = width;
}

void ProgressLine::clear() {
    if (!m_enabled || m_width == 0)
        return;
    const QByteArray blank = '\r' + QByteArray(m_width, ' ') + '\r';
    std::fwrite(blank.constData(), 1, static_cast<size_t>(blank.size()), stderr);
    std::fflush(stderr);
    m_width = 0;
}
