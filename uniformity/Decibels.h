#pragma once

#include <cmath>

namespace probe::uniformity {

// The field's ratio in decibels: 20 log10(E1 / E2).
inline double FieldRatioDb(double ratio) {
    return 20 * std::log10(ratio);
}

// Watts of a power in dBm.
inline double WattsOfDbm(double dbm) {
    return std::pow(10.0, (dbm - 30) / 10);
}

} // namespace probe::uniformity
