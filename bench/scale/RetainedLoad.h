#pragma once

#include <chrono>

namespace probe::scale {

// Fills the broker with `count` retained readings as a lab's consoles leave them: one per probe,
// "probe-console/bench-0001/07" and on, each a reading message as the publisher makes it.
// Returns how many the broker acknowledged within the limit.
int PublishRetained(int port, int count, int probesPerBench, std::chrono::seconds limit);

} // namespace probe::scale
