// The polling loop on the paced line, beside a bare poller on the same line, on the platform this
// process runs on (offscreen in probe-bench itself, xcb in its child under Xvfb): polls per
// second, their ratio to the bare poller, and what each poll takes beyond the bare poller's.
#include "BarePoller.h"
#include "Benches.h"
#include "ConsoleRig.h"
#include "Features.h"
#include "LampWindow.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kClearingPause = 0.050; // seconds after each clearing frame
constexpr int kQueryFrameBytes = 6;      // "#NN?v*", "#NN?T*"
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kGrey = 0xC0C0C0;

// One stretch of polling as probe-sim saw it.
struct PacedRun {
    double pollsPerSecond = 0;
    Series gaps; // ms per poll beyond its 11 byte times
};

// A way of polling the line for a while; returns the wall seconds it took.
using Poller = std::function<double(std::chrono::milliseconds)>;

PacedRun observe(SimBus& bus, const Poller& poller, std::chrono::milliseconds length) {
    bus.sim().clearLogs();
    const double wall = poller(length);
    PacedRun run;
    run.pollsPerSecond = bus.levelFrames() / wall;
    for (double g : bus.pollGaps())
        run.gaps.add(g);
    return run;
}

// Each poller once a round, the order turning round by round so that none always follows the
// same one; runs[p][round].
std::vector<std::vector<PacedRun>> alternate(SimBus& bus, const std::vector<Poller>& pollers,
                                             int rounds, std::chrono::milliseconds length) {
    std::vector<std::vector<PacedRun>> runs(pollers.size());
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < pollers.size(); ++i) {
            const std::size_t p = (i + static_cast<std::size_t>(r)) % pollers.size();
            runs[p].push_back(observe(bus, pollers[p], length));
        }
    return runs;
}

// The bare poller over first to last, with the console's port closed meanwhile.
Poller barePoller(ConsoleRig& rig, SimBus& bus, int last, BarePoller::Hooks hooks = {}) {
    return [&rig, &bus, last, hooks](std::chrono::milliseconds length) {
        rig.releasePort();
        double wall = 0;
        {
            BarePoller bare(bus.device());
            const StretchTimer timer;
            bare.pollFor(1, last, length, hooks);
            wall = timer.stop().wall;
        }
        rig.retakePort();
        return wall;
    };
}

Poller consoleLoop(ConsoleRig& rig, int probes) {
    return [&rig, probes](std::chrono::milliseconds length) {
        const double wall = rig.pollFor(length).wall;
        rig.requireAllRead(probes);
        return wall;
    };
}

Series pollsPerSecond(const std::vector<PacedRun>& runs) {
    Series s;
    for (const PacedRun& r : runs)
        s.add(r.pollsPerSecond);
    return s;
}

Series gapQuantile(const std::vector<PacedRun>& runs, double q) {
    Series s;
    for (const PacedRun& r : runs)
        s.add(r.gaps.quantile(q));
    return s;
}

// What a poll of `runs` takes beyond the bare poller's, sample beside sample, at quantile q of
// each sample's polls.
Series beyond(const std::vector<PacedRun>& runs, const std::vector<PacedRun>& bare, double q) {
    Series s;
    for (std::size_t i = 0; i < std::min(runs.size(), bare.size()); ++i)
        s.add(runs[i].gaps.quantile(q) - bare[i].gaps.quantile(q));
    return s;
}

std::string percentText(double q) {
    return "p" + std::to_string(static_cast<int>(q * 100 + 0.5));
}

// The three figures of one poller beside the bare poller: polls per second against the bare
// poller's, and the time per poll beyond the bare poller's at p50 and p90.
struct Versus {
    std::string key;   // "loop_xcb_42"
    std::string title; // "paced loop, xcb, 42 panels"
    bool goals;        // the goals of the real display server apply
};

std::vector<Figure> versusBare(const Versus& v, const std::vector<PacedRun>& runs,
                               const std::vector<PacedRun>& bare) {
    const auto goal = v.goals ? Figure::Goal::AtLeast : Figure::Goal::ReportOnly;
    Figure rate("polls_" + v.key, v.title + ", polls/s", "polls/s");
    rate.measured = pollsPerSecond(runs);
    rate.referenceTitle = "bare poller";
    rate.reference = pollsPerSecond(bare);
    rate.judge("x bare", Ratios(rate.measured, rate.reference), goal, 0.98);

    std::vector<Figure> figures{rate};
    for (double q : {0.5, 0.9}) {
        const std::string pq = percentText(q);
        Figure more("beyond_bare_" + pq + "_" + v.key,
                    v.title + ", ms per poll beyond the bare poller, " + pq, "ms");
        more.measured = beyond(runs, bare, q);
        more.referenceTitle = "bare poller's own " + pq;
        more.reference = gapQuantile(bare, q);
        const bool judged = v.goals && q == 0.5;
        more.judge("ms", more.measured, judged ? Figure::Goal::AtMost : Figure::Goal::ReportOnly,
                   0.15);
        figures.push_back(more);
    }
    figures.back().note = "per poll, from the reply's last byte to the next frame at probe-sim, "
                          "less the bare poller's in the run beside it; the reference is the bare "
                          "poller's own time beyond 11 byte times (pty and probe-sim included)";
    return figures;
}

double scanFloorSeconds() {
    // The clearing frames go out inside their own 50 ms pauses; the identity pass adds its frames
    // and replies on the wire.
    double replyBytes = 0;
    for (int a = 1; a <= kBusProbes; ++a)
        replyBytes += static_cast<double>(InstantProbe(a).ident.size() + 1); // and its "*"
    const double wireBytes = kBusProbes * kQueryFrameBytes + replyBytes;
    return kBusProbes * kClearingPause + wireBytes / kLineBytesPerSecond;
}

Figure scanFigure(ConsoleRig& rig, const Options& options) {
    Figure scan("scan_paced", "scan 01-42, 42 probes, paced", "s");
    scan.referenceTitle = "floor";
    const double floor = scanFloorSeconds();
    const int scans = options.quick ? 2 : 3;
    for (int i = 0; i < scans; ++i) {
        scan.measured.add(rig.scan(kBusProbes).wall);
        scan.reference.add(floor);
    }
    scan.judge("x floor", Ratios(scan.measured, scan.reference), Figure::Goal::AtMost, 1.05);
    scan.note = "floor (a constant) = 42 x 50 ms clearing pauses, each clearing frame on the wire "
                "inside its own pause, + the identity pass on the wire: 42 frames and 42 replies "
                "at 960 bytes/s";
    return scan;
}

} // namespace

std::vector<Figure> PacedLoopBench(const Options& options) {
    const std::string platform = QGuiApplication::platformName().toStdString();
    const bool display = platform != "offscreen";
    Progress("paced bus on %s: scan of 01 to %d", platform.c_str(), kBusProbes);
    SimBus bus(true, kBusProbes);
    ConsoleRig rig(bus);
    std::vector<Figure> figures;
    const auto keep = [&figures](std::vector<Figure> more) {
        figures.insert(figures.end(), more.begin(), more.end());
    };

    // Offscreen the scan is a figure of its own; on a display server it only lays out the panels.
    std::optional<Figure> scan;
    if (display)
        rig.scan(kBusProbes);
    else
        scan = scanFigure(rig, options);
    const auto length = options.quick ? 800ms : 1500ms;

    // 42 panels: the loop, the bare poller and the link alone (ReadLevel through QSerialPort, no
    // window), which tells the serial port's share from the window's.
    Progress("paced bus on %s, 42 panels: loop, bare poller and link alone, %d rounds",
             platform.c_str(), options.repeats);
    const auto runs42 = alternate(bus,
                                  {consoleLoop(rig, kBusProbes), barePoller(rig, bus, kBusProbes),
                                   [&rig](std::chrono::milliseconds span) {
                                       const auto end = Clock::now() + span;
                                       const StretchTimer timer;
                                       while (Clock::now() < end)
                                           rig.linkAlone(1, kBusProbes, 1);
                                       return timer.stop().wall;
                                   }},
                                  options.repeats, length);
    std::vector<Figure> loop42 =
        versusBare({platform + "_42", "paced loop, " + platform + ", 42 panels", display},
                   runs42[0], runs42[1]);
    const Series link = pollsPerSecond(runs42[2]);
    const Series linkToBare = Ratios(link, pollsPerSecond(runs42[1]));
    loop42.front().extras = {
        {"link_alone_polls_per_s", link.median()},
        {"link_alone_x_bare", linkToBare.median()},
        {"bare_x_limit", pollsPerSecond(runs42[1]).median() / kLinePollsPerSecond}};
    loop42.front().note = "the link alone (ReadLevel over 01-42 through QSerialPort, no window) "
                          "made " +
                          MedianAndSpread(link, "polls/s") + ", x bare " +
                          Number(linkToBare.median()) + "; the bare poller " +
                          Number(pollsPerSecond(runs42[1]).median() / kLinePollsPerSecond) +
                          " x the line's limit";

    if (!display) {
        // The goal set before the bare poller existed: the loop against the line's limit.
        Figure limit("polls_paced", "level polls/s, loop, paced, offscreen, 42 panels", "polls/s");
        limit.measured = pollsPerSecond(runs42[0]);
        limit.referenceTitle = "line limit";
        for (std::size_t i = 0; i < runs42[0].size(); ++i)
            limit.reference.add(kLinePollsPerSecond);
        limit.judge("x limit", Ratios(limit.measured, limit.reference), Figure::Goal::AtLeast,
                    0.97);
        limit.note = "line limit (a constant): 11 bytes a poll at 960 bytes/s";
        figures.push_back(limit);
    }

    // The options that write, send or draw readings, each beside the same loop without it.
    std::vector<Figure> features;
    QTemporaryDir folder;
    for (const Feature& feature : ConsoleFeatures(folder)) {
        Progress("paced bus on %s, 42 panels: loop %s and without, %d rounds", platform.c_str(),
                 feature.title.c_str(), options.repeats);
        const Poller with = [&rig, &feature](std::chrono::milliseconds span) {
            const auto on = feature.start(rig);
            const double wall = rig.pollFor(span).wall;
            rig.requireAllRead(kBusProbes);
            return wall;
        };
        const auto least = options.quick ? feature.least / 2 : feature.least;
        const auto runs = alternate(bus, {with, consoleLoop(rig, kBusProbes)}, options.repeats,
                                    std::max(length, least));
        Figure f("polls_" + feature.key + "_" + platform,
                 "paced loop " + feature.title + ", " + platform + ", 42 panels", "polls/s");
        f.measured = pollsPerSecond(runs[0]);
        f.referenceTitle = "without";
        f.reference = pollsPerSecond(runs[1]);
        f.judge("x without", Ratios(f.measured, f.reference), Figure::Goal::AtLeast, feature.goal);
        const Series more = beyond(runs[0], runs[1], 0.5);
        f.extras = {{"ms_per_poll_beyond_without_p50", more.median()}};
        f.note =
            "a poll takes " + MedianAndSpread(more, "ms") + " beyond the loop without it (p50)";
        features.push_back(f);
        if (feature.longestGoal > 0) {
            // The turnaround of the slowest poll of each sample: what a stall at an event point
            // costs the line, once in a while, where the rate hardly shows it.
            Figure longest("longest_poll_" + feature.key + "_" + platform,
                           "paced loop " + feature.title + ", " + platform +
                               ", 42 panels, the slowest poll's turnaround",
                           "ms");
            longest.measured = gapQuantile(runs[0], 1.0);
            longest.referenceTitle = "without";
            longest.reference = gapQuantile(runs[1], 1.0);
            longest.judge("ms", longest.measured, Figure::Goal::AtMost, feature.longestGoal);
            longest.note = "per sample, the longest time from a reply's last byte to the next "
                           "frame, beyond the line's 11 byte times";
            features.push_back(longest);
        }
    }

    Progress("paced bus on %s, 4 panels: loop and bare poller, %d rounds", platform.c_str(),
             options.repeats);
    rig.scan(4);
    const auto runs4 =
        alternate(bus, {consoleLoop(rig, 4), barePoller(rig, bus, 4)}, options.repeats, length);
    keep(versusBare({platform + "_4", "paced loop, " + platform + ", 4 panels", display}, runs4[0],
                    runs4[1]));
    keep(loop42);
    keep(features);

    // The floor a window sets: the bare poller with one lamp of its own, painted green before
    // each frame and grey after each reply, as the console paints its lamps.
    Progress("paced bus on %s: a window with one lamp beside the bare poller, %d rounds",
             platform.c_str(), options.repeats);
    LampWindow lamp;
    lamp.showAndWait();
    Series greenUs;
    Series greyUs;
    const auto timed = [](Series& into, const std::function<void()>& paint) {
        const auto start = Clock::now();
        paint();
        into.add(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    BarePoller::Hooks hooks;
    hooks.beforeFrame = [&](int) { timed(greenUs, [&] { lamp.paintLamp(kGreen); }); };
    hooks.afterReply = [&](int) { timed(greyUs, [&] { lamp.paintLamp(kGrey); }); };
    const auto runsLamp = alternate(bus, {barePoller(rig, bus, 4, hooks), barePoller(rig, bus, 4)},
                                    options.repeats, length);
    lamp.hide();
    std::vector<Figure> floor = versusBare(
        {platform + "_lamp", "one-lamp window, " + platform, false}, runsLamp[0], runsLamp[1]);
    floor.front().extras = {{"green_repaint_p50_us", greenUs.median()},
                            {"green_repaint_p90_us", greenUs.quantile(0.9)},
                            {"grey_repaint_p50_us", greyUs.median()},
                            {"grey_repaint_p90_us", greyUs.quantile(0.9)}};
    floor.front().note = "the bare poller painting one lamp of its own window green before each "
                         "frame and grey after each reply: a repaint took p50 " +
                         Number(greenUs.median()) + " us (p90 " + Number(greenUs.quantile(0.9)) +
                         ") before the frame, p50 " + Number(greyUs.median()) + " us (p90 " +
                         Number(greyUs.quantile(0.9)) + ") after the reply";
    keep(floor);
    if (scan)
        figures.push_back(*scan);
    return figures;
}

} // namespace probe::bench
