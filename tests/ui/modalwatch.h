#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Modal dialogs and popup menus run their own event loops, so a test acts on them from a timer
// started before they open. If nothing appears within the time limit, every open modal dialog
// and popup is closed, so that a failing test ends instead of hanging.
class ModalWatch : public QObject {
public:
    using Finder = std::function<QWidget *()>;
    using Action = std::function<void(QWidget *)>;

    ModalWatch(Finder finder, Action action, int timeoutMs = 5000) : m_finder(std::move(finder)) {
        m_action = std::move(action);
        m_timeoutMs = timeoutMs;
        m_clock.start();
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, &ModalWatch::Poll);
        m_timer.start();
    }

    bool ran() const { return m_ran; }
    bool gaveUp() const { return m_gaveUp; }

    // The modal dialog of type T on top, once it is visible.
    template <typename T>
    static Finder Modal() {
        return [] {
            auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
            return w && w->isVisible() ? w : nullptr;
        };
    }
    static Finder Popup() {
        return [] {
            auto *w = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return w && w->isVisible() ? w : nullptr;
        };
    }

private:
    void Poll() {
        if (QWidget *w = m_finder()) {
            m_timer.stop();
            m_ran = true;
            m_action(w);
            return;
        }
        if (m_clock.elapsed() < m_timeoutMs)
            return;
        m_timer.stop();
        m_gaveUp = true;
        for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        // Hiding ends a dialog's exec() even where a close request would be deferred.
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->hide();
    }

    Finder m_finder;
    Action m_action;
    int m_timeoutMs = 0;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_ran = false;
    bool m_gaveUp = false;
};
