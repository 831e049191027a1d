// What a poll costs the host: the polling loop on a line that is not paced.
#include "Benches.h"
#include "ConsoleRig.h"

#include <chrono>
#include <stdexcept>

namespace probe::bench {

using namespace std::chrono_literals;

std::vector<Figure> UnpacedLoopBench(ConsoleRig& rig, SimBus& bus, const Options& options) {
    Progress("unpaced bus: host time per poll, %d samples", options.repeats);
    Figure cost("host_ms_per_poll", "host time per poll, unpaced", "ms");
    Series linkAlone;
    Series cpu;
    const auto length = options.quick ? 400ms : 800ms;
    for (int i = 0; i < options.repeats; ++i) {
        // The frame count must cover this sample alone, as the wall and CPU times are divided by
        // it: 0.8 s over 2000 polls gives 0.4 ms.
        bus.sim().clearLogs();
        const Stretch run = rig.pollFor(length);
        rig.requireAllRead(kBusProbes);
        const int polls = bus.levelFrames();
        cost.measured.add(1000 * run.wall / polls);
        cpu.add(1000 * run.cpu / polls);
        // linkAlone gives polls per second, so 2500 becomes 0.4 ms. Measured in the same round as
        // the loop, it meets similar conditions on the host.
        linkAlone.add(1000 / rig.linkAlone(1, kBusProbes, 4));
    }

    // For comparison: painting the whole window with its 42 panels, and one event pump.
    Series repaint;
    Series pump;
    for (int i = 0; i < options.repeats; ++i) {
        constexpr int kTimes = 50;
        // One paint is too short to time well, so each sample is the mean of 50. repaint() paints
        // at once, whereas update() would merge the requests into a single paint.
        StretchTimer t;
        for (int k = 0; k < kTimes; ++k)
            rig.form().repaint();
        repaint.add(1000 * t.stop().wall / kTimes);
        t = StretchTimer();
        for (int k = 0; k < kTimes; ++k)
            rig.form().runPendingEvents();
        pump.add(1000 * t.stop().wall / kTimes);
    }

    // Only the loop's own cost is judged, against at most 0.5 ms; the other series are reported
    // beside it as medians.
    cost.judge("ms", cost.measured, Figure::Goal::AtMost, 0.5);
    cost.extras = {{"process_cpu_ms_per_poll", cpu.median()},
                   {"link_alone_ms_per_poll", linkAlone.median()},
                   {"whole_window_paint_ms", repaint.median()},
                   {"run_pending_events_ms", pump.median()}};
    cost.note = "process CPU " + MedianAndSpread(cpu, "ms") + " per poll; the link alone " +
                MedianAndSpread(linkAlone, "ms") + "; painting the whole window once " +
                MedianAndSpread(repaint, "ms") + "; one runPendingEvents() " +
                MedianAndSpread(pump, "ms");
    return {cost};
}

} // namespace probe::bench
