/*
 * Names the faults and bends an intact level reply into the pieces that a faulty probe sends. One
 * table serves the names in both directions. shapeLevelReply depends on its arguments alone; any
 * random choice of a fault is made before it is called.
 */
#include "sim/Fault.h"

#include <algorithm>
#include <array>
#include <utility>

namespace probesim {

namespace {

// A kind without a row here is named "?", which faultFromName does not take back.
constexpr std::array<std::pair<FaultKind, std::string_view>, 8> kNames{{
    {FaultKind::None, "none"},
    {FaultKind::Silent, "silent"},
    {FaultKind::Late, "late"},
    {FaultKind::Split, "split"},
    {FaultKind::Garbled, "garbled"},
    {FaultKind::ExtraByte, "extra"},
    {FaultKind::Flood, "flood"},
    {FaultKind::NoLevel, "nolevel"},
}};

} // namespace

std::string_view faultName(FaultKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind)
            return name;
    return "?";
}

std::optional<FaultKind> faultFromName(std::string_view name) {
    for (const auto& [k, n] : kNames)
        if (n == name)
            return k;
    return std::nullopt;
}

std::vector<ReplyPiece> shapeLevelReply(const std::string& intact, const FaultSetup& fault,
                                        std::chrono::nanoseconds delay) {
    switch (fault.kind) {
    case FaultKind::None:
        return {{delay, intact}};
    case FaultKind::Silent:
    case FaultKind::NoLevel:
        return {};
    case FaultKind::Late:
        // lateAfter replaces the normal delay; the two are not added.
        return {{fault.lateAfter, intact}};
    case FaultKind::Split: {
        // At least one piece and at most one per byte: for 5 bytes, 9 pieces become 5 and -1
        // becomes 1. The inner max has to come before the cast, which would turn a negative number
        // into a huge size.
        const std::size_t n =
            std::clamp<std::size_t>(static_cast<std::size_t>(std::max(fault.pieces, 1)), 1,
                                    std::max<std::size_t>(intact.size(), 1));
        std::vector<ReplyPiece> pieces;
        std::size_t pos = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // Spread the bytes evenly, the longer pieces first: 5 in 3 gives 2, 2, 1.
            const std::size_t len = intact.size() / n + (i < intact.size() % n ? 1 : 0);
            pieces.push_back({delay + fault.gap * static_cast<long>(i), intact.substr(pos, len)});
            pos += len;
        }
        return pieces;
    }
    case FaultKind::Garbled: {
        std::string bytes = intact;
        std::replace(bytes.begin(), bytes.end(), 'T', 't');
        return {{delay, bytes}};
    }
    case FaultKind::ExtraByte:
        return {{delay, intact + fault.extraByte}};
    case FaultKind::Flood:
        return {{delay, std::string(fault.floodBytes, FaultSetup::kFloodByte)}};
    }
    return {};
}

} // namespace probesim
