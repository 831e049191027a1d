// The field-uniformity evaluator on a full calibration: 435 frequencies (80 MHz to 6 GHz in 1 %
// steps) x 2 polarisations x 16 points, three readings a point, in two recordings, as
// probe-cli uniformity runs it: read, judged, uniformity.csv and report.html written. Each stage
// is timed on its own as well.
#include "Benches.h"

#include "CalibrationRecording.h"
#include "TempDir.h"

#include "uniformity/Capture.h"
#include "uniformity/Evaluation.h"
#include "uniformity/HtmlReport.h"
#include "uniformity/Recordings.h"
#include "uniformity/ResultTable.h"
#include "uniformity/UniformityRun.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace probe::bench {

namespace {

// At 435 frequencies, 2 polarisations, 16 points and three readings a point the calibration comes
// to 41,760 readings.
constexpr int kFrequencies = 435;
constexpr int kReadingsAPoint = 3;

// The steady clock is used because a correction of the wall clock in the middle of a run would
// falsify the figure.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

Figure UniformityBench(const Options& options) {
    using namespace uniformity;
    Progress("uniformity: %d frequencies x 2 polarisations x 16 points, %d readings a point",
             kFrequencies, kReadingsAPoint);
    const test::TempDir dir;
    const std::vector<test::RecordedRow> rows =
        test::SmoothCalibration(kFrequencies, kReadingsAPoint);
    // The cut is by row position: the second recording begins at the row where the first one
    // stops, so no row is lost or doubled, and an odd row would go to the second file.
    const std::size_t half = rows.size() / 2;
    std::vector<std::string> files{dir.file("first.csv"), dir.file("second.csv")};
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the evaluator opens it.
    std::ofstream(files[0], std::ios::binary)
        << test::RecordingText({rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(half)});
    std::ofstream(files[1], std::ios::binary)
        << test::RecordingText({rows.begin() + static_cast<std::ptrdiff_t>(half), rows.end()});
    std::vector<std::string> words{"--method", "constant-power", "--et",
                                   "10",       "--report",       dir.file("report")};
    words.insert(words.end(), files.begin(), files.end());
    const UniformityOptions settings = ReadUniformityOptions(words);
    const PointGrid grid = *GridOfPoints(settings.points);
    const ReportContext context{"probe-bench", "1.0", "2026-12-16T12:00:00Z"};

    Figure f("uniformity_evaluation_s", "uniformity evaluation, 435 frequencies x 2 x 16 points",
             "s");
    Series read, judge, write;
    std::string told;
    std::size_t reportBytes = 0;
    // Each round does the evaluation twice: once whole through RunUniformity, then again stage by
    // stage on the same files, since the whole run gives no times for its parts.
    for (int i = 0; i < (options.quick ? 3 : options.repeats); ++i) {
        std::ostringstream out, err;
        auto start = std::chrono::steady_clock::now();
        RunUniformity(settings, context, out, err);
        f.measured.add(SecondsSince(start));
        // Copied out because the stream ends with the round, while the check comes after the loop.
        told = err.str();

        // The clock is restarted after each stage's time has been stored, so that no stage carries
        // the bookkeeping of the one before.
        start = std::chrono::steady_clock::now();
        const Recordings recordings = ReadRecordings(settings.recordings, grid, settings.method);
        const Capture capture = CaptureOf(recordings, grid, settings.method);
        read.add(SecondsSince(start));
        start = std::chrono::steady_clock::now();
        const Evaluation evaluation = Evaluate(capture, grid, settings);
        judge.add(SecondsSince(start));
        start = std::chrono::steady_clock::now();
        // Both texts are built in memory only. Putting them on disk counts in the whole run's time
        // and not in this stage.
        const std::string table = ResultTable(evaluation, grid, settings);
        const std::string report =
            HtmlReport(settings, grid, recordings, capture, evaluation, context);
        write.add(SecondsSince(start));
        reportBytes = report.size();
    }
    // Any text on the error stream counts as a failed run. Throwing here keeps the time of an
    // evaluation that broke off early from being reported as a fast one.
    if (!told.empty())
        throw std::runtime_error("the uniformity evaluation did not run: " + told);
    f.judge("s", f.measured, Figure::Goal::AtMost, 1.0);
    f.extras = {{"read_and_group_s", read.median()},
                {"judge_s", judge.median()},
                {"table_and_report_s", write.median()},
                {"report_kib", static_cast<double>(reportBytes) / 1024}};
    f.note = "probe-cli uniformity's whole run on " + std::to_string(rows.size()) +
             " rows in two recordings: reading and grouping " + MedianAndSpread(read, "s") +
             ", judging " + MedianAndSpread(judge, "s") + ", the table and the report (" +
             Number(static_cast<double>(reportBytes) / 1024) + " KiB) " +
             MedianAndSpread(write, "s") + ", the rest writing the files";
    return f;
}

} // namespace probe::bench
