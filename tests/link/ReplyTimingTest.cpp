// The time-limit rules of reply collection, on a manual clock.
#include "FakePort.h"
#include "LevelReplies.h"
#include "link/ProbeQueries.h"
#include "link/ReplyCollection.h"

#include <gtest/gtest.h>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

struct Bench {
    ManualClock clock;
    FakePort port{clock};
    Bench() { port.setPortOpen(true); }
    Link link() { return {port, clock}; }
};

TEST(ReplyTiming, ExactlyTheLimitIsNotATimeOutJustOverIs) {
    Bench onTime;
    onTime.port.reply("#01?v*", {{300ms, "ID*"}});
    QByteArray reply;
    EXPECT_TRUE(QueryProbe(onTime.link(), "#01", "?v", reply));

    Bench late;
    late.port.reply("#01?v*", {{300ms + 1us, "ID*"}});
    EXPECT_FALSE(QueryProbe(late.link(), "#01", "?v", reply));
    EXPECT_EQ(reply, "");
}

TEST(ReplyTiming, BytesStillArrivingPastTheLimitAreAppended) {
    // Each read takes 10 ms, and a piece is waiting every time the collection looks: the limit
    // passes while input keeps coming, and none of it is cut off.
    Bench b;
    b.port.setReadCost(10ms);
    b.port.reply("#03?v*", {{280ms, "A"}, {290ms, "B"}, {300ms, "C"}, {310ms, "D"}, {320ms, "E"}});
    QByteArray reply;
    EXPECT_FALSE(QueryProbe(b.link(), "#03", "?v", reply));
    EXPECT_EQ(reply, "ABCDE");
}

TEST(ReplyTiming, SilentProbeSleepsRatherThanSpins) {
    Bench b;
    QByteArray reply;
    EXPECT_FALSE(ReadLevel(b.link(), "#04", reply));
    // One wait for the whole limit and one to step strictly past it.
    EXPECT_LE(b.port.waits(), 2);
    EXPECT_GT(b.clock.peek() - std::chrono::hours(1), 300ms);
    EXPECT_LT(b.clock.peek() - std::chrono::hours(1), 301ms);
}

TEST(ReplyTiming, LevelReplyEndsAtTheFifthByte) {
    Bench b;
    const QByteArray value("\x00\x00\x20\x41", 4);
    b.port.reply("#04?T*", {{3ms, "T"}, {5ms, value.left(2)}, {8ms, value.mid(2)}, {9ms, "*"}});
    QByteArray reply;
    EXPECT_TRUE(ReadLevel(b.link(), "#04", reply));
    EXPECT_EQ(reply, value);
    EXPECT_EQ(b.clock.peek() - std::chrono::hours(1), 8ms);
}

TEST(ReplyTiming, SixBytesTogetherWaitOutTheLimit) {
    Bench b;
    const QByteArray value("\x00\x00\x20\x41", 4);
    b.port.reply("#04?T*", {{3ms, "T" + value + "*"}});
    QByteArray reply;
    EXPECT_TRUE(ReadLevel(b.link(), "#04", reply));
    EXPECT_EQ(reply, value + "*");
    EXPECT_GT(b.clock.peek() - std::chrono::hours(1), 300ms);
}

TEST(ReplyTiming, TheClockIsLookedAtOnlyWhenNothingWaits) {
    Bench b;
    std::vector<FakePort::Piece> pieces;
    for (int i = 1; i <= 20; ++i)
        pieces.push_back({std::chrono::milliseconds(i), "x"});
    pieces.push_back({21ms, "*"});
    b.port.reply("#09?v*", pieces);
    QByteArray reply;
    const int before = b.clock.reads();
    QueryProbe(b.link(), "#09", "?v", reply);
    // The start is noted once; then one look per quiet turn (before each of the 21 waits) and one
    // per piece for the overrun bound. No look after the star.
    EXPECT_EQ(b.clock.reads() - before, 1 + 21 + 20);
}

TEST(ReplyTiming, ALineThatNeverFallsSilentIsCutOffAsOverrun) {
    Bench b;
    b.port.setReadCost(1ms);
    std::vector<FakePort::Piece> flood;
    for (int i = 0; i < 3000; ++i)
        flood.push_back({std::chrono::milliseconds(i), "xx"}); // never exactly five
    b.port.reply("#06?T*", flood);
    QByteArray reply;
    EXPECT_FALSE(ReadLevel(b.link(), "#06", reply));
    const auto took = b.clock.peek() - std::chrono::hours(1);
    EXPECT_GT(took, kOverrunFactor * kQueryLimit);
    EXPECT_LT(took, kOverrunFactor * kQueryLimit + 5ms);
}

TEST(ReplyTiming, NoPortMeansNoWait) {
    ManualClock clock;
    FakePort port(clock); // never opened
    QByteArray reply = "x";
    EXPECT_FALSE(QueryProbe({port, clock}, "#01", "?v", reply));
    EXPECT_FALSE(ReadLevel({port, clock}, "#01", reply));
    EXPECT_FALSE(ReadVersion({port, clock}, "#00"));
    EXPECT_EQ(reply, "");
    EXPECT_EQ(port.waits(), 0);
    EXPECT_EQ(clock.peek(), std::chrono::hours(1));
}

TEST(ReplyTiming, APortLostAtTheWriteEndsTheQueryWithoutAWait) {
    Bench b;
    b.port.loseAfterWrites(0); // the frame's write fails and the port closes itself
    QByteArray reply;
    EXPECT_FALSE(ReadLevel(b.link(), "#02", reply));
    EXPECT_FALSE(b.port.portOpen());
    EXPECT_TRUE(b.port.takeLost());
    EXPECT_EQ(b.port.waits(), 0);
}

// The line is lost while a query waits for its reply (a cable pulled, the far end gone): the
// wait ends at that moment and the query fails, without waiting out the rest of its 0.3 s, and
// the loss is reported once. Bytes that came before the loss make no reply.
struct LossCase {
    const char* name;
    const char* command; // "?T" for ReadLevel, "?v" for QueryProbe
    std::vector<FakePort::Piece> pieces;
    std::chrono::milliseconds lostAt; // after the frame
};
void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class LostWhileWaiting : public testing::TestWithParam<LossCase> {};

TEST_P(LostWhileWaiting, EndsTheQueryAtTheLoss) {
    const LossCase& c = GetParam();
    Bench b;
    b.port.clearRecord();
    int told = 0;
    b.port.setLostHandler([&] { ++told; });
    const auto start = b.clock.peek();
    b.port.reply(QByteArray("#04") + c.command + '*', c.pieces);
    b.port.loseAt(start + c.lostAt);

    QByteArray reply;
    const bool read = QByteArray(c.command) == "?T" ? ReadLevel(b.link(), "#04", reply)
                                                    : QueryProbe(b.link(), "#04", "?v", reply);
    EXPECT_FALSE(read);
    EXPECT_EQ(b.clock.peek() - start, c.lostAt);
    EXPECT_FALSE(b.port.portOpen());
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(b.port.takeLost());
    EXPECT_FALSE(b.port.takeLost());
    EXPECT_EQ(b.port.frames(), std::vector<QByteArray>{QByteArray("#04") + c.command + '*'});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostWhileWaiting,
    testing::Values(
        LossCase{"level_silent", "?T", {}, 120ms},
        LossCase{"level_after_part_of_the_reply", "?T", {{5ms, LevelReply(1.0f).left(3)}}, 8ms},
        LossCase{"level_before_its_reply", "?T", {{50ms, LevelReply(1.0f)}}, 49ms},
        LossCase{"level_just_before_the_limit", "?T", {}, 299ms},
        LossCase{"identity_silent", "?v", {}, 250ms},
        LossCase{"identity_after_part_of_the_reply", "?v", {{5ms, "FT71"}}, 30ms}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace

// After a failed level read the line settles until 0.5 s after the query; what comes until then
// is thrown away, what comes later is left for the next query.
struct SettleCase {
    const char* name;
    std::vector<FakePort::Piece> pieces; // the reply to "#04?T*", after the frame
    Clock::Duration settledAt;           // since the frame, when the settle returns
    QByteArray leftForNextQuery;
};

class SettleAfterAFailedRead : public testing::TestWithParam<SettleCase> {};

TEST_P(SettleAfterAFailedRead, KeepsRepliesUpToHalfASecondOffTheNextQuery) {
    const SettleCase& c = GetParam();
    Bench b;
    b.port.reply("#04?T*", c.pieces);
    const Clock::Duration asked = b.clock.peek();
    QByteArray reply;
    ASSERT_FALSE(ReadLevel(b.link(), "#04", reply));
    SettleAfterFailedRead(b.link(), asked);
    EXPECT_EQ(b.clock.peek() - asked, c.settledAt);
    b.clock.advance(1s);
    EXPECT_EQ(b.port.input(), c.leftForNextQuery);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettleAfterAFailedRead,
    testing::Values(
        SettleCase{"silent", {}, 500ms, ""},
        SettleCase{"late_by_0_4_s", {{400ms, LevelReply(2.0f)}}, 500ms, ""},
        SettleCase{"late_by_exactly_0_5_s", {{500ms, LevelReply(2.0f)}}, 500ms, ""},
        SettleCase{"split_across_the_limit", {{250ms, "T\x01"}, {450ms, "\x02\x03"}}, 500ms, ""},
        SettleCase{"garbled_at_once", {{10ms, "t\x01\x02\x03\x04"}}, 500ms, ""},
        SettleCase{"later_than_0_5_s", {{500ms + 1us, LevelReply(2.0f)}}, 500ms, LevelReply(2.0f)}),
    [](const auto& row) { return std::string(row.param.name); });

// A read that ended past the half second (a line that kept sending) waits no more, and the input
// is still emptied.
TEST(SettleAfterAFailedRead, NoWaitOnceTheHalfSecondHasPassed) {
    Bench b;
    const Clock::Duration asked = b.clock.peek();
    b.clock.advance(700ms);
    b.port.arrive(0ms, "UUU");
    SettleAfterFailedRead(b.link(), asked);
    EXPECT_EQ(b.clock.peek() - asked, 700ms);
    EXPECT_EQ(b.port.inBufferCount(), 0);
}

TEST(SettleAfterAFailedRead, ALostPortIsNotWaitedFor) {
    Bench b;
    b.port.loseAt(b.clock.peek() + 100ms);
    const Clock::Duration asked = b.clock.peek();
    QByteArray reply;
    ASSERT_FALSE(ReadLevel(b.link(), "#04", reply));
    SettleAfterFailedRead(b.link(), asked);
    EXPECT_EQ(b.clock.peek() - asked, 100ms);
}
