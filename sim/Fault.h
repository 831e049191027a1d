#pragma once

#include "sim/LineTiming.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// What can go wrong with a probe's reply. Every kind shapes level replies; identity replies know
// only silence (and the drop share of ProbeConfig).
enum class FaultKind {
    None,
    Silent,    // never answers
    Late,      // answers intact, but after the console's 0.3 s limit
    Split,     // answers intact, in pieces with gaps between them
    Garbled,   // five bytes, but every "T" turned into "t" (one bit flipped)
    ExtraByte, // the five bytes and one more
    Flood,     // a long stream of bytes without a pause, as from a stuck transmitter
    NoLevel,   // answers identity queries, never a level query
};

// The faults that --chaos draws from.
inline constexpr FaultKind kAllFaults[] = {FaultKind::Silent,    FaultKind::Late,
                                           FaultKind::Split,     FaultKind::Garbled,
                                           FaultKind::ExtraByte, FaultKind::Flood};

struct FaultSetup {
    FaultKind kind = FaultKind::None;
    std::chrono::nanoseconds lateAfter = std::chrono::milliseconds{400}; // since the query
    int pieces = 3;                                                      // split: 2 to 5
    std::chrono::nanoseconds gap = std::chrono::milliseconds{20};        // split: between pieces
    char extraByte = '*';
    std::size_t floodBytes = 2000;
    // A flood is made whole before it goes out: a million bytes (over 17 minutes at 9600 baud)
    // is more than any test needs and little memory.
    static constexpr std::size_t kMostFloodBytes = 1'000'000;
    static constexpr char kFloodByte = 'U'; // 0x55, alternating bits
    bool operator==(const FaultSetup&) const = default;
};

std::string_view faultName(FaultKind kind); // "none", "silent", "late", ... as the options take it
std::optional<FaultKind> faultFromName(std::string_view name);

// Bytes to send at a time after the query was handled.
struct ReplyPiece {
    std::chrono::nanoseconds after;
    std::string bytes;
};

// The pieces that carry an intact level reply under a fault; the reply's own delay is `delay`.
// Silent gives no piece; a late reply ignores `delay` and leaves at fault.lateAfter.
std::vector<ReplyPiece> shapeLevelReply(const std::string& intact, const FaultSetup& fault,
                                        std::chrono::nanoseconds delay);

} // namespace probesim
