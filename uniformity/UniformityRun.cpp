/*
 * Runs an evaluation from recordings to finished files: read the rows, build the capture, judge
 * it, write the table and the report, then print the verdicts. Each stage needs the one before it
 * to be free of errors, and the first that is not ends the run with its messages on `err`. Both
 * texts are complete before the folder is touched, and the verdict lines are printed only after
 * both files are in place.
 */
#include "uniformity/UniformityRun.h"

#include "uniformity/Capture.h"
#include "uniformity/Evaluation.h"
#include "uniformity/PointGrid.h"
#include "uniformity/Recordings.h"
#include "uniformity/ReportFile.h"
#include "uniformity/ResultTable.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace probe::uniformity {

namespace {

// Errors told before the rest are only counted.
constexpr std::size_t kErrorsTold = 20;

constexpr char kTableName[] = "uniformity.csv";
constexpr char kReportName[] = "report.html";

// Prints the first kErrorsTold errors and counts the others: 25 errors give 20 lines and "and 5
// more".
void Tell(const ReportContext& context, const std::vector<std::string>& errors, std::ostream& err) {
    for (std::size_t i = 0; i < errors.size() && i < kErrorsTold; ++i)
        err << context.program << ": " << errors[i] << '\n';
    if (errors.size() > kErrorsTold)
        err << context.program << ": and " << errors.size() - kErrorsTold << " more\n";
    err.flush();
}

std::string WriteReport(const std::string& folder, const std::string& table,
                        const std::string& report) {
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error)
        return folder + ": cannot be made: " + error.message();
    // The table goes first; if it cannot be replaced, the report is left alone.
    for (const auto& [name, text] :
         {std::pair{kTableName, &table}, std::pair{kReportName, &report}}) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        if (std::string why = ReplaceFile(path, *text); !why.empty())
            return path + ": " + why;
    }
    return {};
}

} // namespace

int RunUniformity(const UniformityOptions& options, const ReportContext& context, std::ostream& out,
                  std::ostream& err) {
    // The dereference needs a point count that has a grid, which ReadPoints checks for --points.
    const PointGrid grid = *GridOfPoints(options.points);
    const Recordings recordings = ReadRecordings(options.recordings, grid, options.method);
    if (!recordings.errors.empty()) {
        Tell(context, recordings.errors, err);
        return kNotAllPass;
    }
    const Capture capture = CaptureOf(recordings, grid, options.method);
    if (!capture.errors.empty()) {
        Tell(context, capture.errors, err);
        return kNotAllPass;
    }
    // Recordings can be read without an error and still hold nothing to judge; without this test
    // the run would write an empty table.
    if (capture.polarisations.empty()) {
        Tell(context,
             {"the recordings hold no reading of a calibration (a good row with frequency_hz, "
              "polarisation and point)"},
             err);
        return kNotAllPass;
    }
    const Evaluation evaluation = Evaluate(capture, grid, options);
    const std::string why =
        WriteReport(options.reportFolder, ResultTable(evaluation, grid, options),
                    HtmlReport(options, grid, recordings, capture, evaluation, context));
    if (!why.empty()) {
        Tell(context, {why}, err);
        return kNotAllPass;
    }
    for (const PolarisationResult& polarisation : evaluation.polarisations)
        out << VerdictLine(polarisation) << '\n';
    out.flush();
    return evaluation.passes() ? kAllPass : kNotAllPass;
}

} // namespace probe::uniformity
