#pragma once

#include "sim/ChamberModel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace probesim {

// What the simulated chamber's field should give a field-uniformity calibration: the verdict of
// every frequency, judged from the model's own field (no probe, no bias) by the lab's rules:
//
// - Every point on one scale where larger is stronger: constant power 20 log10(E), constant
//   field -P (dBm). A point the amplifier cannot bring to the calibration field is saturated:
//   dropped, never the reference.
// - need = ceil(0.75 N) points (all of them when N = 4).
// - From the weakest point up (ties by name), the first point whose window of 0 to +6 dB above
//   it (inclusive) holds `need` points is the reference, the points in the window are kept: the
//   frequency passes. Failing that, the same search with 10 dB: a concession. Else it fails.
//
// It is written here apart from the console's evaluator, so that a calibration run on the
// simulator checks that evaluator against an answer it did not make.

enum class Method { ConstantPower, ConstantField };
enum class Verdict { Pass, Concession, Fail };

std::string_view methodName(Method method);    // "constant-power", "constant-field"
std::string_view verdictWord(Verdict verdict); // "PASS", "CONCESSION", "FAIL"

// One point at one frequency: its value on the scale above, nothing when saturated.
struct PointValue {
    std::string point;
    std::optional<double> value;
};

struct Judgement {
    Verdict verdict = Verdict::Fail;
    std::string reference; // empty on a failure
    // By point name. A failure keeps nothing and drops nothing; saturated points are in neither.
    std::vector<std::string> kept, droppedLow, droppedHigh;
    double spreadDb = 0; // the strongest kept point above the reference
};

int pointsNeeded(int pointCount);
Judgement judgeFrequency(const std::vector<PointValue>& values);

// The spread of the tightest `need` points (at most 6 dB: a pass; at most 10: a concession);
// infinite when fewer than `need` are not saturated.
double tightestSpreadDb(const std::vector<PointValue>& values);

struct TruthRow {
    double frequencyHz = 0;
    Polarisation polarisation = Polarisation::Horizontal;
    Method method = Method::ConstantPower;
    Judgement judgement;
    std::vector<std::string> saturated; // constant field: beyond the amplifier at E_C
    double pcDbm = 0;       // the forward power that gives E_C at the reference; NaN on a failure
    double linearityDb = 0; // P_C less the forward power 5.1 dB of generator lower; NaN when none
    // How far the verdict stands from changing: from 6 or 10 dB for the tightest points, and
    // from the amplifier's limit for every point (constant field). The verdict holds for probes
    // whose biases differ by less than this.
    double marginDb = 0;
};

// Every frequency, both polarisations, both methods (in that order), at the calibration field
// ecVm (18 V/m for a 10 V/m test).
std::vector<TruthRow> chamberTruth(const std::vector<double>& frequencies, double ecVm);

// The table as CSV (a header, then a row per TruthRow, LF line ends):
// frequency_hz,polarisation,method,status,reference,kept,dropped_low,dropped_high,saturated,
// spread_db,pc_dbm,linearity_db,margin_db. Points are named with spaces between them.
std::string truthCsv(const std::vector<TruthRow>& rows);

// One line per polarisation and method: its verdict and the concessions against the budget of
// 3 % of the frequencies (rounded down), e.g. "H constant-power: FAIL, 5 concessions of 7
// allowed, 1 failure (266671261 Hz)".
std::string truthSummary(const std::vector<TruthRow>& rows);

} // namespace probesim
