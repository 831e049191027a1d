/*
 * Draws one frequency's result as an SVG string. The verdict chooses the base point, every cell's
 * dB figure is its strength minus that of the base, and the colour comes from the evaluation's
 * dropped lists or, for a failing frequency, from the concession's width. Cells, axes and legend
 * are built as separate strings from the same cell sizes and margins, then joined under the title.
 */
#include "uniformity/PointMap.h"

#include "uniformity/Capture.h"
#include "uniformity/HtmlText.h"
#include "uniformity/NumberText.h"

#include <algorithm>
#include <cmath>

namespace probe::uniformity {

namespace {

constexpr double kCellWidth = 100;
constexpr double kCellHeight = 62;
// Room for the row letters, which are centred 12 units left of the cells.
constexpr double kLeft = 30;
// Room for the two heading lines, whose baselines are at 16 and 32.
constexpr double kTop = 40;
constexpr double kLegendHeight = 46;

struct CellLook {
    const char* fill;
    const char* stroke;
};
constexpr CellLook kKept{"#dff1e4", "#1b7f3b"};
constexpr CellLook kLow{"#dde8f7", "#2b5fa8"};
constexpr CellLook kHigh{"#fbe6d6", "#b4531a"};
constexpr CellLook kSaturated{"#e6e8eb", "#7b8590"};

std::string N(double v) {
    return FixedText(v, 1);
}

bool Among(const std::vector<int>& points, int p) {
    return std::find(points.begin(), points.end(), p) != points.end();
}

// The label goes into the markup unescaped, so it must be plain text without markup characters.
std::string Swatch(double x, double y, const CellLook& look, const char* label) {
    return "<rect x=\"" + N(x) + "\" y=\"" + N(y) + "\" width=\"14\" height=\"14\" fill=\"" +
           look.fill + "\" stroke=\"" + look.stroke + "\"/><text x=\"" + N(x + 19) + "\" y=\"" +
           N(y + 11) + "\">" + label + "</text>";
}

} // namespace

// Needs result.capture to be set, its points to be indexed as the grid's names are, and a verdict
// other than Fail to come with a valid reference index. Only a failing result may have a negative
// base, which the title words as every point saturated.
std::string PointMap(const FrequencyResult& result, const PointGrid& grid,
                     const UniformityOptions& options) {
    const FrequencyJudgement& j = result.judgement;
    const bool fails = j.verdict == Verdict::Fail;
    const int base = fails ? j.largestWindowAnchor : j.reference;
    const FrequencyCapture& capture = *result.capture;
    // Without a base the 0 is only a filler: saturated cells print no difference.
    const double baseStrength = base < 0 ? 0 : Strength(options.method, capture.points[base].value);
    const double width = kLeft + kCellWidth * grid.columns + 10;
    // Below the cells, 22 units and the legend's height hold the column numbers and two rows of
    // swatches: four rows give 40 + 248 + 22 + 46 = 356.
    const double height = kTop + kCellHeight * grid.rows + 22 + kLegendHeight;

    std::string title = "Map at " + MegahertzText(capture.hz) + " MHz, dB above ";
    title += fails ? (base < 0 ? std::string("nothing: every point saturated")
                               : "the widest window's weakest point " + grid.names[base])
                   : "the reference " + grid.names[base];
    std::string cells;
    for (int p = 0; p < grid.count(); ++p) {
        const int row = p / grid.columns;
        const int column = p % grid.columns;
        const double x = kLeft + kCellWidth * column;
        // SVG's y grows downwards, so the row is flipped to put A at the bottom. With four rows
        // and columns, p = 6 is row 1, column 2 (B3), at x = 230 and y = 40 + 62 * 2 = 164.
        const double y = kTop + kCellHeight * (grid.rows - 1 - row);
        const double strength = Strength(options.method, capture.points[p].value);
        const bool saturated = std::isinf(strength);
        const double above = strength - baseStrength;
        // Saturation is tested first, because in a failing map an infinite difference would
        // otherwise count as high. A failing map keeps both edges of the window: with a width of 6
        // dB, 0 and 6 are kept, and 6.01 is high. Other maps follow the evaluation's own lists
        // rather than the dB figures, so the colours agree with the points it dropped.
        const CellLook look = saturated                 ? kSaturated
                              : fails                   ? (above < 0                           ? kLow
                                                           : above > options.concessionWidthDb ? kHigh
                                                                                               : kKept)
                              : Among(j.droppedLow, p)  ? kLow
                              : Among(j.droppedHigh, p) ? kHigh
                                                        : kKept;
        const bool isBase = p == base;
        cells += "<rect x=\"" + N(x + 2) + "\" y=\"" + N(y + 2) + "\" width=\"" +
                 N(kCellWidth - 4) + "\" height=\"" + N(kCellHeight - 4) + "\" fill=\"" +
                 look.fill + "\" stroke=\"" + look.stroke + "\" stroke-width=\"" +
                 (isBase ? "3" : "1") + "\"/>";
        cells += "<text x=\"" + N(x + 8) + "\" y=\"" + N(y + 16) +
                 "\" font-size=\"10\" fill=\"#4a5561\">" + grid.names[p] + "</text>";
        const std::string value =
            saturated ? std::string(kSaturatedText)
                      : (above >= 0 ? "+" : "\u2212") + FixedText(std::abs(above), 2);
        cells += "<text x=\"" + N(x + kCellWidth / 2) + "\" y=\"" + N(y + kCellHeight / 2 + 9) +
                 "\" text-anchor=\"middle\" font-size=\"15\" font-weight=\"" +
                 (isBase ? "700" : "400") + "\">" + value + "</text>";
    }
    std::string axes;
    for (int row = 0; row < grid.rows; ++row)
        axes += "<text x=\"" + N(kLeft - 12) + "\" y=\"" +
                N(kTop + kCellHeight * (grid.rows - 1 - row) + kCellHeight / 2 + 4) +
                "\" text-anchor=\"middle\" fill=\"#4a5561\">" +
                std::string(1, static_cast<char>('A' + row)) + "</text>";
    for (int column = 0; column < grid.columns; ++column)
        axes += "<text x=\"" + N(kLeft + kCellWidth * column + kCellWidth / 2) + "\" y=\"" +
                N(kTop + kCellHeight * grid.rows + 14) +
                "\" text-anchor=\"middle\" fill=\"#4a5561\">" + std::to_string(column + 1) +
                "</text>";
    const double legendY = kTop + kCellHeight * grid.rows + 24;
    std::string legend = Swatch(kLeft, legendY, kKept, fails ? "in the widest window" : "kept") +
                         Swatch(kLeft + 150, legendY, kLow, "dropped low") +
                         Swatch(kLeft, legendY + 20, kHigh, "dropped high") +
                         Swatch(kLeft + 150, legendY + 20, kSaturated, "saturated");
    return "<svg class=\"map\" viewBox=\"0 0 " + N(width) + " " + N(height) +
           "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + HtmlText(title) +
           "</title><text class=\"chart-title\" x=\"" + N(kLeft) +
           "\" y=\"16\">Worst frequency: " + MegahertzText(capture.hz) + " MHz " +
           VerdictWord(j.verdict) + "</text><text x=\"" + N(kLeft) +
           "\" y=\"32\" font-size=\"11\" fill=\"#4a5561\">" +
           HtmlText(title.substr(title.find("dB above"))) + "</text>" + cells + axes + legend +
           "</svg>";
}

} // namespace probe::uniformity
