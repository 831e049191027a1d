#pragma once

#include <cstdint>

namespace probe::test {

// The lamp colours a panel must show, as 0xBBGGRR: what the tests expect, written down once.
constexpr std::uint32_t kGreen = 0x00FF00; // being asked
constexpr std::uint32_t kGrey = 0xC0C0C0;  // a good read
constexpr std::uint32_t kRed = 0x0000FF;   // a failed read

} // namespace probe::test
