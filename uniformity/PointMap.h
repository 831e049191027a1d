#pragma once

#include "uniformity/Evaluation.h"
#include "uniformity/PointGrid.h"
#include "uniformity/UniformityOptions.h"

#include <string>

namespace probe::uniformity {

// The map of one frequency as inline SVG: each point of the grid where it stands (row A at the
// bottom, column 1 on the left) with its dB above the reference, coloured kept, dropped low,
// dropped high or saturated. A failing frequency has no reference: its map is drawn against the
// weakest point of its widest window of the concession's width.
std::string PointMap(const FrequencyResult& result, const PointGrid& grid,
                     const UniformityOptions& options);

} // namespace probe::uniformity
