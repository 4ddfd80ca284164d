#pragma once

#include <QByteArray>
#include <QString>

// A one-line progress report on standard error, redrawn in place. It stays silent unless
// standard error is a terminal, so redirected runs and pipes see nothing of it.
//
// The rows go to standard output, which may be the same terminal: only the thread that writes
// the rows draws and clears the line (see StandardOutput), clearing it before each row and
// drawing it again after, so that no row ever carries its text.
class ProgressLine {
public:
    // Enabled when standard error is a terminal.
    ProgressLine();
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}

    bool enabled() const { return m_enabled; }
    bool shown() const { return !m_shown.isEmpty(); }

    // "NAME current of total", with a "+" after total while more names may come. Control
    // characters of the name are replaced and a long name is cut, so that the line neither
    // moves the cursor nor wraps, which a carriage return could not undo.
    static QByteArray text(const QString &name, int current, int total, bool more = false);

    // Replaces what the line shows with utf8Text (nothing when empty). Writes only on a change.
    void draw(const QByteArray &utf8Text);
    void clear() { draw(QByteArray()); }

private:
    bool m_enabled = false;
    QByteArray m_shown;  // the text on screen, empty when none
};
