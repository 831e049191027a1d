#pragma once

#include "sim/Chamber.h"

#include <string>
#include <thread>

namespace probesim {

// The chamber's instruments on a raw TCP socket, as bench instruments serve SCPI (port 5025 by
// custom): one line a message, ending in LF (a CR before it is ignored), a reply line ending in
// LF. Loopback only. Every client has its own ChamberScpi (its error queue); they share the
// chamber. Serves on a thread of its own from construction to destruction.
class ChamberServer {
  public:
    static constexpr int kMostClients = 8;
    static constexpr std::size_t kLongestLine = 4096; // a client that sends more is closed

    // Listens on 127.0.0.1:port, a free port when 0. Throws std::system_error.
    ChamberServer(Chamber& chamber, std::string identity, int port);
    ~ChamberServer(); // closes every client
    ChamberServer(const ChamberServer&) = delete;
    ChamberServer& operator=(const ChamberServer&) = delete;

    int port() const { return m_port; }

  private:
    void run();

    Chamber& m_chamber;
    const std::string m_identity;
    int m_listen = -1;
    int m_wake = -1;
    int m_port = 0;
    std::thread m_thread;
};

// "TCPIP::127.0.0.1::5025::SOCKET": how a VISA library names the instrument at that port.
std::string visaResource(int port);

} // namespace probesim
