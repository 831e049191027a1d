#pragma once

#include <QString>

namespace probe {

// Port n (1 to 9) is the device named by the environment variable PROBE_CONSOLE_PORT<n> when it
// is set (a USB adapter, a pseudo-terminal), otherwise COMn on Windows and /dev/ttyS<n-1> here.
QString PortDevice(int port);

constexpr int kFirstPort = 1;
constexpr int kLastPort = 9;

} // namespace probe
