#pragma once

#include <QHostAddress>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>

// A QTcpServer of type Server listening on loopback in a thread of its own, for as long as the
// object lives, so that the program measured and the server never share an event loop.
template <typename Server>
class ThreadedServer {
public:
    template <typename... Args>
    explicit ThreadedServer(Args... args) {
        m_thread.start();
        m_server = new Server(args...);
        m_server->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_server,
            [this] {
                m_server->listen(QHostAddress::LocalHost);
                m_port = m_server->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~ThreadedServer() {
        QMetaObject::invokeMethod(m_server, &QObject::deleteLater);
        m_thread.quit();
        m_thread.wait();
    }
    ThreadedServer(const ThreadedServer &) = delete;
    ThreadedServer &operator=(const ThreadedServer &) = delete;

    quint16 port() const { return m_port; }

private:
    QThread m_thread;
    Server *m_server = nullptr;
    quint16 m_port = 0;
};
