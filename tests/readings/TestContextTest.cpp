// The one source of the test context: nothing set at the start, the point per probe or for
// every probe, what a reading of an address takes, and a clear.
#include "readings/TestContext.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace probe;

namespace {

TEST(TestContext, ReadingsTakeTheSettingsInForceAndEachProbeItsOwnPoint) {
    TestContext context;
    EXPECT_EQ(context.current(5), ReadContext{}) << "nothing set at the start";
    // The starting number is not assumed to be zero; only the steps from it are checked.
    const std::uint64_t start = context.version();

    context.setFrequency(80e6);
    context.setPolarisation(Polarisation::Vertical);
    context.setForwardPower({ForwardPower::Kind::Saturated, 0});
    context.setPoint(PointLabelOf("A1"));
    // This comes after the call without a list, so it replaces A1 at 3 and 7 while 5 keeps A1.
    context.setPoint(PointLabelOf("B2"), std::vector<int>{3, 7, 120});
    // One step for each setter call, not for each probe: the list of three addresses, 120 among
    // them, adds one.
    EXPECT_EQ(context.version(), start + 5);

    const ReadContext five = context.current(5);
    EXPECT_EQ(five.frequencyHz, 80e6);
    EXPECT_EQ(five.polarisation, Polarisation::Vertical);
    EXPECT_EQ(five.forward.kind, ForwardPower::Kind::Saturated);
    EXPECT_EQ(PointText(five.point), "A1");
    EXPECT_EQ(PointText(context.current(3).point), "B2");
    EXPECT_EQ(PointText(context.current(7).point), "B2");
    EXPECT_EQ(PointText(context.current(120).point), "") << "no point beyond the bus";
    // The state's points are indexed by the bus address itself, so probe 3 is at index 3.
    EXPECT_EQ(context.state().points[3], PointLabelOf("B2"));

    context.setPoint(PointLabelOf(""), std::vector<int>{3});
    EXPECT_EQ(PointText(context.current(3).point), "");
    context.setFrequency(std::nullopt);
    EXPECT_FALSE(context.current(5).frequencyHz);

    // Polarisation, forward power and the B2 of probe 7 are still set here, so the clear has both
    // shared and per-probe settings to remove.
    context.clear();
    EXPECT_EQ(context.current(7), ReadContext{});
    EXPECT_EQ(context.state(), TestContext::State{});
}

TEST(TestContext, ALabelOfSixteenCharactersFillsItsPlaceWithoutAnEnd) {
    const PointLabel full = PointLabelOf("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(PointText(full), "ABCDEFGHIJKLMNOP");
    // The seventeenth character, Q, is dropped and the first sixteen stay.
    EXPECT_EQ(PointText(PointLabelOf("ABCDEFGHIJKLMNOPQ")), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(PointText(PointLabelOf("LIN")), "LIN");
}

} // namespace
