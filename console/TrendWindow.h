#pragma once

#include "readings/ProbeTrend.h"
#include "values/DisplayUnit.h"

#include <QString>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QCategoryAxis;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace probe {

class TrendHistory;

// Levels a trend window draws across its chart besides the readings, V/m: the probe's alarm
// limit, its warning level and lower bound, and the RMS its alarms judge (ConsoleAlarms).
struct TrendGuides {
    std::optional<double> limit;
    std::optional<double> warning;
    std::optional<double> lower;
    std::optional<double> average;
};

// How far back a trend window looks from now; All goes back to the probe's first read.
enum class TrendSpan { OneMinute, TenMinutes, OneHour, All };

// What a saved picture is told: the folder its file is first proposed in, and the bench it shows
// (both asked as it is saved; none: the dialog's own folder, no bench).
struct TrendPictures {
    std::function<QString()> folder;
    std::function<QString()> bench;
};

// The live trend of one probe (one bus address): its readings against the time of day, failed
// reads as gaps, and the minimum, maximum, mean and last good reading of the span
// on show. The history is the console's, kept whether a window is open or not; the window only
// looks at it, when told to refresh, so closing it (it deletes itself) changes nothing else.
//
// A refresh costs the chart little, at any span: it never holds more than two points per pixel
// column of the plot (ProbeTrend::trace); the columns stand still as the span slides, so a stretch
// whose points are unchanged is not handed over again; an axis is set only when it moves; and the
// screen is drawn without antialiasing (a saved PNG has it). Qt Charts 6.4 joins a line across a
// NaN point (and warns about each), so every stretch between gaps is a series of its own, from a
// pool that only grows; a good read alone between two gaps has no line to be on and shows as a
// dot.
class TrendWindow : public QWidget {
    Q_OBJECT

  public:
    // `now` tells the time since the start in the history's milliseconds; the file dialog of
    // "Save PNG..." starts in the pictures' folder.
    TrendWindow(const TrendHistory& history, int address, const QString& title,
                std::function<std::uint32_t()> now, TrendPictures pictures,
                QWidget* parent = nullptr);
    ~TrendWindow() override;

    int address() const { return m_address; }
    TrendSpan span() const { return m_span; }
    // As the span buttons do: the chart is redrawn at once.
    void setSpan(TrendSpan span);

    // Draws what the history holds up to now.
    void refresh();
    // Where the guides come from at each refresh (none: no guides, the chart as ever).
    void setGuides(std::function<TrendGuides()> guides) { m_guides = std::move(guides); }
    // The unit its levels show in, at each refresh (none: V/m, the chart as ever). The trend's
    // figures are converted as they are drawn: the minimum, the maximum and the last as
    // readings, the mean as the level of the mean field. A level that has none in the unit
    // (0 V/m or below in dB(µV/m), "-Inf") is a gap in the line and stays off the axis.
    void setUnit(std::function<ProbeUnit()> unit) { m_unit = std::move(unit); }
    // The guide lines on show: limit, warning, lower bound, average, each null when not drawn.
    std::array<const QLineSeries*, 4> guideLines() const;
    int refreshes() const { return m_refreshes; }

    // The chart as on screen, to a PNG file, under a title that says what it shows. False when
    // it cannot be written.
    bool saveChart(const QString& path);
    // That title, as plain text, a line a part: the probe, its bench and the date and time of the
    // picture ("FT71W 0505 (#05) on lab/bench-3, 2026-12-15 10:41:07"), then the span and its
    // figures.
    QStringList pictureTitle() const;

    // The chart and its stretches of line, for tests.
    QChart& chart() const { return *m_chart; }
    QChartView& chartView() const { return *m_view; }
    std::vector<const QLineSeries*> lines() const;
    const QScatterSeries& loneReads() const { return *m_lone; }

  private:
    void saveChartAs();
    // The time axis from `from` to `to` (the history's milliseconds), labelled with the time of
    // day at round ticks; returns the milliseconds in one unit of the axis.
    double showTimeAxis(std::uint32_t from, std::uint32_t to);
    void showLevelAxis(const TrendStats& stats, const TrendGuides& guides, const QString& unit);
    void showGuides(const TrendGuides& guides, std::uint32_t from, std::uint32_t to,
                    double msPerUnit);
    void showLine(const std::vector<TrendRun>& runs, double msPerUnit, const ProbeUnit& unit);
    void showStats(const TrendStats& stats, const QString& unit);
    QLineSeries& line(std::size_t i);

    const TrendHistory& m_history;
    int m_address;
    std::function<std::uint32_t()> m_now;
    TrendPictures m_pictures;
    TrendSpan m_span = TrendSpan::OneMinute;
    QStringList m_ticks; // the time axis's labels now, at its round ticks
    int m_refreshes = 0;

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QCategoryAxis* m_time = nullptr;
    QValueAxis* m_level = nullptr;
    std::vector<QLineSeries*> m_lines; // the pool: the first ones carry the stretches
    std::size_t m_linesInUse = 0;
    QScatterSeries* m_lone = nullptr;
    std::function<TrendGuides()> m_guides;
    std::function<ProbeUnit()> m_unit;
    std::array<QLineSeries*, 4> m_guideLines{};
    std::array<QAbstractButton*, 4> m_spanButtons{};
    QLabel* m_min = nullptr;
    QLabel* m_max = nullptr;
    QLabel* m_mean = nullptr;
    QLabel* m_last = nullptr;
    QLabel* m_reads = nullptr;
    QLabel* m_saved = nullptr;
};

} // namespace probe
