// The waits between attempts to reach the broker.
#include "mqtt/MqttBackoff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace probe;

namespace {

// Takes the backoff by reference because each next() moves it one step on; a copy would leave the
// caller's where it was.
std::vector<long> Next(MqttBackoff& backoff, int count) {
    std::vector<long> waits;
    for (int i = 0; i < count; ++i)
        waits.push_back(static_cast<long>(backoff.next().count()));
    return waits;
}

TEST(MqttBackoff, DoublesFromOneSecondToThirtyAndStays) {
    MqttBackoff backoff;
    // Doubling 16 would give 32, so the cap of 30 cuts in at the sixth wait.
    EXPECT_EQ(Next(backoff, 8), (std::vector<long>{1, 2, 4, 8, 16, 30, 30, 30}));
}

TEST(MqttBackoff, StartsOverAfterAConnection) {
    MqttBackoff backoff;
    // Six steps reach the cap, so the reset starts from the longest wait.
    Next(backoff, 6);
    backoff.reset();
    EXPECT_EQ(Next(backoff, 3), (std::vector<long>{1, 2, 4}));
}

} // namespace
