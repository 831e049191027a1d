// The trend window as a person opens it: the real probe-console in a real X window (Xvfb), a real
// double-click (xdotool) on a panel's reading field, probe-sim behind a pseudo-terminal. Keeps a
// screenshot of the trend window in build/trend.png.
#include "SimOptions.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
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
            m_server.start("Xvfb", {m_display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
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

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry WindowGeometry(const QString& window, const QProcessEnvironment& env) {
    Geometry g;
    for (const QString& line :
         RunTool("xdotool", {"getwindowgeometry", "--shell", window}, env).split('\n')) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith("X="))
            g.x = value;
        else if (line.startsWith("Y="))
            g.y = value;
        else if (line.startsWith("WIDTH="))
            g.width = value;
        else if (line.startsWith("HEIGHT="))
            g.height = value;
    }
    return g;
}

probesim::ProbeConfig Probe(int address, const char* ident, double value) {
    probesim::ProbeConfig p;
    p.address = address;
    p.ident = ident;
    p.value.value = value;
    return p;
}

TEST(TrendE2E, ARealDoubleClickOnAReadingFieldOpensItsTrendWindow) {
    Xvfb x;
    if (x.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    QTemporaryDir dir;
    const QString link = dir.filePath("probe-bus");

    probesim::SimConfig config;
    config.pace = true;
    config.linkPath = link.toStdString();
    config.probes = {Probe(2, "FT71W 0202", 12.5),
                     probesim::parseProbeSetup("05,ident=FT71W 0505,value=sine:amp=5,period=4s,"
                                               "offset=10")};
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

    ASSERT_TRUE(sim.waitForFrames(1, 15s)) << "no version query";
    const QString window = RunTool("xdotool", {"search", "--sync", "--name", "QRX HK42 FT71W"}, env)
                               .section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    const Geometry main = WindowGeometry(window, env);
    auto at = [&](int twipsX, int twipsY) {
        return QStringList{"mousemove", QString::number(main.x + twipsX / kTwipsPerPixel),
                           QString::number(main.y + twipsY / kTwipsPerPixel)};
    };
    auto levelQueries = [&](const std::string& frame) {
        int n = 0;
        for (const auto& f : sim.frames())
            n += f.bytes == frame;
        return n;
    };
    // Start: in the "Automatic Scan" frame at 30, 6840; the button at 2790, 360, 1125 x 435.
    RunTool("xdotool",
            at(30 + 2790 + 560, 6840 + 360 + 215) << "click"
                                                  << "1",
            env);
    ASSERT_TRUE(WaitFor([&] { return levelQueries("#05?T*") >= 3; }, 30s)) << "no polling";

    // Panel 1 (address 05) stands 1245 + 100 twips below panel 0 (at 120, 60); its reading field
    // at 150, 330 in it, 5313 x 825 at the scale of a range of ten.
    const int fieldX = 120 + 150 + 5313 / 2;
    const int fieldY = 60 + 1345 + 330 + 412;
    RunTool("xdotool",
            at(fieldX, fieldY) << "click"
                               << "1",
            env);
    QThread::msleep(700); // past the double-click interval: the single click stays one
    EXPECT_TRUE(RunTool("xdotool", {"search", "--name", "FT71W 0505 \\(#05\\)"}, env).isEmpty())
        << "a single click opened a trend window";

    RunTool("xdotool",
            at(fieldX, fieldY) << "click"
                               << "--repeat"
                               << "2"
                               << "--delay"
                               << "80"
                               << "1",
            env);
    QString trend;
    ASSERT_TRUE(WaitFor(
        [&] {
            trend = RunTool("xdotool", {"search", "--name", "^FT71W 0505 \\(#05\\)$"}, env)
                        .section('\n', 0, 0);
            return !trend.isEmpty();
        },
        10s))
        << "no trend window";
    // A bare X server has no window manager to place it: move it off the console's window.
    RunTool("xdotool", {"windowmove", trend, QString::number(main.x + main.width + 10), "0"}, env);

    // The window keeps being drawn while polling goes on: let the sine come round once or twice.
    const int before = levelQueries("#05?T*");
    ASSERT_TRUE(WaitFor([&] { return levelQueries("#05?T*") >= before + 600; }, 60s))
        << "polling stopped with the trend window open";
    const Geometry trendGeometry = WindowGeometry(trend, env);
    EXPECT_GT(trendGeometry.width, 300);
    EXPECT_GT(trendGeometry.height, 200);
    const QString shot = QCoreApplication::applicationDirPath() + "/../trend.png";
    QFile::remove(shot);
    RunTool("import", {"-window", trend, shot}, env);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    EXPECT_EQ(image.size(), QSize(trendGeometry.width, trendGeometry.height));
    // The chart's line is blue, and nothing else in the window is: the picture holds a line.
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            blue += qBlue(c) > qRed(c) + 60 && qBlue(c) > qGreen(c) + 30;
        }
    EXPECT_GT(blue, 200) << "no line in the trend window";

    // The console's own window is as it was.
    const Geometry after = WindowGeometry(window, env);
    EXPECT_EQ(after.width, main.width);
    EXPECT_EQ(after.height, main.height);

    // Exit: at 4140, 8370, 1695 x 375.
    RunTool("xdotool",
            at(4140 + 847, 8370 + 187) << "click"
                                       << "1",
            env);
    ASSERT_TRUE(console.waitForFinished(10000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);

    // On the line: level queries alone once the scan was done, ascending in each pass, the trend
    // window open or not.
    const auto frames = sim.frames();
    ASSERT_GT(frames.size(), 21u);
    int previous = 0;
    for (std::size_t i = 21; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].bytes.substr(3), "?T*") << i;
        const int address = std::stoi(frames[i].bytes.substr(1, 2));
        EXPECT_TRUE(address == 2 || address == 5) << frames[i].bytes;
        if (address <= previous) {
            EXPECT_EQ(address, 2) << "a pass starts at the first polled address: " << i;
        }
        previous = address;
    }
}

} // namespace
