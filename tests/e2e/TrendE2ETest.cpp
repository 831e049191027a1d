// The trend window as a person opens it: the real probe-console in a real X window (Xvfb), a real
// double-click (xdotool) on a panel's reading field, probe-sim behind a pseudo-terminal. Keeps a
// screenshot of the trend window in build/trend.png.
#include "ConsoleBench.h"
#include "PollingPasses.h"
#include "Waits.h"
#include "sim/SimOptions.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(TrendE2E, ARealDoubleClickOnAReadingFieldOpensItsTrendWindow) {
    ConsoleBench bench({SimProbe(2, "FT71W 0202", 12.5),
                        probesim::parseProbeSetup("05,ident=FT71W 0505,value=sine:amp=5,period=4s,"
                                                  "offset=10")});
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    const WindowGeometry main = console.geometry(console.mainWindow());

    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(5) >= 3; }, 30s)) << "no polling";

    // Panel 1 is address 05.
    const QString trendTitle = QStringLiteral("^FT71W 0505 \\(#05\\)$");
    console.click(ReadingFieldAtScaleTwo(1));
    // Time passes on purpose: past the double-click interval, so that this click stays a single
    // one and the double-click below does not take it as its first.
    std::this_thread::sleep_for(700ms);
    EXPECT_TRUE(console.windows(trendTitle).isEmpty()) << "a single click opened a trend window";

    console.doubleClick(ReadingFieldAtScaleTwo(1));
    const QString trend = console.waitForWindow(trendTitle, 10s);
    ASSERT_FALSE(trend.isEmpty()) << "no trend window";
    // A bare X server has no window manager to place it: move it off the console's window.
    console.moveWindow(trend, main.x + main.width + 10, 0);

    // The window keeps being drawn while polling goes on: let the sine come round once or twice.
    const int before = bench.levelQueries(5);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(5) >= before + 600; }, 60s))
        << "polling stopped with the trend window open";
    const WindowGeometry trendGeometry = console.geometry(trend);
    EXPECT_GT(trendGeometry.width, 300);
    EXPECT_GT(trendGeometry.height, 200);
    const QImage image(console.screenshot("trend.png", trend));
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
    const WindowGeometry after = console.geometry(console.mainWindow());
    EXPECT_EQ(after.width, main.width);
    EXPECT_EQ(after.height, main.height);

    EXPECT_TRUE(console.exitWithTheExitButton());

    // On the line: level queries alone once the scan was done, ascending in each pass, the trend
    // window open or not.
    const std::vector<std::string> frames = bench.frames();
    ASSERT_GT(frames.size(), 21u);
    ASSERT_NO_FATAL_FAILURE(ExpectPollingPasses(frames, 21, {2, 5}));
}

} // namespace
