/*
 * Draws one chart over a logarithmic frequency axis and returns it as an SVG string. Calls to
 * line, marks and level turn their data into SVG at once, through the shared x and y scales, and
 * append it to a body string; line and marks also place a legend item to the right of the last
 * one. The ranges are fixed at construction, so the order of calls decides only what lies on top
 * and how the legend reads. svg() adds the grid, labels and frame around what was collected and
 * leaves the chart unchanged.
 */
#include "uniformity/FrequencyChart.h"

#include "uniformity/HtmlText.h"
#include "uniformity/NumberText.h"

#include <algorithm>
#include <cmath>

namespace probe::uniformity {

namespace {

// Two pictures side by side on a page show at about their own size.
constexpr double kWidth = 540;
constexpr double kHeight = 270;
constexpr double kLeft = 52;
constexpr double kRight = 44; // room for the levels' labels
constexpr double kTop = 50;   // room for the title and, below it, the legend
constexpr double kBottom = 44;
// 540 - 52 - 44 leaves 444 units across, and 270 - 50 - 44 leaves 176 up. The scales, the grid and
// the frame all use these two, so they move together when a margin changes.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;
constexpr int kValueTicks = 6;
constexpr double kEndLabelRoom = 44; // how close to another a label at an end may stand

std::string N(double v) {
    return FixedText(v, 1);
}

// The label of a frequency tick: MHz below 10 GHz, GHz above.
std::string TickLabel(double hz) {
    if (hz >= 1e10)
        return ShortestText(hz / 1e9) + " GHz";
    const double mhz = hz / 1e6;
    return FixedText(mhz, mhz >= 100 || mhz == std::round(mhz) ? 0 : 1);
}

std::string MarkSvg(FrequencyChart::Mark mark, double x, double y, const std::string& colour) {
    switch (mark) {
    case FrequencyChart::Mark::Dot:
        return "<circle cx=\"" + N(x) + "\" cy=\"" + N(y) + "\" r=\"3.2\" fill=\"" + colour +
               "\"/>";
    case FrequencyChart::Mark::Cross:
        return "<path d=\"M" + N(x - 4) + " " + N(y - 4) + "L" + N(x + 4) + " " + N(y + 4) + "M" +
               N(x - 4) + " " + N(y + 4) + "L" + N(x + 4) + " " + N(y - 4) + "\" stroke=\"" +
               colour + "\" stroke-width=\"2\"/>";
    case FrequencyChart::Mark::Triangle:
        return "<path d=\"M" + N(x) + " " + N(y - 5) + "L" + N(x + 4.5) + " " + N(y + 3.5) + "L" +
               N(x - 4.5) + " " + N(y + 3.5) + "Z\" fill=\"" + colour + "\"/>";
    }
    return {};
}

} // namespace

// Rounds the raw step up to 1, 2, 5 or 10 times its decade, so the span holds at most `parts`
// whole steps. A span of 17 in 6 parts gives 2.83, hence 5; a span of 40 gives 6.67, past 5, hence
// 10. A zero, negative or NaN span gives 1 before any logarithm is taken.
double NiceStep(double span, int parts) {
    if (!(span > 0))
        return 1;
    const double rough = span / parts;
    const double decade = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= rough)
            return m * decade;
    return 10 * decade;
}

FrequencyChart::FrequencyChart(std::string title, std::string unit, double hzLow, double hzHigh,
                               double low, double high)
    : m_title(std::move(title)), m_unit(std::move(unit)), m_hzLow(hzLow), m_hzHigh(hzHigh),
      m_low(low), m_high(high), m_legendX(kLeft) {
    // x() divides by the logarithm of high over low, which is zero for equal ends. The same factor
    // both ways leaves a single frequency in the middle of the axis.
    if (!(m_hzHigh > m_hzLow)) {
        m_hzLow /= 1.05;
        m_hzHigh *= 1.05;
    }
    if (!(m_high > m_low)) {
        m_low -= 1;
        m_high += 1;
    }
}

double FrequencyChart::x(double hz) const {
    // Equal ratios take equal widths: with 80 to 1000 MHz, 80 falls on 52, 1000 on 496 and their
    // geometric mean, about 283, on 274. Frequencies must be above zero.
    return kLeft + kPlotWidth * std::log(hz / m_hzLow) / std::log(m_hzHigh / m_hzLow);
}

double FrequencyChart::y(double value) const {
    // A value outside the range is drawn on the nearer edge of the plot, not beyond it. SVG counts
    // y downwards, hence m_high - clamped: 6 on a range of 0 to 8 gives 50 + 176 * 2 / 8 = 94.
    const double clamped = std::clamp(value, m_low, m_high);
    return kTop + kPlotHeight * (m_high - clamped) / (m_high - m_low);
}

void FrequencyChart::legend(const std::string& colour, const std::string& label, Mark mark,
                            bool isLine) {
    // Left to right above the plot, under the title; a character is about 6.5 units wide.
    const double ly = 34;
    const double lx = m_legendX + 8;
    m_legendX += 34 + 6.5 * static_cast<double>(label.size());
    if (isLine)
        m_legend += "<line x1=\"" + N(lx - 8) + "\" y1=\"" + N(ly) + "\" x2=\"" + N(lx + 8) +
                    "\" y2=\"" + N(ly) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"/>";
    else
        m_legend += MarkSvg(mark, lx, ly, colour);
    m_legend +=
        "<text x=\"" + N(lx + 14) + "\" y=\"" + N(ly + 4) + "\">" + HtmlText(label) + "</text>";
}

void FrequencyChart::line(const std::vector<double>& hz, const std::vector<double>& values,
                          const std::string& colour, const std::string& label) {
    std::string path;
    bool drawing = false;
    for (std::size_t i = 0; i < hz.size() && i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            drawing = false;
            continue;
        }
        path += (drawing ? "L" : "M") + N(x(hz[i])) + " " + N(y(values[i]));
        drawing = true;
    }
    m_body += "<path d=\"" + path + "\" fill=\"none\" stroke=\"" + colour +
              "\" stroke-width=\"1.6\" stroke-linejoin=\"round\"/>";
    legend(colour, label, Mark::Dot, true);
}

void FrequencyChart::marks(const std::vector<double>& hz, const std::vector<double>& values,
                           Mark mark, const std::string& colour, const std::string& label) {
    for (std::size_t i = 0; i < hz.size() && i < values.size(); ++i)
        m_body += MarkSvg(mark, x(hz[i]), y(values[i]), colour);
    if (!hz.empty())
        legend(colour, label, mark, false);
}

void FrequencyChart::level(double value, const std::string& colour, const std::string& label) {
    const double ly = y(value);
    m_body += "<line x1=\"" + N(kLeft) + "\" y1=\"" + N(ly) + "\" x2=\"" + N(kLeft + kPlotWidth) +
              "\" y2=\"" + N(ly) + "\" stroke=\"" + colour +
              "\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/><text x=\"" +
              N(kLeft + kPlotWidth + 4) + "\" y=\"" + N(ly + 4) + "\" fill=\"" + colour + "\">" +
              HtmlText(label) + "</text>";
}

std::string FrequencyChart::svg() const {
    std::string grid;
    // Frequency: a line at every 1..9 x 10^k, labelled at 1, 2 and 5 x 10^k.
    std::vector<double> labelled;
    for (double decade = std::pow(10.0, std::floor(std::log10(m_hzLow))); decade <= m_hzHigh;
         decade *= 10)
        for (int m = 1; m <= 9; ++m) {
            const double hz = m * decade;
            // The relative slack keeps a line whose computed frequency misses an end of the range
            // by rounding alone.
            if (hz < m_hzLow * (1 - 1e-9) || hz > m_hzHigh * (1 + 1e-9))
                continue;
            grid += "<line class=\"grid\" x1=\"" + N(x(hz)) + "\" y1=\"" + N(kTop) + "\" x2=\"" +
                    N(x(hz)) + "\" y2=\"" + N(kTop + kPlotHeight) + "\"/>";
            if (m == 1 || m == 2 || m == 5)
                labelled.push_back(hz);
        }
    // Both ends too, where no label stands near them.
    for (const double end : {m_hzLow, m_hzHigh})
        if (std::none_of(labelled.begin(), labelled.end(),
                         [&](double hz) { return std::abs(x(hz) - x(end)) < kEndLabelRoom; }))
            labelled.push_back(end);
    // From 80 to 1000 MHz the labels are 100, 200, 500 and 1000: 80 would stand about 39 units
    // from 100, under the 44 required, and 1000 is there already.
    for (const double hz : labelled)
        grid += "<text x=\"" + N(x(hz)) + "\" y=\"" + N(kTop + kPlotHeight + 16) +
                "\" text-anchor=\"middle\">" + TickLabel(hz) + "</text>";
    const double step = NiceStep(m_high - m_low, kValueTicks);
    // Just enough decimals for the step: 0.5 needs one, 0.05 needs two.
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    // Starts at the first multiple of the step inside the range. The slack admits a top tick that
    // repeated adding has pushed a hair past m_high.
    for (double v = std::ceil(m_low / step) * step; v <= m_high + step * 1e-9; v += step) {
        grid += "<line class=\"grid\" x1=\"" + N(kLeft) + "\" y1=\"" + N(y(v)) + "\" x2=\"" +
                N(kLeft + kPlotWidth) + "\" y2=\"" + N(y(v)) + "\"/><text x=\"" + N(kLeft - 6) +
                "\" y=\"" + N(y(v) + 4) + "\" text-anchor=\"end\">" + FixedText(v, decimals) +
                "</text>";
    }
    // SVG paints in document order, so the data covers the grid and the frame. The grid and frame
    // classes get their stroke and fill from the page's style sheet; without it the frame would be
    // a filled box hiding the grid.
    return "<svg class=\"chart\" viewBox=\"0 0 " + N(kWidth) + " " + N(kHeight) +
           "\" role=\"img\" xmlns=\"http://www.w3.org/2000/svg\"><title>" + HtmlText(m_title) +
           "</title><text class=\"chart-title\" x=\"" + N(kLeft) + "\" y=\"18\">" +
           HtmlText(m_title) + "</text>" + grid + "<rect class=\"frame\" x=\"" + N(kLeft) +
           "\" y=\"" + N(kTop) + "\" width=\"" + N(kPlotWidth) + "\" height=\"" + N(kPlotHeight) +
           "\"/>" + m_body + m_legend + "<text x=\"" + N(kLeft + kPlotWidth / 2) + "\" y=\"" +
           N(kHeight - 8) +
           "\" text-anchor=\"middle\">frequency (MHz, log scale)</text><text "
           "transform=\"translate(16 " +
           N(kTop + kPlotHeight / 2) + ") rotate(-90)\" text-anchor=\"middle\">" +
           HtmlText(m_unit) + "</text></svg>";
}

} // namespace probe::uniformity
