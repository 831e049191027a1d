#pragma once

#include "readings/LevelRead.h"
#include "readings/ProbeTrend.h"

#include <chrono>
#include <cstdint>
#include <map>

namespace probe {

// The trend of every probe the polling loop reads, from its first read, whether a trend window
// shows it or not. It belongs to the bus address: a later scan that moves the probe to another
// panel changes nothing here.
//
// Time on a trend is the read's wall-clock end (LevelRead::ended) less the console's start, in
// milliseconds: the same clock that stamps the recording and the broker's messages, so a chart
// and a recorded row of one read agree. Should the wall clock be set back, time on the trends
// stands still until it has caught up (a trend never runs backwards); set forward, it jumps, as a
// pause would. The milliseconds fit 32 bits for 49.7 days; reads after that are not kept.
//
// Memory: ProbeTrend::kMaxBytes (606,208 bytes) per address ever read at most; 58.5 KiB per
// probe-hour at the full rate of 42 probes until then.
class TrendHistory final : public ReadingOutput {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit TrendHistory(TimePoint start) : m_start(start) {}

    void levelRead(const LevelRead& read) override;

    // The trend of the probe at `address`; null before its first read.
    const ProbeTrend* probe(int address) const;

    // Milliseconds since the start at wall-clock time `now`, as a trend counts them: never before
    // the newest read kept.
    std::uint32_t elapsedMs(TimePoint now) const;

    TimePoint start() const { return m_start; }

    // Every trend's memory together.
    std::size_t memoryBytes() const;

  private:
    TimePoint m_start;
    std::uint32_t m_newestMs = 0;
    std::map<int, ProbeTrend> m_probes;
};

} // namespace probe
