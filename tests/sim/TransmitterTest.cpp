// The outgoing side of the line with and without 9600 baud pacing, on simulator time.
#include "Transmitter.h"

#include <gtest/gtest.h>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

struct Sent {
    SimTime at;
    char byte;
    bool operator==(const Sent&) const = default;
};

// Runs the transmitter as the simulator's loop does: wake when it says, write what it gives.
std::vector<Sent> drain(Transmitter& tx, std::vector<std::uint64_t>* started = nullptr) {
    std::vector<Sent> out;
    std::vector<std::uint64_t> tags;
    SimTime t{};
    while (const auto next = tx.nextAt()) {
        t = std::max(t, *next);
        const std::string bytes(tx.ready(t, tags));
        for (char b : bytes)
            out.push_back({t, b});
        tx.sent(bytes.size(), t);
    }
    if (started)
        *started = tags;
    return out;
}

TEST(UnpacedLine, SendsEachChunkWholeWhenItFallsDue) {
    Transmitter tx(false);
    tx.schedule(5ms, "T1234");
    tx.schedule(5ms, "*");
    tx.schedule(2ms, "ab");
    std::vector<std::uint64_t> tags;
    EXPECT_TRUE(tx.ready(1ms, tags).empty());
    EXPECT_EQ(tx.nextAt(), 2ms);
    const std::vector<Sent> expected{{2ms, 'a'}, {2ms, 'b'}, {5ms, 'T'}, {5ms, '1'},
                                     {5ms, '2'}, {5ms, '3'}, {5ms, '4'}, {5ms, '*'}};
    EXPECT_EQ(drain(tx), expected);
    EXPECT_FALSE(tx.nextAt());
}

TEST(PacedLine, SendsOneByteEveryByteTime) {
    Transmitter tx(true);
    tx.schedule(10ms, "T1234");
    const auto sent = drain(tx);
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i].at, 10ms + kByteTime * static_cast<long>(i));
    EXPECT_EQ(kByteTime, 1041666ns);
}

TEST(PacedLine, NeverSendsTwoBytesCloserThanAByteTime) {
    Transmitter tx(true);
    tx.schedule(0ms, "ab");
    std::vector<std::uint64_t> tags;
    EXPECT_EQ(tx.ready(0ms, tags), "a");
    tx.sent(1, 0ms);
    EXPECT_TRUE(tx.ready(1ms, tags).empty()); // a byte time is a little more than 1 ms
    EXPECT_EQ(tx.nextAt(), kByteTime);
    // Late by half a byte time: the next byte still waits a whole byte time after this one.
    EXPECT_EQ(tx.ready(kByteTime + kByteTime / 2, tags), "b");
    tx.sent(1, kByteTime + kByteTime / 2);
    tx.schedule(2ms, "c");
    EXPECT_EQ(tx.nextAt(), 2 * kByteTime + kByteTime / 2);
}

TEST(PacedLine, ANewReplyQueuesBehindOneStillGoingOut) {
    Transmitter tx(true);
    tx.schedule(0ms, std::string(10, 'U'), 1);
    tx.schedule(3ms, "T1234", 2); // falls due while the flood is on the line
    std::vector<std::uint64_t> started;
    const auto sent = drain(tx, &started);
    ASSERT_EQ(sent.size(), 15u);
    EXPECT_EQ(std::string(1, sent[10].byte), "T");
    EXPECT_EQ(sent[10].at, 10 * kByteTime);
    for (std::size_t i = 1; i < sent.size(); ++i)
        EXPECT_GE(sent[i].at - sent[i - 1].at, kByteTime);
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2}));
}

TEST(UnpacedLine, ReportsAReplyOnceWhenItsFirstByteLeaves) {
    Transmitter tx(false);
    tx.schedule(1ms, "T1", 7);
    tx.schedule(2ms, "23", 0); // a later piece of the same reply
    std::vector<std::uint64_t> started;
    EXPECT_EQ(tx.ready(1ms, started), "T1");
    tx.sent(1, 1ms); // the pty took only one byte
    EXPECT_EQ(started, (std::vector<std::uint64_t>{7}));
    started.clear();
    EXPECT_EQ(tx.ready(2ms, started), "123");
    EXPECT_TRUE(started.empty());
}

TEST(UnpacedLine, ClearDropsEverything) {
    Transmitter tx(false);
    tx.schedule(0ms, "abc");
    tx.schedule(1s, "def");
    tx.clear();
    EXPECT_FALSE(tx.nextAt());
    EXPECT_TRUE(drain(tx).empty());
}

} // namespace
