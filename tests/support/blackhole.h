#pragma once

#include <QtGlobal>
#include <vector>

// A loopback listener whose accept queue is kept full, so that the SYN of any further
// connection is dropped and connecting hangs until the client gives up.
class Blackhole {
public:
    Blackhole() = default;
    Blackhole(const Blackhole &) = delete;
    Blackhole &operator=(const Blackhole &) = delete;
    ~Blackhole();

    bool start();
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

// A loopback port that nothing listens on, so a connection to it is refused.
quint16 ClosedPort();
