#pragma once

#include "uniformity/PointGrid.h"
#include "uniformity/Recordings.h"
#include "uniformity/UniformityOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace probe::uniformity {

// One point at one frequency: the median of its good readings.
struct PointCapture {
    // E_i in V/m (constant power), or P_i in dBm (constant field; +inf when saturated).
    double value = 0;
    double forwardDbm = 0; // constant power: the forward power there (P_cal), median
    int readings = 0;
    std::vector<std::uint32_t> identities; // the probes that read it, by name
};

struct FrequencyCapture {
    double hz = 0;
    std::vector<PointCapture> points; // in the grid's order
    // The forward power after the generator was lowered by 5.1 dB (median), where recorded.
    std::optional<double> linearityDbm;
};

struct PolarisationCapture {
    char polarisation = 'H';
    std::vector<FrequencyCapture> frequencies; // lowest first
};

// A probe of the recordings and what it read.
struct ProbeUse {
    std::uint32_t identity = 0;
    long readings = 0;
    std::vector<bool> points; // the grid's points it stood at
};

// Two probes that read the same point at the same frequency and polarisation: how much stronger
// the first read the field than the second, in dB, over every such point.
struct ProbeComparison {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    int shared = 0;
    double meanDb = 0;
    double largestDb = 0; // the difference farthest from 0, with its sign
};

struct Capture {
    std::vector<PolarisationCapture> polarisations; // H before V, those recorded
    std::vector<ProbeUse> probes;                   // by identity's name
    std::vector<ProbeComparison> comparisons;
    std::vector<std::string> errors; // a point without a good reading at a frequency, named
};

// Groups the good rows by polarisation, frequency and point and takes each group's median.
// The order of the rows, and of the files they came from, changes nothing.
Capture CaptureOf(const Recordings& recordings, const PointGrid& grid, Method method);

// The median: the middle value, or the mean of the two in the middle.
double Median(std::vector<double> values);

// On one scale where larger means stronger: 20 log10(E_i) (constant power), -P_i (constant
// field; minus infinity when saturated).
double Strength(Method method, double value);

} // namespace probe::uniformity
