#pragma once

// The whole bench of a test of the probe-console program: probe-sim in this process (paced at
// the line rate) on a link in a folder of the test, an X server of the test's own unless the
// console runs offscreen, and the console with port 1 on that link.
#include "InProcessSim.h"
#include "RealConsole.h"
#include "WorkDir.h"
#include "Xvfb.h"
#include "sim/Simulator.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace probe::test {

enum class Screen { Xvfb, Offscreen };

class ConsoleBench {
  public:
    // `xvfbScreen`: the X server's screen, "1920x1080x24"; empty: its default.
    explicit ConsoleBench(std::vector<probesim::ProbeConfig> probes, Screen screen = Screen::Xvfb,
                          const QString& xvfbScreen = {})
        : sim(Config(std::move(probes), dir.file("probe-bus"))) {
        if (screen == Screen::Xvfb && xvfbScreen.isEmpty())
            x.emplace();
        else if (screen == Screen::Xvfb)
            x.emplace(xvfbScreen);
        sim.start();
    }

    // The X server's display; empty when it runs offscreen, or when no X server could start.
    QString display() const { return x ? x->display() : QString(); }

    // How the console starts on this bench; a test changes what it needs before launch().
    ConsoleLaunch startup(const QStringList& arguments = {}) const {
        ConsoleLaunch launch;
        launch.folder = dir.path();
        launch.device = QString::fromStdString(sim.linkPath());
        launch.arguments = arguments;
        launch.display = display();
        return launch;
    }
    RealConsole& launch(const ConsoleLaunch& how) {
        console = std::make_unique<RealConsole>(how);
        return *console;
    }

    // Starts the console and finds its window once the first activation has sent the version
    // query.
    testing::AssertionResult startConsole(const QStringList& arguments = {}) {
        launch(startup(arguments));
        if (!console->process().waitForStarted(5000))
            return testing::AssertionFailure() << "probe-console did not start";
        if (!sim.waitForFrames(1, std::chrono::seconds(15)))
            return testing::AssertionFailure() << "no version query";
        if (!console->findMainWindow())
            return testing::AssertionFailure() << "no console window";
        return testing::AssertionSuccess();
    }

    std::vector<std::string> frames() const { return ReceivedFrames(sim); }
    int count(const std::string& frame) const { return CountOf(frames(), frame); }
    int levelQueries(int address) const { return LevelQueries(sim, address); }

    // Made in this order, ended in the reverse: the console first, the X server last.
    std::optional<Xvfb> x;
    WorkDir dir;
    probesim::Simulator sim;
    std::unique_ptr<RealConsole> console;

  private:
    static probesim::SimConfig Config(std::vector<probesim::ProbeConfig> probes,
                                      const std::string& link) {
        probesim::SimConfig config;
        config.pace = true;
        config.linkPath = link;
        config.probes = std::move(probes);
        return config;
    }
};

} // namespace probe::test
