#pragma once

#include "uniformity/Evaluation.h"
#include "uniformity/PointGrid.h"
#include "uniformity/UniformityOptions.h"

#include <string>

namespace probe::uniformity {

// uniformity.csv: one row per frequency and polarisation, lowest frequency first, H before V,
// in the recordings' CSV (RFC 4180, CRLF):
//   frequency_hz,polarisation,status,reference,kept,spread_db,pc_dbm,pt_dbm,pc_w,pt_w,
//   kept_count,need,dropped_low,dropped_high,saturated,linearity_db,linearity,note
// Points are named and split by spaces ("A1 A2 B1"); a failing frequency has no reference,
// kept points, spread or powers.
std::string ResultTable(const Evaluation& evaluation, const PointGrid& grid,
                        const UniformityOptions& options);

// The points named in the grid's order, split by spaces.
std::string PointNames(std::vector<int> points, const PointGrid& grid);

// Why a frequency is judged as it is, where the status alone does not say: "a 10 dB window holds
// 12 points, but concessions apply up to 1000.000 MHz only", "the widest 10 dB window holds 9 of
// 12 points". Empty otherwise.
std::string JudgementNote(const FrequencyResult& result, const PointGrid& grid,
                          const UniformityOptions& options);

// "horizontal", "vertical"
const char* PolarisationName(char polarisation);

// The line a polarisation's verdict takes on standard output: "H: PASS, 255 frequencies,
// concessions 3 of 7 allowed, 0 failed", and how many frequencies' level is not achievable.
std::string VerdictLine(const PolarisationResult& result);

} // namespace probe::uniformity
