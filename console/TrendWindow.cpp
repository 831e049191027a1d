#include "console/TrendWindow.h"

#include "link/OpenForWriting.h"
#include "readings/ReadingText.h"
#include "readings/TrendHistory.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QStringList>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace probe {

namespace {

using Ms = std::chrono::milliseconds;

struct SpanChoice {
    TrendSpan span;
    const char* name; // the button's text, and its object name without spaces
    Ms length;        // zero: all
};
constexpr std::array<SpanChoice, 4> kSpans{{
    {TrendSpan::OneMinute, "1 min", std::chrono::minutes(1)},
    {TrendSpan::TenMinutes, "10 min", std::chrono::minutes(10)},
    {TrendSpan::OneHour, "1 h", std::chrono::hours(1)},
    {TrendSpan::All, "All", Ms::zero()},
}};
// "All" early in a run still shows a minute, so the first reads do not fill the width.
constexpr Ms kShortestAll = std::chrono::minutes(1);

constexpr QSize kWindowSize{760, 480};
constexpr int kFewestColumns = 64;
const QColor kLineColour{0x1F, 0x5F, 0xA8};
constexpr qreal kLineWidth = 1.5;
// The guides: the limit orange and the warning yellow as the reading fields show them, the lower
// bound blue, the average dashed.
const QColor kGuideColours[] = {
    {0xFF, 0x80, 0x00}, {0xC8, 0xA0, 0x00}, {0x40, 0x80, 0xFF}, {0x80, 0x40, 0x80}};
constexpr qreal kLoneReadSize = 5;
const QString kNoValue = QStringLiteral("----");

// Round times of day for the time axis's ticks, about six across the span, that stay put as the
// span slides.
constexpr std::int64_t kClockTicks[] = {1'000,      2'000,      5'000,     10'000,    15'000,
                                        30'000,     60'000,     120'000,   300'000,   600'000,
                                        900'000,    1'800'000,  3'600'000, 7'200'000, 10'800'000,
                                        21'600'000, 43'200'000, 86'400'000};
constexpr int kMostTicks = 7;
// A span longer than this names the day at each tick.
constexpr std::int64_t kDayLabels = 20 * 3'600'000;

std::int64_t ClockTick(std::int64_t lengthMs) {
    for (const std::int64_t tick : kClockTicks)
        if (lengthMs / tick <= kMostTicks)
            return tick;
    return kClockTicks[std::size(kClockTicks) - 1];
}

std::int64_t EpochMs(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<Ms>(t.time_since_epoch()).count();
}

struct LevelScale {
    double min = 0;
    double max = 1;
    int ticks = 6;
};

// The level axis from a round number to a round number, in steps of 1, 2 or 5 times a power of
// ten, about five of them: it moves only when the span's extremes cross a round value.
LevelScale NiceLevels(double low, double high) {
    const double rough = (high - low) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * magnitude;
    for (double m : {1.0, 2.0, 5.0})
        if (rough <= m * magnitude) {
            step = m * magnitude;
            break;
        }
    LevelScale scale;
    scale.min = std::floor(low / step) * step;
    scale.max = std::ceil(high / step) * step;
    scale.ticks = static_cast<int>(std::lround((scale.max - scale.min) / step)) + 1;
    return scale;
}

QString Value(const QString& what, double value, const QString& unit) {
    return what + QStringLiteral("  ") +
           (std::isnan(value) ? kNoValue : ReadingText(static_cast<float>(value), unit));
}

// The span's figures in the unit.
TrendStats StatsIn(TrendStats stats, const ProbeUnit& unit) {
    stats.min = static_cast<float>(unit.value(stats.min));
    stats.max = static_cast<float>(unit.value(stats.max));
    stats.mean = unit.value(stats.mean);
    stats.last = static_cast<float>(unit.value(stats.last));
    return stats;
}

std::optional<double> LevelIn(const std::optional<double>& level, const ProbeUnit& unit) {
    if (!level)
        return level;
    return unit.value(*level);
}

QLabel* StatLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Writes the picture to path as PNG (never through a symbolic link: OpenForWriting). Nothing
// when saved; else why not, empty when there is nothing more to say than that it failed.
std::optional<QString> WritePng(const QPixmap& picture, const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return QString();
    QString why;
    const int fd = OpenForWriting(path, WriteMode::Replace, why);
    if (fd < 0)
        return why;
    QFile file;
    const bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                         file.write(png) == png.size() && file.flush();
    if (!file.isOpen())
        ::close(fd);
    if (!written)
        return QString();
    return std::nullopt;
}

// A file name from the window's title: "FT71W 0505 (#05)" becomes "FT71W_0505_05.png".
QString SuggestedFile(const QString& title) {
    QString name = title;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('_')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('_')))
        name.chop(1);
    return (name.isEmpty() ? QStringLiteral("trend") : name) + QStringLiteral(".png");
}

} // namespace

TrendWindow::TrendWindow(const TrendHistory& history, int address, const QString& title,
                         std::function<std::uint32_t()> now, TrendPictures pictures,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), m_history(history), m_address(address), m_now(std::move(now)),
      m_pictures(std::move(pictures)) {
    setObjectName(QStringLiteral("TrendWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(kWindowSize);

    m_chart = new QChart;
    m_chart->setTitle(title.toHtmlEscaped());
    m_chart->legend()->hide();
    m_chart->setMargins(QMargins(4, 4, 8, 4));
    m_time = new QCategoryAxis(m_chart);
    m_time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_level = new QValueAxis(m_chart);
    m_level->setTitleText(DisplayUnitText(DisplayUnit::VoltsPerMetre));
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_level, Qt::AlignLeft);
    m_lone = new QScatterSeries(m_chart);
    m_lone->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    m_lone->setMarkerSize(kLoneReadSize);
    m_lone->setColor(kLineColour);
    m_lone->setBorderColor(kLineColour);
    m_chart->addSeries(m_lone);
    m_lone->attachAxis(m_time);
    m_lone->attachAxis(m_level);

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("TrendChart"));

    auto* spans = new QButtonGroup(this);
    auto* top = new QHBoxLayout;
    for (std::size_t i = 0; i < kSpans.size(); ++i) {
        auto* button = new QPushButton(QLatin1String(kSpans[i].name), this);
        button->setObjectName(QStringLiteral("Span") +
                              QLatin1String(kSpans[i].name).toString().remove(QLatin1Char(' ')));
        button->setCheckable(true);
        button->setChecked(kSpans[i].span == m_span);
        spans->addButton(button);
        top->addWidget(button);
        m_spanButtons[i] = button;
        connect(button, &QPushButton::clicked, this, [this, i] { setSpan(kSpans[i].span); });
    }
    top->addStretch();
    m_saved = new QLabel(this);
    m_saved->setTextFormat(Qt::PlainText); // a file name, as written
    m_saved->setObjectName(QStringLiteral("Saved"));
    top->addWidget(m_saved);
    auto* save = new QPushButton(QStringLiteral("Save PNG..."), this);
    save->setObjectName(QStringLiteral("SavePng"));
    connect(save, &QPushButton::clicked, this, &TrendWindow::saveChartAs);
    top->addWidget(save);

    auto* bottom = new QHBoxLayout;
    m_min = StatLabel("Min", this);
    m_max = StatLabel("Max", this);
    m_mean = StatLabel("Mean", this);
    m_last = StatLabel("Last", this);
    m_reads = StatLabel("Reads", this);
    for (QLabel* label : {m_min, m_max, m_mean, m_last}) {
        bottom->addWidget(label);
        bottom->addSpacing(16);
    }
    bottom->addStretch();
    bottom->addWidget(m_reads);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
}

TrendWindow::~TrendWindow() = default;

void TrendWindow::setSpan(TrendSpan span) {
    m_span = span;
    for (std::size_t i = 0; i < kSpans.size(); ++i)
        m_spanButtons[i]->setChecked(kSpans[i].span == span);
    refresh();
}

std::vector<const QLineSeries*> TrendWindow::lines() const {
    return {m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(m_linesInUse)};
}

QLineSeries& TrendWindow::line(std::size_t i) {
    while (m_lines.size() <= i) {
        auto* series = new QLineSeries(m_chart);
        series->setPen(QPen(kLineColour, kLineWidth));
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_level);
        m_lines.push_back(series);
    }
    return *m_lines[i];
}

void TrendWindow::refresh() {
    ++m_refreshes;
    const std::uint32_t now = m_now();
    const ProbeTrend* trend = m_history.probe(m_address);
    const std::int64_t first = trend ? trend->firstMs() : now;
    const Ms length = std::find_if(kSpans.begin(), kSpans.end(), [this](const SpanChoice& c) {
                          return c.span == m_span;
                      })->length;
    std::int64_t from = 0;
    std::int64_t to = 0;
    if (length == Ms::zero()) {
        from = first;
        to = std::max<std::int64_t>(now, first + kShortestAll.count());
    } else {
        // Until the span is full, the line grows from the left.
        to = std::max<std::int64_t>(now, first + length.count());
        from = to - length.count();
    }
    to = std::min<std::int64_t>(to, std::numeric_limits<std::uint32_t>::max());
    from = std::clamp<std::int64_t>(from, 0, to);
    const auto spanFrom = static_cast<std::uint32_t>(from);
    const auto spanTo = static_cast<std::uint32_t>(to);

    const double columns = std::max(kFewestColumns, static_cast<int>(m_chart->plotArea().width()));
    const TrendStats stats = trend ? trend->stats(spanFrom, spanTo) : TrendStats{};
    // Every change of an axis redraws every stretch: the axes change only when they must, and
    // before the stretches, so that each stretch is drawn once.
    const ProbeUnit unit = m_unit ? m_unit() : ProbeUnit{};
    const TrendStats shown = StatsIn(stats, unit);
    TrendGuides guides = m_guides ? m_guides() : TrendGuides{};
    for (std::optional<double>* g :
         {&guides.limit, &guides.warning, &guides.lower, &guides.average})
        *g = LevelIn(*g, unit);
    const double msPerUnit = showTimeAxis(spanFrom, spanTo);
    showLevelAxis(shown, guides, unit.text());
    showGuides(guides, spanFrom, spanTo, msPerUnit);
    showLine(trend ? trend->trace(spanFrom, spanTo, (spanTo - spanFrom) / columns)
                   : std::vector<TrendRun>{},
             msPerUnit, unit);
    showStats(shown, unit.text());
}

double TrendWindow::showTimeAxis(std::uint32_t from, std::uint32_t to) {
    // The axis runs in seconds since the history's start; its labels are the local time of day.
    constexpr double kMsPerUnit = 1000;
    const std::int64_t start = EpochMs(m_history.start());
    const std::int64_t length = std::int64_t(to) - from;
    const std::int64_t tick = ClockTick(length);
    const QString format = tick < 60'000         ? QStringLiteral("HH:mm:ss")
                           : length > kDayLabels ? QStringLiteral("MM-dd HH:mm")
                                                 : QStringLiteral("HH:mm");
    // Round in local time: a tick of an hour falls on the hour wherever the clock is set.
    const std::int64_t offset =
        QDateTime::fromMSecsSinceEpoch(start + from).offsetFromUtc() * std::int64_t(1000);
    const std::int64_t local = start + from + offset;
    std::int64_t t = (local / tick + (local % tick > 0 ? 1 : 0)) * tick - offset;
    QStringList labels;
    std::vector<double> at;
    for (; t <= start + to; t += tick) {
        labels << QDateTime::fromMSecsSinceEpoch(t).toString(format);
        at.push_back(double(t - start) / kMsPerUnit);
    }
    if (labels != m_ticks) {
        for (const QString& label : m_time->categoriesLabels())
            m_time->remove(label);
        m_time->setStartValue(at.empty() ? from / kMsPerUnit : at.front() - tick / kMsPerUnit);
        for (std::size_t i = 0; i < at.size(); ++i)
            m_time->append(labels[qsizetype(i)], at[i]);
        m_ticks = labels;
    }
    const QString title =
        QStringLiteral("time of day, ") +
        QDateTime::fromMSecsSinceEpoch(start + to).toString(QStringLiteral("yyyy-MM-dd"));
    if (m_time->titleText() != title)
        m_time->setTitleText(title);
    m_time->setRange(from / kMsPerUnit, to / kMsPerUnit);
    return kMsPerUnit;
}

void TrendWindow::showLevelAxis(const TrendStats& stats, const TrendGuides& guides,
                                const QString& unit) {
    if (m_level->titleText() != unit)
        m_level->setTitleText(unit);
    LevelScale scale;
    // The guides' levels are on the axis too, so that the way to the limit shows. A level with
    // no place on it (-Inf) is left out.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    const std::optional<double> extremes[] = {
        stats.good > 0 ? std::optional<double>(stats.min) : std::nullopt,
        stats.good > 0 ? std::optional<double>(stats.max) : std::nullopt};
    for (const std::optional<double>& g :
         {extremes[0], extremes[1], guides.limit, guides.warning, guides.lower, guides.average})
        if (g && std::isfinite(*g)) {
            low = std::min(low, *g);
            high = std::max(high, *g);
        }
    if (low <= high) {
        double pad = (high - low) * 0.08;
        if (pad == 0)
            pad = std::max(std::abs(high) * 0.05, 0.5);
        scale = NiceLevels(low - pad, high + pad);
    }
    if (m_level->min() != scale.min || m_level->max() != scale.max)
        m_level->setRange(scale.min, scale.max);
    if (m_level->tickCount() != scale.ticks)
        m_level->setTickCount(scale.ticks);
}

void TrendWindow::showGuides(const TrendGuides& guides, std::uint32_t from, std::uint32_t to,
                             double msPerUnit) {
    const std::optional<double> levels[] = {guides.limit, guides.warning, guides.lower,
                                            guides.average};
    for (std::size_t i = 0; i < m_guideLines.size(); ++i) {
        QLineSeries*& series = m_guideLines[i];
        if (!levels[i] || !std::isfinite(*levels[i])) {
            if (series)
                series->clear();
            continue;
        }
        if (!series) {
            series = new QLineSeries(m_chart);
            QPen pen(kGuideColours[i], 1);
            if (i == 3)
                pen.setStyle(Qt::DashLine);
            series->setPen(pen);
            m_chart->addSeries(series);
            series->attachAxis(m_time);
            series->attachAxis(m_level);
        }
        const QList<QPointF> points{{from / msPerUnit, *levels[i]}, {to / msPerUnit, *levels[i]}};
        if (series->points() != points)
            series->replace(points);
    }
}

std::array<const QLineSeries*, 4> TrendWindow::guideLines() const {
    std::array<const QLineSeries*, 4> shown{};
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (m_guideLines[i] && m_guideLines[i]->count() > 0)
            shown[i] = m_guideLines[i];
    return shown;
}

void TrendWindow::showLine(const std::vector<TrendRun>& runs, double msPerUnit,
                           const ProbeUnit& unit) {
    std::vector<QList<QPointF>> stretches;
    QList<QPointF> lone;
    // A level with no place on the axis (-Inf) ends a stretch as a failed read does.
    QList<QPointF> points;
    const auto endStretch = [&] {
        if (points.size() == 1)
            lone.append(points.front());
        else if (points.size() > 1)
            stretches.push_back(std::move(points));
        points = {};
    };
    for (const TrendRun& run : runs) {
        for (const TrendPoint& p : run) {
            const double level = unit.value(p.value);
            if (std::isfinite(level))
                points.append({p.ms / msPerUnit, level});
            else
                endStretch();
        }
        endStretch();
    }
    // As the span slides, stretches leave at the left: turn the pool so that each series that
    // drew a stretch still in view draws it again, unchanged, and is left alone.
    if (!stretches.empty()) {
        const std::size_t anchor = std::min<std::size_t>(1, stretches.size() - 1);
        for (std::size_t k = anchor + 1; k < m_linesInUse; ++k)
            if (m_lines[k]->count() > 0 && m_lines[k]->at(0) == stretches[anchor].front()) {
                std::rotate(m_lines.begin(),
                            m_lines.begin() + static_cast<std::ptrdiff_t>(k - anchor),
                            m_lines.begin() + static_cast<std::ptrdiff_t>(m_linesInUse));
                break;
            }
    }
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        QLineSeries& series = line(i);
        if (i >= m_linesInUse || series.points() != stretches[i])
            series.replace(stretches[i]);
    }
    for (std::size_t i = stretches.size(); i < m_linesInUse; ++i)
        m_lines[i]->clear();
    m_linesInUse = stretches.size();
    if (m_lone->points() != lone)
        m_lone->replace(lone);
}

void TrendWindow::showStats(const TrendStats& stats, const QString& unit) {
    m_min->setText(Value(QStringLiteral("Min"), stats.min, unit));
    m_max->setText(Value(QStringLiteral("Max"), stats.max, unit));
    m_mean->setText(Value(QStringLiteral("Mean"), stats.mean, unit));
    m_last->setText(Value(QStringLiteral("Last"), stats.last, unit));
    m_reads->setText(
        QStringLiteral("%1 reads, %2 failed").arg(stats.good + stats.failed).arg(stats.failed));
}

QStringList TrendWindow::pictureTitle() const {
    const QString span = std::find_if(kSpans.begin(), kSpans.end(), [this](const SpanChoice& c) {
                             return c.span == m_span;
                         })->name;
    QStringList figures{span};
    for (const QLabel* label : {m_min, m_max, m_mean, m_last, m_reads})
        figures << label->text();
    const QString bench = m_pictures.bench ? m_pictures.bench() : QString();
    const QString when = QDateTime::fromMSecsSinceEpoch(EpochMs(m_history.start()) + m_now())
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return {windowTitle() + (bench.isEmpty() ? QString() : QStringLiteral(" on ") + bench) +
                QStringLiteral(", ") + when,
            figures.join(QStringLiteral("    "))};
}

bool TrendWindow::saveChart(const QString& path) {
    // A picture for a report says what it shows: the probe, the bench and when, the span and its
    // figures. It is drawn smooth; the screen goes without, which redraws for less.
    QStringList lines;
    for (const QString& line : pictureTitle())
        lines << line.toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
    m_chart->setTitle(lines.join(QStringLiteral("<br>")));
    m_chart->layout()->activate(); // room for the second line now, not at the next event
    m_view->setRenderHint(QPainter::Antialiasing, true);
    const QPixmap picture = m_view->grab();
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_chart->setTitle(windowTitle().toHtmlEscaped());
    const QString shownPath = QDir::toNativeSeparators(path);
    const std::optional<QString> trouble = WritePng(picture, path);
    if (!trouble)
        m_saved->setText(QStringLiteral("Saved %1").arg(shownPath));
    else if (trouble->isEmpty())
        m_saved->setText(QStringLiteral("Cannot save %1").arg(shownPath));
    else
        m_saved->setText(QStringLiteral("Cannot save %1: %2").arg(shownPath, *trouble));
    return !trouble;
}

void TrendWindow::saveChartAs() {
    // Not a modal loop of its own: the polling loop goes on while the operator picks a file.
    const QString folder = m_pictures.folder ? m_pictures.folder() : QString();
    auto* dialog = new QFileDialog(this, QStringLiteral("Save the chart as PNG"), folder);
    dialog->setObjectName(QStringLiteral("SavePngDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("PNG image (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(SuggestedFile(windowTitle()));
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { saveChart(path); });
    dialog->open();
}

} // namespace probe
