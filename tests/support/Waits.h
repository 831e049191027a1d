#pragma once

#include <chrono>
#include <cstddef>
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

// Looks at `count` every `look` until it stays the same from one look to the next (whatever
// was coming has come), or `limit` has passed; false when the limit passed first.
inline bool WaitUntilSteady(const std::function<std::size_t()>& count,
                            std::chrono::milliseconds look, std::chrono::milliseconds limit) {
    std::size_t last = count();
    return WaitUntil(
        [&] {
            std::this_thread::sleep_for(look);
            const std::size_t now = count();
            const bool steady = now == last;
            last = now;
            return steady;
        },
        limit, std::chrono::milliseconds(0));
}

} // namespace probe::test
