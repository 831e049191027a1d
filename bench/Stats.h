#pragma once

#include <vector>

namespace probe::bench {

// A handful of repeated measurements of one quantity. The machine is shared, so a single run
// says little: every figure is a median with its spread.
struct Series {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    bool empty() const { return values.empty(); }
    int count() const { return static_cast<int>(values.size()); }

    double median() const { return quantile(0.5); }
    double min() const;
    double max() const;
    // Linear interpolation between the order statistics; q from 0 to 1.
    double quantile(double q) const;
};

// Element-wise a[i] / b[i]: the ratio of each measurement to the reference taken beside it.
Series Ratios(const Series& a, const Series& b);
// Every value divided by one constant.
Series Scaled(const Series& a, double divisor);

} // namespace probe::bench
