// A refused range changes nothing, as a person finds it: in the real window, ranges typed into the
// address fields and refused by their message boxes, closed with the Return key, leave polling
// on the range of the last scan; panel 0's box still belongs to its own probe.
#include "ConsoleBench.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace probe::test;
using namespace std::chrono_literals;

namespace {

TEST(RefusedRangeE2E, LeavesPollingOnTheLastScannedRange) {
    // 01 answers as well: a console that polled outside the scanned range would ask it.
    ConsoleBench bench({SimProbe(1, "FT71W 0101", 1.0), SimProbe(2, "FT71W 0202", 12.5),
                        SimProbe(3, "FT71W 0303", 0.25)});
    if (bench.display().isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    ASSERT_TRUE(bench.startConsole());
    RealConsole& console = *bench.console;
    const auto frames = [&] { return bench.frames(); };
    const auto count = [&](const std::string& frame) { return bench.count(frame); };
    // Polling goes on: `more` new level queries to each of 02 and 03 from now.
    const auto pollingGoesOn = [&](int more) {
        const int of2 = count("#02?T*");
        const int of3 = count("#03?T*");
        return WaitUntil(
            [&] { return count("#02?T*") >= of2 + more && count("#03?T*") >= of3 + more; }, 15s);
    };

    // Scan 02 to 03: the version query, two clearing frames, two identity queries, then polling.
    console.typeInto(kStartField, "02");
    console.typeInto(kStopField, "03");
    console.click(kStartButton);
    ASSERT_TRUE(pollingGoesOn(3)) << "no polling after the scan";
    const std::vector<std::string> scan = {"#00?v*", "#02?v*", "#03?v*", "#02?v*", "#03?v*"};
    const std::vector<std::string> afterScan = frames();
    ASSERT_EQ(std::vector<std::string>(afterScan.begin(), afterScan.begin() + 5), scan);

    // 00 to 22: "Address cannot be 00". The box holds the loop at its event point until the
    // operator closes it; then polling goes on with no new Start.
    console.typeInto(kStartField, "00");
    console.typeInto(kStopField, "22");
    console.click(kStartButton);
    QString box = console.waitForMessageBox(10s);
    ASSERT_FALSE(box.isEmpty()) << "no message box for 00 to 22";
    console.screenshot("e2e-refused.png");
    ASSERT_TRUE(console.closeMessageBoxWithReturn(box));
    ASSERT_TRUE(pollingGoesOn(3)) << "polling stopped after the first refused range";

    // 05 to 03: "Start higher than stop".
    console.typeInto(kStartField, "05");
    console.typeInto(kStopField, "03");
    console.click(kStartButton);
    box = console.waitForMessageBox(10s);
    ASSERT_FALSE(box.isEmpty()) << "no message box for 05 to 03";
    ASSERT_TRUE(console.closeMessageBoxWithReturn(box));
    ASSERT_TRUE(pollingGoesOn(3)) << "polling stopped after the second refused range";

    // Panel 0's box, cleared and ticked again, switches 02 (its probe) off and on, never 01. The
    // click is taken at the next event point; from then on a pass asks 03 alone.
    const std::size_t clickedAt = frames().size();
    console.click(MeterBoxAtScaleTwo(0));
    ASSERT_TRUE(WaitUntil([&] { return Follows(frames(), clickedAt, "#03?T*", "#03?T*"); }, 15s))
        << "02 is still polled with its box cleared";
    const int of2WhileOff = count("#02?T*");
    const int of3 = count("#03?T*");
    ASSERT_TRUE(WaitUntil([&] { return count("#03?T*") >= of3 + 5; }, 15s));
    EXPECT_EQ(count("#02?T*"), of2WhileOff) << "02 was polled with its box cleared";
    console.click(MeterBoxAtScaleTwo(0));
    ASSERT_TRUE(pollingGoesOn(3)) << "02 was not polled again after its box was ticked";

    // After the scan the line saw level queries to 02 and 03 only: no clearing or identity frame
    // for the refused ranges, and never a query to 01.
    const std::vector<std::string> all = frames();
    for (std::size_t i = scan.size(); i < all.size(); ++i)
        EXPECT_TRUE(all[i] == "#02?T*" || all[i] == "#03?T*") << i << ": " << all[i];
    EXPECT_EQ(count("#01?T*"), 0);

    EXPECT_TRUE(console.exitWithTheExitButton());
}

} // namespace
