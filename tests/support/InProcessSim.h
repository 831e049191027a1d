#pragma once

// probe-sim run in the test's own process (probesim::Simulator): its probes and what it saw.
#include "sim/Simulator.h"

#include <string>
#include <vector>

namespace probe::test {

// A probe that answers with its identity and a constant reading.
inline probesim::ProbeConfig SimProbe(int address, const std::string& ident, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = ident;
    p.value.value = value;
    return p;
}

// The frames the simulator received, in order.
inline std::vector<std::string> ReceivedFrames(const probesim::Simulator& sim) {
    std::vector<std::string> out;
    for (const auto& e : sim.frames())
        out.push_back(e.bytes);
    return out;
}

// How many of them were `frame`.
inline int CountOf(const std::vector<std::string>& frames, const std::string& frame) {
    int n = 0;
    for (const std::string& f : frames)
        n += f == frame;
    return n;
}

// The level query to `address` as it goes over the line: "#05?T*".
inline std::string LevelQuery(int address) {
    return "#" + probesim::twoDigits(address) + "?T*";
}

// How many level queries to `address` the simulator received.
inline int LevelQueries(const probesim::Simulator& sim, int address) {
    return CountOf(ReceivedFrames(sim), LevelQuery(address));
}

// Whether `second` came right after `first` somewhere from frame `from` on.
inline bool Follows(const std::vector<std::string>& frames, std::size_t from,
                    const std::string& first, const std::string& second) {
    for (std::size_t i = from; i + 1 < frames.size(); ++i)
        if (frames[i] == first && frames[i + 1] == second)
            return true;
    return false;
}

} // namespace probe::test
