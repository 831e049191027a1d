#pragma once

#include <QString>

namespace probe {

// A USB-serial adapter holds a short reply back until its latency timer runs out (16 ms on the
// common FTDI chips), which more than halves the polling rate. Its driver cuts the timer to 1 ms
// when asked for low latency.
//
// Asks the driver of the open serial device `fd` (reached as `device`) for low latency. A driver
// that knows nothing of it (a pseudo-terminal) is left alone, and nothing but that one flag is
// changed on one that does. Returns what the operator should know: empty when the replies come
// on at once, otherwise the words of LatencyAdvice.
QString RequestLowLatency(int fd, const QString& device);

// The words for an adapter whose latency timer (in ms, from sysfs; negative when it has none)
// still holds replies back, naming the kernel's name of the device ("ttyUSB0"); empty when it
// does not.
QString LatencyAdvice(const QString& kernelName, int latencyTimerMs);

} // namespace probe
