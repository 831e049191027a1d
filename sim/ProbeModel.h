#pragma once

#include "sim/Fault.h"
#include "sim/LineTiming.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace probesim {

// The field a probe reads, as a function of simulator time; or, for a field and a recording,
// what a LevelSource gives at the time.
struct Waveform {
    enum class Kind { Constant, Sine, Ramp, Field, Recorded };
    Kind kind = Kind::Constant;
    double value = 0.0; // constant
    double amp = 1.0;   // sine: offset + amp * sin(2 pi t / period)
    double offset = 0.0;
    double from = 0.0; // ramp: from .. to over one period, then again from the start
    double to = 10.0;
    std::chrono::nanoseconds period = std::chrono::seconds{20};
    std::string point = "A1";     // field: where the probe stands first (A1 to D4)
    std::optional<double> biasDb; // field: the probe's own error; unset: from its identity

    bool fromSource() const { return kind == Kind::Field || kind == Kind::Recorded; }
    float at(SimTime t) const;    // 0 for a field or a recording: their LevelSource knows
    std::string describe() const; // "12.5", "sine amp=5 period=20s offset=10", ...
    bool operator==(const Waveform&) const = default;
};

// One FT71W probe on the bus.
struct ProbeConfig {
    int address = 1; // 0 to 99; a probe at 00 answers instead of the switch box
    std::string ident = "FT71W";
    std::string leadIn; // empty, or text ending in "#" sent before the identity
    Waveform value;
    std::chrono::nanoseconds delay{0}; // from the query to the reply
    FaultSetup fault;
    double dropShare = 0.0; // chance, 0 to 1, that a query goes unanswered

    std::string describe() const; // one line for the start-up banner
    double fieldBiasDb() const;   // in the chamber: its bias, given or from its identity
    bool operator==(const ProbeConfig&) const = default;
};

// The four bytes of an IEEE-754 single, least significant byte first.
std::array<std::uint8_t, 4> levelBytes(float value);
// "T" and the four bytes: the level reply as the probe sends it.
std::string levelReply(float value);
// Lead-in, identity, "*".
std::string identityReply(const ProbeConfig& probe);

// "05", "12": how addresses are written on the bus.
std::string twoDigits(int address);
// "250ms", "1.5s": a duration as the options take it.
std::string durationText(std::chrono::nanoseconds d);

} // namespace probesim
