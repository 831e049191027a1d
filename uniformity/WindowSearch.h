#pragma once

#include "uniformity/PointGrid.h"

#include <vector>

namespace probe::uniformity {

// The width of the window that a frequency passes in.
inline constexpr double kUniformWindowDb = 6.0;

// Differences this close to a window's width count as on it: powers of a few decimals ("31.7",
// "37.7") are 6 dB apart in the recording, not 6.000000000000004 dB as their binary doubles.
inline constexpr double kWindowSlackDb = 1e-9;

enum class Verdict { Pass, Concession, Fail };

// One frequency of one polarisation judged.
struct FrequencyJudgement {
    Verdict verdict = Verdict::Fail;
    // A window of the concession's width holds `need` points, but the frequency lies above the
    // concession's limit: it fails.
    bool concessionRefused = false;
    int reference = -1;                             // the grid's index; -1 when it fails
    std::vector<int> kept, droppedLow, droppedHigh; // weakest first; the saturated ones are low
    std::vector<int> saturated;
    double spreadDb = 0; // strongest kept minus the reference
    // The most points any window of the concession's width holds, and the weakest of the first
    // such window from the weak end: the failing frequency's picture is drawn against it.
    int largestWindow = 0;
    int largestWindowAnchor = -1;
};

// Judges one frequency. `strength` holds each point's value on one scale where larger is
// stronger (in dB; minus infinity when saturated), in the grid's order. The points are sorted from
// the weakest up, ties by name; the first point from the weak end whose window of 6 dB (0 to +6
// dB above it, inclusive) holds `need` points is the reference and the points in its window are
// kept. Failing that, the same search with `concessionWidthDb` is a concession where
// `concessionAllowed`.
FrequencyJudgement JudgeFrequency(const std::vector<double>& strength, const PointGrid& grid,
                                  double concessionWidthDb, bool concessionAllowed);

// floor(share x frequencies): the concessions a polarisation may use.
int ConcessionsAllowed(double share, int frequencies);

// "PASS", "CONCESSION", "FAIL"
const char* VerdictWord(Verdict verdict);

} // namespace probe::uniformity
