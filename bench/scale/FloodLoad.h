#pragma once

#include <chrono>
#include <functional>

namespace probe::scale {

// What a flood of readings took.
struct FloodResult {
    long long acknowledged = 0; // by the broker
    double seconds = 0;         // from the first publish to the last acknowledgement
};

// The broker at its limit on this machine: `publishers` clients, each on its own thread, publish
// `messagesEach` reading messages (QoS 1, retained, 42 probes a bench) as fast as the broker
// acknowledges them, keeping a window of unacknowledged ones open as the console's publisher
// does, and never more than `backlog` ahead of what the subscriber has been handed (`delivered`):
// the rate a broker sustains, not how fast it fills its queues.
FloodResult Flood(int port, int publishers, int messagesEach, long long backlog,
                  const std::function<long long()>& delivered, std::chrono::seconds limit);

} // namespace probe::scale
