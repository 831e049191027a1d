// The console as a person uses it: the real probe-console in a real X window (Xvfb), clicked with
// xdotool, on a pseudo-terminal served by probe-sim. Checks what went over the line.
#include "Simulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Twips of the window design to screen pixels at the 96 DPI of Xvfb.
constexpr int kTwipsPerPixel = 15;

QString RunTool(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

class Xvfb {
  public:
    Xvfb() {
        for (int n = 91; n < 140; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
            m_server.start("Xvfb", {m_display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
            if (m_server.waitForStarted(5000) &&
                WaitFor([n] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                        5s))
                return;
            m_server.kill();
            m_server.waitForFinished();
        }
        m_display.clear();
    }
    ~Xvfb() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString display() const { return m_display; }

  private:
    QProcess m_server;
    QString m_display;
};

probesim::ProbeConfig Probe(int address, const char* ident, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = ident;
    p.value.value = value;
    return p;
}

std::vector<std::string> Frames(const probesim::Simulator& sim) {
    std::vector<std::string> out;
    for (const auto& e : sim.frames())
        out.push_back(e.bytes);
    return out;
}

TEST(WindowE2E, ScanPollAndMeterClicksInARealWindow) {
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    QTemporaryDir dir;
    const QString link = dir.filePath("probe-bus");

    probesim::SimConfig config;
    config.pace = true;
    config.linkPath = link.toStdString();
    config.probes = {Probe(2, "FT71W 0202", 12.5), Probe(3, "FT71W 0303", 0.25),
                     Probe(5, "FT71W 0505", -3.75), Probe(7, "FT71W 0707", 1.0)};
    config.probes[1].value.kind = probesim::Waveform::Kind::Ramp;
    config.probes[1].value.from = 1;
    config.probes[1].value.to = 2;
    probesim::Simulator sim(config);
    sim.start();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("PROBE_CONSOLE_PORT1", link);
    for (int n : {2, 3, 4})
        env.insert(QStringLiteral("PROBE_CONSOLE_PORT%1").arg(n), dir.filePath("none"));

    QProcess console;
    console.setProcessEnvironment(env);
    console.setWorkingDirectory(dir.path());
    console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    console.start(QCoreApplication::applicationDirPath() + "/probe-console", {});
    ASSERT_TRUE(console.waitForStarted(5000));

    // The first activation sends the version query.
    ASSERT_TRUE(sim.waitForFrames(1, 15s)) << "no version query";
    const QString window = RunTool("xdotool", {"search", "--sync", "--name", "QRX HK42 FT71W"}, env)
                               .section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    QString geometry = RunTool("xdotool", {"getwindowgeometry", "--shell", window}, env);
    int wx = 0;
    int wy = 0;
    for (const QString& line : geometry.split('\n')) {
        if (line.startsWith("X="))
            wx = line.mid(2).toInt();
        if (line.startsWith("Y="))
            wy = line.mid(2).toInt();
    }
    auto click = [&](int twipsX, int twipsY) {
        RunTool("xdotool",
                {"mousemove", QString::number(wx + twipsX / kTwipsPerPixel),
                 QString::number(wy + twipsY / kTwipsPerPixel), "click", "1"},
                env);
    };
    // Start: in the "Automatic Scan" frame at 30, 6840; the button at 2790, 360, 1125 x 435.
    click(30 + 2790 + 560, 6840 + 360 + 215);
    auto count = [&](const std::string& frame) {
        int n = 0;
        for (const auto& f : Frames(sim))
            n += f == frame;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return count("#02?T*") >= 3; }, 30s)) << "no polling";

    // Clear the box of panel 1 (address 03): panel 1 stands 1245 + 100 below panel 0, its switch
    // at 6630 - 700 across, 600 down; click on the box at its left.
    const int boxX = 120 + 5930 + 90;
    const int boxY = 60 + 1345 + 600 + 97;
    click(boxX, boxY);
    QThread::msleep(600); // the click is taken at the next event point
    const int readsOf3WhileOff = count("#03?T*");
    const int readsOf5 = count("#05?T*");
    ASSERT_TRUE(WaitFor([&] { return count("#05?T*") >= readsOf5 + 5; }, 10s));
    EXPECT_EQ(count("#03?T*"), readsOf3WhileOff) << "03 was polled with its box cleared";
    // Tick it again: 03 is polled again.
    click(boxX, boxY);
    ASSERT_TRUE(WaitFor([&] { return count("#03?T*") > readsOf3WhileOff; }, 10s));

    RunTool("import", {"-window", "root", QCoreApplication::applicationDirPath() + "/../e2e.png"},
            env);

    // Exit: at 4140, 8370, 1695 x 375.
    click(4140 + 847, 8370 + 187);
    ASSERT_TRUE(console.waitForFinished(10000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);

    // What the line saw: the version query, ten clearing frames, ten identity queries, then level
    // queries for the switched-on probes only, ascending in each pass.
    const std::vector<std::string> frames = Frames(sim);
    ASSERT_GT(frames.size(), 21u);
    EXPECT_EQ(frames[0], "#00?v*");
    for (int i = 0; i < 10; ++i) {
        const std::string id = "#" + probesim::twoDigits(i + 1) + "?v*";
        EXPECT_EQ(frames[1 + i], id);
        EXPECT_EQ(frames[11 + i], id);
    }
    int previous = 0;
    for (size_t i = 21; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].substr(3), "?T*") << i;
        const int address = std::stoi(frames[i].substr(1, 2));
        EXPECT_TRUE(address == 2 || address == 3 || address == 5 || address == 7) << frames[i];
        if (address <= previous)
            EXPECT_EQ(address, 2) << "a pass starts at the first polled address: " << i;
        previous = address;
    }
    // The scratch file holds the four bytes of the last reading that went out.
    const auto ledger = sim.ledger();
    ASSERT_FALSE(ledger.empty());
    QFile scratch(dir.filePath("flt2str"));
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    const QByteArray last(reinterpret_cast<const char*>(ledger.back().raw.data()), 4);
    EXPECT_EQ(scratch.read(4), last);
}

} // namespace
