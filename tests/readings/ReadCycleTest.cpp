// The one read cycle on a scripted port and a manual clock: the count of failures and the
// switch-off, the numbers, the moments a read records, and the context it takes as its query
// leaves.
#include "readings/ReadCycle.h"

#include "FakePort.h"
#include "LevelReplies.h"
#include "ManualClock.h"
#include "ManualWallClock.h"
#include "ScriptedContext.h"
#include "link/ReplyCollection.h"
#include "readings/TestContext.h"

#include <gtest/gtest.h>

#include <optional>

using namespace probe;
using namespace probe::test;
using namespace std::chrono_literals;

namespace {

// 05 answers 10 ms after each level query; 07 never does.
class ReadCycleOnAScriptedLine : public testing::Test {
  protected:
    ReadCycleOnAScriptedLine() {
        m_port.reply("#05?T*", {{10ms, LevelReply(12.5f)}});
        m_port.setPortOpen(true);
    }
    // One whole read of the probe at `address`, which had `failCount` failures in a row before.
    LevelRead readOf(int address, int failCount = 0) {
        const QByteArray prefix = address == 5 ? "#05" : "#07";
        QByteArray reply;
        const LevelQuery query = m_cycle.ask(address, prefix, reply);
        const std::optional<float> reading =
            query.answered ? std::optional<float>(LevelValue(reply)) : std::nullopt;
        return m_cycle.conclude(query, address, QStringLiteral("P"), failCount, reading);
    }
    // When the frame went out for the k-th query (from 0).
    Clock::Duration written(std::size_t k) const {
        std::vector<Clock::Duration> at;
        for (const FakePort::Event& e : m_port.events())
            if (e.kind == FakePort::Event::Output)
                at.push_back(e.at);
        return at.at(k);
    }

    ManualClock m_clock;
    FakePort m_port{m_clock};
    ManualWallClock m_wall{m_clock};
    ReadCycle m_cycle{{m_port, m_clock}, m_wall};
};

TEST_F(ReadCycleOnAScriptedLine, AGoodReadClearsTheCountAndTheFourthFailureInARowSwitchesOff) {
    struct Case {
        int address;
        int failCountBefore;
        ReadStatus status;
        int failCount;
    };
    const Case cases[] = {
        {5, 0, ReadStatus::Good, 0},
        {5, 3, ReadStatus::Good, 0},
        {7, 0, ReadStatus::Failed, 1},
        {7, kFailuresTolerated - 1, ReadStatus::Failed, 3},
        {7, kFailuresTolerated, ReadStatus::Off, 4},
    };
    for (const Case& c : cases) {
        const LevelRead read = readOf(c.address, c.failCountBefore);
        EXPECT_EQ(read.status, c.status) << c.address << " after " << c.failCountBefore;
        EXPECT_EQ(read.failCount, c.failCount) << c.address << " after " << c.failCountBefore;
        EXPECT_EQ(read.value, c.status == ReadStatus::Good ? 12.5f : 0.0f);
        EXPECT_EQ(read.address, c.address);
        EXPECT_EQ(read.identity, "P");
    }
}

// Every read of the run gets the next number, whichever probe and however it ended; another run
// (another cycle) counts from 1 again.
TEST_F(ReadCycleOnAScriptedLine, NumbersEveryReadOfTheRunOnce) {
    std::vector<std::uint64_t> numbers;
    for (const int a : {5, 7, 5, 5, 7})
        numbers.push_back(readOf(a).sequence);
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
    ReadCycle another({m_port, m_clock}, m_wall);
    QByteArray reply;
    const LevelQuery query = another.ask(5, "#05", reply);
    EXPECT_EQ(another.conclude(query, 5, {}, 0, 1.0f).sequence, 1u);
}

// The query leaves when its frame has been written, after the line's old input was taken off
// it (1 ms here): the read says so on both clocks, and ends when the reply is in, or when the
// reply limit has strictly passed.
TEST_F(ReadCycleOnAScriptedLine, AReadRecordsWhenItsFrameWasWrittenAndWhenItEnded) {
    m_port.setReadCost(1ms);
    QByteArray reply;
    const LevelQuery query = m_cycle.ask(5, "#05", reply);
    EXPECT_EQ(query.left.monotonic, written(0));
    EXPECT_EQ(query.asked + 1ms, query.left.monotonic) << "the settle still counts from before";
    const LevelRead good = m_cycle.conclude(query, 5, {}, 0, LevelValue(reply));
    EXPECT_EQ(good.left.monotonic, written(0));
    EXPECT_EQ(good.left.wall, ManualWallClock::at(written(0)));
    EXPECT_EQ(good.ended, ManualWallClock::at(written(0) + 10ms + 1ms)); // the reply, taken

    const LevelRead silent = readOf(7);
    EXPECT_EQ(silent.left.wall, ManualWallClock::at(written(1)));
    EXPECT_GT(silent.ended - silent.left.wall, kQueryLimit);
    EXPECT_LT(silent.ended - silent.left.wall, kQueryLimit + 5ms);

    m_port.setPortOpen(false); // nothing leaves: the read is stamped when it was tried
    const Clock::Duration tried = m_clock.peek();
    const LevelRead closed = readOf(5);
    EXPECT_EQ(closed.status, ReadStatus::Failed);
    EXPECT_EQ(closed.left.monotonic, tried);
    EXPECT_EQ(closed.ended, ManualWallClock::at(tried));
}

// A setting made while a probe is being asked (5 ms after the frame, the reply 10 ms after it)
// belongs to the next reading: the context is taken once per query, as its frame leaves.
TEST_F(ReadCycleOnAScriptedLine, AContextChangedBeforeTheReplyStaysOutOfThatReading) {
    ScriptedContext context(m_clock);
    m_cycle.setContextSource(&context);
    m_port.happen(5ms, [&context] { context.change(); });
    const LevelRead first = readOf(5);
    const LevelRead second = readOf(5);
    ASSERT_EQ(first.status, ReadStatus::Good) << "the reply came after the change";
    EXPECT_EQ(context.taken,
              (std::vector<ScriptedContext::Taken>{{written(0), 5, 0}, {written(1), 5, 1}}));
    EXPECT_EQ(first.context.frequencyHz, ScriptedContext::FrequencyOf(0));
    EXPECT_EQ(second.context.frequencyHz, ScriptedContext::FrequencyOf(1));
    EXPECT_LT(first.left.monotonic + 5ms, second.left.monotonic);
}

// The test executive steps the frequency while 05 is being asked: that reading keeps the
// frequency, the point and the factor of its query, and the next one takes the new ones. The
// probe's table corrects each at the frequency of its own query.
TEST_F(ReadCycleOnAScriptedLine, AReadingIsCorrectedAtTheFrequencyInForceWhenItsQueryLeft) {
    TestContext context;
    context.setFrequency(200e6);
    context.setPoint(PointLabelOf("A1"), std::vector<int>{5});
    auto table = CorrectionTable::Parse("80e6,1\n200e6,2\n1e9,3\n");
    QHash<QString, Corrections::Entry> files;
    files.insert("P.csv", {"P.csv", std::get<CorrectionTable>(std::move(table)), {}, false});
    Corrections corrections(std::move(files));
    m_cycle.setContextSource(&context);
    m_cycle.setCorrections(&corrections);
    m_port.happen(5ms, [&context] {
        context.setFrequency(1e9);
        context.setPoint(PointLabelOf("B2"));
    });
    const LevelRead first = readOf(5);
    const LevelRead second = readOf(5);
    ASSERT_EQ(first.status, ReadStatus::Good) << "the reply came after the change";
    EXPECT_EQ(first.context.frequencyHz, 200e6);
    EXPECT_EQ(PointText(first.context.point), "A1");
    EXPECT_EQ(first.correction.factorDb, 2.0f);
    EXPECT_FLOAT_EQ(first.value, 12.5f * 1.2589254f); // 10^(2 / 20)
    EXPECT_EQ(second.context.frequencyHz, 1e9);
    EXPECT_EQ(PointText(second.context.point), "B2");
    EXPECT_EQ(second.correction.factorDb, 3.0f);
    EXPECT_FLOAT_EQ(second.value, 12.5f * 1.4125375f); // 10^(3 / 20)
    EXPECT_EQ(readOf(7).correction, Correction{}) << "a failed read has no correction";
}

} // namespace
