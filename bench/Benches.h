#pragma once

#include "Report.h"

#include <string>
#include <vector>

namespace probe::bench {

class ConsoleRig;
class SimBus;

struct Options {
    int repeats = 5;    // samples of each loop figure, each paired with its reference
    int timeouts = 120; // observed time-outs for the tail of the overshoot
    int startups = 5;   // child processes for start-up and memory
    bool quick = false; // fewer and shorter samples, for trying the benchmark out
    std::string only;   // one group: paced, unpaced, waits, decode, startup; empty for all
    std::string self;   // this program, to start itself as the start-up child
};

// The line's own figures, on the console at 9600 8N1: bytes of one level poll on the wire
// ("#NN?T*" out, "T" and four bytes back), bytes per second, and the polls per second they allow.
inline constexpr double kPollBytes = 11;
inline constexpr double kLineBytesPerSecond = 960;
inline constexpr double kLinePollsPerSecond = kLineBytesPerSecond / kPollBytes;

// On a paced bus: the scan of 01 to 42 against its floor, then the polling loop against the
// line's limit and the link alone.
std::vector<Figure> PacedLoopBench(const Options& options);
// On an unpaced bus: what a poll costs the host, loop and link apart.
std::vector<Figure> UnpacedLoopBench(ConsoleRig& rig, SimBus& bus, const Options& options);
// On the same bus with silent probes: the CPU of the loop's waits against a busy-wait
// collector, and the length of a time-out as the link observes it.
std::vector<Figure> WaitBench(ConsoleRig& rig, SimBus& bus, const Options& options);
// BytesToSingle through Google Benchmark.
Figure DecodeBench(const Options& options);
// The program started as main() starts it, in child processes: time to the window shown, and
// peak memory once 42 panels show readings.
std::vector<Figure> StartupBench(const Options& options);
bool IsStartupChild(int argc, char** argv);
int StartupChild(int argc, char** argv);

void Progress(const char* format, ...);

} // namespace probe::bench
