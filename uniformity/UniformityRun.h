#pragma once

#include "uniformity/HtmlReport.h"
#include "uniformity/UniformityOptions.h"

#include <ostream>

namespace probe::uniformity {

inline constexpr int kAllPass = 0;
inline constexpr int kNotAllPass = 1; // a polarisation fails, or the evaluation cannot be made

// The evaluation as probe-cli runs it: reads the recordings, judges every frequency of every
// polarisation, writes FOLDER/uniformity.csv and FOLDER/report.html (FOLDER made when missing),
// and prints one line per polarisation on `out`. A row or file that cannot be read, or a point
// without a reading at a frequency, is told on `err` (every one, up to a screenful) and nothing
// is written. Returns kAllPass when every polarisation passes, kNotAllPass otherwise. `options`
// holds no usage error.
int RunUniformity(const UniformityOptions& options, const ReportContext& context, std::ostream& out,
                  std::ostream& err);

} // namespace probe::uniformity
