/*
 * Computes what a simulated probe reads at a given time and builds the bytes it answers with.
 * Waveform::at gives the level, levelReply packs such a float behind a "T", and identityReply
 * joins the identity text. The describe methods put the same settings into words with twoDigits
 * and durationText. No state is kept between calls, so equal inputs give equal results.
 */
#include "sim/ProbeModel.h"

#include "sim/ChamberModel.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <sstream>

namespace probesim {

float Waveform::at(SimTime t) const {
    const double period_s = std::chrono::duration<double>(period).count();
    const double t_s = std::chrono::duration<double>(t).count();
    switch (kind) {
    case Kind::Constant:
        return static_cast<float>(value);
    case Kind::Sine:
        // Without a positive period the division below would give infinity or NaN; the sine then
        // rests at its offset.
        if (period_s <= 0)
            return static_cast<float>(offset);
        return static_cast<float>(offset + amp * std::sin(2 * std::numbers::pi * t_s / period_s));
    case Kind::Ramp:
        if (period_s <= 0)
            return static_cast<float>(from);
        // The end value is approached but not reached: from 0 to 10 over 20 s gives 2.5 at 5 s and
        // is back at 0 at 20 s.
        return static_cast<float>(from + (to - from) * std::fmod(t_s, period_s) / period_s);
    case Kind::Field:
    case Kind::Recorded:
        break;
    }
    return 0.0f;
}

std::string Waveform::describe() const {
    std::ostringstream s;
    switch (kind) {
    case Kind::Constant:
        s << value;
        break;
    case Kind::Sine:
        s << "sine amp=" << amp << " period=" << durationText(period) << " offset=" << offset;
        break;
    case Kind::Ramp:
        s << "ramp from=" << from << " to=" << to << " period=" << durationText(period);
        break;
    case Kind::Field:
        s << "the chamber's field at " << point;
        break;
    case Kind::Recorded:
        s << "as recorded";
        break;
    }
    return s.str();
}

std::string ProbeConfig::describe() const {
    std::ostringstream s;
    s << "probe " << twoDigits(address) << "  \"" << leadIn << ident << "*\"  value "
      << value.describe();
    if (value.kind == Waveform::Kind::Field)
        s << "  bias " << fieldBiasDb() << " dB";
    if (delay.count() > 0)
        s << "  delay " << durationText(delay);
    if (fault.kind != FaultKind::None)
        s << "  fault " << faultName(fault.kind);
    if (dropShare > 0)
        s << "  drop " << dropShare;
    return s.str();
}

double ProbeConfig::fieldBiasDb() const {
    // A bias given as 0 still counts as given; the identity decides only when the optional is
    // unset.
    return value.biasDb ? *value.biasDb : probeBiasDb(ident);
}

std::array<std::uint8_t, 4> levelBytes(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    // Shifting makes the order independent of the host: 12.5 is 0x41480000 and goes out as 00 00
    // 48 41.
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::string levelReply(float value) {
    std::string reply = "T";
    // The bytes may be zero, so the reply's length must come from size(), not from a terminator.
    for (std::uint8_t b : levelBytes(value))
        reply += static_cast<char>(b);
    return reply;
}

std::string identityReply(const ProbeConfig& probe) {
    return probe.leadIn + probe.ident + "*";
}

std::string twoDigits(int address) {
    std::string s = std::to_string(address);
    return s.size() < 2 ? "0" + s : s;
}

std::string durationText(std::chrono::nanoseconds d) {
    using namespace std::chrono;
    std::ostringstream s;
    // Seconds are used only when at most one decimal is needed: 1500 ms gives "1.5s", but 1250 ms
    // stays "1250ms", and 1500 us gives "1500us".
    if (d >= seconds{1} && d % milliseconds{100} == nanoseconds{0})
        s << duration<double>(d).count() << "s";
    else if (d % milliseconds{1} == nanoseconds{0})
        s << duration_cast<milliseconds>(d).count() << "ms";
    else
        s << duration<double, std::micro>(d).count() << "us";
    return s.str();
}

} // namespace probesim
