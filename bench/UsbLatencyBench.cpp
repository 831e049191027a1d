// What a USB-serial adapter's latency timer costs the polling rate: the bare poller on probe-sim's
// paced line with short replies held back as a 16 ms latency timer holds them (--usb-latency),
// beside the same line without.
#include "BarePoller.h"
#include "Benches.h"
#include "ConsoleRig.h"

#include <chrono>

namespace probe::bench {

namespace {
constexpr std::chrono::milliseconds kFtdiDefaultLatency{16};
constexpr int kUsbProbes = 4;
} // namespace

Figure UsbLatencyBench(const Options& options) {
    const auto length =
        options.quick ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(4000);
    const int rounds = options.quick ? 2 : options.repeats;
    Progress("a USB adapter's latency timer: %d rounds of %lld ms", rounds,
             static_cast<long long>(length.count()));
    SimBus held(true, kUsbProbes, kFtdiDefaultLatency);
    SimBus direct(true, kUsbProbes);
    const auto pollsPerSecond = [length](SimBus& bus) {
        BarePoller bare(bus.device());
        const StretchTimer timer;
        const int polls = bare.pollFor(1, kUsbProbes, length);
        return polls / timer.stop().wall;
    };

    Figure rate("polls_usb_latency_16ms", "level polls/s behind a 16 ms latency timer", "polls/s");
    rate.referenceTitle = "the line without one";
    for (int r = 0; r < rounds; ++r) {
        rate.measured.add(pollsPerSecond(held));
        rate.reference.add(pollsPerSecond(direct));
    }
    rate.judge("x without", Ratios(rate.measured, rate.reference), Figure::Goal::ReportOnly, 0);
    rate.note = "the bare poller over probes 01-04 on probe-sim's paced line, with "
                "--usb-latency 16ms (the default of FTDI chips: every reply waits for the timer) "
                "and without (the timer at 1 ms, as the console's low-latency request and the "
                "package's udev rule set it, adds at most 1 ms a reply)";
    return rate;
}

} // namespace probe::bench
