// The trend history's memory: every probe of a full bus read at the line's limit, hour after hour
// of wall-clock time handed in, as the polling loop hands its reads to the history.
#include "Benches.h"
#include "ConsoleRig.h"

#include "readings/TrendHistory.h"

#include <chrono>

namespace probe::bench {

Figure TrendMemoryBench() {
    Progress("trend history: %d probes read at the line's limit for 24 hours of handed-in time",
             kBusProbes);
    using namespace std::chrono;
    const system_clock::time_point start{};
    TrendHistory history(start);
    // One poll every 1 / 87.3 s, the probes in turn.
    const auto pollTime =
        duration_cast<system_clock::duration>(duration<double>(1.0 / kLinePollsPerSecond));
    Figure memory("trend_memory_kib_per_probe_hour", "trend history per probe-hour, 42 probes",
                  "KiB");
    Series perProbe; // KiB per probe at the end of each hour
    LevelRead read;
    read.status = ReadStatus::Good;
    system_clock::time_point now = start;
    for (int hour = 1; hour <= 24; ++hour) {
        const system_clock::time_point end = start + hours(hour);
        for (int a = 1; now < end; a = a % kBusProbes + 1, now += pollTime) {
            read.ended = now;
            read.address = a;
            read.value = static_cast<float>(a) + static_cast<float>(hour) * 0.01f;
            history.levelRead(read);
        }
        const double kib = static_cast<double>(history.memoryBytes()) / 1024 / kBusProbes;
        if (hour == 1 || hour == 2 || hour == 8 || hour == 24)
            memory.extras.emplace_back("kib_per_probe_after_" + std::to_string(hour) + "h", kib);
        if (hour <= 8)
            memory.measured.add(kib / hour);
        perProbe.add(kib);
    }
    memory.note = "KiB per probe-hour over the first 1 to 8 hours, every probe read about twice a "
                  "second; a probe's history after 24 h holds " +
                  Number(perProbe.max()) + " KiB (after 1 h " + Number(perProbe.values[0]) +
                  ", 8 h " + Number(perProbe.values[7]) + ")";
    return memory;
}

} // namespace probe::bench
