// The alarms as pure logic: the states a value leads to (each boundary, the lower bound,
// hysteresis), the RMS over a window against the plain mean, warm-up, failed and switched-off
// reads, per-probe limits.
#include "alarms/AlarmJudge.h"

#include "ParsedAlarmSettings.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

using namespace probe;
using probe::test::ParsedAlarmSettings;
using namespace std::chrono;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

LevelRead Good(int address, double seconds, float value) {
    LevelRead r;
    r.ended = system_clock::time_point{} +
              duration_cast<system_clock::duration>(duration<double>(1'800'000'000 + seconds));
    r.address = address;
    r.identity = QStringLiteral("FT71W 0505");
    r.status = ReadStatus::Good;
    r.value = value;
    return r;
}

LevelRead Ended(int address, double seconds, ReadStatus status) {
    LevelRead r = Good(address, seconds, 0);
    r.status = status;
    r.failCount = status == ReadStatus::Off ? 4 : 1;
    return r;
}

// Limit 10, warning at 80 % (8), lower bound 2, hysteresis 5 % of each boundary.
TEST(NextAlarmState, FollowsTheBoundariesWithHysteresis) {
    const AlarmBounds b{10.0, 8.0, 2.0, 0.05};
    using S = AlarmState;
    struct Case {
        S from;
        double value;
        S to;
    } const cases[] = {
        {S::Normal, 5, S::Normal},
        {S::Normal, 7.999, S::Normal},  // just below the warning share
        {S::Normal, 8, S::Warning},     // exactly at it
        {S::Normal, 9.999, S::Warning}, // just below the limit
        {S::Normal, 10, S::Alarm},      // exactly at the limit
        {S::Normal, kInf, S::Alarm},
        {S::Normal, 2, S::Normal}, // at the lower bound is not below it
        {S::Normal, 1.999, S::Low},
        {S::Normal, 0, S::Low},
        {S::Normal, -1, S::Low},
        {S::Normal, -kInf, S::Low},
        {S::Normal, kNaN, S::Normal}, // not a level
        {S::Alarm, kNaN, S::Alarm},
        // An alarm clears below 9.5, to the warning it is still in.
        {S::Alarm, 9.6, S::Alarm},
        {S::Alarm, 9.5, S::Alarm},
        {S::Alarm, 9.49, S::Warning},
        {S::Alarm, 5, S::Normal},
        {S::Alarm, 1, S::Low},
        // A warning clears below 7.6.
        {S::Warning, 7.6, S::Warning},
        {S::Warning, 7.59, S::Normal},
        {S::Warning, 9.9, S::Warning},
        {S::Warning, 10, S::Alarm},
        // Low clears at 2.1 and above.
        {S::Low, 2.09, S::Low},
        {S::Low, 2.1, S::Normal},
        {S::Low, 8, S::Warning},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextAlarmState(c.from, c.value, b), c.to)
            << AlarmStateWord(c.from).toStdString() << " at " << c.value;
    // Without hysteresis, the boundary alone.
    EXPECT_EQ(NextAlarmState(S::Alarm, 9.99, {10.0, {}, {}, 0}), S::Normal);
    // Nothing set: always normal.
    EXPECT_EQ(NextAlarmState(S::Normal, 1e9, {}), S::Normal);
}

TEST(AlarmJudge, EachReadingOnItsOwnWithPerProbeLimits) {
    AlarmJudge judge(
        ParsedAlarmSettings({{"limit", "10"}, {"warning", "80"}, {"limit.05", "3.5"}}));
    // The first judgement of every probe is told, whatever its state.
    auto c = judge.judge(Good(1, 0, 5));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->first);
    EXPECT_EQ(c->state, AlarmState::Normal);
    EXPECT_EQ(c->limit, 10);
    c = judge.judge(Good(5, 0, 5)); // above its own limit, below the global one
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state, AlarmState::Alarm);
    EXPECT_EQ(c->limit, 3.5);
    // The same state again is not a change.
    EXPECT_FALSE(judge.judge(Good(1, 1, 6)));
    c = judge.judge(Good(1, 2, 8.5));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->first);
    EXPECT_EQ(c->from, AlarmState::Normal);
    EXPECT_EQ(c->state, AlarmState::Warning);
    EXPECT_EQ(c->value, 8.5);
    EXPECT_TRUE(std::isnan(c->peak));
    EXPECT_FALSE(judge.judge(Good(1, 3, 9.5)));
    c = judge.judge(Good(1, 4, 12));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state, AlarmState::Alarm);
    EXPECT_EQ(c->peak, 9.5) << "the peak of the warning it leaves";
    EXPECT_FALSE(judge.judge(Good(1, 5, 20)));
    EXPECT_FALSE(judge.judge(Good(1, 6, 11)));
    c = judge.judge(Good(1, 7, 2));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state, AlarmState::Normal);
    EXPECT_EQ(c->peak, 20);
    EXPECT_EQ(judge.status(1)->value, 2);
    EXPECT_FALSE(judge.status(2));
}

TEST(AlarmJudge, FailedReadsChangeNothingAndASwitchedOffProbeGoesStale) {
    AlarmJudge judge(ParsedAlarmSettings({{"limit", "10"}}));
    // Nothing judged yet: a failed read and a switch-off tell nothing.
    EXPECT_FALSE(judge.judge(Ended(3, 0, ReadStatus::Failed)));
    EXPECT_FALSE(judge.judge(Ended(3, 0, ReadStatus::Off)));
    ASSERT_TRUE(judge.judge(Good(3, 1, 12)));
    EXPECT_FALSE(judge.judge(Ended(3, 2, ReadStatus::Failed)));
    EXPECT_FALSE(judge.judge(Good(3, 2.5, kNaN)));
    EXPECT_EQ(judge.status(3)->state, AlarmState::Alarm);
    auto c = judge.judge(Ended(3, 3, ReadStatus::Off));
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->stale);
    EXPECT_EQ(c->state, AlarmState::Alarm) << "it keeps its last state";
    EXPECT_EQ(c->value, 12);
    EXPECT_FALSE(judge.judge(Ended(3, 4, ReadStatus::Off)));
    // Polled again: fresh, in the same state, told once.
    c = judge.judge(Good(3, 5, 13));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->stale);
    EXPECT_EQ(c->state, AlarmState::Alarm);
    EXPECT_FALSE(judge.judge(Good(3, 6, 13)));
}

// The value judged when readings come once a second with average=10.
std::vector<double> Averages(const std::vector<float>& readings, double averageSeconds = 10) {
    AlarmJudge judge(
        ParsedAlarmSettings({{"limit", "1000"}, {"average", QString::number(averageSeconds)}}));
    std::vector<double> judged;
    double t = 0;
    for (const float v : readings) {
        judge.judge(Good(4, t++, v));
        judged.push_back(judge.status(4)->value);
    }
    return judged;
}

TEST(AlarmJudge, AveragesTheSquaresOverTheWindow) {
    // 0 and 10 in turn: the RMS is 7.07, not the mean's 5.
    std::vector<float> alternating;
    for (int i = 0; i < 40; ++i)
        alternating.push_back(i % 2 ? 10 : 0);
    EXPECT_NEAR(Averages(alternating).back(), std::sqrt(50.0), 1e-9);
    // Warm-up: what there is so far.
    const auto warm = Averages({3, 4, 0});
    EXPECT_EQ(warm[0], 3);
    EXPECT_NEAR(warm[1], std::sqrt(12.5), 1e-12);
    EXPECT_NEAR(warm[2], std::sqrt(25.0 / 3), 1e-12);
    // Readings older than the window drop out: at 12 s, those of 2 s and earlier are gone.
    std::vector<float> step(3, 100.0f);
    step.resize(13, 1.0f);
    EXPECT_NEAR(Averages(step).back(), 1.0, 1e-9);
    EXPECT_GT(Averages(std::vector<float>(step.begin(), step.begin() + 12)).back(), 1.0);
    // An infinite reading holds the average at Inf while in the window, and leaves it whole.
    std::vector<float> spike{1, std::numeric_limits<float>::infinity()};
    spike.resize(20, 2.0f);
    const auto s = Averages(spike);
    EXPECT_EQ(s[5], kInf);
    EXPECT_NEAR(s.back(), 2.0, 1e-9);
    // A huge reading leaving the window does not take the small ones with it.
    std::vector<float> huge{1e30f};
    huge.resize(20, 0.5f);
    EXPECT_NEAR(Averages(huge).back(), 0.5, 1e-9);
}

TEST(AlarmJudge, TheAverageDecidesTheState) {
    // 0 and 10 in turn settle at an RMS of 7.07: an alarm at a limit of 7 (the mean, 5, would
    // never reach it) and none at 7.1.
    for (const auto& [limit, state] :
         {std::pair{"7", AlarmState::Alarm}, std::pair{"7.1", AlarmState::Normal}}) {
        AlarmJudge judge(ParsedAlarmSettings({{"limit", limit}, {"average", "10"}}));
        for (int i = 0; i < 30; ++i)
            judge.judge(Good(2, i, i % 2 ? 10 : 0));
        EXPECT_EQ(judge.status(2)->state, state) << limit;
    }
}

TEST(AlarmJudge, OtherSettingsJudgeFromTheNextReadOn) {
    AlarmJudge judge(ParsedAlarmSettings({{"limit", "10"}, {"limit.03", "20"}, {"average", "4"}}));
    for (int t = 0; t < 4; ++t) {
        judge.judge(Good(2, t, 12));
        judge.judge(Good(3, t, 12));
    }
    ASSERT_EQ(judge.status(2)->state, AlarmState::Alarm);
    ASSERT_EQ(judge.status(3)->state, AlarmState::Normal);
    // 02's limit rises to 12.4, 03 keeps its own; the average is now 2 s.
    judge.setSettings(
        ParsedAlarmSettings({{"limit", "12.4"}, {"limit.03", "20"}, {"average", "2"}}));
    EXPECT_EQ(judge.status(2)->state, AlarmState::Alarm) << "nothing before the next read";
    struct Step {
        int address;
        double seconds;
        float reading;
        std::optional<AlarmState> told; // the change handed on, none when none
        AlarmState from;
        double judged;
    } const steps[] = {
        // Still within the hysteresis of the alarm it is in (11.78 at 12.4): told once all the
        // same, with its new limit.
        {2, 4, 12, AlarmState::Alarm, AlarmState::Alarm, 12},
        {2, 5, 12, std::nullopt, AlarmState::Alarm, 12},
        // 03's average changed: told once too. The window keeps its readings, the older ones
        // leaving as the new length says: 12 and 6 over 2 s.
        {3, 4, 6, AlarmState::Normal, AlarmState::Normal, std::sqrt((144 + 36) / 2.0)},
        {3, 5, 6, std::nullopt, AlarmState::Normal, 6},
        {2, 6, 0, AlarmState::Normal, AlarmState::Alarm, std::sqrt(72.0)},
    };
    for (const Step& step : steps) {
        const auto c = judge.judge(Good(step.address, step.seconds, step.reading));
        ASSERT_EQ(c.has_value(), step.told.has_value()) << step.address << " at " << step.seconds;
        EXPECT_NEAR(judge.status(step.address)->value, step.judged, 1e-9);
        if (!c)
            continue;
        EXPECT_FALSE(c->first);
        EXPECT_EQ(c->state, *step.told);
        EXPECT_EQ(c->from, step.from);
        EXPECT_EQ(c->limit, step.address == 2 ? 12.4 : 20);
        EXPECT_EQ(c->averageSeconds, 2);
    }
}

} // namespace
