/*
 * Turns an evaluation into text: the CSV table with one row per judged frequency, and the short
 * phrases that explain or sum up a verdict. ResultTable walks the polarisations and their
 * frequencies in the order the evaluation holds them, and passes each row's cells through Row and
 * CsvCell, which add the separators and quotes. PointNames and JudgementNote fill single cells.
 * Nothing is kept between calls, and no numbers are judged here.
 */
#include "uniformity/ResultTable.h"

#include "uniformity/Decibels.h"
#include "uniformity/NumberText.h"

#include <algorithm>
#include <vector>

namespace probe::uniformity {

namespace {

constexpr char kHeader[] = "frequency_hz,polarisation,status,reference,kept,spread_db,pc_dbm,"
                           "pt_dbm,pc_w,pt_w,kept_count,need,dropped_low,dropped_high,saturated,"
                           "linearity_db,linearity,note";
constexpr char kLineEnd[] = "\r\n";

// Quotes a cell only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

std::string Row(const std::vector<std::string>& cells) {
    std::string row;
    for (std::size_t i = 0; i < cells.size(); ++i)
        row += (i > 0 ? "," : "") + CsvCell(cells[i]);
    return row + kLineEnd;
}

} // namespace

// Takes the vector by value because it sorts it: kept points arrive weakest first, but are named
// in grid order.
std::string PointNames(std::vector<int> points, const PointGrid& grid) {
    std::sort(points.begin(), points.end());
    std::string names;
    for (const int p : points)
        names += (names.empty() ? "" : " ") + grid.names[p];
    return names;
}

std::string JudgementNote(const FrequencyResult& result, const PointGrid& grid,
                          const UniformityOptions& options) {
    const FrequencyJudgement& j = result.judgement;
    const std::string width = ShortestText(options.concessionWidthDb) + " dB";
    // A refused concession also has the verdict Fail, so it must be tested first or the note would
    // blame the window's size. concessionBelowHz must hold a value whenever concessionRefused is
    // set.
    if (j.concessionRefused)
        return "a " + width + " window holds " + std::to_string(grid.need) +
               " points, but concessions apply up to " + MegahertzText(*options.concessionBelowHz) +
               " MHz only";
    if (j.verdict == Verdict::Fail)
        return "the widest " + width + " window holds " + std::to_string(j.largestWindow) + " of " +
               std::to_string(grid.need) + " points";
    return {};
}

std::string ResultTable(const Evaluation& evaluation, const PointGrid& grid,
                        const UniformityOptions& options) {
    std::string table = std::string(kHeader) + kLineEnd;
    for (const PolarisationResult& polarisation : evaluation.polarisations)
        for (const FrequencyResult& result : polarisation.frequencies) {
            const FrequencyJudgement& j = result.judgement;
            // On Fail, JudgeFrequency leaves kept, droppedLow and droppedHigh empty, so those
            // cells need no guard; saturated is filled for every verdict.
            const bool judged = j.verdict != Verdict::Fail;
            // The argument is worked out before the lambda can discard it, so even a failing row
            // needs a valid index into grid.names; a negative reference therefore looks up entry
            // 0, whose name is then dropped.
            const auto ifJudged = [judged](const std::string& text) {
                return judged ? text : std::string();
            };
            // The drop is a number worth printing only for these outcomes; otherwise the cell
            // stays empty, while the next cell still says why in words.
            const bool linearityMeasured = result.linearity == Linearity::Fine ||
                                           result.linearity == Linearity::NotAchievable ||
                                           result.linearity == Linearity::CheckMeter;
            // The cells must stay in the order of the names in kHeader, since nothing else ties a
            // value to its column.
            table += Row({
                ShortestText(result.capture->hz),
                std::string(1, polarisation.capture->polarisation),
                VerdictWord(j.verdict),
                ifJudged(grid.names[j.reference < 0 ? 0 : j.reference]),
                PointNames(j.kept, grid),
                ifJudged(FixedText(j.spreadDb, 3)),
                ifJudged(FixedText(result.pcDbm, 3)),
                ifJudged(FixedText(result.ptDbm, 3)),
                ifJudged(SignificantText(WattsOfDbm(result.pcDbm), 4)),
                ifJudged(SignificantText(WattsOfDbm(result.ptDbm), 4)),
                std::to_string(j.kept.size()),
                std::to_string(grid.need),
                PointNames(j.droppedLow, grid),
                PointNames(j.droppedHigh, grid),
                PointNames(j.saturated, grid),
                linearityMeasured ? FixedText(result.linearityDropDb, 3) : std::string(),
                LinearityWords(result.linearity),
                JudgementNote(result, grid, options),
            });
        }
    return table;
}

// Anything other than 'H' reads as vertical.
const char* PolarisationName(char polarisation) {
    return polarisation == 'H' ? "horizontal" : "vertical";
}

std::string VerdictLine(const PolarisationResult& result) {
    std::string line = std::string(1, result.capture->polarisation) + ": " +
                       (result.passes ? "PASS" : "FAIL") + ", " +
                       std::to_string(result.frequencies.size()) + " frequencies, " +
                       "concessions " + std::to_string(result.concessionsUsed) + " of " +
                       std::to_string(result.concessionsAllowed) + " allowed, " +
                       std::to_string(result.failed) + " failed";
    if (result.notAchievable > 0)
        line += ", level not achievable at " + std::to_string(result.notAchievable);
    return line;
}

} // namespace probe::uniformity
