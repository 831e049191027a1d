#pragma once

#include "uniformity/Capture.h"
#include "uniformity/PointGrid.h"
#include "uniformity/UniformityOptions.h"
#include "uniformity/WindowSearch.h"

#include <vector>

namespace probe::uniformity {

// The linearity check: P_C less the forward power after the generator was lowered by 5.1 dB.
inline constexpr double kLinearityStepDb = 5.1;
inline constexpr double kCompressionLimitDb = 3.1;

enum class Linearity {
    NotRecorded,   // no linearity row at that frequency
    NoPower,       // the frequency fails: there is no P_C to compare with
    Fine,          // 3.1 to 5.1 dB
    NotAchievable, // below 3.1 dB: the amplifier is in compression at that level
    CheckMeter,    // above 5.1 dB
};

struct FrequencyResult {
    const FrequencyCapture* capture = nullptr;
    FrequencyJudgement judgement;
    bool concessionAllowed = true; // at this frequency
    // Where the frequency does not fail:
    double referenceForwardDbm = 0; // P_ref (constant field) or P_cal at the reference
    double pcDbm = 0;               // P_C
    double ptDbm = 0;               // P_t
    Linearity linearity = Linearity::NotRecorded;
    double linearityDropDb = 0; // P_C - P_after
};

struct PolarisationResult {
    const PolarisationCapture* capture = nullptr;
    std::vector<FrequencyResult> frequencies;
    int concessionFrequencies = 0; // where a concession may apply
    int concessionsAllowed = 0;
    int concessionsUsed = 0;
    int failed = 0;
    int notAchievable = 0;
    bool passes = false;
    // The frequency the map shows: a failing one (the fewest points in a window of the
    // concession's width, then the lowest), else the largest spread (then the lowest).
    int worst = 0;
};

struct Evaluation {
    std::vector<PolarisationResult> polarisations;
    bool passes() const;
};

// 20 log10(E_C / E_t): how far P_t lies below P_C.
double TestLevelBelowDb(const UniformityOptions& options);

// Judges every frequency of every polarisation of `capture` (which the result points into).
Evaluation Evaluate(const Capture& capture, const PointGrid& grid,
                    const UniformityOptions& options);

// "fine", "level not achievable", "check the power meter", "not recorded", "no P_C"
const char* LinearityWords(Linearity linearity);

} // namespace probe::uniformity
