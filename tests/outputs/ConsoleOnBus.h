#pragma once

// The console on a real pseudo-terminal: the offscreen window with the real port and clock
// against probe-sim, its outputs attached as the program attaches them (ConsoleOutputs).
#include "BenchProbes.h"
#include "ConsoleCommandLine.h"
#include "ConsoleOutputs.h"
#include "ConsoleUnderTest.h"
#include "InProcessSim.h"
#include "SerialCommPort.h"
#include "SimRig.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace probe::test {

// The console on probe-sim with probes at 02, 03 and 04, loaded with `arguments` as the program
// would be, its outputs attached, and the three probes scanned.
struct ConsoleOnBus {
    // `alarms` stands for the settings file's.
    explicit ConsoleOnBus(const QStringList& arguments, const QByteArray& mqttPassword = {},
                          const AlarmConfig& alarms = {})
        : line(Config()), port(line.ports()) {
        ConsoleCommandLine command = ReadConsoleCommandLine(arguments, "bench");
        command.alarms = alarms;
        EXPECT_EQ(command.error, QString());
        under.console.Load(command.portOptions);
        outputs.emplace(under.assembly, command, mqttPassword);
        under.scan("02", "04");
        EXPECT_EQ(under.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
    }

    static probesim::SimConfig Config() {
        probesim::SimConfig config;
        config.pace = true;
        config.probes = BenchProbes();
        return config;
    }

    // Runs the polling loop (TimerLev on) until `done` holds at one of its event points (or a
    // generous limit passes), then lets it end with its pass.
    bool pollUntil(std::function<bool()> done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool held = false;
        std::function<void()> watch = [&] {
            if (done() || std::chrono::steady_clock::now() > limit) {
                held = done();
                under.form.setTimerLevEnabled(false);
                return;
            }
            QTimer::singleShot(5, qApp, watch);
        };
        QTimer::singleShot(0, qApp, watch);
        under.form.setTimerLevEnabled(true);
        under.console.TimerLevTimer();
        return held;
    }

    int levelQueries(int address) const { return LevelQueries(line.sim(), address); }

    SimLine line;
    SerialCommPort port;
    SteadyClock clock;
    ConsoleUnderTest under{port, clock, line.ports()};
    std::optional<ConsoleOutputs> outputs; // goes before the console, as in the program
};

} // namespace probe::test
