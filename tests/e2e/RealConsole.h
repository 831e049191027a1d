#pragma once

// probe-console as a person uses it: the real program in a real X window on an X server of the
// test's own, driven with xdotool by real pointer clicks and key presses, on probe-sim.
#include "InProcessSim.h"
#include "TestPorts.h"
#include "Waits.h"
#include "WorkDir.h"
#include "Xvfb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace probe::test {

// Places on the window design, in twips from the corner of the window's client area.
struct TwipsPoint {
    int x;
    int y;
};
// The "Automatic Scan" frame stands at 30, 6840; in it the Start button at 2790, 360 (1125 x
// 435) and the address fields at 960, 390 and 960, 750 (405 x 285).
constexpr TwipsPoint kStartButton{30 + 2790 + 560, 6840 + 360 + 215};
constexpr TwipsPoint kStartField{30 + 960 + 200, 6840 + 390 + 140};
constexpr TwipsPoint kStopField{30 + 960 + 200, 6840 + 750 + 140};
// Exit at 4140, 8370 (1695 x 375).
constexpr TwipsPoint kExitButton{4140 + 847, 8370 + 187};

// The on/off box of panel k in the first column at scale 2: the panels stand 1245 + 100 apart
// from 60 down, the switch at 6630 - 700 across and 600 down in its panel; the box is at its
// left.
constexpr TwipsPoint MeterBoxAtScaleTwo(int k) {
    return {120 + 5930 + 90, 60 + k * 1345 + 600 + 97};
}

class RealConsole {
  public:
    // Port 1 is `device`, the other ports name nothing; the scratch file goes to `folder`.
    RealConsole(const Xvfb& x, const QString& folder, const QString& device)
        : m_env(OnlyPortEnvironment(1, device, folder)) {
        m_env.insert("DISPLAY", x.display());
        m_env.insert("QT_QPA_PLATFORM", "xcb");
        m_console.setProcessEnvironment(m_env);
        m_console.setWorkingDirectory(folder);
        m_console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_console.start(QCoreApplication::applicationDirPath() + "/probe-console", {});
    }
    ~RealConsole() {
        if (m_console.state() != QProcess::NotRunning) {
            m_console.kill();
            m_console.waitForFinished(5000);
        }
    }
    RealConsole(const RealConsole&) = delete;
    RealConsole& operator=(const RealConsole&) = delete;

    QProcess& process() { return m_console; }

    // Waits for the console's window and notes where it stands; false when it never showed.
    bool findWindow() {
        m_window = tool({"search", "--sync", "--onlyvisible", "--name", "QRX HK42 FT71W"})
                       .section('\n', 0, 0);
        if (m_window.isEmpty())
            return false;
        for (const QString& line : tool({"getwindowgeometry", "--shell", m_window}).split('\n')) {
            if (line.startsWith("X="))
                m_x = line.mid(2).toInt();
            if (line.startsWith("Y="))
                m_y = line.mid(2).toInt();
        }
        return true;
    }

    // A click of the left button at a place of the design.
    void click(TwipsPoint at) {
        tool({"mousemove", QString::number(m_x + at.x / kTwipsPerPixel),
              QString::number(m_y + at.y / kTwipsPerPixel), "click", "1"});
    }

    // Clicks into an address field, selects what it holds and types over it, key by key.
    void typeInto(TwipsPoint field, const QString& text) {
        click(field);
        tool({"key", "ctrl+a"});
        tool({"type", "--delay", "30", text});
    }

    // The message box on show (its window id), or nothing. Its title is the program's name.
    QString messageBox() { return tool({"search", "--onlyvisible", "--name", "^probe-console$"}); }

    // Gives the box the keyboard focus (a bare X server has no window manager to do it) and
    // presses Return on its OK button, as the operator would. True once the box is gone.
    bool closeMessageBoxWithReturn(const QString& box) {
        tool({"windowfocus", "--sync", box});
        tool({"key", "Return"});
        return WaitUntil([&] { return messageBox().isEmpty(); }, std::chrono::seconds(10));
    }

    // The whole screen, as a person would see it.
    void screenshot(const QString& name) {
        QProcess import;
        import.setProcessEnvironment(m_env);
        import.start("import",
                     {"-window", "root", QCoreApplication::applicationDirPath() + "/../" + name});
        import.waitForFinished(10000);
    }

  private:
    // Twips of the window design to screen pixels at the 96 DPI of Xvfb.
    static constexpr int kTwipsPerPixel = 15;

    QString tool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start("xdotool", args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    QProcessEnvironment m_env;
    QProcess m_console;
    QString m_window;
    int m_x = 0;
    int m_y = 0;
};

// The whole bench of a test: an X server, probe-sim in this process (paced at the line rate) on
// a link in a folder of the test, and the console on that link.
struct DesktopBench {
    explicit DesktopBench(std::vector<probesim::ProbeConfig> probes)
        : sim(Config(std::move(probes), dir.file("probe-bus"))) {
        sim.start();
    }

    // Starts the console and finds its window once the first activation has sent the version
    // query.
    testing::AssertionResult startConsole() {
        console =
            std::make_unique<RealConsole>(x, dir.path(), QString::fromStdString(sim.linkPath()));
        if (!console->process().waitForStarted(5000))
            return testing::AssertionFailure() << "probe-console did not start";
        if (!sim.waitForFrames(1, std::chrono::seconds(15)))
            return testing::AssertionFailure() << "no version query";
        if (!console->findWindow())
            return testing::AssertionFailure() << "no console window";
        return testing::AssertionSuccess();
    }

    std::vector<std::string> frames() const { return ReceivedFrames(sim); }
    int count(const std::string& frame) const { return CountOf(frames(), frame); }

    Xvfb x;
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
