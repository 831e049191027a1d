#pragma once

#include "uniformity/PointGrid.h"
#include "uniformity/UniformityOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace probe::uniformity {

// The point name of the linearity check's rows: the forward power after the generator was
// lowered by 5.1 dB from the setting that gave P_C.
inline constexpr char kLinearityPointName[] = "LIN";
inline constexpr int kLinearityPoint = -1;
// What forward_dbm says when the amplifier reached its limit before the probe read E_C.
inline constexpr char kSaturatedText[] = "SAT";

// One reading of a calibration: a good (or uncal) row of a recording with its test context.
struct CalibrationRow {
    std::uint32_t file = 0; // index into Recordings::files
    int line = 0;
    char polarisation = 'H'; // 'H' or 'V'
    double frequencyHz = 0;
    int point = 0;              // index into the grid, or kLinearityPoint
    double forwardDbm = 0;      // +inf: SAT
    double reading = 0;         // V/m (constant power); NaN where the method does not use it
    std::uint32_t identity = 0; // index into Recordings::identities
    bool uncalibrated = false;
};

// What one recording held.
struct FileCounts {
    long rows = 0;           // below the header
    long used = 0;           // good rows of the calibration
    long failedOrOff = 0;    // failed and off rows, left out
    long outsideContext = 0; // good rows without a point (between the steps), left out
    long uncalibrated = 0;   // uncal rows, left out
};

struct Recordings {
    std::vector<std::string> files; // as named on the command line
    std::vector<FileCounts> counts; // one per file
    std::vector<std::string> identities;
    std::vector<CalibrationRow> rows; // good and uncal rows of the calibration
    std::string firstTime;            // the earliest and latest `time` of those rows
    std::string lastTime;
    std::vector<std::string> errors; // "run.csv:17: ...": a row or file that cannot be read
};

// Reads the recordings: each has a header of its own, and its columns are found by name in any
// order (time, address, identity, reading, unit, status, frequency_hz, polarisation, point,
// forward_dbm, raw_reading, factor_db). Failed and off rows are left out, and so are rows
// without test context (the console polls between the steps of a calibration) and uncal rows
// (kept, marked, to say why a point has no reading). Anything else that cannot be read is an
// error naming its file and line.
Recordings ReadRecordings(const std::vector<std::string>& files, const PointGrid& grid,
                          Method method);

} // namespace probe::uniformity
