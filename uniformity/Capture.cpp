/*
 * Turns the calibration rows of a set of recordings into medians per polarisation, frequency and
 * grid point, and compares the probes that read the same points. CaptureOf hands the work to a
 * builder that sorts pointers to the rows once and then cuts the sorted list into ever smaller
 * runs of equal keys: polarisation, frequency, point, probe. Each run is contiguous only because
 * of that sort, so the grouping and the sort keys must change together. While the points are read,
 * two maps gather what each probe and each pair of probes did; they become sorted lists at the
 * end. Gaps in the data do not stop the work but are collected as error texts.
 */
#include "uniformity/Capture.h"

#include "uniformity/Decibels.h"
#include "uniformity/NumberText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace probe::uniformity {

namespace {

// How many frequencies a message about a missing point lists before it counts the rest.
constexpr std::size_t kFrequenciesNamed = 5;

using Rows = std::vector<const CalibrationRow*>;

std::string Source(const Recordings& recordings, const CalibrationRow& row) {
    return recordings.files[row.file] + ':' + std::to_string(row.line);
}

// The rows in the order of the capture (polarisation, frequency, point, probe's name), whatever
// the order of the files and of the rows in them.
Rows Sorted(const Recordings& recordings) {
    // The pointers lead into recordings.rows, which must stay unchanged while they are in use.
    Rows rows;
    rows.reserve(recordings.rows.size());
    for (const CalibrationRow& row : recordings.rows)
        rows.push_back(&row);
    const auto& names = recordings.identities;
    std::sort(rows.begin(), rows.end(), [&](const CalibrationRow* a, const CalibrationRow* b) {
        // Probes are compared by name, not by index, so the numbers they were given have no effect
        // on the order.
        return std::tie(a->polarisation, a->frequencyHz, a->point, names[a->identity]) <
               std::tie(b->polarisation, b->frequencyHz, b->point, names[b->identity]);
    });
    return rows;
}

// The quantity that varies from point to point: the field read when the power is held constant,
// the forward power when the field is.
double ValueOf(Method method, const CalibrationRow& row) {
    return method == Method::ConstantPower ? row.reading : row.forwardDbm;
}

// Holds references to the recordings and the grid, so both must outlive it. It is meant for a
// single build(), which moves the result out.
class CaptureBuilder {
  public:
    CaptureBuilder(const Recordings& recordings, const PointGrid& grid, Method method)
        : m_recordings(recordings), m_grid(grid), m_method(method) {}

    Capture build() {
        const Rows rows = Sorted(m_recordings);
        for (std::size_t start = 0; start < rows.size();) {
            std::size_t end = start;
            while (end < rows.size() && rows[end]->polarisation == rows[start]->polarisation)
                ++end;
            polarisation(Rows(rows.begin() + static_cast<std::ptrdiff_t>(start),
                              rows.begin() + static_cast<std::ptrdiff_t>(end)));
            start = end;
        }
        // Only now are the two maps complete, since a probe or a pair can turn up in any
        // polarisation.
        probes();
        comparisons();
        return std::move(m_capture);
    }

  private:
    // Takes the rows of one polarisation, at least one, and adds one capture to the result.
    // Missing points are gathered over all frequencies first, so that each point gives one message
    // and not one for each frequency.
    void polarisation(const Rows& rows) {
        PolarisationCapture capture;
        capture.polarisation = rows.front()->polarisation;
        // By point, the frequencies without a good reading and the first uncal row among them.
        std::vector<std::vector<double>> missing(m_grid.count());
        std::vector<const CalibrationRow*> uncalibrated(m_grid.count(), nullptr);
        for (std::size_t start = 0; start < rows.size();) {
            std::size_t end = start;
            while (end < rows.size() && rows[end]->frequencyHz == rows[start]->frequencyHz)
                ++end;
            // Uncal rows count here too: a frequency whose point rows are all uncal stays in the
            // capture, and its points are reported as missing. Only a frequency with nothing but
            // linearity rows is left out, with an error of its own.
            const bool anyPoint = std::any_of(
                rows.begin() + static_cast<std::ptrdiff_t>(start),
                rows.begin() + static_cast<std::ptrdiff_t>(end),
                [](const CalibrationRow* row) { return row->point != kLinearityPoint; });
            if (!anyPoint) {
                m_capture.errors.push_back(
                    Source(m_recordings, *rows[start]) + ": a linearity row at " +
                    MegahertzText(rows[start]->frequencyHz) + " MHz (" + capture.polarisation +
                    "), where no point has a reading");
                start = end;
                continue;
            }
            FrequencyCapture frequency = this->frequency(rows, start, end);
            for (int p = 0; p < m_grid.count(); ++p)
                if (frequency.points[p].readings == 0) {
                    missing[p].push_back(frequency.hz);
                    // The point has no good reading here, so whichever row it has must be uncal.
                    // The search stops once a row is held, so the one named comes from the lowest
                    // such frequency.
                    for (std::size_t r = start; r < end && !uncalibrated[p]; ++r)
                        if (rows[r]->point == p)
                            uncalibrated[p] = rows[r];
                }
            // Kept even when points are missing, so that the points stay in the grid's order. A
            // value of 0 with 0 readings there means nothing was read, not a field of 0.
            capture.frequencies.push_back(std::move(frequency));
            start = end;
        }
        for (int p = 0; p < m_grid.count(); ++p)
            if (!missing[p].empty())
                m_capture.errors.push_back(
                    missingPoint(capture.polarisation, p, missing[p], uncalibrated[p]));
        m_capture.polarisations.push_back(std::move(capture));
    }

    std::string missingPoint(char polarisation, int point, const std::vector<double>& hz,
                             const CalibrationRow* uncalibrated) const {
        // The char is made a string first, as a char plus a literal would be pointer arithmetic.
        std::string text = std::string(1, polarisation) + ": point " + m_grid.names[point] +
                           " has no good reading at ";
        for (std::size_t i = 0; i < hz.size() && i < kFrequenciesNamed; ++i)
            text += (i > 0 ? ", " : "") + MegahertzText(hz[i]) + " MHz";
        // With 7 frequencies missing, the text lists 5, then "and 2 more", then "(7 of the
        // frequencies recorded)".
        if (hz.size() > kFrequenciesNamed)
            text += " and " + std::to_string(hz.size() - kFrequenciesNamed) + " more";
        text += " (" + std::to_string(hz.size()) + " of the frequencies recorded)";
        if (uncalibrated)
            text += "; its uncal readings are left out (the first at " +
                    Source(m_recordings, *uncalibrated) + ')';
        return text;
    }

    // Reads the rows from start up to but not including end, all of one frequency. Each run of one
    // point goes to point(), and linearity rows are set apart because kLinearityPoint is no index
    // into the points.
    FrequencyCapture frequency(const Rows& rows, std::size_t start, std::size_t end) {
        FrequencyCapture capture;
        capture.hz = rows[start]->frequencyHz;
        capture.points.resize(m_grid.count());
        std::vector<double> linearity;
        for (std::size_t r = start; r < end;) {
            std::size_t groupEnd = r;
            while (groupEnd < end && rows[groupEnd]->point == rows[r]->point)
                ++groupEnd;
            if (rows[r]->point == kLinearityPoint) {
                for (std::size_t i = r; i < groupEnd; ++i)
                    if (!rows[i]->uncalibrated)
                        linearity.push_back(rows[i]->forwardDbm);
            } else {
                point(rows, r, groupEnd, capture.points[rows[r]->point]);
            }
            r = groupEnd;
        }
        // Median needs at least one value; without a good linearity row the optional stays empty,
        // which the judging reads as not recorded.
        if (!linearity.empty())
            capture.linearityDbm = Median(linearity);
        return capture;
    }

    // One point's rows, ordered by probe: the median of them all, each probe's own median for
    // the comparison of probes, and what each probe read.
    void point(const Rows& rows, std::size_t start, std::size_t end, PointCapture& capture) {
        std::vector<double> values;
        std::vector<double> forward;
        std::vector<std::pair<std::uint32_t, double>> perProbe;
        for (std::size_t r = start; r < end;) {
            std::size_t probeEnd = r;
            std::vector<double> probeValues;
            for (; probeEnd < end && rows[probeEnd]->identity == rows[r]->identity; ++probeEnd) {
                const CalibrationRow& row = *rows[probeEnd];
                if (row.uncalibrated)
                    continue;
                // Goes into the probe's own list first and joins the pooled values below, so one
                // pass serves both medians.
                probeValues.push_back(ValueOf(m_method, row));
                forward.push_back(row.forwardDbm);
                // The entry is made at the probe's first good reading, so a probe with only uncal
                // rows is not listed. It is shared by all frequencies and polarisations, and the
                // resize changes nothing after the first time.
                ProbeUse& use = m_probes[row.identity];
                use.identity = row.identity;
                ++use.readings;
                use.points.resize(m_grid.count());
                use.points[row.point] = true;
            }
            if (!probeValues.empty()) {
                values.insert(values.end(), probeValues.begin(), probeValues.end());
                capture.identities.push_back(rows[r]->identity);
                // Strength puts both methods on one scale where larger is stronger, so the sign of
                // a difference means the same for either.
                perProbe.emplace_back(rows[r]->identity, Strength(m_method, Median(probeValues)));
            }
            r = probeEnd;
        }
        capture.readings = static_cast<int>(values.size());
        if (values.empty())
            return;
        // The readings are pooled, so a probe with more of them weighs more: 1, 1, 1 from one
        // probe and 3 from another give 1, not the 2 that the mean of the two probes' medians
        // would give.
        capture.value = Median(values);
        capture.forwardDbm = Median(forward);
        for (std::size_t a = 0; a < perProbe.size(); ++a)
            for (std::size_t b = a + 1; b < perProbe.size(); ++b) {
                const double difference = perProbe[a].second - perProbe[b].second;
                if (!std::isfinite(difference))
                    continue; // a saturated reading says nothing about the probe
                // The probes come in order of name at every point, so two probes always meet under
                // the same key and their differences keep one sign.
                ProbeComparison& pair = m_pairs[{perProbe[a].first, perProbe[b].first}];
                pair.first = perProbe[a].first;
                pair.second = perProbe[b].first;
                ++pair.shared;
                pair.meanDb += difference; // a sum until comparisons() divides it
                // Compared by size but stored with its sign: differences of +1 and -3 dB leave -3
                // here and a mean of -1.
                if (std::abs(difference) > std::abs(pair.largestDb))
                    pair.largestDb = difference;
            }
    }

    void probes() {
        for (auto& [identity, use] : m_probes)
            m_capture.probes.push_back(use);
        const auto& names = m_recordings.identities;
        std::sort(m_capture.probes.begin(), m_capture.probes.end(),
                  [&](const ProbeUse& a, const ProbeUse& b) {
                      return names[a.identity] < names[b.identity];
                  });
    }

    void comparisons() {
        for (auto& [key, pair] : m_pairs) {
            // A pair is entered together with its first difference, so shared is at least 1.
            pair.meanDb /= pair.shared;
            m_capture.comparisons.push_back(pair);
        }
        const auto& names = m_recordings.identities;
        std::sort(m_capture.comparisons.begin(), m_capture.comparisons.end(),
                  [&](const ProbeComparison& a, const ProbeComparison& b) {
                      return std::tie(names[a.first], names[a.second]) <
                             std::tie(names[b.first], names[b.second]);
                  });
    }

    const Recordings& m_recordings;
    const PointGrid& m_grid;
    Method m_method;
    Capture m_capture;
    std::map<std::uint32_t, ProbeUse> m_probes;
    std::map<std::pair<std::uint32_t, std::uint32_t>, ProbeComparison> m_pairs;
};

} // namespace

// Takes its own copy because nth_element reorders it. The list must not be empty; the callers here
// check that first.
double Median(std::vector<double> values) {
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1)
        return upper;
    // After nth_element everything before the middle is no larger than it, so the largest of that
    // part is the lower neighbour. For 4, 1, 3, 2 the upper is 3, the lower 2 and the median 2.5.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return lower == upper ? upper : (lower + upper) / 2;
}

// The minus sign is there because a point that needs less power for the same field is the stronger
// one. A saturated +inf becomes minus infinity, the weakest.
double Strength(Method method, double value) {
    return method == Method::ConstantPower ? FieldRatioDb(value) : -value;
}

Capture CaptureOf(const Recordings& recordings, const PointGrid& grid, Method method) {
    return CaptureBuilder(recordings, grid, method).build();
}

} // namespace probe::uniformity
