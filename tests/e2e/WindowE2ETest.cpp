// The console as a person uses it: the real probe-console in a real X window (Xvfb), clicked with
// xdotool, on a pseudo-terminal served by probe-sim. Checks what went over the line.
#include "ConsoleBench.h"
#include "PollingPasses.h"
#include "Waits.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(WindowE2E, ScanPollAndMeterClicksInARealWindow) {
    probesim::ProbeConfig rising = SimProbe(3, "FT71W 0303", 0.25); // its reading changes
    rising.value.kind = probesim::Waveform::Kind::Ramp;
    rising.value.from = 1;
    rising.value.to = 2;
    ConsoleBench bench({SimProbe(2, "FT71W 0202", 12.5), rising, SimProbe(5, "FT71W 0505", -3.75),
                        SimProbe(7, "FT71W 0707", 1.0)});
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    probesim::Simulator& sim = bench.sim;
    const auto count = [&](const std::string& frame) { return bench.count(frame); };

    console.click(kStartButton);
    ASSERT_TRUE(WaitUntil([&] { return count("#02?T*") >= 3; }, 30s)) << "no polling";

    // Clear the box of panel 1 (address 03). The click is taken at the next event point; from
    // then on a pass goes from 02 straight to 05.
    const std::size_t clickedAt = bench.frames().size();
    console.click(MeterBoxAtScaleTwo(1));
    ASSERT_TRUE(
        WaitUntil([&] { return Follows(bench.frames(), clickedAt, "#02?T*", "#05?T*"); }, 10s))
        << "03 is still polled";
    const int readsOf3WhileOff = count("#03?T*");
    const int readsOf5 = count("#05?T*");
    ASSERT_TRUE(WaitUntil([&] { return count("#05?T*") >= readsOf5 + 5; }, 10s));
    EXPECT_EQ(count("#03?T*"), readsOf3WhileOff) << "03 was polled with its box cleared";
    // Tick it again: 03 is polled again.
    console.click(MeterBoxAtScaleTwo(1));
    ASSERT_TRUE(WaitUntil([&] { return count("#03?T*") > readsOf3WhileOff; }, 10s));

    console.screenshot("e2e.png");

    EXPECT_TRUE(console.exitWithTheExitButton());

    // What the line saw: the version query, ten clearing frames, ten identity queries, then level
    // queries for the switched-on probes only, ascending in each pass.
    const std::vector<std::string> frames = bench.frames();
    ASSERT_GT(frames.size(), 21u);
    EXPECT_EQ(frames[0], "#00?v*");
    for (int i = 0; i < 10; ++i) {
        const std::string id = "#" + probesim::twoDigits(i + 1) + "?v*";
        EXPECT_EQ(frames[1 + i], id);
        EXPECT_EQ(frames[11 + i], id);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectPollingPasses(frames, 21, {2, 3, 5, 7}));
    // The scratch file holds the four bytes of the last reading that went out.
    const auto ledger = sim.ledger();
    ASSERT_FALSE(ledger.empty());
    QFile scratch(bench.dir.filePath("flt2str"));
    ASSERT_TRUE(scratch.open(QIODevice::ReadOnly));
    const QByteArray last(reinterpret_cast<const char*>(ledger.back().raw.data()), 4);
    EXPECT_EQ(scratch.read(4), last);
}

} // namespace
