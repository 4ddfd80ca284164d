#pragma once

#include <QString>

// A one-line progress report on standard error, redrawn in place. It stays silent unless
// standard error is a terminal, so redirected runs and pipes see nothing of it.
class ProgressLine {
public:
    ProgressLine();
    ~ProgressLine();

    bool enabled() const { return m_enabled; }
    // "NAME current of total", with a "+" after total while more names may come.
    void show(const QString &name, int current, int total, bool more = false);
    void clear();

private:
    bool m_enabled = false;
    int m_width = 0;  // columns taken by the line on screen
};
