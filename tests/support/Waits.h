#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace probe::test {

// Looks at `done` until it holds or `limit` has passed, sleeping `look` between looks; false when
// the limit passed first. For what another thread or program does: this thread's own event loop
// does not run meanwhile (EventLoopWaits.h serves it). Plain C++, for the tests without Qt too.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
                      std::chrono::milliseconds look = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(look);
    }
}

} // namespace probe::test
