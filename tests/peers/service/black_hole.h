#pragma once

#include <QtGlobal>

// A loopback port that takes no connection: its listening socket has a backlog of one that is
// already full and it never accepts, so the kernel drops every further SYN and a client's connect
// runs into its time-out.
class BlackHole
{
public:
    BlackHole();
    ~BlackHole();
    BlackHole(const BlackHole &) = delete;
    BlackHole &operator=(const BlackHole &) = delete;

    [[nodiscard]] quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[2] = {-1, -1};
    quint16 m_port = 0;
};
