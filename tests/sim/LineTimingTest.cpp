// The incoming side of the line: when the bytes the console writes would be complete at the
// switch box.
#include "sim/LineTiming.h"

#include <gtest/gtest.h>

#include <vector>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

TEST(ArrivalModel, EachByteTakesAByteTimeAndWaitsForTheOneAhead) {
    constexpr SimTime b = kByteTime;
    const struct {
        const char* name;
        std::vector<SimTime> written;
        std::vector<SimTime> complete;
    } cases[] = {
        {"a frame written at once",
         {0ms, 0ms, 0ms, 0ms, 0ms, 0ms},
         {b, 2 * b, 3 * b, 4 * b, 5 * b, 6 * b}},
        {"a byte written while the one ahead is on the line", {0ms, b / 2}, {b, 2 * b}},
        {"a byte written after the line fell idle", {0ms, 5ms}, {b, 5ms + b}},
    };
    for (const auto& c : cases) {
        ArrivalModel line(true);
        std::vector<SimTime> got;
        for (SimTime t : c.written)
            got.push_back(line.arrive(t));
        EXPECT_EQ(got, c.complete) << c.name;
    }
}

TEST(ArrivalModel, UnpacedBytesArriveWhenWritten) {
    ArrivalModel line(false);
    EXPECT_EQ(line.arrive(0ms), 0ms);
    EXPECT_EQ(line.arrive(0ms), 0ms);
    EXPECT_EQ(line.arrive(7ms), 7ms);
}

TEST(ArrivalModel, ResetFreesTheLine) {
    ArrivalModel line(true);
    for (int i = 0; i < 3; ++i)
        line.arrive(0ms);
    line.reset(); // a fresh pty: what was on the old line is gone
    EXPECT_EQ(line.arrive(kByteTime), 2 * kByteTime);
}

} // namespace
