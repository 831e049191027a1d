#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace probe {

// One read of a probe as its trend keeps it: when it ended, in milliseconds since the console
// started, and the reading; a failed read (or one switched off, or a reading that is not a finite
// number) keeps a quiet NaN, which every query takes as a gap.
struct TrendPoint {
    std::uint32_t ms = 0;
    float value = 0;

    bool good() const { return !std::isnan(value); }
};
static_assert(sizeof(TrendPoint) == 8);

// Reads older than the newest kFinePoints, folded together: the extremes with their times, the
// sum for the mean, and how many reads went in.
struct TrendBucket {
    std::uint32_t fromMs = 0; // the first read folded in
    std::uint32_t toMs = 0;   // the last
    std::uint32_t minMs = 0;  // when the lowest good reading came
    std::uint32_t maxMs = 0;  // when the highest came
    float min = 0;
    float max = 0;
    double sum = 0; // of the good readings
    std::uint32_t good = 0;
    std::uint32_t failed = 0;
};
static_assert(sizeof(TrendBucket) == 40);

// Minimum, maximum, mean and last of the good readings in a span. Failed reads are counted but
// weigh nothing: the mean is the plain average of the good readings, a gap is left out, not taken
// as zero. Without a good reading min, max, mean and last are NaN.
struct TrendStats {
    std::uint64_t good = 0;
    std::uint64_t failed = 0;
    float min = std::numeric_limits<float>::quiet_NaN();
    float max = std::numeric_limits<float>::quiet_NaN();
    double mean = std::numeric_limits<double>::quiet_NaN();
    float last = std::numeric_limits<float>::quiet_NaN();
};

// A stretch of the line between two gaps, as the chart draws it.
using TrendRun = std::vector<TrendPoint>;

// The readings of one probe since its first read, in bounded memory.
//
// The newest kFinePoints reads are kept as they came, 8 bytes each, in a ring: 65,536 reads are
// 8.7 hours of a probe polled at the full rate of 42 probes (87.3 polls/s on the line, 2.08 reads/s
// per probe), or 58.5 KiB per probe-hour. A read that leaves the ring is folded into the newest
// bucket, each holding as many reads in a row; when kCoarseBuckets are full, neighbours merge in
// pairs and a bucket holds twice as many from then on. A merge keeps the extremes, their times,
// the sum and the counts exactly, so the whole run stays in view with honest minimum, maximum and
// mean, only coarser further back.
//
// The bound: 65,536 x 8 + 2,048 x 40 = 606,208 bytes (592 KiB) per probe, reached after 8.7 hours
// at the full rate of 42 probes and never passed; until then a probe holds what its reads take,
// rounded up to the next step of 32 KiB.
class ProbeTrend {
  public:
    static constexpr std::size_t kFinePoints = 65536;
    static constexpr std::size_t kCoarseBuckets = 2048;
    static constexpr std::uint32_t kFirstBucketReads = 32;
    // Memory is taken in steps of 32 KiB of reads (half an hour at the full rate of 42 probes)
    // and 10 KiB of buckets.
    static constexpr std::size_t kFineStep = 4096;
    static constexpr std::size_t kCoarseStep = 256;
    static constexpr std::size_t kMaxBytes =
        kFinePoints * sizeof(TrendPoint) + kCoarseBuckets * sizeof(TrendBucket);

    // Reads come in time order: ms never less than the read before.
    void add(TrendPoint point);

    // Every read ever added: a window that saw this number last has nothing new to draw.
    std::uint64_t reads() const { return m_reads; }
    // When the first read ended; 0 before any.
    std::uint32_t firstMs() const;

    // The spans below take every read with from <= ms <= to; a bucket counts whole when any part
    // of it lies inside (only the oldest edge of a span that reaches past the ring is that coarse).
    TrendStats stats(std::uint32_t from, std::uint32_t to) const;

    // The line of the span for a chart whose pixel columns are msPerColumn wide: per column, the
    // lowest and the highest good reading in it, in the order they came (one point when they are
    // the same read), so that at most two points a column are drawn and no extreme is lost. A
    // column whose reads all failed ends a run: the gap. A column without reads joins its
    // neighbours. Columns stand at whole multiples of msPerColumn since the start, so a span that
    // slides along keeps the points of every column it still covers whole: a chart redraws only
    // what changed.
    std::vector<TrendRun> trace(std::uint32_t from, std::uint32_t to, double msPerColumn) const;

    // What the history holds now, in bytes: never more than kMaxBytes.
    std::size_t memoryBytes() const;

    std::size_t finePoints() const { return m_fine.size(); }
    std::size_t buckets() const { return m_coarse.size(); }
    std::uint32_t readsPerBucket() const { return m_readsPerBucket; }
    const TrendPoint& fine(std::size_t i) const; // 0 is the oldest in the ring
    const TrendBucket& bucket(std::size_t i) const { return m_coarse[i]; }

  private:
    void fold(const TrendPoint& point);
    void mergeBuckets();
    std::size_t firstFineAtOrAfter(std::uint32_t ms) const;

    std::vector<TrendPoint> m_fine; // a ring once full: m_head is the oldest
    std::size_t m_head = 0;
    std::vector<TrendBucket> m_coarse;
    std::uint32_t m_readsPerBucket = kFirstBucketReads;
    std::uint64_t m_reads = 0;
};

} // namespace probe
