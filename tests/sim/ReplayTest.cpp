// The replay's schedule: which recorded read answers a level query, at which replay time, at
// which speed.
#include "sim/Replay.h"

#include <gtest/gtest.h>

using namespace probesim;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kMs = 1000; // microseconds

// 03 reads 1, 2, (failed), 4 at 0, 1, 2, 3 s; 05 reads 10 at 0.5 s and 20 at 2.5 s.
Recording recording() {
    Recording r;
    const std::int64_t t0 = 1'797'331'267'000'000LL;
    r.reads = {
        {t0 + 0 * kMs, 3, "FT71W 0303", 1.0f, 2},    {t0 + 500 * kMs, 5, "FT71W 0505", 10.0f, 3},
        {t0 + 1000 * kMs, 3, "FT71W 0303", 2.0f, 4}, {t0 + 2000 * kMs, 3, "FT71W 0303", {}, 5},
        {t0 + 2500 * kMs, 5, "other", 20.0f, 6},     {t0 + 3000 * kMs, 3, "FT71W 0303", 4.0f, 7},
    };
    return r;
}

ProbeConfig at(int address) {
    ProbeConfig p;
    p.address = address;
    p.value.kind = Waveform::Kind::Recorded;
    return p;
}

struct Query {
    int address;
    SimTime at; // simulator time
    std::optional<float> answer;
};

void expectAnswers(Replay& replay, const std::vector<Query>& queries) {
    for (const Query& q : queries)
        EXPECT_EQ(replay.levelAt(at(q.address), q.at), q.answer)
            << q.address << " at " << std::chrono::duration<double>(q.at).count() << " s";
}

TEST(ReplaySchedule, AnswersWithTheLatestReadDueFromTheFirstLevelQueryOn) {
    Replay replay(recording(), 1.0);
    // The first query comes 7 s after the simulator started (a scan took that): the recording
    // starts there.
    expectAnswers(replay, {
                              {5, 7s, 10.0f}, // before 05's first read: that read
                              {3, 7s + 10ms, 1.0f},
                              {3, 7999ms, 1.0f},
                              {3, 8s, 2.0f}, // due at 1 s
                              {5, 8s, 10.0f},
                              {3, 9s, std::nullopt}, // failed as recorded: silence
                              {3, 9999ms, std::nullopt},
                              {5, 9499ms, 10.0f},
                              {5, 9500ms, 20.0f},
                              {3, 10s, 4.0f},
                              {3, 60s, 4.0f}, // after the end: the last read
                              {5, 60s, 20.0f},
                              {4, 8s, std::nullopt}, // not in the recording
                          });
}

TEST(ReplaySchedule, RunsSpeedTimesAsFast) {
    Replay fast(recording(), 4.0);
    expectAnswers(
        fast,
        {{3, 1s, 1.0f}, {3, 1249ms, 1.0f}, {3, 1250ms, 2.0f}, {3, 1500ms, {}}, {3, 1750ms, 4.0f}});
    EXPECT_EQ(fast.length(), 750ms);
    Replay slow(recording(), 0.5);
    expectAnswers(slow, {{3, 0s, 1.0f}, {3, 1999ms, 1.0f}, {3, 2s, 2.0f}});
    EXPECT_EQ(slow.length(), 6s);
}

TEST(ReplaySchedule, GivesAProbePerAddressWithItsFirstIdentity) {
    Replay replay(recording(), 1.0);
    const std::vector<ProbeConfig> probes = replay.probes();
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].address, 3);
    EXPECT_EQ(probes[0].ident, "FT71W 0303");
    EXPECT_EQ(probes[1].address, 5);
    EXPECT_EQ(probes[1].ident, "FT71W 0505");
    EXPECT_EQ(probes[1].value.kind, Waveform::Kind::Recorded);
    EXPECT_EQ(replay.readCount(), 6u);
}

TEST(ReplaySchedule, HoldsATimeThatGoesBackAtTheRowBefore) {
    Recording r = recording();
    r.reads[2].timeUs = r.reads[0].timeUs - 3600'000 * kMs; // the clock set back an hour
    Replay replay(r, 1.0);
    // 03's second read counts at 0.5 s, with 05's read before it.
    expectAnswers(replay, {{3, 0s, 1.0f}, {3, 499ms, 1.0f}, {3, 500ms, 2.0f}});
}

} // namespace
