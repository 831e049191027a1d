#pragma once

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace probe::bench {

class ConsoleRig;

// An option of the console that the paced loop is measured with and without, sample beside
// sample. `start` turns it on in the running console, outside the timing; the object it returns
// turns it off again when destroyed.
struct Feature {
    struct On {
        virtual ~On() = default;
    };
    std::string key;   // "record"
    std::string title; // "with the recording (--record)"
    double goal;       // the loop with it at least this times the loop without it
    // Each sample at least this long: a feature that works in ticks is measured over whole ones.
    std::chrono::milliseconds least{0};
    std::function<std::unique_ptr<On>(ConsoleRig&)> start;
    // The slowest poll's turnaround with it at most this, ms (0: not a figure of its own).
    double longestGoal = 0;
};

// The options that write, send or draw readings, each as the console turns it on: the recording
// (--record, on a file in `folder`) and the broker (--mqtt) through the programs' own
// BuildOutputs, to a mosquitto of the benchmark's own on a free loopback port and to a port
// where no broker listens; four trend windows open (a double-click on panels 0 to 3); and a test
// context with a correction table for every probe (tables written in `folder`). Without
// mosquitto the two MQTT options are left out, and why goes to stderr.
std::vector<Feature> ConsoleFeatures(const QTemporaryDir& folder);

} // namespace probe::bench
