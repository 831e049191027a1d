/*
 * Order statistics over a list of measurements, and element-wise division into new lists. An empty
 * list gives NaN. quantile() sorts a copy, so the stored order stays as measured and Ratios() can
 * pair values by index.
 */
#include "Stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace probe::bench {

double Series::min() const {
    return empty() ? std::numeric_limits<double>::quiet_NaN()
                   : *std::min_element(values.begin(), values.end());
}

double Series::max() const {
    return empty() ? std::numeric_limits<double>::quiet_NaN()
                   : *std::max_element(values.begin(), values.end());
}

double Series::quantile(double q) const {
    if (empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    // Positions run from 0 to size - 1: four values at q 0.5 give 1.5, halfway between the second
    // and the third smallest.
    const double pos = std::clamp(q, 0.0, 1.0) * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (pos - static_cast<double>(lo)) * (v[hi] - v[lo]);
}

Series Ratios(const Series& a, const Series& b) {
    Series r;
    const std::size_t n = std::min(a.values.size(), b.values.size());
    for (std::size_t i = 0; i < n; ++i)
        r.add(a.values[i] / b.values[i]);
    return r;
}

Series Scaled(const Series& a, double divisor) {
    Series r;
    for (double v : a.values)
        r.add(v / divisor);
    return r;
}

} // namespace probe::bench
