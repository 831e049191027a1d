// Waiting out silent probes: what the loop's waits cost the CPU, and how long a time-out lasts.
#include "Benches.h"
#include "ConsoleRig.h"

#include "link/ProbeQueries.h"
#include "link/ReplyCollection.h"

#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace probe::bench {

namespace {

using namespace std::chrono_literals;

constexpr int kSilentProbes = 3; // addresses 01 to 03, panels 0 to 2

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The collector that the link does not use: it asks the port over and over until a reply is
// complete or the time limit has passed. Built here only, as the yardstick for the CPU figure.
Stretch busyWaitCollector(CommPort& port, const QByteArray& frame, int timeouts) {
    const StretchTimer timer;
    for (int i = 0; i < timeouts; ++i) {
        // Empties the input, so that bytes left from an earlier exchange do not count towards this
        // reply.
        port.input();
        port.output(frame);
        QByteArray reply;
        const auto start = std::chrono::steady_clock::now();
        // A whole level reply is five bytes. From a silent probe none come, so each round spins
        // for the full kQueryLimit.
        while (std::chrono::steady_clock::now() - start <= kQueryLimit && reply.size() < 5)
            if (port.inBufferCount() > 0)
                reply += port.input();
    }
    return timer.stop();
}

} // namespace

// Measures the polling loop first, then single ReadLevel calls, one after the other on the same
// rig. On return panels 3 and up are still off; only the probes' replies are restored.
std::vector<Figure> WaitBench(ConsoleRig& rig, SimBus& bus, const Options& options) {
    // Only panels 0 to 2 stay switched on; their probes fall silent.
    for (int k = kSilentProbes; k < kBusProbes; ++k)
        rig.clickMeter(k, false);
    for (int a = 1; a <= kSilentProbes; ++a)
        bus.makeSilent(a);

    Figure cpu("cpu_while_silent", "CPU s per wall s, loop on silent probes", "CPU s/s");
    cpu.referenceTitle = "busy-wait";
    const int samples = options.quick ? 2 : 3;
    Progress("silent probes: the loop's waits and a busy-wait collector, %d samples each", samples);
    for (int i = 0; i < samples; ++i) {
        // The loop has switched the silent probes' panels off by the end of a sample, so each
        // sample switches the three on again.
        for (int k = 0; k < kSilentProbes; ++k)
            rig.clickMeter(k, true);
        const Stretch loop = rig.pollUntilIdle();
        cpu.measured.add(loop.cpu / loop.wall);
        // Runs after the loop has gone idle, since it works on the rig's own port. Four time-outs
        // here against twelve in the loop do not skew the comparison: both figures are CPU seconds
        // per wall second.
        const Stretch busy = busyWaitCollector(rig.port(), "#01?T*", 4);
        cpu.reference.add(busy.cpu / busy.wall);
    }
    // The goal is at most 2 % of the busy-wait's CPU: a sample of 0.01 against 0.98 CPU s/s gives
    // a ratio of 0.0102.
    cpu.judge("x busy-wait", Ratios(cpu.measured, cpu.reference), Figure::Goal::AtMost, 0.02);
    cpu.note = "3 silent probes switched on, each waited out 4 times until the loop switches it "
               "off; CPU of the whole process (the simulator's thread included)";

    Figure timeout("timeout_length", "0.3 s time-out as observed", "ms");
    timeout.referenceTitle = "300 ms";
    const int count = options.quick ? 30 : options.timeouts;
    Progress("silent probe: %d time-outs of ReadLevel, each beside a bare 300 ms sleep", count);
    Series overshoot;
    Series machine; // the machine's own: a 300 ms ppoll() on a pipe that stays silent
    QByteArray reply;
    // The write end stays open until the loop is over: a pipe without a writer reports a hang-up
    // and would end ppoll() at once.
    int silentPipe[2];
    if (::pipe(silentPipe) != 0)
        throw std::runtime_error("pipe");
    for (int i = 0; i < count; ++i) {
        auto start = std::chrono::steady_clock::now();
        ReadLevel(rig.link(), "#01", reply);
        const double took = millisecondsSince(start);
        timeout.measured.add(took);
        overshoot.add(took - 300.0);

        // Each bare sleep directly follows its time-out, so both meet about the same load on the
        // machine.
        pollfd fd{silentPipe[0], POLLIN, 0};
        const timespec limit{0, 300'000'000};
        start = std::chrono::steady_clock::now();
        ::ppoll(&fd, 1, &limit, nullptr);
        machine.add(millisecondsSince(start) - 300.0);
    }
    ::close(silentPipe[0]);
    ::close(silentPipe[1]);
    timeout.judge("p99 overshoot ms", overshoot, Figure::Goal::AtMost, 2.0, 0.99);
    // With 30 time-outs the 0.99 quantile lies at position 0.99 x 29 = 28.71, between the two
    // longest, so the slowest call weighs heavily in a quick run.
    timeout.extras = {{"overshoot_p50_ms", overshoot.median()},
                      {"overshoot_p99_ms", overshoot.quantile(0.99)},
                      {"overshoot_max_ms", overshoot.max()},
                      {"bare_sleep_overshoot_p50_ms", machine.median()},
                      {"bare_sleep_overshoot_p99_ms", machine.quantile(0.99)}};
    timeout.note = "ReadLevel on a silent probe, from the call to its return: overshoot p50 " +
                   Number(overshoot.median()) + " ms, p99 " + Number(overshoot.quantile(0.99)) +
                   " ms, max " + Number(overshoot.max()) +
                   " ms; a bare 300 ms ppoll() beside "
                   "each overshot by p50 " +
                   Number(machine.median()) + " ms, p99 " + Number(machine.quantile(0.99)) +
                   " ms (the kernel allows 0.1 % slack)";

    for (int a = 1; a <= kSilentProbes; ++a)
        bus.makeInstant(a);
    return {cpu, timeout};
}

} // namespace probe::bench
