#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

// A blocking WHOIS server on 127.0.0.1 in a thread of its own, so that the client being timed
// has its thread and its event loop to itself. It reads each request line, writes what the
// answer function gives for it and closes. Without an answer function it stays silent and
// holds the connection until the client closes it.
class LoopbackWhoisServer {
public:
    using Answer = std::function<QByteArray(const QByteArray &requestLine)>;

    explicit LoopbackWhoisServer(Answer answer = {});
    ~LoopbackWhoisServer();

    bool Start();
    void Stop();
    quint16 port() const { return m_port; }

private:
    void Serve();

    const Answer m_answer;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
};

// The least any client must do, with blocking calls: connect, send the line, read until the
// server closes. False when the connection fails or nothing comes back.
bool PlainWhoisExchange(quint16 port, const QByteArray &requestLine, QByteArray &answer);
