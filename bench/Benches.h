#pragma once

#include "Report.h"

#include <string>
#include <vector>

namespace probe::test {
class Xvfb;
}

namespace probe::bench {

class ConsoleRig;
class SimBus;
using test::Xvfb;

struct Options {
    int repeats = 5;     // samples of each loop figure, each paired with its reference
    int timeouts = 120;  // observed time-outs for the tail of the overshoot
    int startups = 5;    // child processes for start-up and memory
    bool quick = false;  // fewer and shorter samples, for trying the benchmark out
    std::string only;    // one group (see BenchMain.cpp); empty for all
    std::string self;    // this program, to run a group again on the X server
    std::string console; // the shipped probe-console, for start-up and memory
    // Platform settings of the console (PlatformSettings.h) left at Qt's default, here and in
    // the child on the X server.
    std::vector<std::string> qtDefaults;
};

// The line's own figures, on the console at 9600 8N1: bytes of one level poll on the wire
// ("#NN?T*" out, "T" and four bytes back), bytes per second, and the polls per second they allow.
inline constexpr double kPollBytes = 11;
inline constexpr double kLineBytesPerSecond = 960;
inline constexpr double kLinePollsPerSecond = kLineBytesPerSecond / kPollBytes;

// On a paced bus, on the platform this process runs on: the polling loop with 4 and with 42
// panels beside a bare poller, a one-lamp window beside it, and offscreen the scan of 01 to 42
// against its floor and the loop against the line's limit.
std::vector<Figure> PacedLoopBench(const Options& options);
// The figures of `group` from probe-bench run again as a child on the X server.
std::vector<Figure> OnXServer(const Options& options, const Xvfb& server, const std::string& group);
// On an unpaced bus: what a poll costs the host, loop and link apart.
std::vector<Figure> UnpacedLoopBench(ConsoleRig& rig, SimBus& bus, const Options& options);
// The same with the panels in dB(µV/m), whose readings are too wide for a field at scale 0.5,
// beside the panels in V/m, alternating.
std::vector<Figure> UnpacedUnitBench(ConsoleRig& rig, SimBus& bus, const Options& options);
// On the same bus with silent probes: the CPU of the loop's waits against a busy-wait
// collector, and the length of a time-out as the link observes it.
std::vector<Figure> WaitBench(ConsoleRig& rig, SimBus& bus, const Options& options);
// The trend history's memory per probe-hour, 42 probes read at the line's limit.
Figure TrendMemoryBench();
// BytesToSingle through Google Benchmark.
Figure DecodeBench(const Options& options);
// The shipped probe-console, started as a user starts it on the X server: time to its first
// frame on the line, and peak memory once 42 panels show readings.
std::vector<Figure> StartupBench(const Options& options, const Xvfb& server);

// On a paced bus, offscreen: the polling loop with four SCPI clients asking FETC? as fast as they
// can beside the loop without them, the FETC? round trip, and the READ? round trip of one probe
// with 42 polled and with that one alone (ROUT:OPEN of the others).
std::vector<Figure> ScpiBench(const Options& options);

// probe-cli uniformity's evaluation of a calibration of 435 frequencies, both polarisations, 16
// points, three readings a point.
Figure UniformityBench(const Options& options);

// What a row of the recording costs the polling loop under each sync policy (and in the Excel
// profile, rotating), beside an fdatasync of a row on the same disk.
std::vector<Figure> RecordingBench(const Options& options);

// The bare poller's rate behind a USB adapter's 16 ms latency timer against the line without.
Figure UsbLatencyBench(const Options& options);

void Progress(const char* format, ...);

} // namespace probe::bench
