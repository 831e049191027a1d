/*
 * Reads the standard steady clock and puts the calling thread to sleep for positive durations.
 */
#include "link/Clock.h"

#include <thread>

namespace probe {

Clock::Duration SteadyClock::now() {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SteadyClock::sleepFor(Duration d) {
    if (d > Duration::zero())
        std::this_thread::sleep_for(d);
}

} // namespace probe
