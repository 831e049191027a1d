// The lab view as the operator sees it: the real probe-console in a real X window (Xvfb), chosen
// by its settings file, resized to 1920 x 1080, ten probes polled after a Start given from the
// keyboard, the last above the settings' limit, and the least size told to the window manager.
// Keeps the screenshot in build/e2e-lab-view.png.
#include "ConsoleBench.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// The tallest run of light pixels in any column of `shot`, lighter than halfway from the lab
// view's dark fields to its light text: the stem of a reading's digit (captions, words and the
// strip are far smaller).
int TallestLightRun(const QImage& shot) {
    int tallest = 0;
    for (int x = 0; x < shot.width(); ++x) {
        int run = 0;
        for (int y = 0; y < shot.height(); ++y) {
            run = qGray(shot.pixel(x, y)) > 140 ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
    }
    return tallest;
}

// The pixels of `shot` in the alarm's orange (the panel's words and its border).
int AlarmPixels(const QImage& shot) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += (shot.pixel(x, y) & 0xFFFFFF) == 0xFF8000;
    return count;
}

TEST(LabViewE2E, TenReadingsAtLeastSixtyPixelsHighAt1920x1080) {
    std::vector<probesim::ProbeConfig> probes;
    for (int a = 1; a <= 10; ++a)
        probes.push_back(SimProbe(a, "FT71W 05" + probesim::twoDigits(a), 1.0 + a));
    ConsoleBench bench(probes, Screen::Xvfb, QStringLiteral("1920x1080x24"));
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The console's settings folder is the test's own (OnlyPortEnvironment).
    ASSERT_TRUE(QDir().mkpath(bench.dir.filePath("probe-console")));
    QFile settings(bench.dir.filePath("probe-console/probe-console.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // 10 reads 11 V/m: its panel says "ALARM > 10 V/m" on the alarm's colour.
    settings.write("[display]\nlayout=lab\n[alarms]\nlimit=10\n");
    settings.close();
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    const QString window = console.mainWindow();

    // A bare X server has no window manager: the test sizes the window as one would.
    console.xdotool({"windowsize", window, "1920", "1080"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const WindowGeometry g = console.geometry(window);
            return g.width == 1920 && g.height == 1080;
        },
        5s))
        << "the window does not grow";
    // The keyboard starts in the start address ("01", the stop address "10"): Tab, Tab, Start.
    console.xdotool({"windowfocus", "--sync", window});
    console.xdotool({"key", "--window", window, "Tab", "Tab", "space"});
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(10) >= 2; }, 30s)) << "no polling";
    for (int a = 1; a <= 10; ++a)
        EXPECT_GE(bench.levelQueries(a), 1) << a;

    const QImage shot(console.screenshot("e2e-lab-view.png"));
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    EXPECT_GE(TallestLightRun(shot), 60) << "the readings' digits";
    // One panel's words and border: a strip of words some 20 px high and a panel's width wide.
    EXPECT_GE(AlarmPixels(shot), 5000) << "the alarm of 10 in words on its colour";

    // The window manager is told the least size, at which the strip, the bar and a panel fit.
    const QRegularExpressionMatch least =
        QRegularExpression(QStringLiteral("minimum size: (\\d+) by (\\d+)"))
            .match(console.xprop({"-id", window, "WM_NORMAL_HINTS"}));
    ASSERT_TRUE(least.hasMatch()) << "no least size";
    EXPECT_GT(least.captured(1).toInt(), 320);
    EXPECT_GT(least.captured(2).toInt(), 240);

    // SIGTERM ends it as Exit does: with the port released, and exit code 0.
    console.process().terminate();
    ASSERT_TRUE(console.process().waitForFinished(10000));
    EXPECT_EQ(console.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.process().exitCode(), 0);
}

} // namespace
