#pragma once

#include "alarms/AlarmJudge.h"

#include <cstdint>
#include <optional>

namespace probe {

// The colours of the alarms' states, 0xBBGGRR, none of them the lamp's green, grey or red: the
// reading field's background in the window, and the same on the lab board (board/board.css), so
// that a state looks alike wherever it shows. Normal has none: the field keeps its face.
inline constexpr std::uint32_t kWarningColour = 0x80FFFF; // pale yellow
inline constexpr std::uint32_t kAlarmColour = 0x0080FF;   // orange
inline constexpr std::uint32_t kLowColour = 0xFFC080;     // pale blue

inline std::optional<std::uint32_t> AlarmColour(AlarmState state) {
    switch (state) {
    case AlarmState::Normal:
        return std::nullopt;
    case AlarmState::Warning:
        return kWarningColour;
    case AlarmState::Alarm:
        return kAlarmColour;
    case AlarmState::Low:
        return kLowColour;
    }
    return std::nullopt;
}

// Halfway to white: a state no longer renewed (its probe switched off).
inline std::uint32_t Paler(std::uint32_t bgr) {
    std::uint32_t paler = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (bgr >> shift) & 0xFFu;
        paler |= (c + (0xFFu - c) / 2) << shift;
    }
    return paler;
}

} // namespace probe
