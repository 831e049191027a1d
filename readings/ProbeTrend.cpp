/*
 * Keeps one probe's reads in two tiers and answers queries over both. add() fills m_fine, and once
 * that is full each new read pushes the oldest through fold() into the last bucket of m_coarse;
 * mergeBuckets() halves the number of buckets when they run out. Buckets therefore hold older
 * reads than the ring, and stats() and trace() walk the buckets first and the ring second to go
 * forward in time. All of this, the binary search included, rests on reads arriving in time order.
 */
#include "readings/ProbeTrend.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace probe {

namespace {

// Grows a vector towards its bound a step at a time, never past it, so that what a trend holds
// stays within one step of what it uses.
template <class T> void MakeRoom(std::vector<T>& v, std::size_t step, std::size_t bound) {
    // Left to itself, push_back would choose its own growth and could overshoot the bound. For the
    // ring, the capacity asked for goes 4096, 8192 and so on up to 65536.
    if (v.size() == v.capacity())
        v.reserve(std::min(bound, v.capacity() + step));
}

// `a` has to be the earlier bucket, since the result keeps its fromMs and takes b's toMs. The
// strict comparisons keep the earlier time when extremes are equal, and a side without good reads
// is passed over because its zero min and max are no readings.
TrendBucket Merged(const TrendBucket& a, const TrendBucket& b) {
    TrendBucket m = a;
    m.toMs = b.toMs;
    if (b.good > 0 && (a.good == 0 || b.min < a.min)) {
        m.min = b.min;
        m.minMs = b.minMs;
    }
    if (b.good > 0 && (a.good == 0 || b.max > a.max)) {
        m.max = b.max;
        m.maxMs = b.maxMs;
    }
    m.sum = a.sum + b.sum;
    m.good = a.good + b.good;
    m.failed = a.failed + b.failed;
    return m;
}

// Per pixel column, the lowest and the highest good reading and whether anything failed.
class ColumnTracer {
  public:
    explicit ColumnTracer(double msPerColumn) : m_msPerColumn(msPerColumn) {}

    void take(const TrendPoint& p) {
        // At 100 ms per column a read at 250 ms falls in column 2 and one at 310 ms in column 3,
        // which flushes column 2.
        const auto column = static_cast<std::int64_t>(std::floor(p.ms / m_msPerColumn));
        if (column != m_column) {
            flush();
            m_column = column;
        }
        if (!p.good()) {
            m_anyFailed = true;
            return;
        }
        if (!m_anyGood || p.value < m_low.value)
            m_low = p;
        if (!m_anyGood || p.value > m_high.value)
            m_high = p;
        m_anyGood = true;
    }

    std::vector<TrendRun> finish() {
        flush();
        endRun();
        return std::move(m_runs);
    }

  private:
    void flush() {
        // A failed read beside a good one in the same column makes no gap; only a column with
        // failures alone ends the run.
        if (m_anyGood) {
            const bool lowFirst = m_low.ms <= m_high.ms;
            m_run.push_back(lowFirst ? m_low : m_high);
            if (m_low.ms != m_high.ms || m_low.value != m_high.value)
                m_run.push_back(lowFirst ? m_high : m_low);
        } else if (m_anyFailed) {
            endRun();
        }
        m_anyGood = false;
        m_anyFailed = false;
    }

    void endRun() {
        if (!m_run.empty())
            m_runs.push_back(std::move(m_run));
        m_run.clear();
    }

    double m_msPerColumn;
    std::int64_t m_column = -1;
    bool m_anyGood = false;
    bool m_anyFailed = false;
    TrendPoint m_low;
    TrendPoint m_high;
    TrendRun m_run;
    std::vector<TrendRun> m_runs;
};

bool Overlaps(const TrendBucket& b, std::uint32_t from, std::uint32_t to) {
    return b.toMs >= from && b.fromMs <= to;
}

} // namespace

void ProbeTrend::add(TrendPoint point) {
    ++m_reads;
    // An infinity would stay in a bucket's extremes and sum for good, so it is stored as a failed
    // read.
    if (!std::isfinite(point.value))
        point.value = std::numeric_limits<float>::quiet_NaN();
    if (m_fine.size() < kFinePoints) {
        MakeRoom(m_fine, kFineStep, kFinePoints);
        m_fine.push_back(point);
        return;
    }
    fold(m_fine[m_head]);
    m_fine[m_head] = point;
    m_head = (m_head + 1) % kFinePoints;
}

std::uint32_t ProbeTrend::firstMs() const {
    if (!m_coarse.empty())
        return m_coarse.front().fromMs;
    return m_fine.empty() ? 0 : fine(0).ms;
}

const TrendPoint& ProbeTrend::fine(std::size_t i) const {
    return m_fine[(m_head + i) % m_fine.size()];
}

void ProbeTrend::fold(const TrendPoint& point) {
    if (m_coarse.empty() || m_coarse.back().good + m_coarse.back().failed >= m_readsPerBucket) {
        // Merging happens before the push, so there are never more than 2048 buckets: 2048 of 32
        // reads become 1024 of 64, and the read being folded opens the next.
        if (m_coarse.size() == kCoarseBuckets)
            mergeBuckets();
        MakeRoom(m_coarse, kCoarseStep, kCoarseBuckets);
        TrendBucket fresh;
        fresh.fromMs = point.ms;
        m_coarse.push_back(fresh);
    }
    TrendBucket& b = m_coarse.back();
    b.toMs = point.ms;
    if (!point.good()) {
        ++b.failed;
        return;
    }
    if (b.good == 0 || point.value < b.min) {
        b.min = point.value;
        b.minMs = point.ms;
    }
    if (b.good == 0 || point.value > b.max) {
        b.max = point.value;
        b.maxMs = point.ms;
    }
    b.sum += point.value;
    ++b.good;
}

void ProbeTrend::mergeBuckets() {
    std::size_t kept = 0;
    // Works in place: `kept` never runs ahead of i, so no bucket is overwritten before it is read.
    for (std::size_t i = 0; i < m_coarse.size(); i += 2)
        m_coarse[kept++] =
            i + 1 < m_coarse.size() ? Merged(m_coarse[i], m_coarse[i + 1]) : m_coarse[i];
    m_coarse.resize(kept);
    m_readsPerBucket *= 2;
}

std::size_t ProbeTrend::firstFineAtOrAfter(std::uint32_t ms) const {
    std::size_t low = 0;
    std::size_t high = m_fine.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (fine(mid).ms < ms)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

TrendStats ProbeTrend::stats(std::uint32_t from, std::uint32_t to) const {
    TrendStats s;
    double sum = 0;
    // Has to run before s.good is raised: a count of 0 is what makes it take the first extremes
    // over the NaN defaults, which no comparison would replace.
    auto extremes = [&s](float low, float high) {
        if (s.good == 0 || low < s.min)
            s.min = low;
        if (s.good == 0 || high > s.max)
            s.max = high;
    };
    for (const TrendBucket& b : m_coarse) {
        if (!Overlaps(b, from, to))
            continue;
        s.failed += b.failed;
        if (b.good == 0)
            continue;
        extremes(b.min, b.max);
        s.good += b.good;
        sum += b.sum;
        // A bucket keeps no last reading: the later of its extremes stands in for it. Only a
        // span whose newest good reading lies beyond the ring sees it.
        s.last = b.maxMs >= b.minMs ? b.max : b.min;
    }
    for (std::size_t i = firstFineAtOrAfter(from); i < m_fine.size() && fine(i).ms <= to; ++i) {
        const TrendPoint& p = fine(i);
        if (!p.good()) {
            ++s.failed;
            continue;
        }
        extremes(p.value, p.value);
        ++s.good;
        sum += p.value;
        s.last = p.value;
    }
    if (s.good > 0)
        s.mean = sum / static_cast<double>(s.good);
    return s;
}

std::vector<TrendRun> ProbeTrend::trace(std::uint32_t from, std::uint32_t to,
                                        double msPerColumn) const {
    // Written as a negation so that NaN is refused too; std::clamp below needs from <= to.
    if (!(msPerColumn > 0) || to < from)
        return {};
    ColumnTracer tracer(msPerColumn);
    // An extreme of a bucket that straddles the edge may lie outside the span: for 1000 to 2000,
    // one at 900 is drawn at 1000.
    auto within = [from, to](std::uint32_t ms) { return std::clamp(ms, from, to); };
    for (const TrendBucket& b : m_coarse) {
        if (!Overlaps(b, from, to))
            continue;
        if (b.good == 0) {
            tracer.take({within(b.fromMs), std::numeric_limits<float>::quiet_NaN()});
            continue;
        }
        TrendPoint low{within(b.minMs), b.min};
        TrendPoint high{within(b.maxMs), b.max};
        if (high.ms < low.ms)
            std::swap(low, high);
        tracer.take(low);
        tracer.take(high);
    }
    for (std::size_t i = firstFineAtOrAfter(from); i < m_fine.size() && fine(i).ms <= to; ++i)
        tracer.take(fine(i));
    return tracer.finish();
}

std::size_t ProbeTrend::memoryBytes() const {
    // Capacity, not size, since reserved room takes memory as well.
    return m_fine.capacity() * sizeof(TrendPoint) + m_coarse.capacity() * sizeof(TrendBucket);
}

} // namespace probe
