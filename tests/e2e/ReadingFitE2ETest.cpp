// The readings of a wide range in "% of limit", the longest unit, as the operator sees them: the
// real probe-console in a real X window (Xvfb) at the small panel scale, where each reading field
// is 89 pixels wide and the meter box covers its last 15. Keeps the screenshot in
// build/e2e-reading-fit.png.
#include "ConsoleBench.h"
#include "Waits.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// Twips of the window design to the pixels of Xvfb's 96 DPI, as the window rounds them.
int Pixels(int twips) {
    return (twips + 7) / 15;
}

// The first column of panels at scale 0.5, in the window's pixels: frames from 120, 60 down, one
// 1245 high and 100 apart, each placed from the place the one above really took; the reading
// field at 150, 330 in its frame, 1335 x 825 as it takes 1328.25; the lamp and the meter box at
// 1260 across, over the field's last columns.
QRect ReadingField(int k) {
    int top = Pixels(60);
    for (int i = 0; i < k; ++i)
        top = Pixels(top * 15 + 1245 + 100);
    return {Pixels(120) + Pixels(150), top + Pixels(330), Pixels(1335), Pixels(825)};
}
constexpr int kCoveredFrom = 1260 / 15 - 150 / 15; // in the field, where the lamp and box begin

// The ink in `field` of the screenshot: pixels inside its bevel that differ from its background
// (its alarm colour, perhaps), left of the lamp and the box.
QRect InkIn(const QImage& shot, const QRect& field) {
    const QRgb background = shot.pixel(field.left() + 2, field.top() + 2);
    QRect ink;
    for (int y = field.top() + 1; y < field.bottom(); ++y)
        for (int x = field.left() + 1; x < field.left() + kCoveredFrom; ++x)
            if (shot.pixel(x, y) != background)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST(ReadingFitE2E, WideReadingsInPercentOfTheLimitShowWholeAtTheSmallScale) {
    // 01 to 05 in the first column: "106.270  % of limit", "125.000  % of limit", a negative
    // share, "123456.000  % of limit", a short one; 06 to 22 fill the range.
    const std::vector<double> volts{10.627, 12.5, -3.75, 12345.6, 0.5};
    std::vector<probesim::ProbeConfig> probes;
    for (int a = 1; a <= 22; ++a)
        probes.push_back(SimProbe(a, "FT71W " + probesim::twoDigits(a),
                                  a <= 5 ? volts[static_cast<std::size_t>(a - 1)] : 1.0));
    ConsoleBench bench(probes);
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The console's settings folder is the test's own (OnlyPortEnvironment).
    ASSERT_TRUE(QDir().mkpath(bench.dir.filePath("probe-console")));
    QFile settings(bench.dir.filePath("probe-console/probe-console.conf"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[alarms]\nlimit=10\n[display]\nunit=% of limit\n");
    settings.close();
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;

    console.typeInto(kStopField, "22");
    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return bench.levelQueries(22) >= 3; }, 30s)) << "no polling";
    const QImage shot(console.screenshot("e2e-reading-fit.png", console.mainWindow()));
    ASSERT_FALSE(shot.isNull()) << "no screenshot";
    EXPECT_TRUE(console.exitWithTheExitButton());

    for (int k = 0; k < 5; ++k) {
        const QRect field = ReadingField(k);
        const QRect ink = InkIn(shot, field);
        SCOPED_TRACE("panel " + std::to_string(k) + ", " + std::to_string(volts[std::size_t(k)]) +
                     " V/m");
        ASSERT_FALSE(ink.isEmpty()) << "no reading";
        // One clean column each side between the ink and the bevel, or the lamp and the box.
        EXPECT_GE(ink.left(), field.left() + 1);
        EXPECT_LE(ink.right(), field.left() + kCoveredFrom - 2);
        EXPECT_GE(ink.top(), field.top() + 1);
        EXPECT_LE(ink.bottom(), field.bottom() - 1);
        // A whole reading, centred: as far from the bevel on the left as from the box.
        EXPECT_LE(
            std::abs((ink.left() - field.left()) - (field.left() + kCoveredFrom - ink.right())), 2);
    }
}

} // namespace
