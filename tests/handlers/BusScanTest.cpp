// The bus scan behind Start, against the scripted port.
#include "HandlerRig.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// Drives the scan that Start runs, from the two typed bounds to the panels, device table, status
// line and timer it leaves behind. The tests build a fresh HandlerRig, fill idents with the
// replies of the addresses that should answer, then call rig.scan, which types the bounds and
// presses Start. The rig's responder logs the frames in rig.seen as they leave, so a test can
// check both the traffic and what the window showed at that moment. Two parameterised suites cover
// refused ranges and the choice of panel scale; the remaining tests cover layout, the limit of 42
// panels, repeated scans and scans started inside a running one.
struct RangeCase {
    const char* start;
    const char* stop;
    const char* message;
};
// gtest prints a failing parameter through this overload, so a refused case shows as its two
// bounds, such as 05/03.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.start << "/" << c.stop;
}

class RefusedRange : public testing::TestWithParam<RangeCase> {};

// A refused range changes nothing at all: the bounds keep the range of the last accepted scan,
// which the polling loop and the meter boxes go on using.
TEST_P(RefusedRange, ChangesNothingAtAll) {
    const RangeCase& c = GetParam();
    HandlerRig rig;
    rig.idents = {{2, "FT71W A*"}};
    rig.scan("01", "03"); // something to keep
    // The accepted scan found 02 and so left the timer on. It is switched off here so that a
    // refused scan that enabled it would show.
    rig.form.setTimerLevEnabled(false);
    const ConsoleState before = rig.state;
    rig.seen.clear();
    // An accepted scan ends with pointer 1, so starting from 0 reveals whether the refused one
    // touched the pointer.
    rig.form.setMousePointer(0);

    rig.scan(c.start, c.stop);
    EXPECT_EQ(rig.ui.messages, std::vector<QString>{c.message});
    EXPECT_EQ(rig.ui.icons, std::vector<MessageIcon>{MessageIcon::Exclamation});
    EXPECT_EQ(rig.state.StartAddr, 1);
    EXPECT_EQ(rig.state.StopAddr, 3);
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_EQ(rig.form.mousePointer(), 0);
    EXPECT_FALSE(rig.form.timerLevEnabled());
    // The whole table is compared, not just 1 to 3, because a refused scan must not reset entries
    // outside the old range either.
    for (int i = 0; i < kDeviceEntries; ++i) {
        EXPECT_EQ(rig.state.Devices[i].Polling, before.Devices[i].Polling);
        EXPECT_EQ(rig.state.Devices[i].Slot, before.Devices[i].Slot);
    }
    EXPECT_TRUE(rig.form.frameDeviceVisible(0));
    EXPECT_EQ(rig.form.frameDeviceCaption(0), "FT71W A (#02)");
}

// The order of the bounds decides first: 07/00 gets the "higher" message although its stop is 00,
// while 00/00 is not higher and gets the zero message. An empty start, or one with an underscore
// before its digit, is refused just as 00 is.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedRange,
                         testing::Values(RangeCase{"05", "03", "Start higher than stop"},
                                         RangeCase{"07", "00", "Start higher than stop"},
                                         RangeCase{"00", "05", "Address cannot be 00"},
                                         RangeCase{"00", "00", "Address cannot be 00"},
                                         RangeCase{"", "05", "Address cannot be 00"},
                                         RangeCase{"_5", "05", "Address cannot be 00"}));

TEST(BusScan, ARefusedRangeBeforeAnyScanLeavesTheBoundsAtZero) {
    HandlerRig rig;
    rig.scan("00", "22");
    rig.scan("05", "03");
    EXPECT_EQ(rig.state.StartAddr, 0);
    EXPECT_EQ(rig.state.StopAddr, 0);
    EXPECT_EQ(rig.ui.messages,
              (std::vector<QString>{"Address cannot be 00", "Start higher than stop"}));
}

TEST(BusScan, ClearsEveryAddressThenAsksEachInTurn) {
    HandlerRig rig;
    // The reply of 05 carries text up to a second '#'. The caption expected below is "FT71W 0305",
    // without that lead-in and without the closing '*'.
    rig.idents = {{3, "FT71W 0303*"}, {5, "ACK#FT71W 0305*"}};
    rig.scan("03", "05");

    // Clearing and asking use the same frame, so only the position tells them apart: the first
    // three clear, the last three ask.
    const std::vector<QByteArray> expected = {"#03?v*", "#04?v*", "#05?v*",
                                              "#03?v*", "#04?v*", "#05?v*"};
    EXPECT_EQ(rig.frames(), expected);
    // What the status line showed as each frame left: the clearing line of the address before
    // (it is written after its frame), then the checking line of the address asked.
    const std::vector<QString> statuses = {".......",
                                           "Clearing 03" + Spaces(9),
                                           "Clearing 04" + Spaces(9),
                                           "Checking 03" + Spaces(9),
                                           "Checking 04" + Spaces(9),
                                           "Checking 05" + Spaces(9)};
    for (size_t i = 0; i < statuses.size(); ++i)
        EXPECT_EQ(rig.seen[i].status, statuses[i]) << i;
    // Index 3 is the first identity query, after the three clearing frames. The prefix must
    // already name the address being asked when its frame leaves.
    EXPECT_EQ(rig.seen[3].prefix, "#03");
    EXPECT_EQ(rig.seen[5].prefix, "#05");
    // Each clearing frame is followed by a 50 ms pause before the next frame.
    const auto& events = rig.port.events();
    std::vector<Clock::Duration> outputAt;
    for (const auto& e : events)
        if (e.kind == FakePort::Event::Output)
            outputAt.push_back(e.at);
    // The third gap runs from the last clearing frame to the first identity query, so the pause is
    // also required before asking starts.
    for (int i = 1; i <= 3; ++i)
        EXPECT_GE(outputAt[i] - outputAt[i - 1], 50ms) << i;

    EXPECT_EQ(rig.form.statusText(), "Found  2 Device(s)" + Spaces(20));
    EXPECT_EQ(rig.form.mousePointer(), 1);
    EXPECT_TRUE(rig.form.timerLevEnabled());
    // The prefix is not reset after the scan; it stays on the last address asked.
    EXPECT_EQ(rig.state.AddrPrefix, "#05");
    EXPECT_EQ(rig.form.frameDeviceCaption(0), "FT71W 0303 (#03)");
    EXPECT_EQ(rig.form.frameDeviceCaption(1), "FT71W 0305 (#05)");
    EXPECT_TRUE(rig.form.frameDeviceVisible(1));
    EXPECT_FALSE(rig.form.frameDeviceVisible(2));
    EXPECT_TRUE(rig.form.chkMeterValue(0));
    EXPECT_TRUE(rig.form.chkMeterVisible(0));
    EXPECT_TRUE(rig.form.chkMeterValue(1));
}

TEST(BusScan, LeavesTheDeviceTableAsPollingExpectsIt) {
    HandlerRig rig;
    rig.idents = {{3, "FT71W 0303*"}, {5, "FT71W 0305*"}};
    // The range ends at 06 so that one silent address lies between the two probes and another
    // after them.
    rig.scan("03", "06");
    const auto& d = rig.state.Devices;
    EXPECT_EQ(d[0].Slot, -1);
    for (int a : {1, 2, 7, 50, 100}) { // outside the range: the first scan leaves Slot 0
        EXPECT_EQ(d[a].Slot, 0) << a;
        EXPECT_EQ(d[a].Polling, 0) << a;
    }
    // In this table -1 means polled and 0 means not polled.
    EXPECT_EQ(d[3].Polling, -1);
    EXPECT_EQ(d[3].Slot, 0);
    EXPECT_EQ(d[3].FailCount, 0);
    EXPECT_EQ(d[3].Unit, QByteArray("V\\m  "));
    EXPECT_EQ(d[3].Ident, QByteArray("FT71W 0303").leftJustified(32, ' '));
    // Slots count the answering probes, not the addresses: 04 is silent and uses no slot, so 05
    // gets 1.
    EXPECT_EQ(d[5].Slot, 1);
    // A silent address of the range: its empty reply is kept, and it has no panel.
    for (int a : {4, 6}) {
        EXPECT_EQ(d[a].Polling, 0) << a;
        EXPECT_EQ(d[a].Slot, -1) << a;
        EXPECT_EQ(d[a].Ident, QByteArray(32, ' ')) << a;
    }
}

TEST(BusScan, NobodyAnsweringLeavesTheTimerOff) {
    HandlerRig rig;
    rig.scan("01", "03");
    EXPECT_EQ(rig.form.statusText(), "No Device Found " + Spaces(20));
    EXPECT_FALSE(rig.form.timerLevEnabled());
    EXPECT_EQ(rig.form.mousePointer(), 1);
}

TEST(BusScan, WithNoPortOpenItRunsAndFindsNobody) {
    HandlerRig rig;
    // The rig's constructor opens the port, so it has to be closed again for this case.
    rig.port.setPortOpen(false);
    rig.scan("01", "05");
    EXPECT_EQ(rig.form.statusText(), "No Device Found " + Spaces(20));
    // With the port closed the scan must not wait for replies at all, or every address would cost
    // a timeout.
    EXPECT_EQ(rig.port.waits(), 0);
}

TEST(BusScan, ASecondScanHidesWhatItDoesNotLayOutAgain) {
    HandlerRig rig;
    for (int a = 1; a <= 8; ++a)
        rig.idents[a] = "P" + QByteArray::number(a) + "*";
    rig.scan("01", "08");
    for (int k = 0; k < 8; ++k)
        EXPECT_TRUE(rig.form.frameDeviceVisible(k)) << k;

    // Panels are handed out again from 0, so 02 to 04 take panels 0 to 2, and panels 3 to 7 from
    // the first scan must disappear.
    rig.scan("02", "04"); // fewer
    EXPECT_EQ(rig.form.frameDeviceCaption(0), "P2 (#02)");
    EXPECT_EQ(rig.form.frameDeviceCaption(2), "P4 (#04)");
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rig.form.frameDeviceVisible(k), k < 3) << k;
    EXPECT_EQ(rig.state.Devices[0].Slot, -1);
    // Address 01 was polled after the first scan. Now that it lies outside the range, its polling
    // must be off.
    EXPECT_EQ(rig.state.Devices[1].Polling, 0);

    rig.scan("01", "07"); // more again
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(rig.form.frameDeviceVisible(k), k < 7) << k;
    EXPECT_EQ(rig.form.frameDeviceCaption(6), "P7 (#07)");
    // Panel 5 opens the second column, so it stands level with panel 0.
    EXPECT_EQ(rig.form.frameDeviceTop(5), rig.form.frameDeviceTop(0));
}

struct ScaleCase {
    int stop; // from 01
    float scale;
    bool smallWidth;
};
// Prints the distance between the bounds, which is what the scale depends on: a stop of 22 shows
// as d=21.
void PrintTo(const ScaleCase& c, std::ostream* os) {
    *os << "d=" << c.stop - 1;
}

class ScaleChoice : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleChoice, FollowsTheWidthOfTheRange) {
    const ScaleCase& c = GetParam();
    HandlerRig rig;
    // Only one probe answers in every case, so a change of scale can come only from the range and
    // not from the number of probes found.
    rig.idents = {{1, "ONE*"}};
    const float widthBefore = rig.form.formWidth();
    rig.scan("01", QString::number(c.stop).rightJustified(2, '0'));
    // Width 3315 and font size 18 belong to scale 1. At scale 2 the panel is 6630 wide with font
    // 36, and at 0.5 about 1657 with font 9.
    EXPECT_NEAR(rig.form.frameDeviceWidth(0), c.scale * 3315, 15);
    EXPECT_EQ(rig.form.pnlFieldFontSize(0), c.scale * 18);
    if (c.smallWidth)
        EXPECT_NEAR(rig.form.formWidth(), rig.form.frameDeviceWidth(0) + 300, 15);
    else
        EXPECT_EQ(rig.form.formWidth(), widthBefore);
}

// The cases sit on both sides of each limit. The window shrinks to its panel up to d=5 (stop 6)
// but not at d=6; the scale is 2 up to d=10, 1 from d=11 to d=20, and 0.5 at d=21.
INSTANTIATE_TEST_SUITE_P(Thresholds, ScaleChoice,
                         testing::Values(ScaleCase{1, 2, true}, ScaleCase{6, 2, true},
                                         ScaleCase{7, 2, false}, ScaleCase{11, 2, false},
                                         ScaleCase{12, 1, false}, ScaleCase{21, 1, false},
                                         ScaleCase{22, 0.5, false}));

TEST(BusScan, LaysOutColumnsOfFive) {
    HandlerRig rig;
    for (int a = 1; a <= 21; ++a)
        rig.idents[a] = "P*";
    // From 01 to 21 is d=20, the widest range that still gets scale 1, hence the font size of 18
    // below.
    rig.scan("01", "21");
    Form1& f = rig.form;
    for (int k = 1; k < 21; ++k) {
        // Panel k stands in column k / 5 and row k % 5. A multiple of 5 starts a column at the
        // top; any other panel hangs 100 below the one before it.
        if (k % 5 == 0) {
            EXPECT_EQ(f.frameDeviceTop(k), f.frameDeviceTop(k - 5)) << k;
        } else {
            EXPECT_NEAR(f.frameDeviceTop(k),
                        f.frameDeviceTop(k - 1) + f.frameDeviceHeight(k - 1) + 100, 15)
                << k;
            EXPECT_EQ(f.frameDeviceLeft(k), f.frameDeviceLeft(k - 1)) << k;
        }
        if (k >= 5) {
            EXPECT_NEAR(f.frameDeviceLeft(k),
                        f.frameDeviceLeft(k - 5) + f.frameDeviceWidth(k - 5) + 50, 15)
                << k;
        }
        EXPECT_EQ(f.frameDeviceTop(k), f.frameDeviceTop(k % 5)) << k; // rows level
        EXPECT_EQ(f.frameDeviceWidth(k), f.frameDeviceWidth(0)) << k;
        EXPECT_EQ(f.pnlFieldFontSize(k), 18) << k;
    }
    // Panel 20 is alone in the fifth column, so its right edge plus a margin of 200 sets the
    // window's width.
    EXPECT_NEAR(f.formWidth(), f.frameDeviceLeft(20) + f.frameDeviceWidth(20) + 200, 15);
    EXPECT_EQ(f.statusText(), "Found  21 Device(s)" + Spaces(20));
}

TEST(BusScan, MoreThanFortyTwoAnsweringProbesNeverFail) {
    HandlerRig rig;
    for (int a = 1; a <= 50; ++a)
        rig.idents[a] = "P" + QByteArray::number(a) + "*";
    rig.scan("01", "50");
    EXPECT_EQ(rig.form.statusText(), "Found  42 Device(s)" + Spaces(20));
    EXPECT_EQ(rig.form.frameDeviceCaption(41), "P42 (#42)");
    // Probes beyond the last panel keep the identity they sent, but with no slot and polling off
    // the loop passes them by.
    for (int a = 43; a <= 50; ++a) {
        EXPECT_EQ(rig.state.Devices[a].Ident.trimmed(), "P" + QByteArray::number(a)) << a;
        EXPECT_EQ(rig.state.Devices[a].Polling, 0) << a;
        EXPECT_EQ(rig.state.Devices[a].Slot, -1) << a;
    }
    EXPECT_EQ(rig.frames().size(), 100u); // every address cleared and asked
}

// The outputs hear which probes got a panel, at the end of every scan, an empty one included;
// a probe past the 42 panels is not among them.
TEST(BusScan, TellsTheOutputsWhichProbesItFound) {
    // Keeps its own copy of each list it is given, one entry per scan. It is declared before the
    // rig, so it outlives the console it is registered with.
    struct Scans final : ReadingOutput {
        void levelRead(const LevelRead&) override {}
        void scanEnded(const std::vector<ScannedProbe>& probes) override { seen.push_back(probes); }
        std::vector<std::vector<ScannedProbe>> seen;
    } scans;
    HandlerRig rig;
    rig.console.addReadingOutput(scans);
    // The blanks around the first identity check that the outputs receive it trimmed.
    rig.idents = {{3, "  FT71W 0303 *"}, {5, "FT71W 0305*"}};
    rig.scan("03", "06");
    rig.idents.clear();
    rig.scan("03", "06");
    // One probe more than there are panels, so that 43 must be missing from the third list.
    for (int a = 1; a <= 43; ++a)
        rig.idents[a] = "P" + QByteArray::number(a) + "*";
    rig.scan("01", "43");
    rig.console.removeReadingOutput(scans);

    ASSERT_EQ(scans.seen.size(), 3u);
    ASSERT_EQ(scans.seen[0].size(), 2u);
    EXPECT_EQ(scans.seen[0][0].address, 3);
    EXPECT_EQ(scans.seen[0][0].identity, "FT71W 0303");
    EXPECT_EQ(scans.seen[0][1].address, 5);
    EXPECT_EQ(scans.seen[0][1].identity, "FT71W 0305");
    EXPECT_TRUE(scans.seen[1].empty());
    ASSERT_EQ(scans.seen[2].size(), 42u);
    EXPECT_EQ(scans.seen[2].back().address, 42);
}

TEST(BusScan, AStartTakenAtTheEventPointRunsAWholeScanThere) {
    HandlerRig rig;
    rig.idents = {{1, "A*"}, {2, "B*"}, {3, "C*"}, {7, "G*"}};
    bool pressed = false;
    rig.onFrame = [&](const QByteArray& frame) {
        // The frame "#02?v*" goes out twice. The rig logs a frame before calling onFrame, so a
        // size of 6 means four clearing frames, the query to 01 and now the query to 02. The flag
        // limits the press to one.
        if (frame == "#02?v*" && rig.seen.size() == 6 && !pressed) {
            pressed = true;
            HandlerRig::AtNextEventPoint([&] { rig.scan("06", "07"); });
        }
    };
    rig.scan("01", "04");
    const std::vector<QByteArray> expected = {
        "#01?v*", "#02?v*", "#03?v*", "#04?v*", "#01?v*", "#02?v*", // outer up to 02
        "#06?v*", "#07?v*", "#06?v*", "#07?v*",                     // the whole inner scan
        "#03?v*", "#04?v*"};                                        // outer goes on
    EXPECT_EQ(rig.frames(), expected);
    // The outer scan goes on with its own panel count: C takes panel 2 and the count is 3.
    EXPECT_EQ(rig.form.frameDeviceCaption(0), "G (#07)");
    // The inner scan counts from 0 and puts G over A on panel 0. The outer count already stood at
    // 2 for A and B, so C takes panel 2, and the final 3 leaves G out.
    EXPECT_EQ(rig.form.frameDeviceCaption(2), "C (#03)");
    EXPECT_EQ(rig.form.statusText(), "Found  3 Device(s)" + Spaces(20));
    EXPECT_EQ(rig.state.StartAddr, 6); // the globals are the inner scan's
    EXPECT_EQ(rig.form.mousePointer(), 1);
}

TEST(BusScan, MeterClicksWhileBusyChangeNoRecord) {
    HandlerRig rig;
    rig.idents = {{1, "A*"}, {2, "B*"}};
    rig.onFrame = [&](const QByteArray& frame) {
        // The fourth frame is the identity query to 02, after two clearing frames and the query to
        // 01. By then panel 0 belongs to 01, so the click has a real record it could change.
        if (frame == "#02?v*" && rig.seen.size() == 4)
            HandlerRig::AtNextEventPoint([&] { rig.console.ChkMeterClick(0, false); });
    };
    rig.scan("01", "02");
    EXPECT_EQ(rig.state.Devices[1].Polling, -1); // the click did not switch it off
    EXPECT_TRUE(rig.form.timerLevEnabled());
}

} // namespace
