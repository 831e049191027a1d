// The polling loop and the scan against what the line allows, and what a poll costs the host.
#include "Benches.h"
#include "ConsoleRig.h"

#include "ProbeQueries.h"

#include <chrono>
#include <stdexcept>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;

constexpr double kClearingPause = 0.050; // seconds after each clearing frame
constexpr int kFrameBytes = 6;           // "#NN?v*", "#NN?T*"

QByteArray prefixOf(int address) {
    return '#' + QByteArray::number(address).rightJustified(2, '0');
}

// Every probe still switched on with a fresh reading: a run that lost replies measured
// something else.
void requireAllRead(ConsoleRig& rig, int probes) {
    for (int a = 1; a <= probes; ++a) {
        const DeviceRec& e = rig.state().Devices[a];
        if (e.Polling == 0 || e.FailCount != 0)
            throw std::runtime_error("probe " + std::to_string(a) + " failed a read while polling");
    }
}

// The link alone: ReadLevel over 01 to 42, nothing else. Polls per second.
double linkAlonePasses(ConsoleRig& rig, int passes) {
    const StretchTimer timer;
    int polls = 0;
    QByteArray reply;
    for (int pass = 0; pass < passes; ++pass)
        for (int a = 1; a <= kBusProbes; ++a) {
            if (!ReadLevel(rig.link(), prefixOf(a), reply))
                throw std::runtime_error("the link alone lost a reply of " + std::to_string(a));
            ++polls;
        }
    return polls / timer.stop().wall;
}

double scanFloorSeconds() {
    double replyBytes = 0;
    for (int a = 1; a <= kBusProbes; ++a)
        replyBytes += static_cast<double>(InstantProbe(a).ident.size() + 1); // and its "*"
    const double wireBytes = 2 * kBusProbes * kFrameBytes + replyBytes;
    return kBusProbes * kClearingPause + wireBytes / kLineBytesPerSecond;
}

} // namespace

std::vector<Figure> PacedLoopBench(const Options& options) {
    Progress("paced bus: scan of 01 to %d", kBusProbes);
    SimBus bus(true, kBusProbes);
    ConsoleRig rig(bus);

    Figure scan("scan_paced", "scan 01-42, 42 probes, paced", "s");
    scan.referenceTitle = "floor";
    const double floor = scanFloorSeconds();
    const int scans = options.quick ? 2 : 3;
    for (int i = 0; i < scans; ++i) {
        scan.measured.add(rig.scan(kBusProbes).wall);
        scan.reference.add(floor);
    }
    scan.judge("x floor", Ratios(scan.measured, scan.reference), Figure::Goal::AtMost, 1.05);
    scan.note = "floor = 42 x 50 ms clearing pauses + the wire time of 84 frames and 42 identity "
                "replies at 960 bytes/s; a clearing frame goes out during its own pause, so a scan "
                "can take up to 42 x 6 byte times (0.26 s) less";

    Figure paced("polls_paced", "level polls/s, loop, paced", "polls/s");
    paced.referenceTitle = "line limit";
    Series linkAlone;
    const auto length = options.quick ? 800ms : 1500ms;
    Progress("paced bus: polling loop and the link alone, %d samples each", options.repeats);
    for (int i = 0; i < options.repeats; ++i) {
        bus.sim().clearLogs();
        const Stretch run = rig.pollFor(length);
        requireAllRead(rig, kBusProbes);
        paced.measured.add(bus.levelFrames() / run.wall);
        paced.reference.add(kLinePollsPerSecond);
        linkAlone.add(linkAlonePasses(rig, 2));
    }
    paced.judge("x limit", Ratios(paced.measured, paced.reference), Figure::Goal::AtLeast, 0.97);

    // Where the time beyond the line goes: probe-sim paces the line as a real one (11 byte times
    // a poll), so what a poll takes beyond them is the pty, the simulator and the console; the
    // link alone on the same line shows the first two with the least of the third.
    const double lineMs = 1000 / kLinePollsPerSecond;
    Series beyondLine;
    Series loopMs;
    for (std::size_t i = 0; i < paced.measured.values.size(); ++i) {
        beyondLine.add(1000 / paced.measured.values[i] - lineMs);
        loopMs.add(1000 / paced.measured.values[i] - 1000 / linkAlone.values[i]);
    }
    paced.extras = {{"link_alone_polls_per_s", linkAlone.median()},
                    {"link_alone_to_limit", linkAlone.median() / kLinePollsPerSecond},
                    {"ms_per_poll_beyond_the_line", beyondLine.median()},
                    {"loop_ms_per_poll_beyond_link", loopMs.median()}};
    paced.note =
        "a poll takes " + MedianAndSpread(beyondLine, "ms") +
        " beyond its 11 byte times; the link alone (ReadLevel over 01-42, no window) made " +
        MedianAndSpread(linkAlone, "polls/s") + ", and the loop adds " +
        MedianAndSpread(loopMs, "ms") + " per poll to it";
    return {paced, scan};
}

std::vector<Figure> UnpacedLoopBench(ConsoleRig& rig, SimBus& bus, const Options& options) {
    Progress("unpaced bus: host time per poll, %d samples", options.repeats);
    Figure cost("host_ms_per_poll", "host time per poll, unpaced", "ms");
    Series linkAlone;
    Series cpu;
    const auto length = options.quick ? 400ms : 800ms;
    for (int i = 0; i < options.repeats; ++i) {
        bus.sim().clearLogs();
        const Stretch run = rig.pollFor(length);
        requireAllRead(rig, kBusProbes);
        const int polls = bus.levelFrames();
        cost.measured.add(1000 * run.wall / polls);
        cpu.add(1000 * run.cpu / polls);
        linkAlone.add(1000 / linkAlonePasses(rig, 4));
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

} // namespace probe::bench
