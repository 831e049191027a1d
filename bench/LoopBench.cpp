// What a poll costs the host: the polling loop on a line that is not paced.
#include "Benches.h"
#include "ConsoleRig.h"
#include "console/ConsoleAlarms.h"
#include "values/DisplayUnit.h"

#include <chrono>
#include <stdexcept>

namespace probe::bench {

using namespace std::chrono_literals;

// Each sample is one stretch of polling: its wall and CPU seconds are divided by the level frames
// the simulated bus counted, so the divisor is what reached the line. The link alone is measured
// in the same round, so both see similar machine load.
std::vector<Figure> UnpacedLoopBench(ConsoleRig& rig, SimBus& bus, const Options& options) {
    Progress("unpaced bus: host time per poll, %d samples", options.repeats);
    Figure cost("host_ms_per_poll", "host time per poll, unpaced", "ms");
    Series linkAlone;
    Series cpu;
    const auto length = options.quick ? 400ms : 800ms;
    for (int i = 0; i < options.repeats; ++i) {
        // The frame count comes from these logs, so without clearing them the stretches before
        // would be counted in and the cost per poll would come out too low.
        bus.sim().clearLogs();
        const Stretch run = rig.pollFor(length);
        rig.requireAllRead(kBusProbes);
        const int polls = bus.levelFrames();
        // Seconds to ms per poll: 0.8 s over 4000 polls gives 0.2 ms.
        cost.measured.add(1000 * run.wall / polls);
        cpu.add(1000 * run.cpu / polls);
        // linkAlone gives a rate, so it is inverted: 5000 polls/s is 0.2 ms per poll.
        linkAlone.add(1000 / rig.linkAlone(1, kBusProbes, 4));
    }

    // For comparison: painting the whole window with its 42 panels, and one event pump.
    Series repaint;
    Series pump;
    for (int i = 0; i < options.repeats; ++i) {
        constexpr int kTimes = 50;
        StretchTimer t;
        for (int k = 0; k < kTimes; ++k)
            rig.form().repaint();
        repaint.add(1000 * t.stop().wall / kTimes);
        // A fresh timer, so that the 50 repaints do not count towards the event pump.
        t = StretchTimer();
        for (int k = 0; k < kTimes; ++k)
            rig.form().runPendingEvents();
        pump.add(1000 * t.stop().wall / kTimes);
    }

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

std::vector<Figure> UnpacedUnitBench(ConsoleRig& rig, SimBus& bus, const Options& options) {
    Progress("unpaced bus: host time per poll in dB(uV/m) beside V/m, %d samples", options.repeats);
    Figure cost("host_ms_per_poll_db", "host time per poll, unpaced, panels in dB(uV/m)", "ms");
    cost.referenceTitle = "panels in V/m";
    Series ratio;
    const auto length = options.quick ? 400ms : 800ms;
    ConsoleAlarms& alarms = rig.assembly().alarms();
    // The unit changes before the timer starts, so the switch itself is not in the figure.
    const auto msPerPoll = [&](DisplayUnit unit) {
        alarms.setUnit(unit);
        bus.sim().clearLogs();
        const Stretch run = rig.pollFor(length);
        rig.requireAllRead(kBusProbes);
        return 1000 * run.wall / bus.levelFrames();
    };
    for (int i = 0; i < options.repeats; ++i) {
        // The order turns round from sample to sample, so that neither always runs first.
        double volts = 0;
        double decibels = 0;
        if (i % 2 == 1) {
            decibels = msPerPoll(DisplayUnit::DecibelMicrovoltPerMetre);
            volts = msPerPoll(DisplayUnit::VoltsPerMetre);
        } else {
            volts = msPerPoll(DisplayUnit::VoltsPerMetre);
            decibels = msPerPoll(DisplayUnit::DecibelMicrovoltPerMetre);
        }
        cost.measured.add(decibels);
        cost.reference.add(volts);
        // Divided pair by pair, so that slow drift of the machine largely cancels out: 0.30 ms
        // beside 0.24 ms gives 1.25.
        ratio.add(decibels / volts);
    }
    // The rig is the caller's, and a last sample with even i leaves it in decibels.
    alarms.setUnit(DisplayUnit::VoltsPerMetre);
    cost.judge("x V/m", ratio, Figure::Goal::ReportOnly, 0);
    // Both texts are the same field strength: 12.5 V/m is 12.5e6 µV/m, and 20 log10 of that is
    // 141.938.
    cost.note = "42 panels at scale 0.5, where \"141.938  dBµV/m\" is wider than its field and "
                "\"12.500  V\\m\" is not";
    return {cost};
}

} // namespace probe::bench
