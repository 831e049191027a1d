// The trend windows on an offscreen display: opened by a double-click on a panel's reading field
// of the running console (scripted port), and a window on a history fed read by read: spans,
// statistics, gaps, the PNG.
#include "console/TrendWindow.h"
#include "HandlerRig.h"
#include "QStringPrinting.h"
#include "console/ThreeDButton.h"
#include "console/ThreeDPanel.h"
#include "console/TrendWindows.h"
#include "readings/ProbeTrend.h"
#include "readings/ReadingText.h"
#include "readings/TrendHistory.h"

#include <QAbstractButton>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace probe;
using namespace probe::test;
using namespace std::chrono;

namespace {

// Polls until `frames` more level queries went out, then ends the loop with its pass.
void PollFor(HandlerRig& rig, int frames) {
    rig.form.setTimerLevEnabled(true);
    auto count = std::make_shared<int>(0);
    rig.onFrame = [&rig, frames, count](const QByteArray& frame) {
        if (frame.endsWith("?T*") && ++*count == frames)
            HandlerRig::AtNextEventPoint([&rig] { rig.form.setTimerLevEnabled(false); });
    };
    rig.console.TimerLevTimer();
    rig.onFrame = {};
}

// A console that found FT71W 0202 and FT71W 0505 (panels 0 and 1) and polled them a while.
struct PolledRig : HandlerRig {
    PolledRig() {
        idents = {{2, "FT71W 0202*"}, {5, "FT71W 0505*"}};
        levels[2] = [] { return LevelReply(12.5f); };
        levels[5] = [this] { return ++reads5 % 3 == 0 ? QByteArray() : LevelReply(1.25f); };
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        scan("01", "06");
        PollFor(*this, 12);
    }
    TrendWindows& trends() { return under.assembly.trendWindows(); }
    int reads5 = 0;
};

std::string Label(const TrendWindow& w, const char* name) {
    const QLabel* label = w.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text().toStdString() : std::string("(no label ") + name + ")";
}

TEST(TrendWindows, ADoubleClickOnAReadingFieldOpensTheTrendOfItsProbe) {
    PolledRig rig;
    QSignalSpy doubleClicks(&rig.form, &Form1::readingDoubleClicked);
    ASSERT_EQ(rig.form.frameDeviceCaption(1), "FT71W 0505 (#05)");

    // A single click on the field and a double-click on the meter box open nothing.
    QTest::mouseClick(&rig.form.pnlField(1), Qt::LeftButton);
    QTest::mouseDClick(&rig.form.chkMeter(1), Qt::LeftButton);
    QTest::mouseDClick(&rig.form.pnlField(1), Qt::RightButton);
    EXPECT_TRUE(rig.trends().windows().empty());
    EXPECT_TRUE(rig.form.chkMeterValue(1)) << "the box keeps its own clicks";

    QTest::mouseDClick(&rig.form.pnlField(1), Qt::LeftButton);
    ASSERT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(doubleClicks[0][0].toInt(), 1);
    ASSERT_EQ(rig.trends().windows().size(), 1u);
    QPointer<TrendWindow> five = rig.trends().windows()[0];
    EXPECT_EQ(five->windowTitle(), "FT71W 0505 (#05)");
    EXPECT_EQ(five->address(), 5);
    EXPECT_TRUE(five->isVisible());
    // Twelve level queries alternate between 02 and 05: six of 05, every third one silent.
    EXPECT_EQ(Label(*five, "Reads"), "6 reads, 2 failed");
    EXPECT_EQ(Label(*five, "Last"), "Last  1.250  V/m");

    // The same panel again brings the same window forward; another panel opens its own.
    QTest::mouseDClick(&rig.form.pnlField(1), Qt::LeftButton);
    EXPECT_EQ(rig.trends().windows().size(), 1u);
    QTest::mouseDClick(&rig.form.pnlField(0), Qt::LeftButton);
    ASSERT_EQ(rig.trends().windows().size(), 2u);
    QPointer<TrendWindow> two = rig.trends().windows()[1];
    EXPECT_EQ(two->windowTitle(), "FT71W 0202 (#02)");
    EXPECT_EQ(Label(*two, "Min"), "Min  12.500  V/m");

    // Closing one deletes it and nothing else: the other stays, the history too.
    EXPECT_TRUE(five->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(five.isNull());
    ASSERT_FALSE(two.isNull());
    EXPECT_TRUE(two->isVisible());
    ASSERT_EQ(rig.trends().windows().size(), 1u);
    const ProbeTrend* history5 = rig.under.assembly.trendHistory().probe(5);
    ASSERT_NE(history5, nullptr);
    EXPECT_EQ(history5->reads(), 6u);
    PollFor(rig, 4);
    EXPECT_EQ(history5->reads(), 8u) << "the history goes on without a window";

    // Opened again, it shows the whole history.
    QTest::mouseDClick(&rig.form.pnlField(1), Qt::LeftButton);
    ASSERT_EQ(rig.trends().windows().size(), 2u);
    EXPECT_EQ(Label(*rig.trends().windows()[1], "Reads"), "8 reads, 2 failed");
}

TEST(TrendWindows, APanelThatShowsNoProbeOpensNothing) {
    HandlerRig rig;
    rig.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.form));
    TrendWindows& trends = rig.under.assembly.trendWindows();
    // Before any scan, panel 0 shows "----" and no address.
    ASSERT_EQ(rig.form.pnlFieldCaption(0), "----");
    QTest::mouseDClick(&rig.form.pnlField(0), Qt::LeftButton);
    EXPECT_TRUE(trends.windows().empty());

    // A scan that finds nothing leaves panel 0 on show, for no probe.
    rig.scan("01", "03");
    ASSERT_TRUE(rig.form.frameDeviceVisible(0));
    QTest::mouseDClick(&rig.form.pnlField(0), Qt::LeftButton);
    EXPECT_TRUE(trends.windows().empty());

    // While a scan runs, the panels are being dealt out afresh: nothing opens.
    rig.idents = {{2, "FT71W 0202*"}};
    TrendWindow* during = nullptr;
    rig.onFrame = [&](const QByteArray& frame) {
        if (frame == "#03?v*" && rig.form.mousePointer() == kPointerBusy)
            during = trends.open(0);
    };
    rig.scan("01", "03");
    EXPECT_EQ(during, nullptr);
    EXPECT_TRUE(trends.windows().empty());
    EXPECT_NE(trends.open(0), nullptr) << "after the scan, panel 0 shows 02";
}

TEST(TrendWindows, AWindowFollowsItsAddressWhenARescanMovesItsProbe) {
    PolledRig rig;
    QTest::mouseDClick(&rig.form.pnlField(1), Qt::LeftButton);
    ASSERT_EQ(rig.trends().windows().size(), 1u);
    TrendWindow* five = rig.trends().windows()[0];

    // Now 05 is alone on panel 0, and 02 on no panel at all.
    rig.scan("05", "06");
    ASSERT_EQ(rig.form.frameDeviceCaption(0), "FT71W 0505 (#05)");
    PollFor(rig, 3);
    five->refresh();
    EXPECT_EQ(five->address(), 5);
    EXPECT_EQ(five->windowTitle(), "FT71W 0505 (#05)");
    EXPECT_EQ(Label(*five, "Reads"), "9 reads, 3 failed");
    // Panel 0 now shows 05: its window comes forward, no second one opens.
    QTest::mouseDClick(&rig.form.pnlField(0), Qt::LeftButton);
    EXPECT_EQ(rig.trends().windows().size(), 1u);
}

// Every refresh comes from a tick of the timer at an event point, never from a read: a loop of
// many reads draws the window no more often than the timer ticked meanwhile. A window that is not
// on show is not drawn at all.
TEST(TrendWindows, WindowsAreDrawnByTheTimerAloneAndOnlyWhenOnShow) {
    PolledRig rig;
    TrendWindow* five = rig.trends().open(1);
    TrendWindow* two = rig.trends().open(0);
    ASSERT_TRUE(five && two);
    EXPECT_TRUE(rig.trends().timer().isActive());
    // Two windows: a tick every second, each drawn every two.
    EXPECT_EQ(rig.trends().timer().intervalAsDuration(), TrendWindows::kRefresh / 2);

    QSignalSpy ticks(&rig.trends().timer(), &QTimer::timeout);
    const int fiveBefore = five->refreshes();
    const int twoBefore = two->refreshes();
    PollFor(rig, 400);
    EXPECT_EQ(rig.under.assembly.trendHistory().probe(5)->reads(), 206u);
    EXPECT_EQ(five->refreshes() - fiveBefore + two->refreshes() - twoBefore, ticks.count());

    // Each tick draws one window, in turn: never both in one event point.
    const int fiveTicked = five->refreshes();
    const int twoTicked = two->refreshes();
    for (int tick = 1; tick <= 4; ++tick) {
        const int drawn = five->refreshes() + two->refreshes();
        rig.trends().refresh();
        EXPECT_EQ(five->refreshes() + two->refreshes(), drawn + 1) << "tick " << tick;
    }
    EXPECT_EQ(five->refreshes() - fiveTicked, 2);
    EXPECT_EQ(two->refreshes() - twoTicked, 2);

    two->showMinimized();
    five->hide();
    const int twoHidden = two->refreshes();
    const int fiveHidden = five->refreshes();
    rig.trends().refresh();
    EXPECT_EQ(two->refreshes(), twoHidden);
    EXPECT_EQ(five->refreshes(), fiveHidden);

    // The timer stops with the last window.
    two->close();
    five->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    rig.trends().refresh();
    EXPECT_FALSE(rig.trends().timer().isActive());
}

// --- one window on a history fed read by read ---------------------------------------------------

const system_clock::time_point kStart = sys_days{year{2026} / December / 15} + 9h;

LevelRead Read(milliseconds sinceStart, int address, bool good, float value) {
    LevelRead read;
    read.ended = kStart + sinceStart;
    read.address = address;
    read.status = good ? ReadStatus::Good : ReadStatus::Failed;
    read.value = value;
    return read;
}

struct FedWindow {
    explicit FedWindow(std::uint32_t nowMs)
        : now(nowMs), window(new TrendWindow(
                          history, 5, "FT71W 0505 (#05)", [this] { return now; },
                          {[this] { return folder.path(); }, [] { return "lab/bench-7"; }})) {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ~FedWindow() { delete window.data(); }

    std::vector<QPointF> drawn() const {
        std::vector<QPointF> points;
        for (const QLineSeries* line : window->lines())
            for (const QPointF& p : line->points())
                points.push_back(p);
        for (const QPointF& p : window->loneReads().points())
            points.push_back(p);
        return points;
    }
    QValueAxis& axis(Qt::Orientation o) const {
        return *static_cast<QValueAxis*>(window->chart().axes(o).front());
    }
    // The time axis's labels, at the seconds since the start where they stand.
    std::vector<std::pair<std::string, double>> ticks() const {
        auto& time = *static_cast<QCategoryAxis*>(window->chart().axes(Qt::Horizontal).front());
        std::vector<std::pair<std::string, double>> all;
        for (const QString& label : time.categoriesLabels())
            all.emplace_back(label.toStdString(), time.endValue(label));
        return all;
    }

    QTemporaryDir folder;
    TrendHistory history{kStart};
    std::uint32_t now;
    QPointer<TrendWindow> window;
};

struct SpanCase {
    const char* button;
    std::uint32_t firstSecond; // the oldest read in the span
    double axisFrom, axisTo;   // seconds since the start
    // The time axis: its first and last label, where the first stands, and how many.
    const char* firstTick;
    const char* lastTick;
    double firstTickAt;
    std::size_t tickCount;
};

// Two hours of reads of 05, one a second, each reading the minutes since the start; every seventh
// read failed. Each span shows its own stretch, with its own figures.
TEST(TrendWindow, EachSpanShowsItsStretchAndItsFigures) {
    FedWindow f(7'200'000);
    for (std::uint32_t s = 1; s <= 7200; ++s)
        f.history.levelRead(Read(seconds(s), 5, s % 7 != 3, static_cast<float>(s) / 60));
    f.history.levelRead(Read(seconds(7200), 9, true, 999)); // another probe stays out

    // The start is 09:00:00 UTC; the labels are the local time of day at round ticks.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(
        duration_cast<milliseconds>(kStart.time_since_epoch()).count());
    const auto local = [&](int second, const char* format) {
        return start.addSecs(second).toString(QLatin1String(format)).toStdString();
    };
    const SpanCase cases[] = {
        {"Span1min", 7140, 7140, 7200, "10:59:00", "11:00:00", 7140, 7},
        {"Span10min", 6600, 6600, 7200, "10:50", "11:00", 6600, 6},
        {"Span1h", 3600, 3600, 7200, "10:00", "11:00", 3600, 7},
        {"SpanAll", 1, 1, 7200, "09:15", "11:00", 900, 8},
    };
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = f.window->findChild<QAbstractButton*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        const int before = f.window->refreshes();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(f.window->refreshes(), before + 1) << "a span is drawn at once";
        EXPECT_TRUE(button->isChecked());

        std::uint64_t good = 0;
        std::uint64_t failed = 0;
        double sum = 0;
        for (std::uint32_t s = c.firstSecond; s <= 7200; ++s) {
            if (s % 7 == 3) {
                ++failed;
                continue;
            }
            ++good;
            sum += static_cast<float>(s) / 60;
        }
        EXPECT_EQ(
            Label(*f.window, "Reads"),
            QStringLiteral("%1 reads, %2 failed").arg(good + failed).arg(failed).toStdString());
        EXPECT_EQ(
            Label(*f.window, "Min"),
            ("Min  " + ReadingText(static_cast<float>(c.firstSecond) / 60, "V/m")).toStdString());
        EXPECT_EQ(Label(*f.window, "Max"), "Max  120.000  V/m");
        EXPECT_EQ(Label(*f.window, "Last"), "Last  120.000  V/m");
        EXPECT_EQ(
            Label(*f.window, "Mean"),
            ("Mean  " + ReadingText(static_cast<float>(sum / static_cast<double>(good)), "V/m"))
                .toStdString());

        const QValueAxis& time = f.axis(Qt::Horizontal);
        EXPECT_EQ(time.titleText(), "time of day, " + start.toString("yyyy-MM-dd"));
        EXPECT_NEAR(time.min(), c.axisFrom, 1e-9);
        EXPECT_NEAR(time.max(), c.axisTo, 1e-9);
        // In UTC the ticks read as written; elsewhere they fall on the same round times of day.
        const auto ticks = f.ticks();
        ASSERT_EQ(ticks.size(), c.tickCount);
        if (start.offsetFromUtc() == 0) {
            EXPECT_EQ(ticks.front().first, c.firstTick);
            EXPECT_EQ(ticks.back().first, c.lastTick);
            EXPECT_NEAR(ticks.front().second, c.firstTickAt, 1e-9);
        }
        const char* format = std::string(c.firstTick).size() > 5 ? "HH:mm:ss" : "HH:mm";
        for (const auto& [label, at] : ticks) {
            EXPECT_EQ(label, local(static_cast<int>(at), format));
            EXPECT_GE(at, c.axisFrom);
            EXPECT_LE(at, c.axisTo);
        }
        const QValueAxis& level = f.axis(Qt::Vertical);
        EXPECT_LE(level.min(), c.firstSecond / 60.0);
        EXPECT_GE(level.max(), 120.0);

        // The line: inside the span, within its level, never more than two points a pixel column
        // (one column more where the span begins and ends inside one).
        const std::vector<QPointF> drawn = f.drawn();
        ASSERT_FALSE(drawn.empty());
        const double columns = std::max(64.0, f.window->chart().plotArea().width());
        EXPECT_LE(drawn.size(), 2 * static_cast<std::size_t>(columns + 1));
        for (const QPointF& p : drawn) {
            ASSERT_GE(p.x(), c.axisFrom - 1e-9);
            ASSERT_LE(p.x(), c.axisTo + 1e-9);
            ASSERT_FALSE(std::isnan(p.y()));
            ASSERT_LE(p.y(), 120.0);
        }
    }
}

// Reads a second apart: good 1-10, failed 11-12, good 13-20, failed 21, good 22, failed 23,
// good 24-30. Three stretches of line, and 22 alone as a dot.
TEST(TrendWindow, FailedReadsAreGapsInTheLine) {
    FedWindow f(30'000);
    for (int s = 1; s <= 30; ++s) {
        const bool good = !(s == 11 || s == 12 || s == 21 || s == 23);
        f.history.levelRead(Read(seconds(s), 5, good, static_cast<float>(s)));
    }
    f.window->setSpan(TrendSpan::OneMinute);
    const std::vector<const QLineSeries*> lines = f.window->lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::pair<int, int> stretches[] = {{1, 10}, {13, 20}, {24, 30}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const QList<QPointF> points = lines[i]->points();
        ASSERT_EQ(points.size(), stretches[i].second - stretches[i].first + 1);
        EXPECT_EQ(points.front(), QPointF(stretches[i].first, stretches[i].first));
        EXPECT_EQ(points.back(), QPointF(stretches[i].second, stretches[i].second));
    }
    ASSERT_EQ(f.window->loneReads().count(), 1);
    EXPECT_EQ(f.window->loneReads().at(0), QPointF(22, 22));
    EXPECT_EQ(Label(*f.window, "Reads"), "30 reads, 4 failed");

    // The gaps close as the span grows coarse: a pool's spare stretches are emptied, not left.
    for (int s = 31; s <= 3600; ++s)
        f.history.levelRead(Read(seconds(s), 5, true, 1));
    f.now = 3'600'000;
    f.window->setSpan(TrendSpan::OneHour);
    EXPECT_EQ(f.window->lines().size(), 1u);
    int drawnLines = 0;
    for (QAbstractSeries* series : f.window->chart().series())
        if (auto* line = qobject_cast<QLineSeries*>(series);
            line && line->count() > 0 && series != &f.window->loneReads())
            ++drawnLines;
    EXPECT_EQ(drawnLines, 1);
    EXPECT_EQ(f.window->loneReads().count(), 0);
}

TEST(TrendWindow, NoReadsYetShowsNoLineAndNoFigures) {
    FedWindow f(5'000);
    f.window->refresh();
    EXPECT_TRUE(f.drawn().empty());
    EXPECT_EQ(Label(*f.window, "Min"), "Min  ----");
    EXPECT_EQ(Label(*f.window, "Last"), "Last  ----");
    EXPECT_EQ(Label(*f.window, "Reads"), "0 reads, 0 failed");
}

bool IsPng(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

TEST(TrendWindow, SavesTheChartAsAPngOfItsSizeOnScreen) {
    FedWindow f(60'000);
    for (int s = 1; s <= 60; ++s)
        f.history.levelRead(Read(seconds(s), 5, true, static_cast<float>(std::sin(s / 5.0))));
    f.window->refresh();
    const QString path = f.folder.filePath("chart.png");
    ASSERT_TRUE(f.window->saveChart(path));
    ASSERT_TRUE(IsPng(path));
    const QImage image(path);
    EXPECT_EQ(image.size(), f.window->chartView().size() * f.window->devicePixelRatio());
    EXPECT_EQ(f.window->chart().title(), "FT71W 0505 (#05)")
        << "the figures go in the picture alone";
    // The picture says what it shows: the probe, the bench and when, then the span's figures.
    const QStringList title = f.window->pictureTitle();
    ASSERT_EQ(title.size(), 2);
    const QDateTime taken = QDateTime::fromMSecsSinceEpoch(
        duration_cast<milliseconds>((kStart + 60s).time_since_epoch()).count());
    EXPECT_EQ(title[0],
              "FT71W 0505 (#05) on lab/bench-7, " + taken.toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_TRUE(title[1].startsWith("1 min    Min  ")) << title[1].toStdString();
    EXPECT_TRUE(title[1].endsWith("60 reads, 0 failed")) << title[1].toStdString();
    EXPECT_EQ(Label(*f.window, "Saved"), ("Saved " + QDir::toNativeSeparators(path)).toStdString());

    const QString nowhere = f.folder.filePath("missing/chart.png");
    EXPECT_FALSE(f.window->saveChart(nowhere));
    EXPECT_EQ(Label(*f.window, "Saved"),
              ("Cannot save " + QDir::toNativeSeparators(nowhere) + ": No such file or directory")
                  .toStdString());
    // A symbolic link under the name is refused: whatever it points at stays as it was.
    const QString victim = f.folder.filePath("victim");
    const QString planted = f.folder.filePath("planted.png");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    ASSERT_TRUE(QFile::link(victim, planted));
    EXPECT_FALSE(f.window->saveChart(planted));
    EXPECT_EQ(Label(*f.window, "Saved"), ("Cannot save " + QDir::toNativeSeparators(planted) +
                                          ": it is a symbolic link; name the file itself")
                                             .toStdString());
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "mine");

    // The button asks for a file without a modal loop of its own: the click returns at once with
    // the dialog open, and the chart is saved when the dialog is accepted.
    QTest::mouseClick(f.window->findChild<QAbstractButton*>("SavePng"), Qt::LeftButton);
    auto* dialog = f.window->findChild<QFileDialog*>("SavePngDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(f.folder.path()).canonicalPath());
    EXPECT_EQ(dialog->selectedFiles().value(0).section('/', -1), "FT71W_0505_05.png");
    const QString picked = f.folder.filePath("picked.png");
    dialog->selectFile(picked);
    static_cast<QDialog*>(dialog)->accept(); // as its Save button does
    EXPECT_TRUE(IsPng(picked));
}

} // namespace
