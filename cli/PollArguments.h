#pragma once

#include "values/LineRecovery.h"

#include <chrono>
#include <optional>
#include <vector>

namespace probe {

// What "probe-cli poll" is asked to poll, and how often.
struct PollArguments {
    std::vector<int> addresses;            // in the order given, each once
    std::chrono::milliseconds interval{0}; // least time between the starts of two rounds
    std::optional<long long> rounds;       // none: until stopped
    LineRecovery recovery; // --reconnect, --retry-off, --identity-tries; none by default
};

} // namespace probe
