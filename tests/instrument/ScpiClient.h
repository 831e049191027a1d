#pragma once

// A raw TCP client of the instrument server, as `nc` would be: bytes out, lines back.
#include <QByteArray>
#include <QStringList>

#include <chrono>

namespace probe::test {

class ScpiClient {
  public:
    // Connects to 127.0.0.1:port (or [::1] when ipv6).
    explicit ScpiClient(int port, bool ipv6 = false);
    // Connects to 127.0.0.1:port from another loopback address of this machine ("127.0.0.2").
    ScpiClient(int port, const char* from);
    ~ScpiClient();
    ScpiClient(const ScpiClient&) = delete;
    ScpiClient& operator=(const ScpiClient&) = delete;

    bool connected() const { return m_fd >= 0; }
    bool send(const QByteArray& bytes);
    // The next line, LF included; what came so far (without LF) when none came within `limit`
    // or the server closed.
    QByteArray readLine(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Sends a message and reads its reply line.
    QByteArray query(const QByteArray& message) {
        send(message + '\n');
        return readLine();
    }
    // True once the server has closed the connection (within `limit`); what came before the
    // end is dropped.
    bool closedByServer(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Closes at once with a reset, as a client that crashes or loses its network.
    void abort();
    // Closes as a client that is done.
    void close();

  private:
    int m_fd = -1;
    QByteArray m_pending;
};

// The addresses on which this machine listens on TCP `port`, as the kernel lists them
// (/proc/net/tcp and tcp6): "127.0.0.1", "0.0.0.0", "::1", "::" or the address in hex.
QStringList ListeningAddresses(int port);

} // namespace probe::test
