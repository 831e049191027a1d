#pragma once

#include <QString>

#include <array>

namespace probe {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 9;

// Which device each port number opens: a device named for it (a USB adapter, a
// pseudo-terminal), otherwise COMn on Windows and /dev/ttyS<n-1> here. A value handed to the
// port and the window; only the programs' entry points fill it from their environment.
class PortMap {
  public:
    // The device that port n (1 to 9) opens.
    QString device(int port) const;
    // Port n opens this device from now on; an empty name puts the default back.
    void name(int port, const QString& device);
    // Whether port n has a device named for it (not its default).
    bool named(int port) const;
    static QString defaultDevice(int port);

  private:
    std::array<QString, kLastPort + 1> m_named; // by port number; 0 is unused
};

} // namespace probe
