// The trend history as pure logic: statistics of a span with gaps, the line a chart draws (gaps,
// extremes per pixel column), the ring and its buckets up to the memory bound, and time since the
// console started.
#include "readings/TrendHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using namespace probe;
using namespace std::chrono;

namespace {

// Stands for a failed read. NaN is unequal even to itself, so comparisons that may meet a gap need
// std::isnan beside ==.
constexpr float kGap = std::numeric_limits<float>::quiet_NaN();

// A trend with one read every `stepMs`, from 0 on.
ProbeTrend Trend(const std::vector<float>& values, std::uint32_t stepMs = 100) {
    ProbeTrend t;
    // Read number i lies at i * stepMs; the tests rely on this to turn an index back into a time.
    std::uint32_t ms = 0;
    for (float v : values) {
        t.add({ms, v});
        ms += stepMs;
    }
    return t;
}

// What any span must say, worked out the plain way from the reads themselves.
struct Plain {
    std::uint64_t good = 0;
    std::uint64_t failed = 0;
    float min = 0;
    float max = 0;
    double sum = 0;
    float last = 0;

    // Only NaN counts as failed here, whereas the trend also treats an infinite reading as a gap.
    // The two agree as long as the test data holds no infinities.
    void take(float v) {
        if (std::isnan(v)) {
            ++failed;
            return;
        }
        // The first good read sets both extremes. Starting from the initial 0 would give {5, 7} a
        // minimum of 0. With no good read both stay 0, so look at good before using them.
        min = good == 0 ? v : std::min(min, v);
        max = good == 0 ? v : std::max(max, v);
        sum += v;
        last = v;
        ++good;
    }
};

// Needs at least one good read, or the expected mean is 0/0. Counts and extremes must match
// exactly; the mean may differ by a billionth of the sum's size, because adding in another
// grouping rounds differently. The last value is not compared.
void ExpectSame(const TrendStats& s, const Plain& p) {
    EXPECT_EQ(s.good, p.good);
    EXPECT_EQ(s.failed, p.failed);
    EXPECT_EQ(s.min, p.min);
    EXPECT_EQ(s.max, p.max);
    EXPECT_NEAR(s.mean, p.sum / static_cast<double>(p.good), 1e-9 * std::abs(p.sum));
}

std::size_t PointsIn(const std::vector<TrendRun>& runs) {
    std::size_t n = 0;
    for (const TrendRun& r : runs)
        n += r.size();
    return n;
}

struct StatsCase {
    const char* what;
    std::vector<float> values; // one read every 100 ms from 0
    std::uint32_t from, to;
    std::uint64_t good, failed;
    float min, max, last;
    double mean; // NaN: none
};

TEST(TrendStats, MinMaxMeanAndLastOfTheGoodReadsInTheSpan) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Both ends of a span are inclusive: 100 to 300 over {9, 1, 2, 3, 9} takes 1, 2 and 3, mean 2.
    // In the gap case the mean is (2 + 4) / 2 = 3; counting the failures as zeros would give 1.5.
    // Without a good read the values are NaN, while the counts still tell failures (0 good, 2
    // failed) from an empty span (0 and 0).
    const StatsCase cases[] = {
        {"all good", {1, 2, 3, 4}, 0, 300, 4, 0, 1, 4, 4, 2.5},
        {"a gap weighs nothing: the mean of the good reads, not of zeros",
         {2, kGap, kGap, 4},
         0,
         300,
         2,
         2,
         2,
         4,
         4,
         3},
        {"last is the newest good read, not the failed one after it",
         {5, 7, kGap},
         0,
         200,
         2,
         1,
         5,
         7,
         7,
         6},
        {"the span's edges count, both of them", {9, 1, 2, 3, 9}, 100, 300, 3, 0, 1, 3, 3, 2},
        {"nothing but failures", {kGap, kGap}, 0, 100, 0, 2, kGap, kGap, kGap, none},
        {"a span before the first read", {1, 2}, 0, 50, 1, 0, 1, 1, 1, 1},
        {"a span between reads", {1, 2}, 10, 90, 0, 0, kGap, kGap, kGap, none},
        {"a span after the last read", {1, 2}, 500, 900, 0, 0, kGap, kGap, kGap, none},
        {"negative readings", {-3, -1, -2}, 0, 200, 3, 0, -3, -1, -2, -2},
        {"an infinite reading is a gap, not an extreme",
         {1, std::numeric_limits<float>::infinity(), 3},
         0,
         200,
         2,
         1,
         1,
         3,
         3,
         2},
    };
    for (const StatsCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TrendStats s = Trend(c.values).stats(c.from, c.to);
        EXPECT_EQ(s.good, c.good);
        EXPECT_EQ(s.failed, c.failed);
        // Two NaNs count as equal here, which plain == would refuse. Exact comparison is fine for
        // the means too, as the small numbers in the table divide without rounding.
        auto same = [](double got, double want) {
            return (std::isnan(got) && std::isnan(want)) || got == want;
        };
        EXPECT_PRED2(same, s.min, c.min);
        EXPECT_PRED2(same, s.max, c.max);
        EXPECT_PRED2(same, s.last, c.last);
        EXPECT_PRED2(same, s.mean, c.mean);
    }
}

struct TraceCase {
    const char* what;
    std::vector<float> values; // one read every 100 ms from 0
    double msPerColumn;        // columns from 0 on
    std::vector<std::vector<std::pair<std::uint32_t, float>>> runs;
};

TEST(TrendTrace, FailedReadsBreakTheLine) {
    // A read belongs to column floor(ms / msPerColumn). At 1 ms per column every read has its own,
    // so nothing is thinned out. At 400 ms, 5, 9, 1, 7 share the first column, which keeps 9 at
    // 100 and 1 at 200, in order of time; 2, 8, 3, 4 share the second, which keeps 2 and 8. When
    // the extremes are equal, the earliest read is the one point kept.
    const TraceCase cases[] = {
        {"no gap: one run, every read", {1, 2, 3}, 1, {{{0, 1}, {100, 2}, {200, 3}}}},
        {"a failed read between two good ones", {1, kGap, 3}, 1, {{{0, 1}}, {{200, 3}}}},
        {"failures at both ends draw nothing there", {kGap, 2, 3, kGap}, 1, {{{100, 2}, {200, 3}}}},
        {"two failures in a row: one gap", {1, kGap, kGap, 4}, 1, {{{0, 1}}, {{300, 4}}}},
        {"nothing but failures: no line", {kGap, kGap}, 1, {}},
        // The first column holds 1 and a failure, the second 3 and 4.
        {"a column with a good read among failures keeps the line whole",
         {1, kGap, 3, 4},
         200,
         {{{0, 1}, {200, 3}, {300, 4}}}},
        {"a column whose reads all failed is a gap",
         {1, 2, kGap, kGap, 5, 6},
         200,
         {{{0, 1}, {100, 2}}, {{400, 5}, {500, 6}}}},
        {"per column the lowest and the highest, in the order they came",
         {5, 9, 1, 7, 2, 8, 3, 4},
         400,
         {{{100, 9}, {200, 1}, {400, 2}, {500, 8}}}},
        {"one point for a column whose extremes are one read", {5, 5, 5, 5}, 1000, {{{0, 5}}}},
        {"columns count from the start, not from the span: 150 and 250 share one",
         {1, 2, 3},
         200,
         {{{0, 1}, {100, 2}, {200, 3}}}},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProbeTrend t = Trend(c.values);
        // The time of the last read, so the span covers them all. A case must have at least one
        // value, or size() - 1 wraps around.
        const std::uint32_t last = static_cast<std::uint32_t>(c.values.size() - 1) * 100;
        const std::vector<TrendRun> runs = t.trace(0, last, c.msPerColumn);
        // The sizes are asserted, not just expected, because the loops below index both sides.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (std::size_t r = 0; r < runs.size(); ++r) {
            ASSERT_EQ(runs[r].size(), c.runs[r].size()) << "run " << r;
            for (std::size_t i = 0; i < runs[r].size(); ++i) {
                EXPECT_EQ(runs[r][i].ms, c.runs[r][i].first) << "run " << r << " point " << i;
                EXPECT_EQ(runs[r][i].value, c.runs[r][i].second) << "run " << r << " point " << i;
            }
        }
    }
}

std::vector<float> Noisy(std::size_t reads, unsigned seed) {
    // A fixed seed gives the same values on every run, so a failure can be repeated. About one
    // read in five is a gap.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> reading(-50, 50);
    std::bernoulli_distribution fails(0.2);
    std::vector<float> values(reads);
    for (float& v : values)
        v = fails(random) ? kGap : reading(random);
    return values;
}

// A long noisy trace in few columns: never more than two points a column, and each column's
// lowest and highest good reading among them.
TEST(TrendTrace, DecimationKeepsEveryColumnsExtremes) {
    const std::vector<float> values = Noisy(20000, 7);
    const ProbeTrend t = Trend(values, 10);
    // Neither end falls on a read, as those come every 10 ms, and both lie within the recorded 0
    // to 199990 ms. Even at 1920 columns a column is about 91 ms wide and holds some nine reads,
    // so there is always something to thin out.
    const std::uint32_t from = 12345;
    const std::uint32_t to = 187654;
    for (int columns : {1, 7, 640, 1920}) {
        SCOPED_TRACE(columns);
        const double width = static_cast<double>(to - from) / columns;
        const std::vector<TrendRun> runs = t.trace(from, to, width);
        // The span may begin and end inside a column: one more than fit in it.
        EXPECT_LE(PointsIn(runs), 2u * static_cast<std::size_t>(columns + 1));
        // Columns are numbered from time 0, not from the span's start. With 640 columns the width
        // is about 273.9 ms and 12345 falls in column 45, which begins before the span;
        // subtracting 45 makes it index 0.
        const auto first = static_cast<std::int64_t>(std::floor(from / width));
        auto column = [&](std::uint32_t ms) {
            return static_cast<std::size_t>(static_cast<std::int64_t>(std::floor(ms / width)) -
                                            first);
        };
        // One more than columns, since a span that starts partway into a column also ends partway
        // into another.
        std::vector<Plain> plain(static_cast<std::size_t>(columns) + 1);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t ms = static_cast<std::uint32_t>(i) * 10;
            if (ms >= from && ms <= to)
                plain[column(ms)].take(values[i]);
        }
        std::vector<Plain> drawn(plain.size());
        for (const TrendRun& run : runs) {
            EXPECT_TRUE(std::is_sorted(run.begin(), run.end(),
                                       [](auto& a, auto& b) { return a.ms < b.ms; }));
            for (const TrendPoint& p : run)
                drawn[column(p.ms)].take(p.value);
        }
        for (std::size_t c = 0; c < plain.size(); ++c) {
            // A column must be drawn exactly when it holds a good read: a missing point would hide
            // data, an extra one would invent it.
            ASSERT_EQ(drawn[c].good > 0, plain[c].good > 0) << "column " << c;
            if (plain[c].good == 0)
                continue;
            // Exact equality holds because the trace returns reads as they were stored, not
            // averages.
            EXPECT_EQ(drawn[c].min, plain[c].min) << "column " << c;
            EXPECT_EQ(drawn[c].max, plain[c].max) << "column " << c;
        }
    }
}

// A span that slides along by whole columns draws the columns it still covers with the same
// points, so the chart has nothing to redraw there.
TEST(TrendTrace, ASlidingSpanKeepsThePointsOfTheColumnsItStillCovers) {
    const std::vector<float> values = Noisy(20000, 3);
    const ProbeTrend t = Trend(values, 10);
    const double width = 97.5;
    // Puts a gap marker in front of each run, even one without points in the range, so that breaks
    // in the line are compared along with the points. The range leaves out high, which already
    // belongs to the next column.
    auto inside = [](const std::vector<TrendRun>& runs, double low, double high) {
        std::vector<std::pair<std::uint32_t, float>> points;
        for (const TrendRun& run : runs) {
            points.emplace_back(0, kGap); // where a run ends
            for (const TrendPoint& p : run)
                if (p.ms >= low && p.ms < high)
                    points.emplace_back(p.ms, p.value);
        }
        return points;
    };
    // The spans lie 3333 ms apart, about 34.2 columns, so each starts at a different place within
    // its column. The shared points can only agree because columns are counted from 0.
    const std::vector<TrendRun> before = t.trace(50000, 110000, width);
    const std::vector<TrendRun> after = t.trace(53333, 113333, width);
    // Whole columns that both spans cover.
    const double low = std::ceil(53333 / width) * width;
    // Low is 548 * 97.5 = 53430 and high is 1128 * 97.5 = 109980, which leaves 580 whole columns.
    // The columns cut by either span's edge are left out, as their extremes may rightly differ.
    const double high = std::floor(110000 / width) * width;
    const auto a = inside(before, low, high);
    const auto b = inside(after, low, high);
    // Keeps the comparison from passing on two nearly empty lists; 580 columns of up to two points
    // give far more than this.
    ASSERT_GT(a.size(), 500u);
    auto same = [](const auto& x, const auto& y) {
        return x.first == y.first &&
               (x.second == y.second || (std::isnan(x.second) && std::isnan(y.second)));
    };
    // Runs outside the range leave only their markers behind, and their number depends on the
    // span. Neighbouring markers therefore become one, and those at either end go.
    auto trimmed = [](std::vector<std::pair<std::uint32_t, float>> v) {
        // Run ends outside the shared columns say nothing about them.
        v.erase(std::unique(
                    v.begin(), v.end(),
                    [](auto& x, auto& y) { return std::isnan(x.second) && std::isnan(y.second); }),
                v.end());
        while (!v.empty() && std::isnan(v.front().second))
            v.erase(v.begin());
        while (!v.empty() && std::isnan(v.back().second))
            v.pop_back();
        return v;
    };
    const auto ta = trimmed(a);
    const auto tb = trimmed(b);
    // Must come first and stop the test: this form of std::equal reads as many elements from tb as
    // ta has.
    ASSERT_EQ(ta.size(), tb.size());
    EXPECT_TRUE(std::equal(ta.begin(), ta.end(), tb.begin(), same));
}

// The run far past the ring, through several merges of the buckets: the whole run keeps exact
// extremes, counts and mean, the newest reads stay as they came, and the memory stops at its
// bound.
TEST(TrendMemory, OldReadsFoldIntoBucketsThatKeepTheSpanHonest) {
    std::mt19937 random(11);
    std::normal_distribution<float> reading(10, 3);
    std::bernoulli_distribution fails(0.1);
    ProbeTrend t;
    Plain whole;
    Plain lastHour;
    constexpr std::uint32_t kStepMs = 481; // one probe of 42 at the line's full rate
    // Beyond a full ring this leaves five times what the buckets hold at their first size. As
    // their number is bounded, they have to merge to take it in.
    const std::size_t reads =
        ProbeTrend::kFinePoints + 5 * ProbeTrend::kCoarseBuckets * ProbeTrend::kFirstBucketReads;
    // The product is 32 bits wide and wraps beyond roughly 8.9 million reads, which matters if the
    // constants grow.
    const std::uint32_t lastMs = static_cast<std::uint32_t>(reads - 1) * kStepMs;
    std::vector<float> newest;
    for (std::size_t i = 0; i < reads; ++i) {
        const std::uint32_t ms = static_cast<std::uint32_t>(i) * kStepMs;
        float v = fails(random) ? kGap : reading(random);
        // Replaces whatever was drawn, even a gap, before the trend and the plain sums see it.
        // Readings around 10 with a deviation of 3 come nowhere near 1000, so the two spikes are
        // the extremes of the whole run.
        if (i == 1000)
            v = 1000; // a spike long gone into the buckets
        if (i == 2000)
            v = -1000;
        t.add({ms, v});
        whole.take(v);
        // The subtraction is unsigned, so the run must last longer than an hour, about 7485 reads
        // at this step.
        if (ms >= lastMs - 3'600'000)
            lastHour.take(v);
        if (i >= reads - ProbeTrend::kFinePoints)
            newest.push_back(v);
    }
    EXPECT_EQ(t.reads(), reads);
    EXPECT_EQ(t.finePoints(), ProbeTrend::kFinePoints);
    EXPECT_LE(t.buckets(), ProbeTrend::kCoarseBuckets);
    EXPECT_GE(t.readsPerBucket(), 4 * ProbeTrend::kFirstBucketReads) << "no merge happened";
    EXPECT_EQ(t.memoryBytes(), ProbeTrend::kMaxBytes);

    const TrendStats all = t.stats(0, lastMs);
    ExpectSame(all, whole);
    EXPECT_EQ(all.max, 1000);
    EXPECT_EQ(all.min, -1000);
    // These reads are recent enough to be in the ring, while the statistics of the whole run above
    // have to join ring and buckets.
    ExpectSame(t.stats(lastMs - 3'600'000, lastMs), lastHour);
    for (std::size_t i = 0; i < newest.size(); ++i) {
        const TrendPoint& p = t.fine(i);
        // Index 0 is the oldest read still in the ring, which is number reads - newest.size() of
        // the run.
        ASSERT_EQ(p.ms, static_cast<std::uint32_t>(reads - newest.size() + i) * kStepMs);
        ASSERT_TRUE(p.value == newest[i] || (std::isnan(p.value) && std::isnan(newest[i])));
    }

    // The chart of the whole run still reaches both spikes.
    float top = 0;
    // Starting both from 0 is enough, as the spikes lie on either side of it. Reaching exactly
    // 1000 and -1000 shows that the trace draws extremes, not means, from old reads.
    float bottom = 0;
    for (const TrendRun& run : t.trace(0, lastMs, lastMs / 800.0))
        for (const TrendPoint& p : run) {
            top = std::max(top, p.value);
            bottom = std::min(bottom, p.value);
        }
    EXPECT_EQ(top, 1000);
    EXPECT_EQ(bottom, -1000);
}

LevelRead Read(system_clock::time_point ended, int address, ReadStatus status, float value) {
    LevelRead read;
    read.ended = ended;
    read.address = address;
    read.status = status;
    read.value = value;
    return read;
}

const system_clock::time_point kStart = sys_days{year{2026} / December / 15} + 8h;

TEST(TrendHistory, KeepsEveryAddressApartWithTimeSinceTheStart) {
    TrendHistory h(kStart);
    // An address has no trend until its first read arrives, so callers must be ready for a null
    // pointer.
    EXPECT_EQ(h.probe(5), nullptr);
    h.levelRead(Read(kStart + 1500ms, 5, ReadStatus::Good, 12.5f));
    h.levelRead(Read(kStart + 1600ms, 7, ReadStatus::Good, 1.0f));
    h.levelRead(Read(kStart + 2000ms, 5, ReadStatus::Failed, 99.0f));
    h.levelRead(Read(kStart + 2500ms, 5, ReadStatus::Off, 99.0f));
    h.levelRead(Read(kStart + 2999999us, 5, ReadStatus::Good, -2.0f));

    const ProbeTrend* five = h.probe(5);
    ASSERT_NE(five, nullptr);
    // Four of the five reads: the one from address 7 goes to its own trend, while Failed and Off
    // reads take a place as gaps.
    ASSERT_EQ(five->finePoints(), 4u);
    EXPECT_EQ(five->fine(0).ms, 1500u);
    EXPECT_EQ(five->fine(0).value, 12.5f);
    EXPECT_EQ(five->fine(1).ms, 2000u);
    EXPECT_FALSE(five->fine(1).good()) << "a failed read is a gap, whatever its value";
    EXPECT_FALSE(five->fine(2).good()) << "so is the read that switched the probe off";
    EXPECT_EQ(five->fine(3).ms, 2999u) << "whole milliseconds, cut";
    ASSERT_NE(h.probe(7), nullptr);
    EXPECT_EQ(h.probe(7)->finePoints(), 1u);
    EXPECT_EQ(h.elapsedMs(kStart + 10s), 10000u);
}

TEST(TrendHistory, TimeNeverRunsBackwardsWhenTheWallClockIsSetBack) {
    // The reads come at 60, 30, -5 and 61 s and are kept at 60, 60, 60 and 61 s. The third is the
    // first ever from address 6, yet it is held at 60 s too: the newest time is shared by all
    // addresses, not kept for each.
    TrendHistory h(kStart);
    h.levelRead(Read(kStart + 60s, 5, ReadStatus::Good, 1));
    h.levelRead(Read(kStart + 30s, 5, ReadStatus::Good, 2)); // the clock was set back 30 s
    h.levelRead(Read(kStart - 5s, 6, ReadStatus::Good, 3));  // before the start itself
    h.levelRead(Read(kStart + 61s, 5, ReadStatus::Good, 4));
    const ProbeTrend& five = *h.probe(5);
    EXPECT_EQ(five.fine(0).ms, 60000u);
    EXPECT_EQ(five.fine(1).ms, 60000u);
    EXPECT_EQ(five.fine(2).ms, 61000u);
    EXPECT_EQ(h.probe(6)->fine(0).ms, 60000u);
    EXPECT_EQ(h.elapsedMs(kStart + 10s), 61000u) << "now is never before the newest read";
}

TEST(TrendHistory, ReadsBeyondFortyNineDaysAreNotKept) {
    TrendHistory h(kStart);
    // Times are 32-bit milliseconds, which end at 4294967295, about 49.7 days. One millisecond
    // more would wrap to 0 and land at the start of the chart, so that read is dropped, while
    // elapsedMs stays at the largest value.
    const milliseconds lastKept{std::numeric_limits<std::uint32_t>::max()};
    h.levelRead(Read(kStart + lastKept, 5, ReadStatus::Good, 1));
    h.levelRead(Read(kStart + lastKept + 1ms, 5, ReadStatus::Good, 2));
    EXPECT_EQ(h.probe(5)->reads(), 1u);
    EXPECT_EQ(h.probe(5)->fine(0).ms, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(h.elapsedMs(kStart + 60 * 24h), std::numeric_limits<std::uint32_t>::max());
}

// Eight hours of 42 probes polled at the line's full rate (87.3 polls/s): every read is still
// there as it came, within the stated bound.
TEST(TrendHistory, EightHoursOfFortyTwoProbesAtTheFullRateStayWhole) {
    TrendHistory h(kStart);
    constexpr int kProbes = 42;
    // About 11.45 ms between polls, cut to the clock's tick.
    const auto poll = duration_cast<system_clock::duration>(duration<double>(1.0 / 87.3));
    const auto end = kStart + 8h;
    std::uint64_t polls = 0;
    // Addresses 1 to 42 take turns, so each is read about every 481 ms. Eight hours make some 2.51
    // million polls, or about 59860 per probe, just above the 59800 asked for below.
    for (auto t = kStart; t < end; t += poll, ++polls)
        h.levelRead(Read(t, 1 + static_cast<int>(polls % kProbes), ReadStatus::Good,
                         static_cast<float>(polls % 1000)));
    for (int a = 1; a <= kProbes; ++a) {
        const ProbeTrend& p = *h.probe(a);
        // No buckets, and as many fine points as reads, together mean that nothing was folded or
        // dropped.
        ASSERT_EQ(p.buckets(), 0u) << a;
        ASSERT_EQ(p.finePoints(), p.reads()) << a;
        // Address 42 has its first turn after 41 polls, at about 470 ms.
        ASSERT_LT(p.fine(0).ms, 500u) << a;
        EXPECT_GE(p.reads(), 59800u) << a;
        // What the reads take (58.5 KiB per probe-hour), and at most one step of room more.
        EXPECT_LE(p.memoryBytes(), (p.reads() + ProbeTrend::kFineStep) * sizeof(TrendPoint)) << a;
    }
    EXPECT_LE(h.memoryBytes(), kProbes * ProbeTrend::kMaxBytes);
}

} // namespace
