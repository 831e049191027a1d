// The outgoing side of the line with and without 9600 baud pacing, on simulator time.
#include "sim/Transmitter.h"

#include <gtest/gtest.h>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

struct Sent {
    SimTime at;
    char byte;
    bool operator==(const Sent&) const = default;
};

void PrintTo(const Sent& s, std::ostream* os) {
    *os << "'" << s.byte << "' at " << s.at.count() << "ns";
}

// Runs the transmitter as the simulator's loop does when it wakes on time: wake when it says,
// write what it gives.
std::vector<Sent> drain(Transmitter& tx, std::vector<std::uint64_t>* started = nullptr) {
    std::vector<Sent> out;
    std::vector<std::uint64_t> tags;
    SimTime t{};
    while (const auto next = tx.nextAt()) {
        t = std::max(t, *next);
        const std::string bytes(tx.ready(t, tags));
        for (char b : bytes)
            out.push_back({t, b});
        tx.sent(bytes.size());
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

// Behind a USB adapter the bytes wait for its latency timer, which runs out every 16 ms since
// the start: a reply complete at 17 ms reaches the console at 32 ms, one complete at 32 ms then.
TEST(UsbLatency, HoldsBytesUntilTheTimerNextRunsOut) {
    Transmitter tx(false, 16ms);
    tx.schedule(17ms, "T1");
    tx.schedule(32ms, "*");
    tx.schedule(0ms, "a");
    std::vector<std::uint64_t> tags;
    EXPECT_EQ(tx.ready(0ms, tags), "a"); // a timer that runs out at 0 ms passes it on at once
    tx.sent(1);
    EXPECT_EQ(tx.nextAt(), 32ms);
    EXPECT_TRUE(tx.ready(31ms, tags).empty());
    const std::vector<Sent> expected{{32ms, 'T'}, {32ms, '1'}, {32ms, '*'}};
    EXPECT_EQ(drain(tx), expected);
}

TEST(PacedLine, ByteTimeOf9600Baud8N1) {
    EXPECT_EQ(kByteTime, 1041666ns); // 10 bits at 9600 baud
}

// Byte k of a chunk is complete at start + (k + 1) byte times; start is when the chunk is due
// and the line is free.
TEST(PacedLine, EachByteIsCompleteOneByteTimeAfterTheLineIsFreeForIt) {
    constexpr SimTime b = kByteTime;
    const struct {
        const char* name;
        std::vector<std::pair<SimTime, std::string>> chunks; // due, bytes
        std::vector<Sent> expected;
    } cases[] = {
        {"a reply on an idle line",
         {{10ms, "T1234"}},
         {{10ms + b, 'T'},
          {10ms + 2 * b, '1'},
          {10ms + 3 * b, '2'},
          {10ms + 4 * b, '3'},
          {10ms + 5 * b, '4'}}},
        {"a reply due while another is going out waits for the line",
         {{0ms, "UUU"}, {1ms, "T1"}},
         {{b, 'U'}, {2 * b, 'U'}, {3 * b, 'U'}, {4 * b, 'T'}, {5 * b, '1'}}},
        {"a reply due after the line fell idle starts at its own time",
         {{0ms, "a"}, {10ms, "b"}},
         {{b, 'a'}, {10ms + b, 'b'}}},
        {"chunks due at the same time keep their order",
         {{2ms, "x"}, {2ms, "y"}},
         {{2ms + b, 'x'}, {2ms + 2 * b, 'y'}}},
    };
    for (const auto& c : cases) {
        Transmitter tx(true);
        for (const auto& [due, bytes] : c.chunks)
            tx.schedule(due, bytes);
        EXPECT_EQ(drain(tx), c.expected) << c.name;
    }
}

TEST(PacedLine, ALateCallerGetsEveryDueByteAtOnceAndNoneBeforeItsTime) {
    Transmitter tx(true);
    tx.schedule(0ms, "abcd");
    std::vector<std::uint64_t> tags;
    EXPECT_TRUE(tx.ready(1ms, tags).empty()); // a byte time is a little more than 1 ms
    EXPECT_EQ(tx.nextAt(), kByteTime);
    // Woken late, at two and a half byte times: two bytes are complete, the third is not.
    EXPECT_EQ(tx.ready(2 * kByteTime + kByteTime / 2, tags), "ab");
    tx.sent(2);
    // The line's schedule holds: the third byte comes at three byte times, not a byte time
    // after the late write.
    EXPECT_EQ(tx.nextAt(), 3 * kByteTime);
    // The pty took only one of two: the other is still due, at once.
    EXPECT_EQ(tx.ready(10 * kByteTime, tags), "cd");
    tx.sent(1);
    EXPECT_EQ(tx.nextAt(), 4 * kByteTime);
    EXPECT_EQ(tx.ready(10 * kByteTime, tags), "d");
    tx.sent(1);
    EXPECT_FALSE(tx.nextAt());
}

TEST(PacedLine, ReportsEachReplyWhenItsFirstByteLeaves) {
    Transmitter tx(true);
    tx.schedule(0ms, std::string(10, 'U'), 1);
    tx.schedule(3ms, "T1234", 2); // falls due while the flood is on the line
    std::vector<std::uint64_t> started;
    const auto sent = drain(tx, &started);
    ASSERT_EQ(sent.size(), 15u);
    EXPECT_EQ(sent[10], (Sent{11 * kByteTime, 'T'}));
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1, 2}));
}

TEST(UnpacedLine, ReportsAReplyOnceWhenItsFirstByteLeaves) {
    Transmitter tx(false);
    tx.schedule(1ms, "T1", 7);
    tx.schedule(2ms, "23", 0); // a later piece of the same reply
    std::vector<std::uint64_t> started;
    EXPECT_EQ(tx.ready(1ms, started), "T1");
    tx.sent(1); // the pty took only one byte
    EXPECT_EQ(started, (std::vector<std::uint64_t>{7}));
    started.clear();
    EXPECT_EQ(tx.ready(2ms, started), "123");
    EXPECT_TRUE(started.empty());
}

TEST(Line, ClearDropsEverythingAndFreesTheLine) {
    for (const bool paced : {false, true}) {
        Transmitter tx(paced);
        tx.schedule(0ms, "abc");
        tx.schedule(1s, "def");
        std::vector<std::uint64_t> tags;
        tx.sent(tx.ready(10ms, tags).size());
        tx.clear();
        EXPECT_FALSE(tx.nextAt()) << paced;
        EXPECT_TRUE(drain(tx).empty()) << paced;
        tx.schedule(0ms, "x"); // the line's old schedule is gone with it
        EXPECT_EQ(tx.nextAt(), paced ? kByteTime : 0ns) << paced;
    }
}

} // namespace
