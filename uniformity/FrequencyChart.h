#pragma once

#include <string>
#include <vector>

namespace probe::uniformity {

// A picture against log frequency, as inline SVG: lines, marks, horizontal levels, a legend.
// No script, no external file: the report stands alone and prints as it shows.
class FrequencyChart {
  public:
    enum class Mark { Dot, Cross, Triangle };

    // `hzLow` to `hzHigh` across (widened a little when they are equal), `low` to `high` up.
    FrequencyChart(std::string title, std::string unit, double hzLow, double hzHigh, double low,
                   double high);

    // A line through the points in order, broken where a value is not finite.
    void line(const std::vector<double>& hz, const std::vector<double>& values,
              const std::string& colour, const std::string& label);
    void marks(const std::vector<double>& hz, const std::vector<double>& values, Mark mark,
               const std::string& colour, const std::string& label);
    // A dashed horizontal line across, labelled at its right end.
    void level(double value, const std::string& colour, const std::string& label);

    std::string svg() const;

  private:
    double x(double hz) const;
    double y(double value) const;
    void legend(const std::string& colour, const std::string& label, Mark mark, bool isLine);

    std::string m_title;
    std::string m_unit;
    double m_hzLow, m_hzHigh, m_low, m_high;
    double m_legendX; // where the next item of the legend goes
    std::string m_body;
    std::string m_legend; // where the next item of the legend goes
};

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts` parts.
double NiceStep(double span, int parts);

} // namespace probe::uniformity
