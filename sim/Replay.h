#pragma once

#include "sim/LevelSource.h"
#include "sim/ProbeModel.h"
#include "sim/Recording.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace probesim {

// A recording served again (--replay): a probe at every address it holds, with the identity of
// the address's first read, answering each level query with the address's latest read at the
// replay's time: its reading, or silence for a failed read. The replay's time starts at the
// first level query (a scan before it takes none of the recording) and runs `speed` times as
// fast as the recording's clock: the recording's first read is due at the first query, a read
// t later in the recording is due t / speed after it. Before an address's first read is due it
// answers with that read's reading; after its last it keeps answering with the last. A time
// earlier than the row before it counts as that row's time (a clock set back while recording).
class Replay final : public LevelSource {
  public:
    Replay(const Recording& recording, double speed); // speed > 0

    std::optional<float> levelAt(const ProbeConfig& probe, SimTime at) override;

    // One per address, in address order.
    std::vector<ProbeConfig> probes() const;
    // From the first read to the last, at the replay's speed.
    SimTime length() const;
    std::size_t readCount() const { return m_readCount; }

  private:
    struct Step {
        std::int64_t sinceFirstUs; // in the recording's clock
        std::optional<float> reading;
    };

    std::map<int, std::vector<Step>> m_steps;
    std::map<int, std::string> m_identities;
    double m_speed;
    std::int64_t m_lastUs = 0;
    std::size_t m_readCount = 0;
    std::optional<SimTime> m_start;
};

} // namespace probesim
