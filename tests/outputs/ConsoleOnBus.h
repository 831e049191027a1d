#pragma once

// The console on a real pseudo-terminal: the offscreen window with the real port and clock
// against probe-sim, its outputs built as the program builds them (ReadProgramOptions, then the
// assembly's BuildOutputs).
#include "BenchProbes.h"
#include "ConsoleUnderTest.h"
#include "InProcessSim.h"
#include "SimRig.h"
#include "assembly/ProgramOptions.h"
#include "link/SerialCommPort.h"
#include "mqtt/MqttPublisher.h"
#include "readings/CsvRecorder.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace probe::test {

// The console on probe-sim with probes at 02, 03 and 04, built and loaded with `arguments` as the
// program would be, and the three probes scanned.
struct ConsoleOnBus {
    // `settings` stands for the settings files'.
    explicit ConsoleOnBus(const QStringList& arguments, const QByteArray& mqttPassword = {},
                          const Settings& settings = {})
        : line(Config()), port(line.ports()), under(port, clock, line.ports(), {}, nullptr,
                                                    Options(arguments, mqttPassword, settings)) {
        under.console.Load(options.portText());
        under.scan("02", "04");
        EXPECT_EQ(under.form.statusText(), "Found  3 Device(s)" + QString(20, ' '));
    }

    ProgramOptions Options(const QStringList& arguments, const QByteArray& mqttPassword,
                           const Settings& settings) {
        options = ReadProgramOptions(Program::Console, arguments,
                                     {{}, mqttPassword, QStringLiteral("bench"), {}, {}, {}});
        EXPECT_EQ(options.error, QString());
        options.settings = settings;
        return options;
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
    CsvRecorder* recorder() { return under.assembly.outputs().find<CsvRecorder>(); }
    MqttPublisher* publisher() { return under.assembly.outputs().find<MqttPublisher>(); }

    ProgramOptions options;
    SimLine line;
    SerialCommPort port;
    SteadyClock clock;
    ConsoleUnderTest under;
};

} // namespace probe::test
