/*
 * Collects reads into one trend per address, all on a single millisecond clock: m_newestMs is
 * shared, so time read on one probe is also the earliest time for the next read of another.
 */
#include "readings/TrendHistory.h"

#include <algorithm>
#include <limits>

namespace probe {

namespace {

constexpr std::int64_t kLastKeptMs = std::numeric_limits<std::uint32_t>::max();

std::int64_t MsBetween(TrendHistory::TimePoint from, TrendHistory::TimePoint to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

} // namespace

void TrendHistory::levelRead(const LevelRead& read) {
    const std::int64_t ms = std::max<std::int64_t>(MsBetween(m_start, read.ended), m_newestMs);
    if (ms > kLastKeptMs)
        return;
    m_newestMs = static_cast<std::uint32_t>(ms);
    // A read that failed is stored as NaN, so it keeps its time without passing for a level.
    const float value =
        read.status == ReadStatus::Good ? read.value : std::numeric_limits<float>::quiet_NaN();
    m_probes[read.address].add({m_newestMs, value});
}

const ProbeTrend* TrendHistory::probe(int address) const {
    const auto found = m_probes.find(address);
    return found == m_probes.end() ? nullptr : &found->second;
}

std::uint32_t TrendHistory::elapsedMs(TimePoint now) const {
    // The clamp's bounds cannot cross: m_newestMs is 32 bits wide and kLastKeptMs is the largest
    // value it can hold.
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(MsBetween(m_start, now), m_newestMs, kLastKeptMs));
}

std::size_t TrendHistory::memoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& [address, trend] : m_probes)
        bytes += trend.memoryBytes();
    return bytes;
}

} // namespace probe
