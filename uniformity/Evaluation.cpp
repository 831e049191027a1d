/*
 * Judges a capture against the uniformity options, frequency by frequency, and sums the verdicts
 * up for each polarisation. For each frequency the points' values become strengths, the window
 * search picks a verdict and a reference point, and the forward powers P_C and P_t follow from
 * that reference before linearity is checked. The results hold pointers into the capture, which
 * must outlive them and stay unchanged.
 */
#include "uniformity/Evaluation.h"

#include "uniformity/Decibels.h"

#include <algorithm>
#include <tuple>

namespace probe::uniformity {

namespace {

// Without a limit a concession may apply at every frequency; the limit itself is included.
bool ConcessionAllowedAt(const UniformityOptions& options, double hz) {
    return !options.concessionBelowHz || hz <= *options.concessionBelowHz;
}

// Needs the verdict and pcDbm to be set already. With P_C at 40 dBm and 35.5 dBm after the step,
// the drop is 4.5 dB, which is fine.
void JudgeLinearity(const FrequencyCapture& capture, FrequencyResult& result) {
    if (result.judgement.verdict == Verdict::Fail) {
        result.linearity = capture.linearityDbm ? Linearity::NoPower : Linearity::NotRecorded;
        return;
    }
    if (!capture.linearityDbm)
        return;
    result.linearityDropDb = result.pcDbm - *capture.linearityDbm;
    // The bounds are in, with the slack of the windows' widths.
    if (result.linearityDropDb < kCompressionLimitDb - kWindowSlackDb)
        result.linearity = Linearity::NotAchievable;
    else if (result.linearityDropDb > kLinearityStepDb + kWindowSlackDb)
        result.linearity = Linearity::CheckMeter;
    else
        result.linearity = Linearity::Fine;
}

FrequencyResult JudgeOne(const FrequencyCapture& capture, const PointGrid& grid,
                         const UniformityOptions& options) {
    FrequencyResult result;
    result.capture = &capture;
    result.concessionAllowed = ConcessionAllowedAt(options, capture.hz);
    std::vector<double> strength;
    // Kept in the order of the points, so the reference found by the judgement is also an index
    // into capture.points.
    for (const PointCapture& point : capture.points)
        strength.push_back(Strength(options.method, point.value));
    result.judgement =
        JudgeFrequency(strength, grid, options.concessionWidthDb, result.concessionAllowed);
    if (result.judgement.verdict != Verdict::Fail) {
        const PointCapture& reference = capture.points[result.judgement.reference];
        if (options.method == Method::ConstantField) {
            // With a constant field the value at the point is itself the forward power that gave
            // the field, so no scaling is needed.
            result.referenceForwardDbm = reference.value;
            result.pcDbm = reference.value;
        } else {
            result.referenceForwardDbm = reference.forwardDbm;
            // Scales the power from the field read to the one wanted: 40 dBm giving 9 V/m needs
            // 6.02 dB more for 18 V/m, so P_C is 46.02 dBm.
            result.pcDbm =
                reference.forwardDbm + FieldRatioDb(options.calibrationField / reference.value);
        }
        result.ptDbm = result.pcDbm - TestLevelBelowDb(options);
    }
    JudgeLinearity(capture, result);
    return result;
}

// Larger is worse.
auto Badness(const FrequencyResult& result) {
    // Tuples compare from the left, so any failure outranks any pass. The window's size is negated
    // because fewer points are worse: 10 points give -10, which beats the -11 of 11 points.
    const bool fails = result.judgement.verdict == Verdict::Fail;
    return std::make_tuple(fails, fails ? -result.judgement.largestWindow : 0,
                           fails ? 0 : result.judgement.spreadDb);
}

PolarisationResult JudgePolarisation(const PolarisationCapture& capture, const PointGrid& grid,
                                     const UniformityOptions& options) {
    PolarisationResult result;
    result.capture = &capture;
    for (const FrequencyCapture& frequency : capture.frequencies) {
        FrequencyResult judged = JudgeOne(frequency, grid, options);
        result.concessionFrequencies += judged.concessionAllowed ? 1 : 0;
        result.concessionsUsed += judged.judgement.verdict == Verdict::Concession ? 1 : 0;
        result.failed += judged.judgement.verdict == Verdict::Fail ? 1 : 0;
        result.notAchievable += judged.linearity == Linearity::NotAchievable ? 1 : 0;
        result.frequencies.push_back(std::move(judged));
    }
    // The allowance depends on how many frequencies may use a concession, so it can only be worked
    // out after the loop.
    result.concessionsAllowed =
        ConcessionsAllowed(options.concessionShare, result.concessionFrequencies);
    result.passes = result.failed == 0 && result.concessionsUsed <= result.concessionsAllowed;
    // Starts at 1 because worst is already 0. The strict comparison keeps the lowest frequency
    // among equals.
    for (std::size_t i = 1; i < result.frequencies.size(); ++i)
        if (Badness(result.frequencies[i]) > Badness(result.frequencies[result.worst]))
            result.worst = static_cast<int>(i);
    return result;
}

} // namespace

bool Evaluation::passes() const {
    // An empty list gives true, so a pass alone does not show that something was judged.
    return std::all_of(polarisations.begin(), polarisations.end(),
                       [](const PolarisationResult& p) { return p.passes; });
}

double TestLevelBelowDb(const UniformityOptions& options) {
    // With E_C at 18 V/m and E_t at 10 V/m this is 5.1 dB.
    return FieldRatioDb(options.calibrationField / options.testField);
}

Evaluation Evaluate(const Capture& capture, const PointGrid& grid,
                    const UniformityOptions& options) {
    Evaluation evaluation;
    for (const PolarisationCapture& polarisation : capture.polarisations)
        evaluation.polarisations.push_back(JudgePolarisation(polarisation, grid, options));
    return evaluation;
}

const char* LinearityWords(Linearity linearity) {
    // There is no default case, so compilers can warn when a new enumerator has no words here.
    switch (linearity) {
    case Linearity::NotRecorded:
        return "not recorded";
    case Linearity::NoPower:
        return "no P_C";
    case Linearity::Fine:
        return "fine";
    case Linearity::NotAchievable:
        return "level not achievable";
    case Linearity::CheckMeter:
        return "check the power meter";
    }
    return "";
}

} // namespace probe::uniformity
