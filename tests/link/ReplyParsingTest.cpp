#include "FakePort.h"
#include "ProbeQueries.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

TEST(Smoke, Builds)
{
    ManualClock clock;
    FakePort port(clock);
    port.setPortOpen(true);
    port.reply("#05?v*", {{10ms, "FT71W*"}});
    QByteArray reply;
    EXPECT_TRUE(QueryProbe({port, clock}, "#05", "?v", reply));
    EXPECT_EQ(reply, "FT71W");
}
