#pragma once

#include "uniformity/Capture.h"
#include "uniformity/Evaluation.h"
#include "uniformity/PointGrid.h"
#include "uniformity/Recordings.h"
#include "uniformity/UniformityOptions.h"

#include <string>

namespace probe::uniformity {

// What the report says about its own making.
struct ReportContext {
    std::string program;   // "probe-cli": in the report, and in front of every error line
    std::string version;   // the program's
    std::string generated; // when, as the caller's clock says: "2026-12-16T09:12:44Z"
};

// report.html: one page that stands alone (inline CSS and SVG, no script, nothing fetched) and
// prints on A4. The header with the lab's words and every setting; the verdicts with the
// concessions used against the budget; per polarisation the pictures (P_t, spread, kept points
// against log frequency, the map of the worst frequency) and the table of every frequency; the
// probes; the recordings read; the raw matrix of medians for anyone to evaluate again.
std::string HtmlReport(const UniformityOptions& options, const PointGrid& grid,
                       const Recordings& recordings, const Capture& capture,
                       const Evaluation& evaluation, const ReportContext& context);

// The command line that evaluates the same recordings with the same settings again.
std::string CommandLineOf(const UniformityOptions& options);

} // namespace probe::uniformity
