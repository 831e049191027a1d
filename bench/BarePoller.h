#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace probe::bench {

// The yardstick of the paced loop: the least a program can do to poll the line. A few lines of
// POSIX on the device, no window, no Qt, no event loop: empty the input, write "#NN?T*", wait for
// the five bytes of the reply, next address. What the console takes beyond it is the console's.
class BarePoller {
  public:
    // Called around every poll; the floor bench paints a lamp there.
    struct Hooks {
        std::function<void(int address)> beforeFrame;
        std::function<void(int address)> afterReply;
    };

    // Opens the device raw at 9600 8N1; throws std::runtime_error with the reason.
    explicit BarePoller(const std::string& device);
    ~BarePoller();
    BarePoller(const BarePoller&) = delete;
    BarePoller& operator=(const BarePoller&) = delete;

    // Polls first to last in turn, pass after pass, until `length` has passed; returns the polls
    // made. Throws when a reply does not come within 0.3 s: a run that lost replies measured
    // something else.
    int pollFor(int first, int last, std::chrono::nanoseconds length, const Hooks& hooks = {});

  private:
    void poll(int address);

    int m_fd = -1;
};

} // namespace probe::bench
